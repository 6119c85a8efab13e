// EDL tables, the EDL list and the scene log, on a machine's default job.
#include "edl/edl_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>

#include "edl/edl_lists.h"
#include "edl/edl_nos.h"
#include "edl/edl_scene.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"
#include "tests/support/test_machine.h"

namespace {

// Reads in binary mode, so the CR LF ends of the list lines stay visible to the comparisons. A
// file that cannot be opened gives "<missing>", which a test can tell from an empty file.
std::string ReadText(const char* name) {
  DosFile* f = DosFopen(name, "rb");
  if (!f) return "<missing>";
  std::string s;
  for (int c; (c = DosFgetc(f)) >= 0;) s += char(c);
  DosFclose(f);
  return s;
}

// Replaces the whole file, and an empty text still creates it. The ASSERT leaves only this helper,
// not the calling test, so a test runs on after a failed open.
void WriteText(const char* name, const char* text) {
  DosFile* f = DosFopen(name, "wb");
  ASSERT_NE(f, nullptr);
  DosFputs(text, f);
  DosFclose(f);
}

bool Exists(const char* name) {
  uint16_t attr;
  return DosGetAttr(name, &attr) == 0;
}

// Both out points come from one length: sin 100, len 50, rin 0 give source [100,150) and record
// [0,50). A dissolve gets a duration of 10, other transitions 0. The flags are set on the slot
// after the insert, and the event's number is returned.
int16_t Put(uint8_t kind, uint8_t ch, uint8_t tr, int16_t roll, int32_t sin, int32_t len, int32_t rin,
            uint16_t flags = 0) {
  // Events are put in record-time order; the lists are rebuilt after.
  int16_t n = EdlInsertEvent(nullptr, roll, kind, ch, EdlTransitionWord(tr, 0), tr == 'D' ? 10 : 0, sin, sin + len,
                             rin, rin + len, 0);
  EdlAt(n).flags = flags;
  return n;
}

class EdlTables : public ::testing::Test {
 protected:
  // The tests use bare file names, so they depend on this change of directory. changesMade starts
  // as true so that a save can be seen to clear it.
  void SetUp() override {
    ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
    bank_ = std::make_unique<TestBank>();
    InstallFakeEditor();
    Fake().changesMade = true;
    Fake().labelOf = [](int16_t n) { return n == 7 ? "Opening titles" : ""; };
  }
  // A test that returns at a failed ASSERT skips its own clean-up, so the fault is cleared and the
  // tables are closed here. The fault goes first so that it cannot strike the closing.
  void TearDown() override {
    DosFaultClear();
    DbfCloseAll();
    EdlSceneForget();
  }
  // Hands over the boxes shown since the last call and empties the store. Tests also call it with
  // the result dropped, so that the next call sees just what the step between them showed.
  std::vector<std::string> Boxes() { return FakeTakeBoxes(); }
  TestMachine machine_;
  std::unique_ptr<TestBank> bank_;
};

TEST_F(EdlTables, ListLinesAreReplacedInOrderAndNeverDoubled) {
  WriteText("DESTTAPE.NOS", "003 D\r\n012 S\r\n");
  ASSERT_TRUE(EdlNosUpdateNumber(7, ' '));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "003 D\r\n007  \r\n012 S\r\n");
  // 12 is already listed, so its letter changes from S to blank in place and no second line
  // appears.
  ASSERT_TRUE(EdlNosUpdateNumber(12, ' '));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "003 D\r\n007  \r\n012  \r\n");
  // The file-preparation utility writes 'D' for an EDL the editor saved:
  // the editor's line goes, one line stays.
  ASSERT_TRUE(EdlNosUpdateNumber(7, 'D'));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "003 D\r\n007 D\r\n012  \r\n");
  EXPECT_EQ(EdlNosLetter(7), 'D');
  EXPECT_EQ(EdlNosLetter(5), 0);
  ASSERT_TRUE(EdlNosRemove("003"));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "007 D\r\n012  \r\n");
  EXPECT_FALSE(Exists("DESTTAPE.$$$"));
  // Long lines are cut to five characters when the list is rewritten.
  WriteText("DESTTAPE.NOS", "001 D and more\n");
  // The rewrite also turns the bare LF of the old line into CR LF: "001 D and more" comes back as
  // "001 D" with the list's usual line end.
  ASSERT_TRUE(EdlNosUpdateNumber(2, ' '));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "001 D\r\n002  \r\n");
}

