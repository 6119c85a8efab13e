// A program for the tests of the media layers' fatal exit and exit hook.
//   playprob file N      PlayFatal installed; the shared state opened;
//                         file record N asked for
//   playprob freed       the same after the shared handle was freed
//   playprob events      a cyclic chain of play events on stream 0, then
//                         an event past the handle asked for (the dump)
//   playprob shell N     ShFatalPxrss for file record N
//   playprob abios       reads a sector of D: through the ABIOS method and
//                         ends with the method started
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "play/play_ems.h"
#include "play/play_fatal.h"
#include "play/play_stop.h"
#include "ui/ems_services.h"

namespace {

int16_t StreamEvent(int stream) { return stream == 0 ? 500 : 0; }

int ProbeMain(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string what = argv[1];
  if (what == "abios") {
    static SysHeader h{};
    h.SetByte(kShDriveMethod + 3, uint8_t(kMethodAbios));
    DiskUseHeader(&h);
    Out8(0xA1, uint8_t(In8(0xA1) & ~0x40));
    Out8(0x21, uint8_t(In8(0x21) & ~0x04));
    Sti();
    uint16_t seg = 0, largest = 0;
    DosAllocMem(64, DosCurrentPsp(), &seg, &largest);
    if (DiskRead(0, 3, 0, 1, 512, uint32_t(seg) * 16) != 0 || DiskWait() != 0) return 1;
    return 0;  // the method is still started
  }
  if (what == "shell") {
    PlaySetFatalHook(ShFatalPxrss);
  } else {
    PlayUseFatalExit();
  }
  if (PlayOpenSharedEms() != 0) return 3;
  if (what == "file" || what == "shell") {
    PlayFileRecord(argc > 2 ? atoi(argv[2]) : 0);
  } else if (what == "freed") {
    EmsFree(PlayEms().shared);
    PlayFileRecord(400);
  } else if (what == "events") {
    for (int n = 500; n <= 501; ++n) {  // 500 -> 501 -> 500 -> ...
      uint8_t* e = PlayEventRecord(n);
      Put16(e + kPlayEventPrev, uint16_t(1001 - n));
      Put16(e + kPlayEventNext, uint16_t(1001 - n));
    }
    PlaySetStreamEventSource(StreamEvent);
    PlayEventRecord(kEventSlots);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "PLAYPROB", ProbeMain); }
