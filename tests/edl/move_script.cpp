/*
 * Turns a text script into calls on the edit list code and returns what the script asked to see as
 * one string, which a test compares with its expected text. Lines run in order against state that
 * lives outside the runner: the lift and trim globals, the undo ring and the fake editor. Armed
 * tracks and answers are stored in the fake editor first and used by a later trim or lift, so a
 * script must give its answers before the command that asks for them. After a command, a refusal
 * or a broken list rule is added to the output.
 */
#include "tests/edl/move_script.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "edl/edl_edit.h"
#include "edl/edl_lists.h"
#include "edl/lift.h"
#include "edl/timecode.h"
#include "edl/trim.h"
#include "edl/undo.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"

namespace {

// Returns 0 for success and 5 when the insert is refused. An empty or reversed gap counts as
// success and inserts nothing: 50 to 60 inserts ten black frames at 50, while 60 to 60 leaves the
// track alone.
int16_t FillWithBlack(int32_t from, int32_t to, int16_t track) {
  if (to <= from) return 0;
  return EdlInsertClip(from, kEdlBlackSourceIn, to - from, track, kEdlBlackReel) ? 0 : 5;
}

// Called right after a bank is built. The move buffer's heads are slot numbers, so a buffer kept
// from the previous bank would point at unrelated events in the new one.
void Fresh() {
  Fake().onFillGap = FillWithBlack;
  UndoResetRing();
  gMoveBuffer = MoveBuffer{};
  gTrim = TrimState{};
  gEdlTrim = EdlTrimState{};
}

std::string BufferLists() {
  std::string out;
  for (int t = 0; t < kEdlTracks; ++t) {
    if (gMoveBuffer.head[t] == 0) continue;
    out += "L" + std::to_string(t) + ":";
    const char* sep = " ";
    int steps = 2000;
    // The step limit ends the walk when a damaged chain loops back on itself, so the dump stays
    // finite and the list check after the command can still report the break.
    for (int16_t n = gMoveBuffer.head[t]; n > 0 && steps-- > 0; n = EdlNextOnTrack(n, int16_t(t))) {
      out += sep + DumpEvent(n);
      sep = " | ";
    }
    out += "\n";
  }
  return out;
}

// A file that cannot be opened gives the word "missing", which MoveFile tests for, and an empty
// file gives an empty string. A read error ends the loop and keeps the text read so far.
std::string ReadText(const char* name) {
  std::string text;
  uint16_t h = 0;
  if (DosOpen(name, 0, &h) != 0) return "missing";
  char chunk[512];
  uint16_t done = 0;
  while (DosRead(h, chunk, sizeof chunk, &done) == 0 && done > 0) text.append(chunk, done);
  DosClose(h);
  return text;
}

std::string MoveFile() {
  std::string raw = ReadText("MOVE.EDL");
  std::string out = "MOVE.EDL:";
  if (raw == "missing") {
    out += " missing";
  } else {
    // Only whole 52-byte records are printed: 114 bytes give two, and the last ten are ignored.
    // The signed casts make a stored 16-bit FFFF print as -1 and not as 65535.
    for (size_t at = 0; at + 52 <= raw.size(); at += 52) {
      const uint8_t* r = reinterpret_cast<const uint8_t*>(raw.data() + at);
      out += " " + std::string(1, char(r[12])) + std::to_string(r[35]) + "/" + std::to_string(int16_t(Get16(r + 2))) +
             " s" + std::to_string(int32_t(Get32(r + 18))) + "-" + std::to_string(int32_t(Get32(r + 22)));
    }
  }
  std::string stat = ReadText("MOVESTAT.US");
  for (size_t at; (at = stat.find("\r\n")) != std::string::npos;) stat.replace(at, 2, ",");
  return out + "\nMOVESTAT.US: " + stat + "\n";
}

// The editor calls since the last "log", a checkpoint's four as one line.
std::string TakeShortLog() {
  std::string out;
  for (const std::string& l : Fake().log) {
    // The prefix is 14 characters long, so the slot number starts at index 14. The label is looked
    // up when the log is taken, not when the checkpoint was made; if the slot has been used again
    // in between, both lines show the newer action.
    if (l.rfind("save undo mix ", 0) == 0) {
      int16_t slot = int16_t(std::stoi(l.substr(14)));
      out += "checkpoint " + UndoActionLabel(gUndo.action[slot], slot) + "\n";
      continue;
    }
    if (l.rfind("save overlay ", 0) == 0 || l.rfind("load undo mix ", 0) == 0 || l.rfind("load overlay ", 0) == 0) {
      continue;
    }
    out += l + "\n";
  }
  Fake().log.clear();
  return out;
}

// Lift files as the editor's mix store writes them: one line naming the
// channel for every armed channel; the paste logs what each armed channel
// reads back.
void LiftMixFiles() {
  Fake().onMixLiftToFile = [](int32_t t, int32_t n) {
    // Starts at 1 because armed[0] is the video track. The flags are read when the lift runs, so
    // arming after the mixfiles command still counts. Channel 3 lifted at 100 for 50 frames writes
    // "points of channel 3 at 100+50" to AUD3LIFT.MIX.
    for (int c = 1; c <= 6; ++c) {
      if (!Fake().armed[c]) continue;
      char name[16], text[64];
      std::snprintf(name, sizeof name, "AUD%dLIFT.MIX", c);
      int len = std::snprintf(text, sizeof text, "points of channel %d at %d+%d", c, int(t), int(n));
      uint16_t h = 0, done = 0;
      if (DosCreate(name, 0, &h) != 0) continue;
      DosWrite(h, text, uint16_t(len), &done);
      DosClose(h);
    }
  };
  Fake().onMixPasteFromFile = [](int32_t, int32_t) {
    for (int c = 1; c <= 6; ++c) {
      if (!Fake().armed[c]) continue;
      char name[16];
      std::snprintf(name, sizeof name, "AUD%dLIFT.MIX", c);
      Fake().log.push_back(std::string(name) + ": " + ReadText(name));
    }
  };
}

}  // namespace

