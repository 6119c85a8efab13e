// Tables on an in-memory file store: the bytes of the file, field values,
// positioning at both ends, deletion and pack, and damaged files.
#include "platform/dbf/dbf_format.h"

#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "tests/dbf/dbf_test_util.h"
#include "tests/dbf/mem_files.h"

namespace {

// Gives each test an empty store, a cleared error list and a routine that records the codes the
// kit reports. The store goes in before any table call and comes out after the last one.
class DbfTable : public ::testing::Test {
 protected:
  void SetUp() override {
    MemFilesBegin(&store_);
    DbfTestErrors().clear();
    DbfSetErrorRoutine(DbfTestRecordError);
  }
  void TearDown() override {
    // Tables are closed while the store is still in place, because the file procedures reach
    // through the store pointer that MemFilesEnd sets to null.
    DbfCloseAll();
    DbfSetErrorRoutine(nullptr);
    MemFilesEnd();
  }
  // Returns the open table's handle, or a negative error code. With the default name the bytes
  // land in SCENES.DBF.
  int CreateScenes(const char* name = "SCENES") {
    std::vector<DbfFieldDesc> f = SceneFields();
    return DbfCreate(name, f.data(), int(f.size()));
  }
  // Appends a record with ROLL and PLAYIN set.
  void AppendScene(int t, int roll, int32_t playin, const char* desc = "") {
    ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
    ASSERT_EQ(DbfPutLong(t, DbfFieldByName(t, "ROLL"), roll), 0);
    ASSERT_EQ(DbfPutLong(t, DbfFieldByName(t, "PLAYIN"), playin), 0);
    ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOTDESC"), desc), 0);
  }
  // The name must be the upper-case one with its extension, as the store keys files that way. A
  // name the store does not hold is added as an empty file, so this cannot be used to ask whether
  // a file exists.
  std::vector<uint8_t>& File(const char* name) { return store_.files[name]; }

  MemFiles store_;
};

TEST_F(DbfTable, FileKeepsDbase3LayoutAfterEveryChange) {
  std::vector<DbfFieldDesc> f = {Field("NUMBER", 'N', 3), Field("LABEL", 'C', 29)};
  int t = DbfCreate("labels", f.data(), 2);
  ASSERT_GT(t, 0);
  // A reference to the live bytes, so the checks after each later change see the file as it then
  // stands. Map entries do not move when other files are added.
  const std::vector<uint8_t>& b = File("LABELS.DBF");
  // The header is 32 bytes, two descriptors of 32 and an end byte, 97 in all. A record is a delete
  // flag and the two fields, 33 bytes.
  const size_t header = 32 + 2 * 32 + 1, record = 1 + 3 + 29;
  // A table without records is its header and the one end byte, 98 bytes.
  ASSERT_EQ(b.size(), header + 1);
  EXPECT_EQ(b[0], 0x03);
  // The year is stored less 1900, so 2026 gives 126.
  EXPECT_EQ(b[1], 126);  // 2026
  EXPECT_EQ(b[2], 12);
  EXPECT_EQ(b[3], 21);
  EXPECT_EQ(Get32(&b[4]), 0u);
  EXPECT_EQ(Get16(&b[8]), header);
  EXPECT_EQ(Get16(&b[10]), record);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32])), "NUMBER");
  EXPECT_EQ(b[32 + 11], 'N');
  EXPECT_EQ(b[32 + 16], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[64])), "LABEL");
  EXPECT_EQ(b[64 + 16], 29);
  EXPECT_EQ(b[header - 1], 0x0D);
  EXPECT_EQ(b.back(), 0x1A);

  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
    ASSERT_EQ(DbfPutInt(t, 1, int16_t(i * 7)), 0);
    ASSERT_EQ(DbfPutText(t, 2, "TAPE"), 0);
  }
  // Moves the store's date on, so the checks below can tell that the delete wrote a new date into
  // the header and did not keep the one from creation.
  store_.year = 2027;
  store_.month = 1;
  store_.day = 2;
  // Acts on the current record, which is the second one just appended. Its flag is therefore the
  // byte at header + record.
  ASSERT_EQ(DbfDelete(t), 0);
  EXPECT_EQ(b[1], 127);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 2);
  // 97 + 2 * 33 + 1 = 164 bytes. The end byte has moved behind the second record and is not left
  // between records.
  ASSERT_EQ(b.size(), header + 2 * record + 1);
  EXPECT_EQ(Get32(&b[4]), 2u);
  EXPECT_EQ(b.back(), 0x1A);
  // A blank delete flag, 7 right-aligned in three columns, then TAPE padded to 29 columns. No
  // separators stand between fields.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[header]), record), "   7TAPE                         ");
  EXPECT_EQ(b[header + record], '*');
  // The pack drops the deleted record and shortens the file to 97 + 33 + 1 = 131 bytes, with the
  // end byte written again behind the record that stays.
  ASSERT_EQ(DbfPack(t), 0);
  EXPECT_EQ(Get32(&b[4]), 1u);
  EXPECT_EQ(b.size(), header + record + 1);
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_TRUE(DbfTestErrors().empty());
}

