// AT and SCSI hooks for the disk-layer tests: they serve 'm' and 'o'-'t'
// and record every call. An AT request ends 5 ms of machine time after it
// starts (through the layer's completion); a SCSI request stays in flight
// until the test ends it.
#include "tests/play/recording_hooks.h"

#include "platform/machine/clock.h"
#include "play/disk_layer.h"
#include "play/disk_methods.h"

std::vector<std::string>& HookLog() {
  static std::vector<std::string> log;
  return log;
}

namespace {

void AtDone(void*) {
  HookLog().push_back("at-complete");
  DiskComplete(kDiskBusyWhole, false);
}

int AtStart(const char* what) {
  HookLog().push_back(what);
  ClockSchedule(ClockNow() + 5000, AtDone, nullptr, "test.at");
  return 0;
}

}  // namespace

bool DiskHooksServe(char method) { return method == 'm' || (method >= 'o' && method <= 't'); }
int DiskAtInstall() {
  HookLog().push_back("at-install");
  return 1;
}
void DiskAtUninstall() { HookLog().push_back("at-uninstall"); }
int DiskAtRead(uint16_t, int32_t, uint16_t, FarPtr) { return AtStart("at-read"); }
int DiskAtWrite(uint16_t, int32_t, uint16_t, FarPtr) { return AtStart("at-write"); }
int DiskScsiInit(const DiskAdapterTable&) {
  HookLog().push_back("scsi-init");
  return 0;
}
int DiskScsiShutdown(const DiskAdapterTable&) {
  HookLog().push_back("scsi-shutdown");
  return 0;
}
int DiskScsiIssue10(uint8_t operation, uint16_t slot, uint16_t adapter, uint16_t target, int32_t first,
                    uint16_t count, uint16_t, uint32_t) {
  char line[96];
  snprintf(line, sizeof line, "scsi %02X slot %u adapter %u target %u first %d count %u", operation, slot, adapter,
           target, first, count);
  HookLog().push_back(line);
  return 0;
}