TEST_F(EdlTables, ListLeftInTheTemporaryFileIsStillTheList) {
  // A rewrite whose final rename failed leaves the list in DESTTAPE.$$$.
  WriteText("DESTTAPE.$$$", "004 D\r\n");
  EXPECT_EQ(EdlNosLetter(4), 'D');
  // The update must take its old lines from DESTTAPE.$$$, or 004 would be lost when the new list
  // is written. Afterwards the list is back under its own name and the temporary file is gone.
  ASSERT_TRUE(EdlNosUpdateNumber(9, ' '));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "004 D\r\n009  \r\n");
  EXPECT_FALSE(Exists("DESTTAPE.$$$"));
}

TEST_F(EdlTables, RoundTripKeepsKindsChannelsHoldsAndMarks) {
  Put('A', 1, 'I', 5, 10, 20, 0, 0x8000);    // held fade in: no lower case
  Put('A', 4, 'C', 3, 300, 40, 0, 0x8000);   // held cut: a freeze
  Put('V', 0, 'C', 1, 100, 50, 0);
  Put('A', 2, 'C', 6, 0, 30, 20, 0x0001);    // marked 'D' by the shell's trace
  Put('B', 1, 'D', 2, 200, 60, 50, 0x8000);  // held dissolve
  EdlRebuildLists();
  ASSERT_EQ(EdlCheckLists(), "");
  ASSERT_TRUE(EdlSave(7));
  EXPECT_EQ(Fake().edl, 7);
  EXPECT_FALSE(Fake().changesMade);
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "007  \r\n");
  EXPECT_FALSE(Exists("REEL007.NDX"));
  EXPECT_FALSE(Exists("REEL$$$.DBF"));

  // The stored fields, read back as a table.
  int t = DbfOpen("REEL007");
  ASSERT_GT(t, 0);
  ASSERT_EQ(DbfRecordCount(t), 5);
  std::string rows;
  for (int r = 1; r <= 5; ++r) {
    DbfGo(t, r);
    char mode[4], tr[4], rec[4];
    DbfGetText(t, DbfFieldByName(t, "MODE"), mode, 4);
    DbfGetText(t, DbfFieldByName(t, "TRANSITION"), tr, 4);
    DbfGetText(t, DbfFieldByName(t, "RECORDED"), rec, 4);
    rows += std::string(mode) + tr + rec + ";";
  }
  DbfClose(t);
  // Each group is mode, transition and recorded mark. Audio 1 is stored as A, audio 2 and 4 as
  // their digit. A held cut or dissolve is stored in lower case, so 4c is the held cut on channel
  // 4 and Bd the held dissolve; the held fade stays I.
  EXPECT_EQ(rows, "AI ;4c ;VC ;2CD;Bd ;");

  // The table read back raw, slot by slot in table order.
  EdlReset(bank_->slots.data(), 1260);
  // This load does not split the 'B' event, so the five records come back as five slots in the
  // order they were saved.
  ASSERT_TRUE(EdlDbLoad("REEL007"));
  std::string back;
  // Numbers start at 1 and nextNumber is one past the last in use, so five events give 6 here.
  for (int16_t n = 1; n < gEdlLists.nextNumber; ++n) {
    const EdlEvent& e = EdlAt(n);
    char b[48];
    // Cutting the flags to 16 bits keeps 0x8000 at four digits even where the field is signed;
    // sign extension would print ffff8000.
    snprintf(b, sizeof b, "%c%d%c%04x;", e.kind, e.channel, e.transition, unsigned(uint16_t(e.flags)));
    back += b;
  }
  // Only the fade comes back changed: its hold has no lower-case form in the table, so 0x8000
  // returns as 0000. The mark 0x0001 survives through the RECORDED field.
  EXPECT_EQ(back, "A1I0000;A4C8000;V1C0000;A2C0001;B1D8000;");
  // The editor's load prepares it as an EDL.
  Fake().edl = 0;
  EdlReset(bank_->slots.data(), 1260);
  ASSERT_TRUE(EdlLoad(7));
  EXPECT_EQ(Fake().edl, 7);
  EXPECT_EQ(EdlCheckLists(), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EdlTables, EmptyEdlDeletesItsFilesAndItsLine) {
  WriteText("DESTTAPE.NOS", "007  \r\n008  \r\n");
  for (const char* f : {"REEL007.DBF", "REEL007.NDX", "AUD1007.MIX", "AUD6007.MIX", "REEL007.OVL", "REEL008.DBF"})
    WriteText(f, "x");
  // Nothing was put, so the bank is empty and the save succeeds by deleting. REEL008.DBF and its
  // line are there to show that the deletion stays with number 7.
  ASSERT_TRUE(EdlSave(7));
  for (const char* f : {"REEL007.DBF", "REEL007.NDX", "AUD1007.MIX", "AUD6007.MIX", "REEL007.OVL"})
    EXPECT_FALSE(Exists(f)) << f;
  EXPECT_TRUE(Exists("REEL008.DBF"));
  EXPECT_EQ(ReadText("DESTTAPE.NOS"), "008  \r\n");
  DosDelete("DESTTAPE.NOS");
  EXPECT_TRUE(EdlSave(7)) << "a job without a list";
}

