// edlwork: the EDL engine's file work as a program of the test machine, so
// that tests can stop it at any DOS call (NK_DOS_KILL) and look at what it
// left with a fresh program. Every line it prints is flushed at once.
//
//   edlwork DIR save REEL N   the shell's load of EDL 30 (empty when it is
//                             not stored), a clip of REEL appended to its
//                             video track, saved as EDL 30 ("saved 30") and
//                             as EDL N ("saved N")
//   edlwork DIR session REEL  the editor's start-up (the recovery set) and
//                             load of EDL 30 with its checkpoint, then two
//                             clips of REEL, each followed by a Record
//                             checkpoint, and a third written over the
//                             newest snapshot; "done K EVENTS" after each
//                             snapshot K (0-3)
//   edlwork DIR show N...     for each: "EDL N listed|unlisted EVENTS",
//                             EVENTS "none" when there is no table,
//                             "unreadable" when it cannot be loaded
//   edlwork DIR recover       the slots whose snapshot files are whole
//                             ("slots 0 1 ..."), then the next start-up's
//                             recovery set, read back: "recovered EVENTS"
//                             or "recovered none"
//
// EVENTS: the EDL's events in record-time order, "KIND CH ROLL [RIN,ROUT)
// SIN-SOUT" joined by " | ".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edl/edl_commands.h"
#include "edl/edl_db.h"
#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/edl_nos.h"
#include "edl/timecode_machine.h"
#include "edl/undo.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"

namespace {

int16_t g_edl = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Box(EdlBoxPlace, const char* title, const char* text) {
  std::fprintf(stderr, "edlwork: %s: %s\n", title, text);
  std::fflush(stderr);
}

std::string Events() {
  int16_t c[kEdlTracks];
  for (int t = 0; t < kEdlTracks; ++t) c[t] = gEdlLists.head[t];
  std::string out;
  int16_t e = 0;
  while (EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
    const EdlEvent& ev = EdlAt(e);
    char b[96];
    std::snprintf(b, sizeof b, "%c %d %d [%d,%d) %d-%d", ev.kind, ev.channel, int(ev.roll), int(ev.recordIn),
                  int(ev.recordOut), int(ev.sourceIn), int(ev.sourceOut));
    out += (out.empty() ? "" : " | ") + std::string(b);
  }
  return out.empty() ? "empty" : out;
}

bool Exists(const char* name) {
  uint16_t attr;
  return DosGetAttr(name, &attr) == 0;
}

// A clip of `reel` at the end of the video track, the tracks repaired.
void AppendClip(int16_t reel, int32_t source_in) {
  int16_t tail = EdlVideoTail();
  int32_t end = tail ? int32_t(EdlAt(tail).recordOut) : 0;
  EdlInsertClip(end, source_in, 10, 0, reel);
  EdlRetime();
  EdlClean();
}

int Save(int16_t reel, int16_t second) {
  if (Exists("REEL030.DBF") && EdlDbLoadNumber(30) != 30) return 1;
  AppendClip(reel, 100);
  if (!EdlSave(30)) return 1;
  Say("saved 30");
  if (!EdlSave(second)) return 1;
  Say("saved " + std::to_string(second));
  return 0;
}

int Session(int16_t reel) {
  UndoResetRing();
  UndoMakeRecoverySet();
  if (!EdlLoad(30)) return 1;
  Say("done 0 " + Events());
  for (int k = 1; k <= 2; ++k) {
    AppendClip(reel, 100 * k);
    UndoCheckpoint(kUndoRecord);
    Say("done " + std::to_string(k) + " " + Events());
  }
  // A change the editor writes over the newest snapshot.
  AppendClip(reel, 300);
  if (!UndoRewriteCurrent()) return 1;
  Say("done 3 " + Events());
  return 0;
}

void Show(int16_t n) {
  std::string digits = EdlNumberDigits(n);
  std::string line = "EDL " + std::to_string(n) + (EdlNosLetter(n) ? " listed " : " unlisted ");
  if (!Exists(("REEL" + digits + ".DBF").c_str())) {
    Say(line + "none");
  } else if (EdlDbLoadNumber(n) != n) {
    Say(line + "unreadable");
  } else {
    Say(line + Events());
  }
}

int Recover() {
  std::string slots = "slots";
  for (int16_t k = 0; k < kUndoSlots; ++k) {
    if (UndoFileSequence(UndoSnapshotName(k).c_str(), nullptr) != 0) slots += " " + std::to_string(k);
  }
  Say(slots);
  UndoResetRing();
  UndoMakeRecoverySet();
  if (!UndoReadSnapshot(kUndoSlots)) {
    Say("recovered none");
    return 0;
  }
  EdlRebuildLists();
  Say("recovered " + Events());
  return 0;
}

int EdlworkMain(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: edlwork DIR save REEL N | session REEL | show N... | recover\n");
    return 2;
  }
  std::string dir = argv[1], cmd = argv[2];
  int arg = argc > 3 ? std::atoi(argv[3]) : 0;
  int arg2 = argc > 4 ? std::atoi(argv[4]) : 0;
  if (dir.size() > 1 && dir[1] == ':') {
    uint8_t drives;
    DosSetDrive(uint8_t(std::toupper(uint8_t(dir[0])) - 'A'), &drives);
  }
  if (DosChdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "edlwork: no directory %s\n", dir.c_str());
    return 2;
  }
  TcSetFrameRateFromSystem(nullptr);
  EdlEditor ed{};
  ed.EdMessageBox = Box;
  ed.CurrentEdl = [] { return g_edl; };
  ed.SetCurrentEdl = [](int16_t n) { g_edl = n; };
  EdlSetEditor(&ed);
  std::vector<EdlEvent> bank(kEdlBankSlots);
  EdlReset(bank.data(), kEdlBankSlots);
  gEdlLists = EdlTrackLists{};
  if (cmd == "save") return Save(int16_t(arg), int16_t(arg2));
  if (cmd == "session") return Session(int16_t(arg));
  if (cmd == "show") {
    for (int i = 3; i < argc; ++i) Show(int16_t(std::atoi(argv[i])));
    return 0;
  }
  if (cmd == "recover") return Recover();
  std::fprintf(stderr, "edlwork: unknown command %s\n", cmd.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "EDLWORK", EdlworkMain); }
