// Drive table, kinds and readiness (see dos_drive.h).
//
// The drive table is this process's: every process mounts the drives of
// machine.ini when it attaches. Readiness and free-space overrides live in
// the kernel record so that they hold for every program of the machine.
#include "platform/dos/dos_drive.h"

#include "platform/bios/bios.h"

#include <cctype>

#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_faults.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kMaxKinds = 8;
const DosDriveOps* g_kinds[kMaxKinds] = {&kDosHostDriveOps};
int g_kind_count = 1;

const DosDriveOps* g_drives[26] = {};

// Retries the handler may ask for before the call fails anyway, so that a
// handler that always answers retry cannot hang the machine.

}  // namespace

void DosRegisterDriveKind(const DosDriveOps* ops) {
  for (int i = 0; i < g_kind_count; ++i)
    if (g_kinds[i] == ops) return;
  if (g_kind_count == kMaxKinds) MachineFault("too many DOS drive kinds");
  g_kinds[g_kind_count++] = ops;
}

const DosDriveOps* DosDriveKindOps(const std::string& kind) {
  for (int i = 0; i < g_kind_count; ++i)
    if (kind == g_kinds[i]->kind) return g_kinds[i];
  return nullptr;
}

const DosDriveOps* DosDriveOpsOf(uint8_t drive) { return drive < 26 ? g_drives[drive] : nullptr; }

bool DosMountDrives(std::string* error) {
  DosUnmountDrives();
  const IniFile& ini = MachineIni();
  bool any = false;
  for (uint8_t d = 0; d < 26; ++d) {
    std::string key = std::string("drive_") + char('a' + d);
    const IniEntry* e = IniFind(ini, "dos", key);
    if (!e) continue;
    any = true;
    std::string value = e->value;
    size_t colon = value.find(':');
    std::string kind = colon == std::string::npos ? value : value.substr(0, colon);
    std::string spec = colon == std::string::npos ? "" : value.substr(colon + 1);
    for (char& c : kind) c = char(std::tolower(uint8_t(c)));
    const DosDriveOps* ops = DosDriveKindOps(kind);
    std::string why;
    if (!ops) {
      why = "unknown drive kind \"" + kind + "\"";
    } else if (!ops->mount(d, spec, &why)) {
      ops = nullptr;
    }
    if (!ops) {
      *error = ini.path + ":" + std::to_string(e->line) + ": drive " + char('A' + d) + ": " + why;
      return false;
    }
    g_drives[d] = ops;
  }
  if (!any) {
    // A machine.ini without drives: the floppies and the system drive.
    const char* names[] = {"a", "b", "c"};
    for (uint8_t d = 0; d < 3; ++d) {
      std::string why;
      if (!kDosHostDriveOps.mount(d, names[d], &why)) {
        *error = why;
        return false;
      }
      g_drives[d] = &kDosHostDriveOps;
    }
  }
  return true;
}

void DosUnmountDrives() {
  for (uint8_t d = 0; d < 26; ++d) {
    if (g_drives[d] && g_drives[d]->unmount) g_drives[d]->unmount(d);
    g_drives[d] = nullptr;
  }
}

uint8_t DosLogicalDrives() {
  uint8_t n = 5;
  for (uint8_t d = 0; d < 26; ++d)
    if (g_drives[d] && d + 1 > n) n = uint8_t(d + 1);
  return n;
}

void DosSetDriveReady(uint8_t drive, bool ready) {
  if (drive < 26) DosK().not_ready[drive] = ready ? 0 : 1;
}

bool DosDriveIsReady(uint8_t drive) { return drive < 26 && DosK().not_ready[drive] == 0; }

void DosSetFreeSpaceOverride(uint8_t drive, uint32_t bytes) {
  if (drive < 26) DosK().free_override_kb[drive] = bytes == 0 ? 0 : bytes / 1024 + 1;
}

void DosStampNow(uint16_t* time, uint16_t* date) {
  BiosDateTime t = BiosNow();
  *time = uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  *date = uint16_t(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

int DosDriveCheck(uint8_t drive, bool write) {
  if (!DosDriveOpsOf(drive)) return 0x0F;
  for (int tries = 0;; ++tries) {
    bool ready = DosDriveIsReady(drive) && !DosFaultHit(kDosFaultNotReady);
    if (ready) return 0;
    uint8_t answer = DosCriticalError(drive, kDosCritNotReady, write);
    if (answer != kDosCritRetry || tries >= kDosCritRetries) return 0x15;
  }
}
