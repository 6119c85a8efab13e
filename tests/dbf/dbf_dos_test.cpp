// The kit on a fresh machine through the hosted DOS: names and look-up,
// disk full and write faults, and the outside references (Debian's
// python3-dbfread reads our tables, we read tables python3-dbf writes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_faults.h"
#include "tests/dbf/dbf_test_util.h"
#include "tests/support/python_run.h"
#include "tests/support/test_machine.h"

namespace {

// Every test gets a new object of this class and so a new machine with its own disk. Errors the
// kit reports are gathered in a list that outlives the test, which is why SetUp empties it.
class DbfOnDos : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfTestErrors().clear();
    DbfSetErrorRoutine(DbfTestRecordError);
  }
  void TearDown() override {
    // An injected fault is lifted first, or closing the tables could fail on it. The tables are
    // closed while machine_ and its disk still exist, as members are destroyed after TearDown.
    DosFaultClear();
    DbfCloseAll();
    DbfSetErrorRoutine(nullptr);
  }
  // Returns a table handle above 0, or the negated error code.
  int CreateScenes(const char* name) {
    std::vector<DbfFieldDesc> f = SceneFields();
    return DbfCreate(name, f.data(), int(f.size()));
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The new record becomes
  // the current one, so the puts that follow fill it.
  void Append(int t, int roll, int32_t playin, const char* desc, const char* shot, const char* good, double rate) {
    ASSERT_EQ(DbfAppendBlank(t), kDbfOn);
    ASSERT_EQ(DbfPutLong(t, DbfFieldByName(t, "ROLL"), roll), 0);
    ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SP"), "SC"), 0);
    ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOTDESC"), desc), 0);
    ASSERT_EQ(DbfPutLong(t, DbfFieldByName(t, "PLAYIN"), playin), 0);
    ASSERT_EQ(DbfPutLong(t, DbfFieldByName(t, "PLAYOUT"), playin + 30), 0);
    // LOGKEY joins roll and play-in point in one number: roll 12 at 2000 gives 120002000. Roll 999
    // gives 9990000000, too large for 32 bits, hence the double.
    ASSERT_EQ(DbfPutDouble(t, DbfFieldByName(t, "LOGKEY"), roll * 10000000.0 + playin), 0);
    ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOT"), shot), 0);
    ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "GOOD"), good), 0);
    ASSERT_EQ(DbfPutDouble(t, DbfFieldByName(t, "RATE"), rate), 0);
  }

  TestMachine machine_;
};

TEST_F(DbfOnDos, TablesAreDosFilesFoundWhateverTheCase) {
  int t = CreateScenes("C:\\scenes");
  ASSERT_GT(t, 0);
  Append(t, 1, 100, "ONE", "19930704", "T", 1);
  ASSERT_GT(NdxCreate(t, "logkey", "LOGKEY"), 0);
  // The index is still open here. Closing the table must write it out as well, since the loop
  // below opens it from disk and finds its key.
  ASSERT_EQ(DbfClose(t), 0);
  EXPECT_TRUE(std::filesystem::exists(machine_.Path("c/SCENES.DBF")));
  EXPECT_TRUE(std::filesystem::exists(machine_.Path("c/LOGKEY.NDX")));
  // The names vary in case, extension, drive and path, and all must reach the one file. The seek
  // key is 1 * 10000000 + 100.
  for (const char* name : {"SCENES", "scenes.dbf", "C:\\Scenes.Dbf", "c:scenes"}) {
    SCOPED_TRACE(name);
    t = DbfOpen(name);
    ASSERT_GT(t, 0);
    EXPECT_EQ(DbfRecordCount(t), 1);
    int ix = NdxOpen(t, "LogKey");
    EXPECT_GT(ix, 0);
    EXPECT_EQ(NdxSeek(ix, 10000100), kDbfSeekExact);
    DbfClose(t);
  }
  EXPECT_EQ(DbfOpen("LABELS"), -kDbfErrOpen);
  EXPECT_EQ(DbfOpen("C:\\NODIR\\SCENES"), -kDbfErrOpen);
  // The table itself opens, so the third error comes from the index alone. That table stays open
  // until TearDown.
  EXPECT_EQ(NdxOpen(DbfOpen("SCENES"), "NOINDEX"), -kDbfErrOpen);
  EXPECT_EQ(DbfTestErrors(), (std::vector<int>{kDbfErrOpen, kDbfErrOpen, kDbfErrOpen}));
}