TEST_F(EdlTables, ThousandRecordsLoadAndOneMoreIsRefusedLeavingTheEdl) {
  // Alternate reels, so that no two neighbours join into one event.
  for (int i = 0; i < 1001; ++i) Put('V', 0, 'C', int16_t(1 + i % 2), i * 10, 10, i * 10);
  EdlRebuildLists();
  // The limit of 1000 belongs to loading: saving 1001 events succeeds, which is how the table that
  // is too large gets made.
  ASSERT_TRUE(EdlSave(5));
  // Drop one record: exactly 1000 load.
  int t = DbfOpen("REEL005");
  DbfGo(t, 1001);
  DbfDelete(t);
  DbfPack(t);
  DbfClose(t);
  EdlReset(bank_->slots.data(), 1260);
  ASSERT_TRUE(EdlLoad(5));
  // 1000 events use numbers 1 to 1000, so the next is 1001.
  EXPECT_EQ(gEdlLists.nextNumber, 1001);
  // 1001 records are refused and the EDL in memory stays as it was.
  EdlReset(bank_->slots.data(), 1260);
  for (int i = 0; i < 1001; ++i) Put('V', 0, 'C', int16_t(1 + i % 2), i * 10, 10, i * 10);
  EdlRebuildLists();
  ASSERT_TRUE(EdlSave(6));
  EdlReset(bank_->slots.data(), 1260);
  // One event of reel 9, with 2 as the current EDL, is the state that the refused load must leave
  // alone.
  Put('V', 0, 'C', 9, 0, 25, 0);
  EdlRebuildLists();
  Fake().edl = 2;

  Boxes();
  EXPECT_FALSE(EdlLoad(6));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box centred \"Cannot Load EDL\" \"EDL too large\""});
  EXPECT_EQ(Fake().edl, 2);
  EXPECT_EQ(gEdlLists.nextNumber, 2);
  EXPECT_EQ(EdlAt(1).roll, 9);
}

