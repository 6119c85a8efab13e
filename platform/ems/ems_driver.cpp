// The EMS driver as programs find it: a block of the boot-time driver area
// with a character-device header named "EMMXXXX0" at offset 0 (so the name
// is at offset 0Ah of the INT 67h vector's segment) and the persistent
// thunks of INT 67h and of the device's strategy and interrupt entries.
//
// Driver block:
//   OFFSET SIZE DESCRIPTION
//   00h    18   EmsDeviceHeader
//   12h    6    reserved, zero
//   18h    8    INT 67h thunk (the vector points here)
//   20h    8    strategy entry thunk
//   28h    8    interrupt entry thunk
//   30h    4    far pointer to the last device request (set by strategy)
//   34h    12   reserved, zero
#include <cstring>
#include <string>

#include "platform/ems/ems.h"
#include "platform/ems/ems_int67.h"
#include "platform/ems/ems_map.h"
#include "platform/ems/ems_store.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

constexpr ThunkId kThunkInt67 = 0x0300;
constexpr ThunkId kThunkStrategy = 0x0301;
constexpr ThunkId kThunkInterrupt = 0x0302;
constexpr int kBootOrder = 300;

constexpr uint32_t kDriverSize = 0x40;
constexpr uint16_t kInt67Offset = 0x18;
constexpr uint16_t kStrategyOffset = 0x20;
constexpr uint16_t kInterruptOffset = 0x28;
constexpr uint16_t kRequestOffset = 0x30;

//   OFFSET SIZE DESCRIPTION
//   0      4    next device (offset FFFFh: end of the chain; DOS links it)
//   4      2    attribute: 8000h character device, 4000h IOCTL
//   6      2    offset of the strategy entry
//   8      2    offset of the interrupt entry
//   10     8    device name "EMMXXXX0"
struct EmsDeviceHeader {
  Le16 next_off;
  Le16 next_seg;
  Le16 attribute;
  Le16 strategy;
  Le16 interrupt;
  char name[8];
};
static_assert(sizeof(EmsDeviceHeader) == 18);

// Device request commands the driver answers; any other is "unknown command".
constexpr uint8_t kRequestInit = 0x00;
constexpr uint8_t kRequestOpen = 0x0D;
constexpr uint8_t kRequestClose = 0x0E;
constexpr uint16_t kRequestDone = 0x0100;
constexpr uint16_t kRequestUnknownCommand = 0x8103;

// Strategy: ES:BX is the request; the interrupt entry carries it out.
void EmsStrategy(Regs& r, void*) { PokeFar(uint32_t(EmsDriverSegment()) * 16 + kRequestOffset, r.esbx()); }

void EmsDeviceInterrupt(Regs&, void*) {
  uint32_t req = Linear(PeekFar(uint32_t(EmsDriverSegment()) * 16 + kRequestOffset));
  uint8_t command = Peek8(req + 2);
  bool known = command == kRequestInit || command == kRequestOpen || command == kRequestClose;
  Poke16(req + 3, known ? kRequestDone : kRequestUnknownCommand);
}

// [ems] enabled and pages of machine.ini.
void ReadConfig(bool* enabled, uint16_t* pages) {
  std::string error;
  int64_t n = 0;
  if (!IniGetBool(MachineIni(), "ems", "enabled", true, enabled, &error) ||
      !IniGetInt(MachineIni(), "ems", "pages", kEmsDefaultPages, &n, &error))
    MachineFault("%s", error.c_str());
  if (n < 1 || n > kEmsMaxPages)
    MachineFault("machine.ini: [ems] pages = %lld: must be 1 to %u", static_cast<long long>(n), kEmsMaxPages);
  *pages = uint16_t(n);
}

// The settings check (create and attach): the same rules, with the line.
bool EmsSettingsCheck(const IniFile& ini, std::string* error) {
  bool enabled;
  int64_t n;
  return IniGetBool(ini, "ems", "enabled", true, &enabled, error) &&
         IniGetIntIn(ini, "ems", "pages", kEmsDefaultPages, 1, kEmsMaxPages, &n, error);
}

void EmsBoot() {
  EmsProcessDrop();
  EmsMachineRec* m = EmsMachine();
  std::memset(m, 0, sizeof *m);
  bool enabled = true;
  uint16_t pages = 0;
  ReadConfig(&enabled, &pages);
  if (!enabled) return;

  std::string path = MachinePath("ems.bin");
  int rc = EmsStoreFormat(path, pages);
  if (rc != 0) MachineFault("cannot create %s: %s", path.c_str(), strerror(-rc));

  uint16_t seg = MachineDriverSegment("EMMXXXX0", kDriverSize);
  uint32_t base = uint32_t(seg) * 16;
  ArenaFill(base, 0, kDriverSize);
  EmsDeviceHeader* h = ArenaAt<EmsDeviceHeader>(base);
  h->next_off = 0xFFFF;
  h->next_seg = 0xFFFF;
  h->attribute = 0xC000;
  h->strategy = kStrategyOffset;
  h->interrupt = kInterruptOffset;
  std::memcpy(h->name, "EMMXXXX0", 8);
  ThunkPlace(base + kInt67Offset, kThunkInt67);
  ThunkPlace(base + kStrategyOffset, kThunkStrategy);
  ThunkPlace(base + kInterruptOffset, kThunkInterrupt);
  SetVector(0x67, MakeFar(seg, kInt67Offset));

  m->installed = 1;
  m->driver_segment = seg;
  EmsProcessAttach();
}

}  // namespace

void EmsRegister() {
  RegisterHandler(kThunkInt67, "EMS INT 67h", EmsInt67);
  RegisterHandler(kThunkStrategy, "EMS device strategy", EmsStrategy);
  RegisterHandler(kThunkInterrupt, "EMS device interrupt", EmsDeviceInterrupt);
  RegisterBootStep(kBootOrder, "ems", EmsBoot);
  RegisterSettingsCheck("ems", EmsSettingsCheck);
  RegisterDevice(DeviceModel{"ems", EmsProcessAttach, EmsProcessDetach});
}