std::string RunMoveScript(const std::string& script, const MoveScriptExtra& extra) {
  std::unique_ptr<TestBank> bank = std::make_unique<TestBank>();
  Fresh();
  // The rate is global, so a rate command in an earlier run would otherwise carry over into this
  // one.
  TcSetFrameRate(30);
  std::ostringstream out;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') continue;
    bool ok = true;
    std::string word;
    if (cmd == "bank") {
      int n = 1260;
      in >> n;
      bank = std::make_unique<TestBank>(int16_t(n));
      Fresh();
    } else if (cmd == "tracks") {
      in >> Fake().audioTracks;
    } else if (cmd == "event") {
      ok = ScriptInsertEvent(in);
    } else if (cmd == "repair") {
      ok = EdlRetime();
      // EdlClean stands first so that it runs even after a refused retime; with the operands
      // swapped, && would skip it. A refusal by either one is reported.
      ok = EdlClean() && ok;
    } else if (cmd == "arm") {
      int t;
      while (in >> t) Fake().armed[t] = true;
    } else if (cmd == "disarm") {
      for (bool& a : Fake().armed) a = false;
    } else if (cmd == "overwrite" || cmd == "overlay" || cmd == "precue") {
      in >> word;
      bool on = word == "on";
      if (cmd == "overwrite") Fake().overwrite = on;
      if (cmd == "overlay") Fake().overlayArmed = on;
      if (cmd == "precue") Fake().precueAfterTrim = on;
    } else if (cmd == "rate") {
      int32_t rate = 30;
      in >> rate;
      TcSetFrameRate(rate);
    } else if (cmd == "pos") {
      in >> Fake().recordPosition;
    } else if (cmd == "mark") {
      in >> Fake().liftMark;
      Fake().liftMarkSet = true;
    } else if (cmd == "next") {
      in >> gEdlLists.nextNumber;
    } else if (cmd == "hold" || cmd == "fx") {
      int n = 0, f = 0;
      in >> n;
      // Assigns the whole flags field, so other flag bits of the slot are cleared along with
      // setting the hold.
      if (cmd == "hold") EdlAt(int16_t(n)).flags = kEdlHoldBit;
      if (cmd == "fx" && (in >> f)) EdlAt(int16_t(n)).effectFile = int16_t(f);
    } else if (cmd == "answer") {
      FakeTrimAnswer a;
      in >> word;
      if (word == "cancel") {
        a.ok = false;
      } else {
        // "10 -5 slide" stores tail 10, head -5 and mode 1; an ending word other than "slide"
        // gives mode 0, a plain trim. Answers queue up, so a script can prepare several panels in
        // advance.
        a.tailDelta = std::stoi(word);
        in >> a.headDelta >> word;
        a.mode = word == "slide" ? 1 : 0;
      }
      Fake().trimAnswers.push_back(a);
    } else if (cmd == "yes" || cmd == "no" || cmd == "esc") {
      Fake().yesNo.push_back(cmd == "yes" ? 0 : cmd == "no" ? 1 : -1);
    } else if (cmd == "trim") {
      TrimRun();
    } else if (cmd == "lift") {
      in >> word;
      ok = MoveLiftMoveCopy(word == "move");
    } else if (cmd == "paste") {
      ok = MoveLiftMoveCopy(false);
    } else if (cmd == "flip") {
      MoveFlipTracks();
    } else if (cmd == "end") {
      MoveEnd();
    } else if (cmd == "save") {
      ok = MoveSaveState();
    } else if (cmd == "load") {
      ok = MoveLoadState();
    } else if (cmd == "checkpoint") {
      int a = 0;
      in >> a;
      UndoCheckpoint(int16_t(a));
    } else if (cmd == "restore") {
      int n = 0;
      in >> n;
      ok = UndoRestore(n);
    } else if (cmd == "clear") {
      // Another EDL takes the bank's slots from 1, as a load does; the
      // buffer's slots go with them.
      MoveClearBuffer();
      EdlTrackLists& L = gEdlLists;
      for (int t = 0; t < kEdlTracks; ++t) L.head[t] = L.tail[t] = L.parkedHead[t] = L.parkedTail[t] = 0;
      L.nextNumber = 1;
    } else if (cmd == "fresh") {
      gMoveBuffer = MoveBuffer{};
    } else if (cmd == "mixfiles") {
      LiftMixFiles();
    } else if (cmd == "mkdir") {
      in >> word;
      ok = DosMkdir(word.c_str()) == 0;
    } else if (cmd == "write") {
      // write NAME TEXT...: a text file, "|" for a line end
      std::string name, text;
      in >> name;
      std::getline(in, text);
      // Removes just the one space that separates the name from the text, so further leading
      // spaces reach the file.
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      for (size_t at; (at = text.find('|')) != std::string::npos;) text.replace(at, 1, "\r\n");
      uint16_t h = 0, done = 0;
      ok = DosCreate(name.c_str(), 0, &h) == 0 && DosWrite(h, text.data(), uint16_t(text.size()), &done) == 0;
      DosClose(h);
    } else if (cmd == "locks") {
      out << "locks ";
      for (bool l : gMoveBuffer.locked) out << (l ? 'L' : '-');
      out << "\n";
    } else if (cmd == "diskfull") {
      int n = 0;
      in >> n;
      DosFaultSet(kDosFaultDiskFull, n);
    } else if (cmd == "faults") {
      DosFaultClear();
    } else if (cmd == "cat") {
      in >> word;
      out << word << ": " << ReadText(word.c_str()) << "\n";
    } else if (cmd == "movefile") {
      out << MoveFile();
    } else if (cmd == "dump") {
      out << DumpLists() << "\n" << BufferLists();
    } else if (cmd == "show") {
      out << "pos " << Fake().recordPosition << " changes " << Fake().changesMade << " waiting " << Fake().liftWaiting
          << " mark " << Fake().liftMarkSet << "\n";
    } else if (cmd == "log") {
      out << TakeShortLog();
    } else if (!(extra && extra(cmd, in, out))) {
      // Also reached when no extra handler was given. The empty std::function is tested before the
      // call, because calling it would throw.
      out << "unknown command " << cmd << "\n";
    }
    if (!ok) out << cmd << ": refused\n";
    // Runs after refused and unknown commands too, since a refusal must also leave the lists
    // whole. An empty string means that no break was found.
    std::string why = MoveCheckLists();
    if (!why.empty()) out << "INVARIANT: " << why << "\n";
  }
  return out.str();
}