// 'B' events are split in two when an EDL is prepared: a table whose EDL
// would then pass 1000 events is refused, not accepted half-split.
TEST_F(EdlTables, TableOfBEventsLoadsWhollySplitOrIsRefused) {
  // Both tables hold fewer than 1000 records, so the record count alone would let them in. Split
  // in two, 700 events become 1400 and are refused, while 500 become exactly 1000 and fit.
  for (int n : {700, 500}) {
    SCOPED_TRACE(n);
    EdlReset(bank_->slots.data(), 1260);
    for (int i = 0; i < n; ++i) Put('B', 1, 'C', int16_t(1 + i % 2), i * 10, 10, i * 10);
    EdlRebuildLists();
    ASSERT_TRUE(EdlSave(int16_t(n / 100)));
    EdlReset(bank_->slots.data(), 1260);
    Put('V', 0, 'C', 9, 0, 25, 0);
    EdlRebuildLists();
    Fake().edl = 2;
    Boxes();
    bool loaded = EdlLoad(int16_t(n / 100));
    if (n == 700) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"box centred \"Cannot Load EDL\" \"EDL too large\""});
      EXPECT_EQ(DumpLists(), "V: #1 V9 [0,25) s0-25\nnext 2");
      EXPECT_EQ(Fake().edl, 2);
      continue;
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(EdlCheckLists(), "");
    int video = 0, audio = 0, both = 0;
    // Walks the video track's chain until a number that is not positive. The comma keeps both sums
    // in the loop body: one counts the events, the other those still of kind 'B'.
    for (int16_t e = gEdlLists.head[0]; e > 0; e = EdlNextOnTrack(e, 0)) ++video, both += EdlAt(e).kind == 'B';
    for (int16_t e = gEdlLists.head[1]; e > 0; e = EdlNextOnTrack(e, 1)) ++audio;
    EXPECT_EQ(video, 500);
    EXPECT_EQ(audio, 500);
    EXPECT_EQ(both, 0);
    EXPECT_EQ(gEdlLists.nextNumber, 1001);
  }
}

TEST_F(EdlTables, SaveUnderDiskFullKeepsTheOldTableAndTheFlag) {
  Put('V', 0, 'C', 1, 0, 100, 0);
  EdlRebuildLists();
  ASSERT_TRUE(EdlSave(3));
  Put('V', 0, 'C', 2, 0, 100, 100);
  EdlRebuildLists();
  // The first save cleared the flag, so it is set again to show that the failed save leaves it
  // set.
  Fake().changesMade = true;
  Boxes();
  DosFaultSet(kDosFaultDiskFull, 2);
  EXPECT_FALSE(EdlSave(3));
  DosFaultClear();
  EXPECT_TRUE(Fake().changesMade) << "a failed save is not reported as saved";
  auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find("Disk full"), std::string::npos) << boxes[0];
  int t = DbfOpen("REEL003");
  ASSERT_GT(t, 0);
  // The old table has one record and the EDL in memory two, so a count of 1 shows that the new
  // contents did not replace it.
  EXPECT_EQ(DbfRecordCount(t), 1) << "the EDL saved before is intact";
  DbfClose(t);
  EXPECT_FALSE(Exists("REEL$$$.DBF"));
}

TEST_F(EdlTables, TableWithoutEffectFieldLoadsQuietly) {
  // The fields are copied from REELMAST, so the table made here differs from the usual layout just
  // by the missing FXFILE.
  int m = DbfOpen("REELMAST");
  std::vector<DbfFieldDesc> f(size_t(DbfFieldCount(m)));
  DbfFieldList(m, f.data(), int(f.size()));
  DbfClose(m);
  std::vector<DbfFieldDesc> without;
  for (auto& d : f)
    if (std::string(d.name) != "FXFILE") without.push_back(d);
  int t = DbfCreate("REEL004", without.data(), int(without.size()));
  EdlEvent e{};
  e.kind = 'V';
  e.transition = 'C';
  e.roll = 4;
  e.sourceOut = 10;
  e.recordOut = 10;
  e.mark = ' ';
  // Appending must also cope with the missing field, since the record is written through the same
  // table handle.
  ASSERT_TRUE(EdlDbAppendEvent(e, t));
  DbfClose(t);
  Boxes();
  ASSERT_TRUE(EdlLoad(4));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(EdlAt(1).effectFile, 0);
  EXPECT_EQ(EdlAt(1).roll, 4);
}

