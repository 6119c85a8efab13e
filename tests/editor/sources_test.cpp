// Labels in the label bank and the LABELS table, media codes and source
// lines, and the source catalog from the scene log.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/ed_labels.h"
#include "editor/ed_sources.h"
#include "editor/ed_state.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_faults.h"
#include "platform/machine/arena.h"
#include "tests/editor/editor_test_util.h"
#include "tests/support/python_run.h"
#include "ui/ems_services.h"

namespace {

// Writes four records to the path in argv[1] and marks the second, number 2, as deleted. Label 7
// fills the 30-character field, one more than the editor keeps, and the kinds are mixed, so
// loading must not depend on one KIND.
const char kWriteLabels[] = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NUMBER N(6,0); KIND C(4); LABEL C(30)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((1, 'R', 'Reel one'))
t.append((2, 'R', 'Gone reel'))
t.append((7, 'E', 'A label of thirty characters!!'))
t.append((9, 'E', 'Nine'))
with t[1] as r:
    dbf.delete(r)
t.close()
)";

// Prints the live records first and then the deleted ones, each group in file order, so the test
// can see what a save did with the old records. load=True makes both groups lists held in memory.
const char kReadLabels[] = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
for kind, records in (('live', t.records), ('deleted', t.deleted)):
    for r in records:
        print('%s %d %s' % (kind, r['NUMBER'], r['LABEL']))
)";

class Sources : public EditorJob {};

