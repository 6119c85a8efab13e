// The ABIOS method's stand-in in a program built for AT-bus machines only:
// no drive it serves; a call is fatal 310.
#include "play/disk_methods.h"
#include "play/play_stop.h"

bool DiskAbiosInSet() { return false; }
int DiskAbiosInit() { PlayStop(kFatalMethod); }
void DiskAbiosHook() { PlayStop(kFatalMethod); }
void DiskAbiosUnhook() {}
int DiskAbiosRead(uint16_t, int32_t, uint16_t, uint32_t) { PlayStop(kFatalMethod); }
int DiskAbiosWrite(uint16_t, int32_t, uint16_t, uint32_t) { PlayStop(kFatalMethod); }
void DiskAbiosAbort() {}