TEST_F(EdlTables, DatabaseErrorBoxes) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{120, "Opening File"}, {160, "Write error: Disk full"}, {240, "File Not Open"},
               {270, "Illegal Field"}, {200, "Error: 200"}};
  for (const Case& c : cases) {
    Boxes();
    // A code without a text of its own, such as 200, is shown as its number. The code is also kept
    // for EdlDbLastError.
    EdlDbErrorBox(c.code);
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("box centred \"Database Error\" \"") + c.text + "\""});
    EXPECT_EQ(EdlDbLastError(), c.code);
  }
  EdlDbSetReporting(false);
  EdlDbErrorBox(120);
  EdlDbSetReporting(true);
  EXPECT_TRUE(Boxes().empty());
  // The number is right-aligned in four columns, so 5 has three spaces before it; -3 is shown as
  // 999.
  EdlFileErrorBox(-3);
  EdlFileErrorBox(5);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"box centred \"File error:\" \" 999\"",
                                               "box centred \"File error:\" \"   5\""}));
}

TEST_F(EdlTables, DatabaseErrorWhileTheTimelineDrawsShowsOnTheScreensPort) {
  Fake().timelineDrawing = true;
  Fake().log.clear();
  EdlDbErrorBox(160);
  // The order matters: the box is drawn between the two switches, and the timeline's port and font
  // are back before its drawing goes on.
  EXPECT_EQ(Fake().log, (std::vector<std::string>{"screen port and font",
                                                   "box centred \"Database Error\" \"Write error: Disk full\"",
                                                   "timeline port and font"}));
  // Not reported: nothing is switched either.
  Fake().log.clear();
  EdlDbSetReporting(false);
  EdlDbErrorBox(160);
  EdlDbSetReporting(true);
  EXPECT_TRUE(Fake().log.empty());
}

TEST_F(EdlTables, SelectDialogShowsOneKind) {
  WriteText("DESTTAPE.NOS", "002 D\r\n007  \r\n");
  // The tables are empty files, so the listing has to work from their names and the list's
  // letters, not from their contents.
  for (const char* f : {"REEL002.DBF", "REEL007.DBF", "REEL009.DBF"}) WriteText(f, "");
  // The last argument picks the kind: 0 leaves out the EDLs marked 'D', 1 those with a blank
  // letter. 9 has no line in the list and shows under both.
  EXPECT_EQ(EdlNosListEdls(0, 0), (std::vector<int16_t>{7, 9}));
  EXPECT_EQ(EdlNosListEdls(0, 1), (std::vector<int16_t>{2, 9}));
  Fake().listChoice = 0;
  char digits[4];
  ASSERT_TRUE(EdlSelectDialog(0, "Select EDL to Load", digits, 0, 10, 10));
  EXPECT_STREQ(digits, "007");
  EXPECT_EQ(Fake().listTitle, "Select EDL to Load");
  EXPECT_EQ(Fake().listRows, (std::vector<std::string>{"007 Opening titles", "009 "}));
  Fake().listChoice = -1;
  EXPECT_FALSE(EdlSelectDialog(0, "Select EDL to Load", digits, 0, 10, 10));
  // DESTTAPE.NOS still has its lines for 2 and 7, yet with the tables gone no EDL is offered.
  for (const char* f : {"REEL002.DBF", "REEL007.DBF", "REEL009.DBF"}) DosDelete(f);
  Boxes();
  EXPECT_FALSE(EdlSelectDialog(3, "Select EDL to Load", digits, 0, 10, 10));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box centred \"Cannot Select EDL\" \"No EDLs Present\""});
}