// One number put into a field of the given type, width and decimals. The text is both the expected
// content and the choice between the two sets of checks.
struct NumberCase {
  char type;
  int width, decimals;
  double value;
  const char* text;  // nullptr: does not fit, error 280
};

TEST_F(DbfTable, NumbersAreRightAlignedWithDeclaredDecimalsOrRefused) {
  // Width counts the sign and the point: -1234 fills five columns and -10000 needs six. Rounding
  // comes before the fit is judged, so 99.5 becomes 100 and fits three columns but not two. A
  // negative value that rounds to zero loses its sign, as -0.004 does with two decimals.
  const NumberCase cases[] = {
      {'N', 5, 0, 123, "  123"},
      {'N', 5, 0, -1234, "-1234"},
      {'N', 5, 0, 99999, "99999"},
      {'N', 5, 0, 100000, nullptr},
      {'N', 5, 0, -10000, nullptr},
      {'N', 8, 2, 3.14159, "    3.14"},
      {'N', 8, 2, 2.005, "    2.00"},  // 2.00499999... as a double
      // Halves round away from zero, as dBASE does.
      {'N', 6, 2, 0.125, "  0.13"},
      {'N', 6, 2, -0.125, " -0.13"},
      {'N', 4, 0, 2.5, "   3"},
      {'N', 4, 0, -2.5, "  -3"},
      {'N', 4, 1, 0.25, " 0.3"},
      {'N', 3, 0, 99.5, "100"},
      {'N', 2, 0, 99.5, nullptr},
      {'N', 5, 2, -0.004, " 0.00"},
      {'N', 8, 2, -0.001, "    0.00"},
      {'N', 4, 2, 9.99, "9.99"},
      {'N', 4, 2, 10.5, nullptr},
      {'N', 17, 0, 3.0 * 10000000 + 1234, "         30001234"},
      {'N', 19, 0, 1e18, "1000000000000000000"},
      {'N', 19, 0, 1e19, nullptr},
      {'C', 6, 0, 42, "    42"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << c.width << "." << c.decimals << " " << c.value);
    std::vector<DbfFieldDesc> f = {Field("V", c.type, c.width, c.decimals)};
    // Creates the same file again for each case, which replaces the one before. That is why the
    // table is closed at the end of the loop body.
    int t = DbfCreate("NUM", f.data(), 1);
    ASSERT_GT(t, 0);
    ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
    // Seeds the field with a value that a refused put must leave alone. A blank field could not
    // show whether it had been wiped.
    ASSERT_EQ(DbfPutText(t, 1, c.type == 'C' ? "keep" : "7"), 0);
    std::string before = FieldText(t, "V");
    // Emptied here so that the exact comparison below sees the codes of the one put under test.
    DbfTestErrors().clear();
    int rc = DbfPutDouble(t, 1, c.value);
    if (c.text) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(FieldText(t, "V"), c.text);
      double back = 0;
      ASSERT_EQ(DbfGetDouble(t, 1, &back), 0);
      // Compared with the stored text and not with the value put in, since the declared decimals
      // have already cut digits: 3.14159 comes back as 3.14.
      EXPECT_EQ(back, strtod(c.text, nullptr));
    } else {
      EXPECT_EQ(rc, -kDbfErrValue);
      EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrValue});
      EXPECT_EQ(FieldText(t, "V"), before);
    }
    DbfClose(t);
  }
}

