// The settings of the hosted DOS in machine.ini: the check of [dos] run when
// a machine is created or attached, and the fault injection of [faults].
//
//   [faults]
//   PROGRAM.KIND = N     ; for the program PROGRAM (its DOS name, any case):
//                        ; N calls of the kind succeed, then each fails
// Kinds: alloc (memory blocks, error 8), disk_full (writes come back
// short), write (write fault), read (read fault), not_ready (every drive).
// They hold from the program's start, so an end-to-end test reaches the
// failure paths of a program that a chain starts.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_faults.h"
#include "platform/machine/machine.h"

namespace {

struct FaultKey {
  const char* name;
  DosFaultKind kind;
};
const FaultKey kFaultKeys[] = {
    {"alloc", kDosFaultAlloc}, {"disk_full", kDosFaultDiskFull}, {"write", kDosFaultWrite},
    {"read", kDosFaultRead},   {"not_ready", kDosFaultNotReady},
};

const FaultKey* KindOf(const std::string& key, std::string* program) {
  size_t dot = key.rfind('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  *program = key.substr(0, dot);
  for (const FaultKey& k : kFaultKeys)
    if (key.compare(dot + 1, std::string::npos, k.name) == 0) return &k;
  return nullptr;
}

bool Fail(const IniFile& ini, const IniEntry& e, const std::string& why, std::string* error) {
  *error = IniWhere(ini, e) + "[" + e.section + "] " + e.key + " = '" + e.value + "' " + why;
  return false;
}

}  // namespace

bool DosSettingsCheck(const IniFile& ini, std::string* error) {
  for (const IniEntry* e : IniSection(ini, "dos")) {
    const std::string& k = e->key;
    bool letter = k.size() == 7 && std::isalpha(uint8_t(k[6]));
    if (k.rfind("drive_", 0) == 0 && (!letter || e->value.find(':') == std::string::npos))
      return Fail(ini, *e, "must name a drive letter and a kind:place, like drive_c = host:c", error);
    if (k.rfind("free_", 0) == 0) {
      int64_t n;
      if (k.size() != 6 || !std::isalpha(uint8_t(k[5])))
        return Fail(ini, *e, "must name one drive letter, like free_c", error);
      if (!IniGetIntIn(ini, "dos", k, 0, 0, 0xFFFFFFFFll, &n, error)) return false;
    }
    if (k == "not_ready")
      for (char c : e->value)
        if (!std::isalpha(uint8_t(c)) && c != ' ' && c != ',')
          return Fail(ini, *e, "must be drive letters", error);
  }
  for (const IniEntry* e : IniSection(ini, "faults")) {
    std::string program;
    if (!KindOf(e->key, &program))
      return Fail(ini, *e, "must be PROGRAM.KIND with a kind alloc, disk_full, write, read or not_ready", error);
    int64_t n;
    if (!IniGetIntIn(ini, "faults", e->key, 0, 0, 1000000000, &n, error)) return false;
  }
  return true;
}

void DosApplyFaultSettings() {
  std::string me = MachineProgramName();
  for (char& c : me) c = char(std::tolower(uint8_t(c)));
  for (const IniEntry* e : IniSection(MachineIni(), "faults")) {
    std::string program;
    const FaultKey* k = KindOf(e->key, &program);
    if (!k || program != me) continue;
    int64_t n = 0;
    std::string err;
    if (IniGetInt(MachineIni(), "faults", e->key, 0, &n, &err)) DosFaultSet(k->kind, int(n));
  }
}
