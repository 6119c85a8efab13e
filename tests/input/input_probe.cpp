// A program for the input tests: reads keys or kit records on a machine
// and prints them, optionally handing over to another copy of itself.
//   nk_input_probe keys N [exec M]   N keys through INT 16h 10h, then exec a
//                                    copy that reads M keys
//   nk_input_probe poll [draw] [until KEY [exec ARGS...]]
//                                    kit records until the script ends; with
//                                    "draw" on a test card; with "until" it
//                                    stops at the first record of KEY (a
//                                    character, or "left" for a left press)
//                                    and ends, or execs a copy with ARGS
//   nk_input_probe count MS          kit records for MS ms of machine time,
//                                    then "state XXXX" of an empty read
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

void Print(const GfxInputRecord& rec) {
  printf("record %02X %02X %04X %d %d\n", rec.ch, rec.scan, rec.state, rec.x, rec.y);
  fflush(stdout);
}

// The test card: colour bars 0-15 across the top, a white frame, a line of
// text and a thick diagonal, on colour 1.
void DrawCard() {
  GfxSetDisplay(kGfxDisplayGraphics);
  GfxSetPen(1);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  for (int c = 0; c < 16; ++c) {
    GfxSetPen(c);
    GfxFillRect({int16_t(c * 40), 0, int16_t(c * 40 + 39), 99}, kGfxPatternSolid);
  }
  GfxSetPen(15);
  GfxFrameRect({20, 120, 619, 459});
  GfxSetBack(1);
  GfxMoveTo(40, 140);
  GfxDrawString("Norrik test card");
  GfxSetPen(14);
  GfxSetPenSize(3, 3);
  GfxMoveTo(40, 440);
  GfxLineTo(600, 200);
  GfxSetPenSize(1, 1);
}

bool Matches(const GfxInputRecord& rec, const std::string& key) {
  if (key == "left") return rec.ch == 0 && rec.scan == 0 && (rec.state & 0x400);
  return key.size() == 1 && rec.ch == static_cast<unsigned char>(key[0]);
}

int Poll(int argc, char** argv) {
  bool draw = false;
  std::string until;
  std::vector<std::string> next;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "draw") == 0) {
      draw = true;
    } else if (strcmp(argv[i], "until") == 0 && i + 1 < argc) {
      until = argv[++i];
    } else if (strcmp(argv[i], "exec") == 0) {
      next.assign(argv + i + 1, argv + argc);
      break;
    }
  }
  GfxInit(-562);
  if (draw) DrawCard();
  GfxInputOn();
  GfxMouseStart(32);
  GfxTrackCursor(true);
  for (;;) {
    GfxInputRecord rec;
    if (GfxReadInput(&rec)) {
      Print(rec);
      if (!until.empty() && Matches(rec, until)) {
        if (next.empty()) return 0;
        next.insert(next.begin(), "nk_input_probe");
        return MachineExec(MachineHostBinDir() + "/nk_input_probe", next);
      }
    }
    HostYield();
  }
}

int Count(int ms) {
  GfxInit(-562);
  GfxInputOn();
  GfxMouseStart(32);
  GfxTrackCursor(true);
  uint64_t end = ClockNow() + uint64_t(ms) * 1000;
  GfxInputRecord rec;
  while (ClockNow() < end) {
    if (GfxReadInput(&rec)) Print(rec);
    HostYield();
  }
  GfxReadInput(&rec);
  printf("state %04X\n", rec.state);
  return 0;
}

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
  if (argc >= 2 && strcmp(argv[1], "poll") == 0) return Poll(argc, argv);
  if (argc >= 3 && strcmp(argv[1], "count") == 0) return Count(atoi(argv[2]));
  fprintf(stderr, "usage: nk_input_probe keys N [exec M] | poll [draw] [until KEY [exec ARGS...]] | count MS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "PROBE", ProbeMain); }