TEST_F(DbfTable, IntegerReadsRefuseValuesBeyondTheirType) {
  std::vector<DbfFieldDesc> f = {Field("N", 'N', 11), Field("FRAC", 'N', 8, 3), Field("D", 'D', 8)};
  int t = DbfCreate("INTS", f.data(), 3);
  ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
  // Both start at 1, so that reading 0 from the blank field proves the call stored a result.
  int16_t i16 = 1;
  int32_t i32 = 1;
  // A blank numeric field reads as 0.
  ASSERT_EQ(DbfGetInt(t, 1, &i16), 0);
  EXPECT_EQ(i16, 0);
  ASSERT_EQ(DbfPutLong(t, 1, 40000), 0);
  // 40000 is above 32767, so the 16-bit read is refused and not wrapped, while the 32-bit read of
  // the same field succeeds.
  EXPECT_EQ(DbfGetInt(t, 1, &i16), -kDbfErrValue);
  ASSERT_EQ(DbfGetLong(t, 1, &i32), 0);
  EXPECT_EQ(i32, 40000);
  // Eleven characters with the sign, which fills the field exactly.
  ASSERT_EQ(DbfPutLong(t, 1, -2147483647), 0);
  ASSERT_EQ(DbfGetLong(t, 1, &i32), 0);
  EXPECT_EQ(i32, -2147483647);
  ASSERT_EQ(DbfPutDouble(t, 2, -12.3456), 0);
  EXPECT_EQ(FieldText(t, "FRAC"), " -12.346");
  // An integer read of a field with decimals is no error. The fraction is dropped, so -12.346
  // gives -12.
  ASSERT_EQ(DbfGetInt(t, 2, &i16), 0);
  EXPECT_EQ(i16, -12);
  // Dates are text; a number is no date.
  ASSERT_EQ(DbfPutText(t, 3, "20261221"), 0);
  EXPECT_EQ(FieldText(t, "D"), "20261221");
  // The refusal is about the field's type, hence the field code and not the value code.
  EXPECT_EQ(DbfPutLong(t, 3, 5), -kDbfErrField);
}

TEST_F(DbfTable, TextIsBlankPaddedAndCutAtTheWidth) {
  int t = CreateScenes();
  ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
  // Names are found whatever their case, although the table was created with upper-case ones.
  const int sp = DbfFieldByName(t, "sp"), rate = DbfFieldByName(t, "Rate");
  ASSERT_EQ(DbfPutText(t, sp, "A"), 0);
  EXPECT_EQ(FieldText(t, "SP"), "A ");
  // Character text longer than the field is cut and the call still succeeds. The caller gets no
  // sign of the loss.
  ASSERT_EQ(DbfPutText(t, sp, "ABCD"), 0);
  EXPECT_EQ(FieldText(t, "SP"), "AB");
  ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "GOOD"), "T"), 0);
  EXPECT_EQ(FieldText(t, "GOOD"), "T");
  // Blanks around a number are dropped before it is right-aligned in six columns. The text is not
  // rewritten to the two declared decimals: 1.5 stays 1.5.
  ASSERT_EQ(DbfPutText(t, rate, " 1.5 "), 0);
  EXPECT_EQ(FieldText(t, "RATE"), "   1.5");
  // Seven characters for a width of six. A number is refused and not cut, since losing a digit
  // would change its value.
  EXPECT_EQ(DbfPutText(t, rate, "1234.56"), -kDbfErrValue);
  // Room for two characters and the terminator of a 30-column field. The read fills what fits,
  // ends the string and returns 0.
  char small[3];
  ASSERT_EQ(DbfGetText(t, DbfFieldByName(t, "SHOTDESC"), small, sizeof small), 0);
  EXPECT_STREQ(small, "  ");
}