TEST_F(EdlTables, SceneLookupThroughTheLogIndex) {
  int t = DbfOpen("SCENES");
  // The index is opened before the rows are appended, so that their keys go into it as they are
  // written.
  int ix = NdxOpen(t, "LOGKEY");
  ASSERT_GT(ix, 0);
  struct Row {
    int roll;
    const char* scene;
    int32_t in, out;
    const char* desc;
  } rows[] = {{3, "12", 1000, 2000, "Beach, wide"}, {3, "13", 2000, 2500, "Beach, close"}, {5, "1", 0, 300, "Titles"}};
  for (const Row& r : rows) {
    DbfAppendBlank(t);
    DbfPutLong(t, DbfFieldByName(t, "ROLL"), r.roll);
    DbfPutText(t, DbfFieldByName(t, "SCENE"), r.scene);
    DbfPutText(t, DbfFieldByName(t, "SHOTDESC"), r.desc);
    DbfPutLong(t, DbfFieldByName(t, "PLAYIN"), r.in);
    DbfPutLong(t, DbfFieldByName(t, "PLAYOUT"), r.out);
    // The reel fills the high digits and the in point the low seven, so the index sorts by reel,
    // then by time: reel 3 at 1000 gives 30001000, reel 5 at 0 gives 50000000. An in point of ten
    // million or more would run into the next reel's keys.
    DbfPutDouble(t, DbfFieldByName(t, "LOGKEY"), r.roll * 10000000.0 + r.in);
  }
  DbfCloseAll();
  EdlSceneOpen();
  EXPECT_TRUE(Boxes().empty());
  SceneRef s;
  struct Case {
    int16_t roll;
    int32_t frame;
    bool found;
    const char* desc;
  } cases[] = {
      {3, 1000, true, "Beach, wide"},   // exact
      {3, 1500, true, "Beach, wide"},   // after: one back
      {3, 2100, true, "Beach, close"},  // after the last scene of reel 3, before reel 5
      {3, 2600, false, "Beach, close"}, // the scene ends before the frame
      {5, 100, true, "Titles"},         // runs off the end: the last record
      {2, 5, false, ""},                // before the first record
  };
  for (const Case& c : cases) {
    EdlSceneBlank(&s);
    // Frame 2100 of reel 3 seeks 30002100, stops at 50000000 and steps back to 30002000, the scene
    // [2000,2500). Frame 2600 reaches the same record but lies past its end: the result is false,
    // though the description is filled in.
    EXPECT_EQ(EdlSceneLookup(&s, c.roll, c.frame), c.found) << c.roll << " " << c.frame;
    EXPECT_EQ(std::string(s.description).substr(0, strlen(c.desc)), c.desc);
  }
  EdlSceneBlank(&s);
  EdlSceneLookup(&s, 3, 1000);
  // The scene number comes back right-aligned in six columns.
  EXPECT_STREQ(s.scene, "    12");
  // Without the index the table stays open and every lookup is quiet.
  DbfCloseAll();
  DosDelete("LOGKEY.NDX");
  EdlSceneOpen();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"box centred \"Database Error\" \"Opening File\"",
                                               "box centred \"Scenes Index Error\" \"Please Re-index File\""}));
  EXPECT_FALSE(EdlSceneLookup(&s, 3, 1000));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EdlTables, OutsideReaderSeesTheSavedValues) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  if (system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-dbfread";
  Put('V', 0, 'C', 11, 1800, 90, 0);
  Put('A', 3, 'C', 12, 5, 45, 30);
  EdlRebuildLists();
  ASSERT_TRUE(EdlSave(21));
  std::string path = machine_.Path("c/DEMO/REEL021.DBF");
  // The \n becomes a real line break inside the shell's double quotes, so Python gets the import
  // and the loop as two lines.
  std::string cmd = "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + path +
                    "'): print(r['EVENT'], r['ROLL'], r['MODE'], r['PLAYIN'], r['PLAYOUT'], r['RECORDIN'], "
                    "r['RECORDOUT'])\"";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0);
  // The out points are in plus length: 1800 + 90 = 1890, 5 + 45 = 50 and 30 + 45 = 75. Audio 3
  // reads as mode 3, and the events are numbered from 1.
  EXPECT_EQ(out, "1 11 V 1800 1890 0 90\n2 12 3 5 50 30 75\n");
}

}  // namespace
