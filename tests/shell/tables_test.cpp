// The shell's tables on the default job of a fresh machine: EDL tables
// with their record-time index (open, seek, the event at a frame, the safe
// save under disk faults), the engine's load bound, LABELS, SCENES and the
// critical-error record. Tables are checked with python3-dbfread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_lists.h"
#include "edl/edl_scene.h"
#include "editor/ed_labels.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "shell/sh_critical.h"
#include "shell/sh_labels.h"
#include "shell/sh_shared.h"
#include "shell/sh_tables.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"
#include "tests/support/python_run.h"
#include "tests/support/test_machine.h"
#include "ui/mn_filelist.h"

namespace {

// Any failure of the attribute call counts as absent. The name is relative to the current
// directory, which SetUp makes the job's.
bool Exists(const char* name) {
  uint16_t attr;
  return DosGetAttr(name, &attr) == 0;
}

// The whole file as raw bytes, so a comparison before and after a save catches a change anywhere
// in it, header included.
std::string Bytes(const TestMachine& m, const char* file) { return m.Read(std::string("c/DEMO/") + file); }

// An event in record-time order (the lists are rebuilt after).
void Put(uint8_t kind, uint8_t channel, int16_t roll, int32_t source_in, int32_t record_in, int32_t length) {
  // Both out points come from the one length, so source and record durations agree: source 5000,
  // record 250, length 50 gives 5000-5050 and 250-300. The lists are stale until the caller runs
  // EdlRebuildLists, which lets several events be put for one rebuild.
  EdlInsertEvent(nullptr, roll, kind, channel, EdlTransitionWord('C', 0), 0, source_in, source_in + length, record_in,
                 record_in + length, 0);
}

// Each test gets its own machine and event bank. The machine is declared first, so it exists
// before SetUp changes directory on it and outlives the bank.
class ShellTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
    bank_ = std::make_unique<TestBank>();
    InstallFakeEditor();
    // EdlDbLoad reaches tables through this opener, so loads in these tests also get the shell's
    // making of a missing index.
    EdlSetTableOpener(DbEdlOpen);
  }
  // The opener, the scene reference and the shared state are process-wide and would carry over
  // into the next test. Faults are cleared first, so that closing the tables cannot run into one
  // still armed.
  void TearDown() override {
    DosFaultClear();
    DbfCloseAll();
    EdlSceneForget();
    EdlSetTableOpener(nullptr);
    ShSharedResetForTest();
  }
  // Video on reels 1 and 2 ('B' first), channel 1 under the second, and
  // channel 2 starting inside the first video event.
  void FourEvents() {
    // The source in of each event is its roll times 1000, which lets a lookup be identified by its
    // source alone.
    Put('B', 1, 1, 1000, 0, 100);   // 0-100
    Put('A', 2, 4, 4000, 50, 250);  // 50-300
    Put('V', 0, 2, 2000, 100, 150); // 100-250
    Put('A', 1, 3, 3000, 100, 100); // 100-200
    EdlRebuildLists();
  }
  // The script finds the table's host path in sys.argv[1]. The result is all that was printed,
  // with its final newline, so expected strings end in one.
  std::string Python(const std::string& script, const std::string& file) {
    std::string out;
    EXPECT_EQ(RunPython("import sys, dbfread\n" + script, {machine_.Path("c/DEMO/" + file)}, &out), 0) << out;
    return out;
  }
  std::vector<std::string> Boxes() { return FakeTakeBoxes(); }
  TestMachine machine_;
  std::unique_ptr<TestBank> bank_;
};