// Text another dBASE reader could not take as a value of the field's type
// is refused, and the field keeps what it held.
TEST_F(DbfTable, TextThatIsNotAValueOfTheFieldsTypeIsRefused) {
  int t = CreateScenes();
  ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
  // Blank text is taken for numbers, dates and logicals alike and clears the field. Dates must
  // exist in the calendar: 20240229 is taken, but 21000229 is not, as 2100 is no leap year. The
  // date of eight zeros is the exception that is taken.
  struct Case {
    const char* field;
    const char* text;
    bool taken;
  } cases[] = {
      {"ROLL", "abc", false},      {"ROLL", "12a", false},      {"ROLL", "-", false},
      {"ROLL", "1.2.3", false},    {"ROLL", "1 2", false},      {"ROLL", "1e3", false},
      {"ROLL", "  ", true},        {"ROLL", "-12", true},       {"RATE", "+1.5", true},
      {"RATE", ".5", true},        {"SHOT", "19930231", false}, {"SHOT", "1993", false},
      {"SHOT", "abcdefgh", false}, {"SHOT", "00001301", false}, {"SHOT", "21000229", false},
      {"SHOT", "20240229", true},  {"SHOT", "", true},          {"SHOT", "00000000", true},
      {"GOOD", "X", false},        {"GOOD", "1", false},        {"GOOD", "y", true},
      {"GOOD", "?", true},         {"GOOD", "", true},          {"GOOD", "False", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    // The cases share one record, so this is whatever the last accepted case left in the field.
    std::string before = FieldText(t, c.field);
    DbfTestErrors().clear();
    int rc = DbfPutText(t, DbfFieldByName(t, c.field), c.text);
    if (c.taken) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(DbfTestErrors().empty());
    } else {
      EXPECT_EQ(rc, -kDbfErrValue);
      EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrValue});
      EXPECT_EQ(FieldText(t, c.field), before);
    }
  }
}

TEST_F(DbfTable, HandlesAndFieldsThatDoNotExistAreReported) {
  int t = CreateScenes();
  EXPECT_EQ(DbfFieldByName(t, "FXFILE"), -kDbfErrField);
  // With false as the last argument the code is returned but the error routine is not called. The
  // list at the end therefore holds one entry for FXFILE, not two.
  EXPECT_EQ(DbfFieldByName(t, "FXFILE", false), -kDbfErrField);
  EXPECT_EQ(DbfFieldByName(t, "PLAYOUT"), 5);
  // ROLL exists, but a longer name that begins with it must not match.
  EXPECT_EQ(DbfFieldByName(t, "ROLLX"), -kDbfErrField);
  EXPECT_EQ(DbfFieldByNumber(t, 0), -kDbfErrField);
  // Field numbers run from 1 to the field count, nine here, so both 0 and 10 are outside.
  EXPECT_EQ(DbfFieldByNumber(t, 10), -kDbfErrField);
  EXPECT_EQ(DbfFieldByNumber(t, 9), 9);
  EXPECT_EQ(DbfRecordCount(t + 1), -kDbfErrNotOpen);
  EXPECT_EQ(DbfSkip(0, 1), -kDbfErrNotOpen);
  EXPECT_EQ(NdxSeek(3, 1.0), -kDbfErrIndexNotOpen);
  EXPECT_EQ(DbfOpen("NOSUCH"), -kDbfErrOpen);
  DbfClose(t);
  EXPECT_EQ(DbfPutLong(t, 1, 1), -kDbfErrNotOpen);
  // The codes in the order of the failing calls. Lookups that succeed and the quiet lookup add
  // nothing, so a missing or doubled report shows up here.
  EXPECT_EQ(DbfTestErrors(), (std::vector<int>{kDbfErrField, kDbfErrField, kDbfErrField, kDbfErrField, kDbfErrNotOpen,
                                               kDbfErrNotOpen, kDbfErrIndexNotOpen, kDbfErrOpen, kDbfErrNotOpen}));
}