TEST_F(Sources, LabelsFromATableOfAnotherWriterAndBack) {
  if (!HaveModule("dbf") || !HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbf and dbfread is not installed";
  std::string out;
  const std::string path = machine_.Path("c/JOB/LABELS.DBF");
  ASSERT_EQ(RunPython(kWriteLabels, {path}, &out), 0) << out;
  EdLoadLabels();
  // Four records less the deleted one.
  EXPECT_EQ(gEdLabelCount, 3);
  EXPECT_EQ(EdGetLabel(1), "Reel one");
  EXPECT_EQ(EdGetLabel(2), " ");  // deleted: skipped
  EXPECT_EQ(EdGetLabel(7), "A label of thirty characters!");
  // The two lookups report a missing label differently: EdGetLabel gives one blank, EdLabelOf an
  // empty string.
  EXPECT_EQ(EdGetLabel(5), " ");
  EXPECT_STREQ(EdLabelOf(5), "");
  EXPECT_EQ(EdSetLabel(7, "Seven"), 1);
  EXPECT_EQ(EdSetLabel(9, "   "), 1);  // blanks only: not written
  // 30 characters go in and 29 are kept, the same cut that label 7 got when it was loaded from the
  // table.
  EXPECT_EQ(EdSetLabel(30, "Thirty characters or so, long!"), 1);
  EXPECT_EQ(EdGetLabel(30), "Thirty characters or so, long");
  ASSERT_EQ(EdSaveLabels(), 1);
  ASSERT_EQ(RunPython(kReadLabels, {path}, &out), 0) << out;
  // A save replaces the whole set: the old records stay in the file marked deleted, number 2 among
  // them, and the current labels stand as new live records. Number 9 has no live record because
  // its label was set to blanks.
  EXPECT_EQ(out,
            "live 1 Reel one\nlive 7 Seven\nlive 30 Thirty characters or so, long\n"
            "deleted 1 Reel one\ndeleted 2 Gone reel\ndeleted 7 A label of thirty characters!!\ndeleted 9 Nine\n");
  EdLoadLabels();
  EXPECT_EQ(gEdLabelCount, 3);
  EXPECT_EQ(EdGetLabel(30), "Thirty characters or so, long");
  EXPECT_EQ(EdGetLabel(9), " ");
}

TEST_F(Sources, A1025thLabelIsRefusedAndTheEventBankStaysWhole) {
  EmsMapEventBank();
  // The event bank has to be mapped first, so that the pattern goes into its own memory. The
  // address is the frame segment times 16 plus three 16 KB pages, that is the last page of the
  // frame; the cast keeps the product from being cut to 16 bits.
  uint8_t* page3 = ArenaPtr(uint32_t(EmsBanks().frame) * 16 + 3 * 16384, 64);
  std::memset(page3, 0xA5, 64);
  for (int16_t n = 1; n <= 1024; ++n) ASSERT_EQ(EdSetLabel(n, "label"), 1) << n;
  // The limit is on the number of labels, not on the reel number: 2000 fails because 1024 labels
  // exist already, while changing one of those still works.
  EXPECT_EQ(EdSetLabel(2000, "one too many"), 0);
  EXPECT_EQ(EdSetLabel(1024, "changed"), 1);  // an existing one still changes
  EXPECT_EQ(gEdLabelCount, 1024);
  // The label calls may have left other pages in the frame, so the event bank is mapped again and
  // the pointer worked out anew before the pattern is checked.
  EmsMapEventBank();
  page3 = ArenaPtr(uint32_t(EmsBanks().frame) * 16 + 3 * 16384, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(page3[i], 0xA5) << i;
  EXPECT_EQ(EdGetLabel(1024), "changed");
}

TEST_F(Sources, ASaveThatFailsKeepsTheOldLabelsLive) {
  const DbfFieldDesc fields[] = {{"NUMBER", 'N', 6, 0}, {"KIND", 'C', 4, 0}, {"LABEL", 'C', 30, 0}};
  int t = DbfCreate("LABELS", fields, 3);
  ASSERT_GT(t, 0);
  for (int i = 1; i <= 3; ++i) {
    // KIND is left blank here; fields are numbered from 1, so 1 is NUMBER and 3 is LABEL.
    DbfAppendBlank(t);
    DbfPutInt(t, 1, int16_t(i));
    DbfPutText(t, 3, ("old " + std::to_string(i)).c_str());
  }
  DbfClose(t);
  EdLoadLabels();
  // Two labels change and the third doesn't, so the reload below checks changed and unchanged
  // records alike.
  EdSetLabel(1, "new 1");
  EdSetLabel(2, "new 2");
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_EQ(EdSaveLabels(), 0);
  DosFaultClear();
  // Reads the table again in place of the labels in memory. Had the failed save already marked the
  // old records deleted, the lookups would give a blank instead of "old 1".
  EdLoadLabels();
  EXPECT_EQ(EdGetLabel(1), "old 1");
  EXPECT_EQ(EdGetLabel(2), "old 2");
  EXPECT_EQ(EdGetLabel(3), "old 3");
  EXPECT_FALSE(TakeBoxes().empty());  // the kit's error box
}

TEST_F(Sources, MediaCodesAndSourceLines) {
  struct Case {
    const char* name;
    int16_t reel;
    const char* code;
  };
  // A reel has up to three file records: its number for video, plus 1000 for the left or mono
  // channel, plus 2000 for the right. Each fills two characters of the code, a letter and then the
  // drive, or the status in place of the drive if it isn't blank: 'd' on drive C gives "Md".
  SetFileRecord(5 + 2000, ' ', 'R', 'D');  // right channel only
  SetFileRecord(6, 'e', 0, 'C');           // video being registered
  SetFileRecord(7, 'X', 0, 'C');           // deleted
  SetFileRecord(8, ' ', 0, 'C');
  SetFileRecord(8 + 1000, ' ', 'L', 'D');
  SetFileRecord(8 + 2000, ' ', 'R', 'E');
  SetFileRecord(9 + 1000, 'd', 'M', 'C');
  const Case cases[] = {
      {"right channel only", 5, "    RD"}, {"status e", 6, "Ve    "},     {"X is absent", 7, "      "},
      {"all three", 8, "VCLDRE"},        {"mono, damaged", 9, "  Md  "}, {"nothing", 10, "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char code[6];
    // The result must be 1 as soon as one of the three letters, at 0, 2 and 4, is present.
    EXPECT_EQ(EdReelMediaCode(c.reel, code), c.code[0] != ' ' || c.code[2] != ' ' || c.code[4] != ' ' ? 1 : 0);
    EXPECT_EQ(std::string(code, 6), c.code);
  }
  EdSetLabel(8, "A reel label longer than the line holds");
  static char slot[999][32];
  const char* lines[998];
  // Reels 5, 6, 8 and 9 give lines; reel 7, whose only record is deleted, gives none.
  ASSERT_EQ(EdSourceLines(slot, lines), 4);
  EXPECT_STREQ(lines[0], "005     RD  ");
  EXPECT_STREQ(lines[1], "006 Ve      ");
  // Number, code and two blanks take 11 characters, which leaves 20 for the label in a 32-byte
  // slot with its closing null.
  EXPECT_STREQ(lines[2], "008 VCLDRE A reel label longer ");  // 31 characters
  EXPECT_EQ(strlen(lines[2]), 31u);
  // The slots are indexed by reel number while the pointers are packed: the fourth line points to
  // slot 9.
  EXPECT_EQ(lines[3], slot[9]);
}

// A scene log with its LOGKEY index; records appended out of key order.
class Catalog : public EditorJob {
 protected:
  // The index key puts the reel before the start time: reel 5 at 50 gives 50000050, ahead of reel
  // 6 at 100 with 60000100. This order holds while PLAYIN stays below 10000000. The index is made
  // on the empty table, before Scene adds records.
  void SetUp() override {
    EditorJob::SetUp();
    const DbfFieldDesc fields[] = {{"ROLL", 'N', 6, 0},      {"SP", 'C', 2, 0},       {"SCENE", 'C', 6, 0},
                                   {"TAKE", 'C', 4, 0},      {"LINE", 'C', 4, 0},     {"SHOTDESC", 'C', 30, 0},
                                   {"CAMANGLE", 'C', 2, 0},  {"PLAYIN", 'N', 11, 0},  {"PLAYOUT", 'N', 11, 0},
                                   {"LOGKEY", 'N', 17, 0},   {"PRIORITY", 'C', 1, 0}};
    t_ = DbfCreate("SCENES", fields, 11);
    ASSERT_GT(t_, 0);
    ASSERT_GT(NdxCreate(t_, "LOGKEY", "ROLL*10000000+PLAYIN"), 0);
  }
  // Closes the tables before the base class takes the job down, also when a test stopped before
  // its own DbfClose.
  void TearDown() override {
    DbfCloseAll();
    EditorJob::TearDown();
  }
  // Must return void because ASSERT_EQ returns from the function it stands in; a failed append
  // ends this call, not the calling test. LINE, LOGKEY and PRIORITY are left unset.
  void Scene(int16_t roll, const char* sp, const char* scene, const char* angle, const char* take, const char* desc,
             int32_t in, int32_t out) {
    ASSERT_EQ(DbfAppendBlank(t_), 0);
    DbfPutInt(t_, DbfFieldByName(t_, "ROLL"), roll);
    DbfPutText(t_, DbfFieldByName(t_, "SP"), sp);
    DbfPutText(t_, DbfFieldByName(t_, "SCENE"), scene);
    DbfPutText(t_, DbfFieldByName(t_, "CAMANGLE"), angle);
    DbfPutText(t_, DbfFieldByName(t_, "TAKE"), take);
    DbfPutText(t_, DbfFieldByName(t_, "SHOTDESC"), desc);
    DbfPutLong(t_, DbfFieldByName(t_, "PLAYIN"), in);
    DbfPutLong(t_, DbfFieldByName(t_, "PLAYOUT"), out);
  }
  // Every clip of the catalog as "reel in-out text", one a line.
  std::string Clips() {
    std::string out;
    for (int16_t i = 0; i < gEdCatalog.count; ++i) {
      EdSourceDesc d = EdCatalogClip(i);
      out += std::to_string(int16_t(d.reel)) + " " + std::to_string(int32_t(d.in)) + "-" +
             std::to_string(int32_t(d.out)) + " " + d.text + "\n";
    }
    return out;
  }
  int t_ = 0;
};

TEST_F(Catalog, SceneRecordsGiveTheClipTexts) {
  // Appended in the reverse of key order, so the expected list also proves that the catalog reads
  // through the index.
  Scene(6, "S-", "12", "A", "3b", "Wide shot of the harbour", 100, 400);
  Scene(5, "", "123456", "b2", "#1!", "A description of thirty chars!", 50, 80);
  Scene(5, "XY", "", "", "", "", 0, 30);
  DbfClose(t_);
  gEdCatalog.mode = kEdFilterAll;
  int16_t count = 0;
  EdSetSourceInfo(&count, 0, 1);
  // Three scenes and the black clip, which comes first in the catalog.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(gEdCatalog.refresh, 1);
  // The text is SP, scene, angle, a dash, take, a blank and the description. The scene is cut to
  // four characters ("123456" gives "1234"), the description to 29, and the '-' of "S-" and the
  // '#' and '!' of the take are dropped. The dash stays even when the fields around it are empty.
  EXPECT_EQ(Clips(),
            "999 0-108000 Black Video\n"
            "5 0-30 XY- \n"
            "5 50-80 1234b2-1 A description of thirty chars\n"
            "6 100-400 S12A-3b Wide shot of the harbour\n");
  EXPECT_EQ(int32_t(gEdCatalogPage[1].current), 0);
  EXPECT_EQ(int32_t(gEdCatalogPage[3].current), 100);  // current starts at in
}

TEST_F(Catalog, FilterModes) {
  Scene(5, "", "1", "", "", "Wide shot of the Harbour", 0, 10);
  Scene(5, "", "2", "", "", "close up, harbour", 10, 20);
  Scene(6, "", "3", "", "", "WIDE harbour at night", 0, 10);
  DbfClose(t_);
  struct Case {
    int16_t mode, reel;
    const char* search;
    const char* scenes;  // the scene numbers of the clips after black
  };
  // In the word modes every word must occur in the description, in any order and either case:
  // "harbour WIDE" finds 1 and 3 but not 2, which lacks "wide". A blank search finds nothing
  // there, the all mode ignores the search text, and an unknown mode such as 7 finds no scene.
  const Case cases[] = {
      {kEdFilterReel, 5, "", "12"},        {kEdFilterReel, 7, "", ""},
      {kEdFilterWords, 0, "harbour WIDE", "13"}, {kEdFilterWords, 0, "harbour", "123"},
      {kEdFilterWords, 0, "  ", ""},       {kEdFilterReelWords, 6, "wide", "3"},
      {kEdFilterReelWords, 5, "night", ""}, {kEdFilterAll, 0, "ignored", "123"},
      {7, 5, "harbour", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.search);
    gEdCatalog.mode = c.mode;
    std::snprintf(gEdCatalog.search, sizeof gEdCatalog.search, "%s", c.search);
    int16_t count = 0;
    EdSetSourceInfo(&count, c.reel, 1);
    std::string scenes;
    // Starts at 1 to skip the black clip. With SP empty and one-digit scene numbers, the first
    // character of the text is the scene.
    for (int16_t i = 1; i < count; ++i) scenes += EdCatalogClip(i).text[0];
    EXPECT_EQ(scenes, c.scenes);
  }
}

TEST_F(Catalog, AtMost1200ClipsAndAContinuationAppends) {
  // i % 3 deals the 1300 scenes out as 434 for reel 1 and 433 each for reels 2 and 3. The highest
  // start is 1299000, which still fits below the reel in the key.
  for (int i = 0; i < 1300; ++i) Scene(int16_t(1 + i % 3), "", std::to_string(i).c_str(), "", "", "", 1000 * i, 1000 * i + 5);
  DbfClose(t_);
  gEdCatalog.mode = kEdFilterReel;
  int16_t count = 0;
  EdSetSourceInfo(&count, 2, 1);  // reel 2: 433 scenes
  // 433 scenes and the black clip.
  EXPECT_EQ(count, 434);
  EdSetSourceInfo(&count, 3, 0);  // the scenes of reel 3 follow
  // A last argument of 0 appends without a second black clip, so reel 2 ends at index 433 and reel
  // 3 starts at 434.
  EXPECT_EQ(count, 434 + 433);
  EXPECT_EQ(int16_t(EdCatalogClip(433).reel), 2);
  EXPECT_EQ(int16_t(EdCatalogClip(434).reel), 3);
  EXPECT_EQ(int32_t(EdCatalogClip(434).in), 2000);  // reel 3's first in LOGKEY order
  gEdCatalog.mode = kEdFilterAll;
  EdSetSourceInfo(&count, 0, 1);
  EXPECT_EQ(count, 1200);
  EXPECT_EQ(int16_t(EdCatalogClip(0).reel), 999);
  // After the black clip, reels 1 and 2 take 867 places, so the last 332 of the 1200 go to reel 3.
  EXPECT_EQ(int16_t(EdCatalogClip(1199).reel), 3);  // LOGKEY order: reel 1's 434, reel 2's 433, then reel 3
  EdSetSourceInfo(&count, 0, 0);  // full: nothing more
  EXPECT_EQ(count, 1200);
  EXPECT_EQ(int16_t(gEdCatalogPage[0].reel), 999);  // page 0 is back in the four
}

}  // namespace

namespace {

class LabelsTool : public OutsideJob {};

TEST_F(LabelsTool, EdjobPrintsTheLiveLabels) {
  // Only the writing module is needed, since the labels are read back by edjob and not by Python.
  if (!HaveModule("dbf")) GTEST_SKIP() << "python3 with dbf is not installed";
  std::string out;
  ASSERT_EQ(RunPython(kWriteLabels, {machine_.Path("c/JOB/LABELS.DBF")}, &out), 0) << out;
  int code = 0;
  out = Edjob("labels", &code);
  EXPECT_EQ(code, 0) << out;
  // The tool applies the same rules as the editor's load: the deleted number 2 is left out and
  // label 7 is cut to 29 characters.
  EXPECT_EQ(out, "3 labels\n001 Reel one\n007 A label of thirty characters!\n009 Nine\n");
}

}  // namespace