TEST_F(DbfOnDos, FullDiskAndWriteFaultsAreError160AndLoseNothing) {
  int t = CreateScenes("SCENES");
  Append(t, 1, 100, "ONE", "19930704", "T", 1);
  int ix = NdxCreate(t, "LOGKEY", "LOGKEY");
  ASSERT_GT(ix, 0);
  for (DosFaultKind kind : {kDosFaultDiskFull, kDosFaultWrite}) {
    SCOPED_TRACE(kind);
    // The list is emptied for each kind, because exactly three errors in order are expected per
    // round.
    DbfTestErrors().clear();
    DosFaultSet(kind, 0);
    // The failed append must leave the count at 1 and the old record current: the reads after the
    // fault is lifted still find roll 1, not deleted.
    EXPECT_EQ(DbfAppendBlank(t), -kDbfErrWrite);
    EXPECT_EQ(DbfPutLong(t, DbfFieldByName(t, "ROLL"), 2), -kDbfErrWrite);
    EXPECT_EQ(DbfDelete(t), -kDbfErrWrite);
    DosFaultClear();
    EXPECT_EQ(DbfTestErrors(), (std::vector<int>{kDbfErrWrite, kDbfErrWrite, kDbfErrWrite}));
    EXPECT_EQ(DbfRecordCount(t), 1);
    EXPECT_EQ(FieldLong(t, "ROLL"), 1);
    EXPECT_EQ(DbfDeleted(t), 0);
  }
  // The index file is written at close: a full disk then is reported too.
  Append(t, 2, 200, "TWO", "19930705", "F", 2);
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_EQ(NdxClose(ix), -kDbfErrWrite);
  DosFaultClear();
  // Losing the index does not harm the table: it closes without error and keeps both records.
  ASSERT_EQ(DbfClose(t), 0);
  t = DbfOpen("SCENES");
  ASSERT_GT(t, 0);
  EXPECT_EQ(DbfRecordCount(t), 2);
  EXPECT_EQ(FieldLong(t, "ROLL"), 1);
  // A read fault is error 140 (the kit has read this small table ahead, so
  // the fault meets it at the next open).
  DbfClose(t);
  DosFaultSet(kDosFaultRead, 0);
  EXPECT_EQ(DbfOpen("SCENES"), -kDbfErrRead);
}

// Prints every record of a table as dbfread sees it: live ones, then
// deleted ones, one line each as NAME=repr|... .
const char kReadWithDbfread[] = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True, char_decode_errors='strict')
print('fields ' + ' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
for kind, records in (('live', t.records), ('deleted', t.deleted)):
    for r in records:
        print(kind + ' ' + '|'.join('%s=%r' % (k, v) for k, v in r.items()))
)";

