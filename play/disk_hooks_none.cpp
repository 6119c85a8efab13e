// The AT and SCSI hooks of a program built without the AT-bus drivers (the
// Micro Channel build): no drive they serve; a call is fatal 310, so a
// drive configured with those methods is refused loudly, never left
// waiting for a completion that cannot come.
#include "play/disk_methods.h"
#include "play/play_stop.h"

bool DiskHooksServe(char) { return false; }
int DiskAtInstall() { PlayStop(kFatalMethod); }
void DiskAtUninstall() {}
int DiskAtRead(uint16_t, int32_t, uint16_t, FarPtr) { PlayStop(kFatalMethod); }
int DiskAtWrite(uint16_t, int32_t, uint16_t, FarPtr) { PlayStop(kFatalMethod); }
int DiskScsiInit(const DiskAdapterTable&) { PlayStop(kFatalMethod); }
int DiskScsiShutdown(const DiskAdapterTable&) { return -1; }
int DiskScsiIssue10(uint8_t, uint16_t, uint16_t, uint16_t, int32_t, uint16_t, uint16_t, uint32_t) {
  PlayStop(kFatalMethod);
}
