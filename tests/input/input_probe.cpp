// A program for the input tests: reads keys or kit records on a machine
// and prints them, optionally handing over to another copy of itself.
//   nk_input_probe keys N [exec M]  N keys through INT 16h 10h, then exec a
//                                   copy that reads M keys
//   nk_input_probe poll             kit records until the script ends
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

int ProbeMain(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "keys") == 0) {
    int n = atoi(argv[2]);
    for (int i = 0; i < n; ++i) {
      Regs r;
      r.ax = 0x1000;
      Int86(0x16, r);
      printf("key %04X\n", r.ax);
      fflush(stdout);
    }
    if (argc >= 5 && strcmp(argv[3], "exec") == 0)
      return MachineExec(MachineHostBinDir() + "/nk_input_probe", {"nk_input_probe", "keys", argv[4]});
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "poll") == 0) {
    GfxInit(-562);
    GfxInputOn();
    GfxMouseStart(32);
    for (;;) {
      GfxInputRecord rec;
      if (GfxReadInput(&rec)) {
        printf("record %02X %02X %04X\n", rec.ch, rec.scan, rec.state);
        fflush(stdout);
      }
      HostYield();
    }
  }
  fprintf(stderr, "usage: nk_input_probe keys N [exec M] | poll\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "PROBE", ProbeMain); }