TEST_F(DbfOnDos, DbfreadReadsOurTablesBeforeAndAfterPack) {
  if (!HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbfread is not installed";
  int t = CreateScenes("SCENES");
  Append(t, 1, 100, "WIDE SHOT", "19930704", "T", 29.97);
  Append(t, 12, 2000, "CLOSE UP", "20261221", "F", -1.5);
  // Blank date and logical fields are the edge case here: dbfread must return None for both, not
  // fail on them.
  Append(t, 999, 0, "", "", " ", 0);
  int ix = NdxCreate(t, "LOGKEY", "LOGKEY");
  ASSERT_GT(ix, 0);
  // Record 2 is only marked, so dbfread still finds it, in its list of deleted records, until the
  // pack.
  DbfGo(t, 2);
  ASSERT_EQ(DbfDelete(t), 0);
  std::string out;
  const std::string path = machine_.Path("c/SCENES.DBF");
  const std::string fields =
      "fields ROLL:N:4:0 SP:C:2:0 SHOTDESC:C:30:0 PLAYIN:N:8:0 PLAYOUT:N:8:0 LOGKEY:N:17:0 "
      "SHOT:D:8:0 GOOD:L:1:0 RATE:N:6:2\n";
  const std::string one =
      "ROLL=1|SP='SC'|SHOTDESC='WIDE SHOT'|PLAYIN=100|PLAYOUT=130|LOGKEY=10000100|"
      "SHOT=datetime.date(1993, 7, 4)|GOOD=True|RATE=29.97\n";
  const std::string two =
      "ROLL=12|SP='SC'|SHOTDESC='CLOSE UP'|PLAYIN=2000|PLAYOUT=2030|LOGKEY=120002000|"
      "SHOT=datetime.date(2026, 12, 21)|GOOD=False|RATE=-1.5\n";
  const std::string three =
      "ROLL=999|SP='SC'|SHOTDESC=''|PLAYIN=0|PLAYOUT=30|LOGKEY=9990000000|"
      "SHOT=None|GOOD=None|RATE=0.0\n";
  // The table is still open in the kit while Python reads the host file. Each finished call must
  // therefore have reached the disk, header included, without a close.
  ASSERT_EQ(RunPython(kReadWithDbfread, {path}, &out), 0) << out;
  EXPECT_EQ(out, fields + "live " + one + "live " + three + "deleted " + two);
  ASSERT_EQ(DbfPack(t), 0);
  ASSERT_EQ(RunPython(kReadWithDbfread, {path}, &out), 0) << out;
  EXPECT_EQ(out, fields + "live " + one + "live " + three);
  // And after a change of the packed table.
  ASSERT_EQ(NdxSeek(ix, 9990000000.0), kDbfSeekExact);
  ASSERT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOTDESC"), "BLACK"), 0);
  ASSERT_EQ(RunPython(kReadWithDbfread, {path}, &out), 0) << out;
  EXPECT_NE(out.find("SHOTDESC='BLACK'"), std::string::npos) << out;
  EXPECT_TRUE(DbfTestErrors().empty());
  // Values dbfread could not read back never reach the file.
  EXPECT_EQ(DbfPutText(t, DbfFieldByName(t, "ROLL"), "abc"), -kDbfErrValue);
  EXPECT_EQ(DbfPutText(t, DbfFieldByName(t, "SHOT"), "19931332"), -kDbfErrValue);
  ASSERT_EQ(RunPython(kReadWithDbfread, {path}, &out), 0) << out;
  EXPECT_NE(out.find("ROLL=999|SP='SC'|SHOTDESC='BLACK'"), std::string::npos) << out;
}

// The kit reads records ahead; what it holds never hides a change made by
// another program (COMMAND copying another table over it) or through
// another handle of the same table.
TEST_F(DbfOnDos, ReadsSeeChangesOfAnotherProgramAndOfAnotherHandle) {
  int t = CreateScenes("SCENES");
  for (int i = 1; i <= 3; ++i) Append(t, i, 100 * i, "SCENE", "19930704", "T", 1);
  ASSERT_EQ(DbfClose(t), 0);
  int other = CreateScenes("OTHER");
  // The second table has the same fields and the same number of records, with rolls 11 to 13, so
  // after the copy only the record contents tell the two apart.
  for (int i = 1; i <= 3; ++i) Append(other, 10 + i, 100 * i, "OTHER", "19930704", "T", 1);
  ASSERT_EQ(DbfClose(other), 0);

  t = DbfOpen("SCENES");
  ASSERT_GT(t, 0);
  std::vector<int32_t> rolls;
  // This walk reads every record through t, so the kit may hold all three when the changes come.
  for (int rc = DbfGoTop(t); rc == kDbfOn; rc = DbfSkip(t, 1)) rolls.push_back(FieldLong(t, "ROLL"));
  EXPECT_EQ(rolls, (std::vector<int32_t>{1, 2, 3}));
  int twice = DbfOpen("SCENES");
  ASSERT_GT(twice, 0);
  ASSERT_EQ(DbfGo(twice, 2), kDbfOn);
  ASSERT_EQ(DbfPutLong(twice, DbfFieldByName(twice, "ROLL"), 5), 0);
  rolls.clear();
  // The change was made through the other handle, with neither table closed in between, and t must
  // already see 5.
  for (int rc = DbfGoTop(t); rc == kDbfOn; rc = DbfSkip(t, 1)) rolls.push_back(FieldLong(t, "ROLL"));
  EXPECT_EQ(rolls, (std::vector<int32_t>{1, 5, 3}));
  // The copy replaces the file while both handles are open on it. Record 3 then has to read 13,
  // not the 3 seen before.
  ASSERT_EQ(DosSpawn(kDosExecWait, "COMMAND", {"COMMAND", "/C", "COPY C:\\OTHER.DBF C:\\SCENES.DBF > NUL"}), 0);
  ASSERT_EQ(DbfGo(t, 3), kDbfOn);
  EXPECT_EQ(FieldLong(t, "ROLL"), 13);
  EXPECT_TRUE(DbfTestErrors().empty());
}

// Writes a table with python3-dbf: three records, the last deleted.
const char kWriteWithDbf[] = R"(
import sys, datetime, dbf
t = dbf.Table(sys.argv[1], 'NAME C(20); ROLL N(4,0); RATE N(7,2); SHOT D; GOOD L',
              dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('WIDE SHOT', 12, 29.97, datetime.date(1993, 7, 4), True))
t.append(('CLOSE UP', -3, 0.5, None, False))
t.append(('GONE', 7, 1.0, datetime.date(2026, 12, 21), None))
with t[2] as r:
    dbf.delete(r)
t.close()
)";