TEST_F(ShellTables, OpenMakesAMissingIndexAndSeeksByIt) {
  if (!HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbfread is not installed";
  FourEvents();
  ASSERT_TRUE(ShEdlSaveTable(8, false));
  EXPECT_FALSE(Exists("REEL008.NDX"));
  EXPECT_FALSE(Exists("REEL$$$.DBF"));
  // MODE holds 'A' for channel 1 but the digit for channel 2. Of the two events at 100 the audio
  // one is stored first, although the video one was put first.
  EXPECT_EQ(Python("t = dbfread.DBF(sys.argv[1])\nprint([(r['MODE'], r['RECORDIN']) for r in t])", "REEL008.DBF"),
            "[('B', 0), ('2', 50), ('A', 100), ('V', 100)]\n");

  int t, ix;
  int32_t count;
  ASSERT_TRUE(DbEdlOpen("REEL008", "REEL008", &t, &ix, &count));
  EXPECT_GT(ix, 0);
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(Exists("REEL008.NDX"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "a missing index is made without a box";
  // Results are 0 for an exact key, 1 for the next higher key and 2 when no key is left. Frame 60
  // has no key of its own, so the seek lands on 100; frame -3 lands on 0.
  struct Seek {
    int32_t frame;
    int result;
    int32_t record_in;
  } seeks[] = {{100, 0, 100}, {60, 1, 100}, {-3, 1, 0}, {400, 2, -1}};
  for (const Seek& s : seeks) {
    int32_t record = 0;
    // No event has this record in, so finding -1 afterwards shows that the seek past the end read
    // no record into the stage.
    EdlDbStage().recordIn = -1;
    EXPECT_EQ(DbEdlSeekRead(t, &record, 0, s.frame), s.result) << s.frame;
    EXPECT_EQ(int32_t(EdlDbStage().recordIn), s.record_in) << s.frame;
  }
  // Backwards to the top, and no further.
  int32_t record = 0;
  // The key 50 belongs to record 2, so one step back reaches record 1 and the next has nowhere to
  // go.
  ASSERT_EQ(DbEdlSeekRead(t, &record, 0, 50), 0);
  ASSERT_TRUE(DbEdlReadPrev(t, &record));
  EXPECT_EQ(record, 1);
  EXPECT_FALSE(DbEdlReadPrev(t, &record));
  DbfCloseAll();

  // A table without its index seeks nothing, and a save without the index
  // takes the old index away.
  ASSERT_TRUE(DbEdlOpen("REEL008", "", &t, &ix, &count));
  EXPECT_EQ(ix, 0);
  // A negative result means the seek could not be made, as opposed to 2, which means it ran past
  // the last key.
  EXPECT_LT(DbEdlSeekRead(t, &record, 0, 100), 0);
  ASSERT_TRUE(DbEdlSave("REEL008", ""));
  EXPECT_FALSE(Exists("REEL008.NDX"));
  ASSERT_TRUE(ShEdlSaveTable(8, true));
  EXPECT_TRUE(Exists("REEL008.NDX"));
  ASSERT_TRUE(ShEdlSaveTable(8, false));
  EXPECT_FALSE(Exists("REEL008.NDX"));
}

TEST_F(ShellTables, TheEventAtAFrame) {
  FourEvents();
  ASSERT_TRUE(ShEdlSaveTable(8, true));
  int t, ix;
  int32_t count;
  ASSERT_TRUE(DbEdlOpen("REEL008", "REEL008", &t, &ix, &count));
  // Events cover their record in but not their record out: frame 100 is outside 0-100 and inside
  // 100-250. For video at 50 the index leads to the channel 2 event that starts there, and at 60
  // to the events at 100, so the search has to go back to record 1. At 150 with channel 0 both
  // audio events contain the frame, and the one that starts later is expected.
  struct Case {
    const char* what;
    int32_t frame;
    char kind;
    uint8_t channel;
    int16_t roll;  // 0: not found
    int16_t error;
  } cases[] = {
      {"a 'B' record is video", 0, 'V', 0, 1, 0},
      {"and channel 1", 99, 'A', 1, 1, 0},
      {"a frame at a record out finds the next event", 100, 'V', 0, 2, 0},
      {"the next event of channel 1", 100, 'A', 1, 3, 0},
      {"channel 0 takes any channel", 150, 'A', 0, 3, 0},
      {"channel 2", 60, 'A', 2, 4, 0},
      {"an event that starts inside the one asked for", 50, 'V', 0, 1, 0},
      {"an event between keys", 60, 'V', 0, 1, 0},
      {"after the last event", 250, 'V', 0, 0, 4},
      {"before the first event", -5, 'V', 0, 0, 1},
      {"no event of that channel", 10, 'A', 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdlEvent e{};
    bool found = DbEdlFindEventAt(c.frame, uint8_t(c.kind), c.channel, &e);
    EXPECT_EQ(found, c.roll != 0);
    // The error is compared for hits too, so a code left by an earlier miss would fail the next
    // case that succeeds.
    EXPECT_EQ(gDbEdlFound.error, c.error);
    if (!found) continue;
    EXPECT_EQ(int16_t(e.roll), c.roll);
    EXPECT_EQ(e.kind, uint8_t(c.kind)) << "reported as the kind asked";
    EXPECT_EQ(gDbEdlFound.recordIn, int32_t(e.recordIn));
    EXPECT_EQ(gDbEdlFound.sourceIn, int32_t(e.sourceIn));
    // A 'B' record is returned as 'V' or 'A', so the kind cannot tell which event was found; the
    // source in can.
    EXPECT_EQ(int32_t(e.sourceIn), c.roll * 1000);
  }
}

// A save stopped by a full disk or a failed write at any of its writes
// leaves the stored EDL and its index as they were.
TEST_F(ShellTables, SaveTableUnderFaultsLeavesTheOldTable) {
  for (DosFaultKind kind : {kDosFaultDiskFull, kDosFaultWrite}) {
    SCOPED_TRACE(kind == kDosFaultDiskFull ? "disk full" : "write failure");
    // A bank of its own starts each fault kind from an empty EDL. Otherwise the five events of the
    // first pass would still be there in the second, and the count of 5 below would not hold.
    TestBank bank;
    FourEvents();
    ASSERT_TRUE(ShEdlSaveTable(8, true));
    const std::string table = Bytes(machine_, "REEL008.DBF"), index = Bytes(machine_, "REEL008.NDX");
    ASSERT_FALSE(index.empty());
    // The fifth event makes the new table differ from the stored one, so a save that replaced the
    // old file and still reported failure would be noticed.
    Put('V', 0, 5, 5000, 250, 50);
    EdlRebuildLists();
    int failures = 0;
    for (int n = 0; n < 400; ++n) {
      // Each round moves the fault on by one until a save gets through untouched, which ends the
      // loop. The fault is cleared before the files are looked at, so it cannot disturb the
      // checks.
      DosFaultSet(kind, n);
      bool saved = ShEdlSaveTable(8, true);
      DosFaultClear();
      if (saved) break;
      ++failures;
      ASSERT_EQ(Bytes(machine_, "REEL008.DBF"), table) << n;
      ASSERT_EQ(Bytes(machine_, "REEL008.NDX"), index) << n;
      ASSERT_FALSE(Exists("REEL$$$.DBF")) << n;
    }
    // Guards against a fault that never fires: the first save would then succeed and none of the
    // checks in the loop would have run.
    EXPECT_GT(failures, 3);
    int t, ix;
    int32_t count;
    ASSERT_TRUE(DbEdlOpen("REEL008", "REEL008", &t, &ix, &count));
    EXPECT_EQ(count, 5) << "the save that went through";
    DbfCloseAll();
  }
}

// The engine's load takes no more records than the bound array holds past
// slot 0: 399 in the 400 slots of the work area without EMS.
TEST_F(ShellTables, LoadsStopAtTheBoundArea) {
  for (int i = 0; i < 400; ++i) Put('V', 0, 1, 0, i * 10, 10);
  EdlRebuildLists();
  ASSERT_TRUE(ShEdlSaveTable(9, false));
  // From here on events go into this smaller bank; the 400 saved above exist only in the table.
  TestBank small(400);
  // A single event with a roll of its own, by which the refused load can be shown to have left
  // memory alone.
  Put('V', 0, 6, 0, 0, 25);
  EdlRebuildLists();
  Fake().log.clear();
  EXPECT_FALSE(EdlDbLoad("REEL009", "REEL009"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box centred \"Cannot Load EDL\" \"EDL too large\""});
  EXPECT_EQ(gEdlLists.nextNumber, 2) << "the EDL in memory stays";
  EXPECT_EQ(int16_t(EdlAt(1).roll), 6);
  // One record fewer loads, and the shell's opener made its index.
  for (int i = 0; i < 398; ++i) Put('V', 0, 1, 0, 10 + i * 10, 10);
  // The event of roll 6 is still in the bank, so the 398 added to it make 399, just what slots 1
  // to 399 can take.
  EdlRebuildLists();
  ASSERT_TRUE(ShEdlSaveTable(9, false));
  ASSERT_TRUE(EdlDbLoad("REEL009", "REEL009"));
  // The next number is one past the last event, so 399 events give 400.
  EXPECT_EQ(gEdlLists.nextNumber, 400);
  EXPECT_TRUE(Exists("REEL009.NDX"));
}

TEST_F(ShellTables, LabelsRoundTrip) {
  if (!HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbfread is not installed";
  ShEdlAreaInit();
  DbLabelsLoad();
  EXPECT_EQ(gDbLabelCount, 0);
  EXPECT_TRUE(DbLabelSet(7, "Old title"));
  EXPECT_TRUE(DbLabelSet(5, "Harbour"));
  EXPECT_TRUE(DbLabelSet(7, "Rough cut"));
  EXPECT_TRUE(DbLabelSet(9, "   "));
  EXPECT_TRUE(DbLabelSet(12, "A title of more than twenty-nine characters"));
  // The numbers are 7, 5, 9 and 12. The blank label of 9 still counts in memory; it is left out
  // when the table is written.
  EXPECT_EQ(gDbLabelCount, 4) << "a second set replaces, a new number appends";
  EXPECT_STREQ(DbLabelGet(7), "Rough cut");
  EXPECT_STREQ(DbLabelGet(3), "");
  ASSERT_TRUE(DbLabelsSave());
  // Number 7 keeps its first place although its text was replaced after 5 was added.
  EXPECT_EQ(Python("t = dbfread.DBF(sys.argv[1])\nprint([(r['NUMBER'], r['LABEL']) for r in t])", "LABELS.DBF"),
            "[(7, 'Rough cut'), (5, 'Harbour'), (12, 'A title of more than twenty-n')]\n");
  DbLabelsLoad();
  EXPECT_EQ(gDbLabelCount, 3) << "the blank label is gone";
  EXPECT_STREQ(DbLabelGet(9), "");
  EXPECT_STREQ(DbLabelGet(12), "A title of more than twenty-n");

  // 2,048 labels at most: the next number is refused, and a table with
  // more loads its first 2,048.
  for (int16_t n = 100; gDbLabelCount < kDbLabelCapacity; ++n) ASSERT_TRUE(DbLabelSet(n, "Reel"));
  // The loop began with 3 labels and added 2,045, numbered 100 to 2144, so 3000 is new and would
  // need another slot.
  EXPECT_FALSE(DbLabelSet(3000, "One too many"));
  EXPECT_TRUE(DbLabelSet(5, "Harbour again")) << "an existing number still changes";
  ASSERT_TRUE(DbLabelsSave());
  // DbLabelSet refuses a further label, so the 2,049th record is appended to the table directly.
  int t = DbfOpen("LABELS");
  ASSERT_GT(t, 0);
  ASSERT_GE(DbfAppendBlank(t), 0);
  DbfPutInt(t, DbfFieldByName(t, "NUMBER"), 3000);
  DbfPutText(t, DbfFieldByName(t, "LABEL"), "Past the window");
  DbfCloseAll();
  DbLabelsLoad();
  EXPECT_EQ(gDbLabelCount, kDbLabelCapacity);
  EXPECT_STREQ(DbLabelGet(3000), "");
  EXPECT_STREQ(DbLabelGet(5), "Harbour again");
}

// A LABELS whose deleted record says "old" and whose live record says
// "new" for the same number: every reader shows "new".
TEST_F(ShellTables, ADeletedLabelNeverComesBack) {
  int t = DbfOpen("LABELS");
  ASSERT_GT(t, 0);
  for (const char* text : {"old", "new"}) {
    ASSERT_GE(DbfAppendBlank(t), 0);
    DbfPutInt(t, DbfFieldByName(t, "NUMBER"), 7);
    DbfPutText(t, DbfFieldByName(t, "LABEL"), text);
  }
  // Record numbers start at 1, so this deletes "old". As it comes first in the table, a reader
  // that ignored the deletion mark and took the first match would show it.
  ASSERT_GE(DbfGo(t, 1), 0);
  ASSERT_GE(DbfDelete(t), 0);
  DbfCloseAll();
  ShEdlAreaInit();
  DbLabelsLoad();
  EXPECT_STREQ(DbLabelGet(7), "new");
  EdLabelEntry editor[4];
  // The count of 1 shows that the deleted record was skipped, not merely overwritten by the later
  // one.
  ASSERT_EQ(EdLabelsReadTable(editor, 4), 1);
  EXPECT_STREQ(editor[0].label, "new");
  // The file lists number REEL007 with the shell's label.
  MnSetLabelHook(DbLabelGet);
  MnFileList list{};
  ASSERT_EQ(MnBuildNumberedList(&list, "reel???.dbf", 1), 0);
  ASSERT_EQ(list.count, 1);
  EXPECT_STREQ(list.entries[0], "007 new");
  MnFreeFileList(&list);
  // The hook is global and TearDown does not reset it, so it has to be taken out here.
  MnSetLabelHook(nullptr);
}

TEST_F(ShellTables, ScenesWithAndWithoutTheirIndex) {
  int t = DbfOpen("SCENES");
  ASSERT_GT(t, 0);
  // The index is opened before the record is appended, so that the key written below goes into it
  // as well.
  ASSERT_GT(NdxOpen(t, "LOGKEY"), 0);
  ASSERT_GE(DbfAppendBlank(t), 0);
  DbfPutInt(t, DbfFieldByName(t, "ROLL"), 3);
  DbfPutText(t, DbfFieldByName(t, "SP"), "A");
  DbfPutText(t, DbfFieldByName(t, "SCENE"), "12");
  DbfPutText(t, DbfFieldByName(t, "SHOTDESC"), "Harbour at dawn");
  DbfPutLong(t, DbfFieldByName(t, "PLAYIN"), 1000);
  DbfPutLong(t, DbfFieldByName(t, "PLAYOUT"), 1900);
  // The key is the roll times 10,000,000 plus the play in, here 30,001,000. It has to agree with
  // ROLL and PLAYIN, since seeks by roll and frame go through it.
  DbfPutDouble(t, DbfFieldByName(t, "LOGKEY"), 3 * 10000000.0 + 1000);
  DbfCloseAll();

  ASSERT_TRUE(DbScenesOpen(1));
  for (int h : {gDbScenes.roll, gDbScenes.sp, gDbScenes.scene, gDbScenes.take, gDbScenes.line, gDbScenes.shotdesc,
                gDbScenes.camangle, gDbScenes.playin, gDbScenes.playout, gDbScenes.logkey, gDbScenes.priority})
    EXPECT_GT(h, 0);
  EXPECT_GT(gDbScenes.index, 0);
  EXPECT_EQ(EdlSceneRef().reel, 0);
  EXPECT_STREQ(EdlSceneRef().description, std::string(30, ' ').c_str()) << "the reference starts blank";
  EXPECT_EQ(EdlSceneSeek(3, 1000), 0);
  SceneRef s;
  EdlSceneGet(&s);
  EXPECT_EQ(s.reel, 3);
  // Fields come back at fixed widths: the scene number is right-aligned in 6 characters, the
  // others are filled with blanks on the right, and the take, never written, is 4 blanks.
  EXPECT_STREQ(s.prefix, "A ");
  EXPECT_STREQ(s.scene, "    12");
  EXPECT_STREQ(s.take, "    ");
  EXPECT_STREQ(s.description, "Harbour at dawn               ");
  // Frame 999 gives 30,000,999, just below the stored key, so the seek stops at the next higher
  // one. Roll 4 gives 40,000,000, beyond the last key.
  EXPECT_EQ(EdlSceneSeek(3, 999), 1);
  EXPECT_EQ(EdlSceneSeek(4, 0), 2);
  // The play out frame itself still belongs to the scene, unlike the record out of an EDL event.
  EXPECT_TRUE(EdlSceneLookup(&s, 3, 1900));
  EXPECT_FALSE(EdlSceneLookup(&s, 3, 1901));

  Fake().log.clear();
  ASSERT_TRUE(DbScenesOpen(0));
  EXPECT_EQ(gDbScenes.index, 0);
  EXPECT_LT(EdlSceneSeek(3, 1000), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "silent without the index";
}

TEST_F(ShellTables, TheCriticalErrorRecord) {
  FarPtr before = GetVector(0x24);
  ShTkCritErrInstall();
  // Different segment and offset pairs can name the same address, so the vectors are compared as
  // linear addresses.
  EXPECT_NE(Linear(GetVector(0x24)), Linear(before));
  struct Raise {
    bool device;
    uint8_t drive, code;
  } raised[] = {{false, 0, kDosCritNotReady}, {false, 3, kDosCritWriteFault}, {true, 0, kDosCritPaper}};
  struct Want {
    int16_t disk_error;
    uint8_t drive, code;
  } want[] = {{1, 0, 2}, {1, 3, 0x0A}, {0, 0, 9}};
  // The record is not cleared between the errors, so each has to replace the drive and code of the
  // one before. The device error must also set disk_error back to 0.
  for (size_t i = 0; i < std::size(raised); ++i) {
    const Raise& r = raised[i];
    uint8_t answer = r.device ? DosDeviceCriticalError(FarPtr{}, r.code, true) : DosCriticalError(r.drive, r.code, false);
    // The installed handler answers "ignore" each time, so the failing operation goes on without a
    // prompt and the error is known only from the record.
    EXPECT_EQ(answer, kDosCritIgnore);
    const ShCritErrRecord& e = ShTkCritErr();
    EXPECT_EQ(e.error, 1);
    EXPECT_EQ(e.disk_error, want[i].disk_error) << i;
    EXPECT_EQ(e.drive, want[i].drive) << i;
    EXPECT_EQ(e.code, want[i].code) << i << ": the last error is kept";
  }
  ShTkCritErrClear();
  EXPECT_EQ(ShTkCritErr().error, 0);
  // A drive that is not ready: the call fails and the record names it.
  DosSetDriveReady(0, false);
  DosDta dta;
  // Here the error arises inside an ordinary file call instead of being raised by hand, which
  // shows that such calls reach the same handler.
  EXPECT_NE(DosFindFirst("A:\\*.*", 0, &dta), 0);
  EXPECT_EQ(ShTkCritErr().error, 1);
  EXPECT_EQ(ShTkCritErr().drive, 0);
  EXPECT_EQ(ShTkCritErr().code, kDosCritNotReady);
  ShTkCritErrRemove();
  EXPECT_EQ(Linear(GetVector(0x24)), Linear(before));
  EXPECT_EQ(ShTkCritErr().error, 0) << "a recorded error never shown is forgotten";
}

}  // namespace