TEST_F(DbfTable, BadFieldListsAreRefusedOnCreate) {
  // Each list breaks one rule. A name counts as a duplicate even when the types differ. Width 5
  // with 4 decimals is refused because a digit, the point and four decimals need six columns.
  // Numeric width 20 is one above the 19 that the number cases use.
  const std::vector<std::vector<DbfFieldDesc>> bad = {
      {},
      {Field("lower", 'C', 5)},
      {Field("1ST", 'C', 5)},
      {Field("A", 'C', 5), Field("A", 'N', 3)},
      {Field("A", 'C', 0)},
      {Field("A", 'C', 255)},
      {Field("A", 'N', 20)},
      {Field("A", 'N', 5, 4)},
      {Field("A", 'D', 7)},
      {Field("A", 'L', 2)},
      {Field("A", 'M', 10)},
      {Field("A", 'X', 5)},
  };
  for (const auto& f : bad) {
    // The empty list needs its own label, since back() may not be called on an empty vector.
    SCOPED_TRACE(f.empty() ? std::string("no fields") : std::string(f.back().name) + f.back().type);
    EXPECT_EQ(DbfCreate("BAD", f.data(), int(f.size())), -kDbfErrField);
  }
  // The lists are refused before the file is created, so an existing table would not be lost to a
  // bad list. Asked with count, because File would add the entry.
  EXPECT_EQ(store_.files.count("BAD.DBF"), 0u);
}

// One step of a walk: the call, its argument, the answer and the record
// number after it.
struct Step {
  char op;  // 't' top, 'b' bottom, 's' skip, 'g' go
  int arg;
  int result;
  int record;
};

// Runs the steps one after another, each starting where the last one ended. The record number is
// checked after refused calls too, which shows that they do not move the table.
void Walk(int t, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " " << s.op << s.arg);
    int rc = s.op == 't'   ? DbfGoTop(t)
             : s.op == 'b' ? DbfGoBottom(t)
             : s.op == 's' ? DbfSkip(t, s.arg)
                           : DbfGo(t, s.arg);
    EXPECT_EQ(rc, s.result);
    EXPECT_EQ(DbfRecordNumber(t), s.record);
  }
}

TEST_F(DbfTable, PositioningHasDefinedAnswersAtBothEnds) {
  int t = CreateScenes();
  // On an empty table the position is record 1, one past a count of 0. Skips in both directions
  // answer end of file, and even record 1 cannot be gone to.
  Walk(t, {{'t', 0, kDbfEof, 1},
           {'b', 0, kDbfEof, 1},
           {'s', -1, kDbfEof, 1},
           {'s', 1, kDbfEof, 1},
           {'g', 1, -kDbfErrRecord, 1}});
  for (int i = 1; i <= 3; ++i) AppendScene(t, i, i * 100);
  // End of file is one past the last record, 4 of 3, and further skips stay there. A skip back
  // from it lands on the last record. At the other end the position stops on record 1, so a skip
  // of 1 after the beginning-of-file answer gives record 2, not 1. A refused go leaves the record
  // as it was.
  Walk(t, {{'t', 0, kDbfOn, 1},
           {'s', -1, kDbfBof, 1},
           {'s', 1, kDbfOn, 2},
           {'b', 0, kDbfOn, 3},
           {'s', 1, kDbfEof, 4},
           {'s', 1, kDbfEof, 4},
           {'s', -1, kDbfOn, 3},
           {'s', -5, kDbfBof, 1},
           {'s', 2, kDbfOn, 3},
           {'g', 2, kDbfOn, 2},
           {'g', 0, -kDbfErrRecord, 2},
           {'g', 4, -kDbfErrRecord, 2},
           {'s', 0, kDbfOn, 2}});
  // At the end of file the record buffer is blank and live.
  DbfSkip(t, 5);
  EXPECT_EQ(FieldText(t, "SHOTDESC"), std::string(30, ' '));
  EXPECT_EQ(DbfDeleted(t), 0);
  // The blank buffer can be read at end of file but belongs to no record, so a put is refused.
  EXPECT_EQ(DbfPutLong(t, 1, 5), -kDbfErrRecord);
  // Skip does not pass over deleted records.
  DbfGo(t, 2);
  ASSERT_EQ(DbfDelete(t), 0);
  Walk(t, {{'t', 0, kDbfOn, 1}, {'s', 1, kDbfOn, 2}});
  EXPECT_EQ(DbfDeleted(t), 1);
  ASSERT_EQ(DbfRecall(t), 0);
  EXPECT_EQ(DbfDeleted(t), 0);
}