TEST_F(DbfOnDos, TablesWrittenByPythonDbfReadHere) {
  if (!HaveModule("dbf")) GTEST_SKIP() << "python3 with dbf is not installed";
  std::string out;
  ASSERT_EQ(RunPython(kWriteWithDbf, {machine_.Path("c/pydbf.dbf")}, &out), 0) << out;
  int t = DbfOpen("PYDBF");
  ASSERT_GT(t, 0);
  // Deleted records count too, which makes this 3 and also keeps the walk below inside rows.
  ASSERT_EQ(DbfRecordCount(t), 3);
  DbfFieldDesc f[5];
  ASSERT_EQ(DbfFieldList(t, f, 5), 5);
  EXPECT_STREQ(f[2].name, "RATE");
  EXPECT_EQ(f[2].width, 7);
  EXPECT_EQ(f[2].decimals, 2);
  struct Row {
    const char* name;
    int32_t roll;
    double rate;
    const char* shot;
    const char* good;
    int deleted;
  } rows[] = {{"WIDE SHOT", 12, 29.97, "19930704", "T", 0},
              {"CLOSE UP", -3, 0.5, "        ", "F", 0},
              {"GONE", 7, 1.0, "20261221", "?", 1}};
  int n = 0;
  for (int rc = DbfGoTop(t); rc == kDbfOn; rc = DbfSkip(t, 1), ++n) {
    const Row& r = rows[n];
    SCOPED_TRACE(r.name);
    std::string name = FieldText(t, "NAME");
    // Text comes back at full field width, so the padding is cut off. For an all-blank name the
    // search gives npos, and npos + 1 is 0, an empty string.
    EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), r.name);
    EXPECT_EQ(FieldLong(t, "ROLL"), r.roll);
    double rate = 0;
    ASSERT_EQ(DbfGetDouble(t, DbfFieldByName(t, "RATE"), &rate), 0);
    EXPECT_DOUBLE_EQ(rate, r.rate);
    EXPECT_EQ(FieldText(t, "SHOT"), r.shot);
    EXPECT_EQ(FieldText(t, "GOOD"), r.good);
    EXPECT_EQ(DbfDeleted(t), r.deleted);
  }
  EXPECT_EQ(n, 3);
  // An index over it, and a change that python3-dbf reads back.
  int ix = NdxCreate(t, "PYROLL", "ROLL");
  ASSERT_GT(ix, 0);
  ASSERT_EQ(NdxSeek(ix, -3), kDbfSeekExact);
  ASSERT_EQ(DbfPutDouble(t, DbfFieldByName(t, "RATE"), 2.25), 0);
  // The pack drops the deleted GONE, so Python lists two records below.
  ASSERT_EQ(DbfPack(t), 0);
  // The table is closed before python3-dbf opens the same file.
  ASSERT_EQ(DbfClose(t), 0);
  ASSERT_EQ(RunPython(R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s %d %.2f' % (r.name.strip(), r.roll, r.rate))
t.close()
)",
                      {machine_.Path("c/pydbf.dbf")}, &out),
            0)
      << out;
  EXPECT_EQ(out, "WIDE SHOT 12 29.97\nCLOSE UP -3 2.25\n");
  EXPECT_TRUE(DbfTestErrors().empty());
}

}  // namespace
