/*
 * Runs a small command language against the EDL engine and returns what it printed, for comparison
 * with golden text. RunEdlScript takes a line at a time, calls the engine or sets the fake editor,
 * and then checks the lists. Commands share the global lists, the fake editor and the undo ring,
 * so a line acts on what earlier lines left. A refusal or a broken list is written to the output
 * and the script goes on.
 */
#include "tests/edl/edl_script.h"

#include <memory>
#include <sstream>
#include <vector>

#include "edl/edl_commands.h"
#include "edl/edl_edit.h"
#include "edl/edl_lists.h"
#include "edl/undo.h"
#include "platform/dos/dos_files.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"

namespace {

// A snapshot file as text: one "number kind roll [in,out)" line a record.
std::string DumpSnapshotFile(const std::string& name) {
  std::string text = name + ":";
  uint16_t h = 0;
  if (DosOpen(name.c_str(), 0, &h) != 0) return text + " missing\n";
  uint8_t r[52];
  uint16_t done = 0;
  // A short read ends the loop, so a partial record at the end of a file is not printed.
  while (DosRead(h, r, sizeof r, &done) == 0 && done == sizeof r) {
    // The word "end" appears only if this closing number was read, which tells a finished file
    // from one that merely stops.
    if (Get16(r) == 0x7FFF) {
      text += " end";
      break;
    }
    text += " " + std::to_string(int16_t(Get16(r))) + char(r[12]) + std::to_string(r[35]) + "/" +
            std::to_string(int16_t(Get16(r + 2))) + "[" + std::to_string(int32_t(Get32(r + 26))) + "," +
            std::to_string(int32_t(Get32(r + 30))) + ")";
  }
  DosClose(h);
  return text + "\n";
}

// The hook reports 0 for success and 5 when the insert is refused.
int16_t FillWithBlack(int32_t from, int32_t to, int16_t track) {
  return EdlInsertClip(from, kEdlBlackSourceIn, to - from, track, kEdlBlackReel) ? 0 : 5;
}

}  // namespace

std::string RunEdlScript(const std::string& script) {
  std::unique_ptr<TestBank> bank = std::make_unique<TestBank>();
  Fake().onFillGap = FillWithBlack;
  UndoResetRing();
  std::ostringstream out;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') continue;
    bool ok = true;
    if (cmd == "bank") {
      int n = 1260;
      in >> n;
      // The new bank is built before the old one is freed, so the lists never refer to freed
      // slots. Its constructor resets the fake editor, so the gap hook has to be set again.
      bank = std::make_unique<TestBank>(int16_t(n));
      Fake().onFillGap = FillWithBlack;
      UndoResetRing();
    } else if (cmd == "tracks") {
      in >> Fake().audioTracks;
    } else if (cmd == "event") {
      ok = ScriptInsertEvent(in);
    } else if (cmd == "insert") {
      int t = 0, time = 0, reel = 0, sin = 0, len = 0;
      in >> t >> time >> reel >> sin >> len;
      ok = EdlInsertClip(time, sin, len, int16_t(t), int16_t(reel));
    } else if (cmd == "remove") {
      int t = 0, start = 0, len = 0;
      in >> t >> start >> len;
      ok = EdlRemoveRange(start, len, int16_t(t));
    } else if (cmd == "retime") {
      ok = EdlRetime();
    } else if (cmd == "clean") {
      ok = EdlClean();
    } else if (cmd == "repair") {
      ok = EdlRetime();
      // Clean stands before the && so that it runs even when retime was refused; either refusal is
      // reported.
      ok = EdlClean() && ok;
    } else if (cmd == "normalise") {
      EdlNormaliseTransitions();
    } else if (cmd == "rebuild") {
      EdlRebuildLists();
    } else if (cmd == "recount") {
      EdlRecountEvents();
    } else if (cmd == "arm") {
      int t;
      while (in >> t) Fake().armed[t] = true;
    } else if (cmd == "disarm") {
      for (bool& a : Fake().armed) a = false;
    } else if (cmd == "overwrite") {
      std::string v;
      in >> v;
      Fake().overwrite = v == "on";
    } else if (cmd == "trim") {
      std::string v;
      in >> v;
      gEdlTrim.inProgress = v == "on";
    } else if (cmd == "pos") {
      in >> Fake().recordPosition;
    } else if (cmd == "mark") {
      in >> Fake().liftMark;
      Fake().liftMarkSet = true;
    } else if (cmd == "liftdelete") {
      EdlLiftDelete();
    } else if (cmd == "toggle") {
      int t = 0, p = 0;
      in >> t >> p;
      // Starting at -1 shows in the output whether the toggle wrote a status.
      int16_t status = -1;
      EdlRecordTrackToggle(int16_t(t), p, &status);
      out << "status " << status << "\n";
    } else if (cmd == "checkpoint") {
      int a = 0;
      in >> a;
      UndoCheckpoint(int16_t(a));
    } else if (cmd == "restore") {
      int n = 0;
      in >> n;
      ok = UndoRestore(n);
    } else if (cmd == "undo") {
      UndoCommand();
    } else if (cmd == "afterload") {
      EdlAfterLoad();
    } else if (cmd == "edl") {
      in >> Fake().edl;
    } else if (cmd == "hold" || cmd == "fx" || cmd == "dmark") {
      int n = 0;
      in >> n;
      // This replaces the whole flags word, not just the hold bit.
      if (cmd == "hold") EdlAt(int16_t(n)).flags = kEdlHoldBit;
      if (cmd == "fx") {
        int f = 0;
        in >> f;
        EdlAt(int16_t(n)).effectFile = int16_t(f);
      }
      if (cmd == "dmark") {
        // Reading a char skips blanks, so a line without a letter leaves the mark blank.
        char c = ' ';
        in >> c;
        EdlAt(int16_t(n)).mark = uint8_t(c);
      }
    } else if (cmd == "choose") {
      in >> Fake().listChoice;
    } else if (cmd == "file") {
      int slot = 0;
      in >> slot;
      out << DumpSnapshotFile(UndoSnapshotName(int16_t(slot)));
    } else if (cmd == "show") {
      out << "pos " << Fake().recordPosition << " changes " << Fake().changesMade << "\n";
    } else if (cmd == "dump") {
      out << DumpLists() << "\n";
    } else if (cmd == "log") {
      std::string log = TakeLog();
      if (!log.empty()) out << log << "\n";
    } else {
      out << "unknown command " << cmd << "\n";
    }
    if (!ok) out << cmd << ": refused\n";
    // The check follows every command, even a refused one, so a broken list is reported at the
    // command that broke it.
    std::string why = EdlCheckLists();
    if (!why.empty()) out << "INVARIANT: " << why << "\n";
  }
  return out.str();
}