TEST_F(DbfTable, ReopenedTableReadsWhatWasWritten) {
  int t = CreateScenes();
  AppendScene(t, 12, 345678, "WIDE SHOT");
  ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOT"), "19930704"), 0);
  ASSERT_EQ(DbfPutDouble(t, DbfFieldByName(t, "RATE"), 29.97), 0);
  // A record buffer appended whole is a copy.
  std::vector<uint8_t> copy(DbfRecordBuffer(t), DbfRecordBuffer(t) + DbfRecordLength(t));
  // The first byte of the buffer is the delete flag. It is appended with the rest, so record 2
  // starts out deleted, which the loop below checks after the reopening.
  copy[0] = '*';
  ASSERT_EQ(DbfAppendRecord(t, copy.data()), kDbfOn);
  ASSERT_EQ(DbfClose(t), 0);

  // Lower case with an extension finds the table that was created as SCENES without one.
  t = DbfOpen("scenes.dbf");
  ASSERT_GT(t, 0);
  EXPECT_EQ(DbfRecordCount(t), 2);
  EXPECT_EQ(DbfFieldCount(t), 9);
  DbfFieldDesc list[9];
  ASSERT_EQ(DbfFieldList(t, list, 9), 9);
  EXPECT_STREQ(list[8].name, "RATE");
  EXPECT_EQ(list[8].type, 'N');
  EXPECT_EQ(list[8].width, 6);
  EXPECT_EQ(list[8].decimals, 2);
  for (int r = 1; r <= 2; ++r) {
    ASSERT_EQ(DbfGo(t, r), kDbfOn);
    EXPECT_EQ(FieldLong(t, "ROLL"), 12);
    EXPECT_EQ(FieldLong(t, "PLAYIN"), 345678);
    EXPECT_EQ(FieldText(t, "SHOTDESC"), "WIDE SHOT                     ");
    EXPECT_EQ(FieldText(t, "SHOT"), "19930704");
    EXPECT_EQ(FieldText(t, "RATE"), " 29.97");
    EXPECT_EQ(DbfDeleted(t), r == 2);
  }
  // Returns a second open table with the same fields and no records. The first stays open beside
  // it.
  int copy_t = DbfCopyStructure(t, "EMPTY");
  ASSERT_GT(copy_t, 0);
  EXPECT_EQ(DbfRecordCount(copy_t), 0);
  DbfFieldDesc copied[9];
  ASSERT_EQ(DbfFieldList(copy_t, copied, 9), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(copied[i].name, list[i].name);
    EXPECT_EQ(copied[i].width, list[i].width);
  }
  // Creating over an existing table replaces it.
  ASSERT_EQ(DbfClose(t), 0);
  t = CreateScenes();
  EXPECT_EQ(DbfRecordCount(t), 0);
}

