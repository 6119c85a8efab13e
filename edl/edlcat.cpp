// edlcat: prints a stored EDL of a job as events with time code at the
// system's frame rate (the shared state's header, else the board's;
// drop-frame at 30 frames a second).
//   edlcat JOB N        e.g. edlcat C:\DEMO 7
// Runs on the machine of NK_MACHINE (or ./machine).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/timecode.h"
#include "edl/timecode_machine.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "play/play_ems.h"
#include "play/sys_header.h"

namespace {

std::string Tc(int32_t frames) {
  TcFields f = TcSplitLabel(TcLabelOfFrame(frames < 0 ? 0 : frames));
  char b[16];
  snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", int(f.hours), int(f.minutes), int(f.seconds), int(f.frames));
  return b;
}

void Box(EdlBoxPlace, const char* title, const char* text) { fprintf(stderr, "edlcat: %s: %s\n", title, text); }

int EdlcatMain(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: edlcat JOB N   (e.g. edlcat C:\\DEMO 7)\n");
    return 2;
  }
  char* end;
  long n = strtol(argv[2], &end, 10);
  if (*end || n < 1 || n > 999) {
    fprintf(stderr, "edlcat: '%s' is not an EDL number (1-999)\n", argv[2]);
    return 2;
  }
  // The current directory is the machine's, as on DOS: put it back after.
  uint8_t drive = DosGetDrive();
  char cwd[64] = {};
  DosGetCwd(0, cwd);
  std::string back = std::string(1, char('A' + drive)) + ":\\" + cwd;
  struct Restore {
    uint8_t drive;
    std::string dir;
    ~Restore() {
      DosChdir(dir.c_str());
      uint8_t n;
      DosSetDrive(drive, &n);
    }
  } restore{drive, back};
  if (argv[1][0] && argv[1][1] == ':') {
    uint8_t drives;
    DosSetDrive(uint8_t(toupper(uint8_t(argv[1][0])) - 'A'), &drives);
  }
  if (int rc = DosChdir(argv[1]); rc != 0) {
    fprintf(stderr, "edlcat: no job directory %s (DOS error %d)\n", argv[1], rc);
    return 1;
  }
  // The rate of the shared state's system header when the machine has one.
  SysHeader header;
  bool shared = PlayOpenSharedEms(false) == 0;
  if (shared) PlayCopySysHeader(&header);
  TcSetFrameRateFromSystem(shared ? &header : nullptr);
  EdlEditor ed{};
  ed.EdMessageBox = Box;
  EdlSetEditor(&ed);
  std::vector<EdlEvent> bank(kEdlBankSlots);
  EdlReset(bank.data(), kEdlBankSlots);
  if (!EdlDbLoad(("REEL" + EdlNumberDigits(int(n))).c_str())) {
    fprintf(stderr, "edlcat: EDL %ld of %s cannot be read\n", n, argv[1]);
    return 1;
  }
  int32_t rate = TcFrameRate();
  printf("EDL %03ld of %s (%d frames a second%s)\n", n, argv[1], int(rate), rate == 25 ? "" : ", drop frame");
  printf("EVT  REEL  KIND TRANS  SOURCE IN   SOURCE OUT  RECORD IN   RECORD OUT  HOLD\n");
  for (int16_t i = 1; i < gEdlLists.nextNumber; ++i) {
    const EdlEvent& e = EdlAt(i);
    char kind[4];
    snprintf(kind, sizeof kind, e.kind == 'A' ? "A%d" : "%c", e.kind == 'A' ? e.channel : e.kind);
    char trans[12];
    if (e.transition == 'C')
      snprintf(trans, sizeof trans, "C");
    else
      snprintf(trans, sizeof trans, "%c%03d", e.transition, int(e.length));
    printf("%3d  %4d  %-4s %-5s  %s %s %s %s %s\n", int(e.number), int(e.roll), kind, trans, Tc(e.sourceIn).c_str(),
           Tc(e.sourceOut).c_str(), Tc(e.recordIn).c_str(), Tc(e.recordOut).c_str(),
           (uint16_t(e.flags) & 0x8000) ? "hold" : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "EDLCAT", EdlcatMain); }
