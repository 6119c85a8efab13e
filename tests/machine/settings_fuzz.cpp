// Fuzz target over machine.ini as the platform reads it: the parser, every
// settings check (what a machine's creation and each program's attach run)
// and the readers of the values they check. Any crash, overrun or sanitizer
// report is a finding; a rejected file is an answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bios/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/serial/serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (HostedRegisterAll(), true);
  (void)registered;
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  std::string error;
  if (!IniParse(text, "machine.ini", &ini, &error)) return 0;
  MachineCheckSettings(ini, &error);
  TimecodeConfig tc;
  TimecodeReadConfig(ini, &tc, &error);
  SerialPortBase(ini, 0);
  int32_t day;
  uint32_t seconds;
  if (const IniEntry* e = IniFind(ini, "machine", "start")) BiosParseStart(e->value, &day, &seconds);
  return 0;
}