TEST_F(DbfTable, FullDiskFailsTheAppendAndLeavesTheTableAsItWas) {
  int t = CreateScenes();
  AppendScene(t, 1, 100);
  // A copy of the bytes, unlike the references used elsewhere, because it has to keep the state
  // from before the failed append.
  std::vector<uint8_t> before = File("SCENES.DBF");
  // The limit counts the bytes of the whole store, which holds this one file. A scene record takes
  // 85 bytes, so its write comes up short.
  store_.capacity = before.size() + 10;  // less than one record
  DbfTestErrors().clear();
  EXPECT_EQ(DbfAppendBlank(t), -kDbfErrWrite);
  EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrWrite});
  EXPECT_EQ(DbfRecordCount(t), 1);
  // Bytes that did reach the file before the disk was full must be gone again, end byte included.
  EXPECT_EQ(File("SCENES.DBF"), before);
  // Gives the room back, so that the close and the reopening are judged on the table alone.
  store_.capacity = SIZE_MAX;
  ASSERT_EQ(DbfClose(t), 0);
  t = DbfOpen("SCENES");
  ASSERT_GT(t, 0);
  EXPECT_EQ(DbfRecordCount(t), 1);
}

// A damaged table: how to spoil a good file.
struct Damage {
  const char* what;
  void (*spoil)(std::vector<uint8_t>& b);
};

TEST_F(DbfTable, DamagedTablesAreErrorsNotCrashes) {
  int t = CreateScenes();
  AppendScene(t, 1, 100);
  AppendScene(t, 2, 200);
  DbfClose(t);
  // Taken after the close, when the file is complete. Each case starts from these bytes, so one
  // kind of damage does not carry over to the next.
  const std::vector<uint8_t> good = File("SCENES.DBF");
  // Descriptor i, counted from 0, starts at 32 + 32 * i, with the type at offset 11 and the width
  // at 16. So 32 + 6 * 32 + 16 is the width of SHOT. The lengths 20 and 80 end inside the fixed
  // header and inside the second descriptor. A count of 3 is one more than the records held.
  const Damage cases[] = {
      {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"cut inside the descriptors", [](std::vector<uint8_t>& b) { b.resize(100); }},
      {"version 2", [](std::vector<uint8_t>& b) { b[0] = 0x02; }},
      {"header length past the file", [](std::vector<uint8_t>& b) { Put16(&b[8], 0xFFF0); }},
      {"header length too small", [](std::vector<uint8_t>& b) { Put16(&b[8], 20); }},
      {"header length inside a descriptor", [](std::vector<uint8_t>& b) { Put16(&b[8], 80); }},
      {"record length wrong", [](std::vector<uint8_t>& b) { Put16(&b[10], Get16(&b[10]) + 1); }},
      {"record count past the file", [](std::vector<uint8_t>& b) { Put32(&b[4], 3); }},
      {"huge record count", [](std::vector<uint8_t>& b) { Put32(&b[4], 0xFFFFFFFF); }},
      {"records cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 20); }},
      {"unknown field type", [](std::vector<uint8_t>& b) { b[32 + 11] = 'X'; }},
      {"field width 0", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }},
      {"date width 5", [](std::vector<uint8_t>& b) { b[32 + 6 * 32 + 16] = 5; }},
      {"empty field name", [](std::vector<uint8_t>& b) { b[32] = 0; }},
      {"no header end", [](std::vector<uint8_t>& b) { b[Get16(&b[8]) - 1] = ' '; }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> b = good;
    d.spoil(b);
    File("SCENES.DBF") = b;
    DbfTestErrors().clear();
    // One damage gives one report, and no handle is left behind for the next case to collide with.
    EXPECT_EQ(DbfOpen("SCENES"), -kDbfErrDamaged);
    EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrDamaged});
  }
  // A table without its end byte, or with more bytes after it, still reads.
  std::vector<uint8_t> b = good;
  // The last byte is the 0x1A. Both records are still whole, so the count of 2 can be met from the
  // file.
  b.pop_back();
  File("SCENES.DBF") = b;
  t = DbfOpen("SCENES");
  ASSERT_GT(t, 0);
  EXPECT_EQ(DbfRecordCount(t), 2);
}

}  // namespace
