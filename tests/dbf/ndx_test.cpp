// Indexes on an in-memory file store: key expressions, seek answers, the
// order of skips, indexes kept current through changes and pack, the file's
// tree, and damaged index files.
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "platform/dbf/ndx_expr.h"
#include "platform/dbf/ndx_format.h"
#include "tests/dbf/dbf_test_util.h"
#include "tests/dbf/mem_files.h"

namespace {

// Starts each test with an open, empty scene table. The handle is a member because several tests
// close the table and open it again, and the helpers must follow the new handle.
class NdxIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemFilesBegin(&store_);
    DbfTestErrors().clear();
    DbfSetErrorRoutine(DbfTestRecordError);
    std::vector<DbfFieldDesc> f = SceneFields();
    t_ = DbfCreate("SCENES", f.data(), int(f.size()));
    ASSERT_GT(t_, 0);
  }
  void TearDown() override {
    DbfCloseAll();
    DbfSetErrorRoutine(nullptr);
    MemFilesEnd();
  }
  // The blank record is appended first and the fields are put one by one, so an open index sees
  // the new record's key change while it is being filled.
  void Append(int roll, int32_t playin, const char* sp = "") {
    ASSERT_EQ(DbfAppendBlank(t_), kDbfOn);
    ASSERT_EQ(DbfPutLong(t_, DbfFieldByName(t_, "ROLL"), roll), 0);
    ASSERT_EQ(DbfPutLong(t_, DbfFieldByName(t_, "PLAYIN"), playin), 0);
    ASSERT_EQ(DbfPutText(t_, DbfFieldByName(t_, "SP"), sp), 0);
  }
  // Record numbers in the table's order from the top.
  std::vector<int> Order() {
    std::vector<int> out;
    // Goes by whichever index is selected, or by record number without one. Deleted records are
    // included. The walk stops at any answer other than a record, so an error shows as a list that
    // is too short.
    for (int rc = DbfGoTop(t_); rc == kDbfOn; rc = DbfSkip(t_, 1)) out.push_back(DbfRecordNumber(t_));
    return out;
  }

  MemFiles store_;
  int t_ = 0;
};

TEST_F(NdxIndexTest, ExpressionsCompileToTheirKeyKind) {
  std::vector<DbfField> fields;
  for (const DbfFieldDesc& d : SceneFields()) fields.push_back({d, 0});
  // Numeric expressions give keys of 8 bytes. A character field gives keys of its own width, and a
  // date counts as eight characters. Logical fields, subtraction and a mix of character and
  // numeric parts are refused.
  struct Case {
    const char* text;
    int result;
    bool character;
    int key_length;
  } cases[] = {
      {"ROLL", 0, false, 8},
      {"roll * 10000000 + playin", 0, false, 8},
      {"LOGKEY", 0, false, 8},
      {"SP", 0, true, 2},
      {"SHOTDESC", 0, true, 30},
      {"SHOT", 0, true, 8},
      {"2*ROLL+1.5", 0, false, 8},
      {"SP+ROLL", kDbfErrExpr, false, 0},
      {"GOOD", kDbfErrExpr, false, 0},
      {"NOSUCH", kDbfErrExpr, false, 0},
      {"ROLL+", kDbfErrExpr, false, 0},
      {"ROLL-PLAYIN", kDbfErrExpr, false, 0},
      {"", kDbfErrExpr, false, 0},
      {"ROLL PLAYIN", kDbfErrExpr, false, 0},
      {".", kDbfErrExpr, false, 0},
      {"AVERYLONGNAME", kDbfErrExpr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NdxExpr e;
    // Returns the error code as a positive number, unlike the table and index calls, which return
    // it negated.
    ASSERT_EQ(NdxCompile(c.text, fields, &e), c.result);
    if (c.result == 0) {
      EXPECT_EQ(e.character, c.character);
      EXPECT_EQ(e.key_length, c.key_length);
    }
  }
}

TEST_F(NdxIndexTest, SeekAnswersExactAfterAndEndOfFile) {
  Append(3, 500);
  Append(1, 700);
  Append(3, 100);
  Append(2, 0);
  Append(1, 700);
  int ix = NdxCreate(t_, "LOGKEY", "ROLL*10000000+PLAYIN");
  ASSERT_GT(ix, 0);
  // The keys of records 1 to 5 are 30000500, 10000700, 30000100, 20000000 and 10000700. Records 2
  // and 5 have equal keys and stand in record order.
  EXPECT_EQ(Order(), (std::vector<int>{2, 5, 4, 3, 1}));
  // A key that is missing lands on the next higher one: 30000101 lies between 30000100 and
  // 30000500 and gives record 1. A key above the last gives end of file, record 6 of 5.
  struct Case {
    double key;
    int result;
    int record;
  } cases[] = {
      {10000700, kDbfSeekExact, 2},  // the first of two equal keys
      {30000100, kDbfSeekExact, 3}, {30000101, kDbfSeekAfter, 1}, {0, kDbfSeekAfter, 2},
      {20000000, kDbfSeekExact, 4}, {30000501, kDbfSeekEof, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(NdxSeek(ix, c.key), c.result);
    EXPECT_EQ(DbfRecordNumber(t_), c.record);
  }
  // After a seek, skips follow the index.
  ASSERT_EQ(NdxSeek(ix, 20000000), kDbfSeekExact);
  EXPECT_EQ(DbfSkip(t_, 1), kDbfOn);
  EXPECT_EQ(DbfRecordNumber(t_), 3);
  // Three back from record 3 passes 4 and 5 and lands on 2, the first in the index. Landing there
  // exactly is an ordinary answer; one more step back is the beginning of file.
  EXPECT_EQ(DbfSkip(t_, -3), kDbfOn);
  EXPECT_EQ(DbfRecordNumber(t_), 2);
  EXPECT_EQ(DbfSkip(t_, -1), kDbfBof);
  EXPECT_EQ(DbfRecordNumber(t_), 2);
  ASSERT_EQ(NdxSeek(ix, 1e12), kDbfSeekEof);
  // A step back from end of file gives the last record in index order, which is 1 here and not 5.
  EXPECT_EQ(DbfSkip(t_, -1), kDbfOn);
  EXPECT_EQ(DbfRecordNumber(t_), 1);
  // Record order again.
  ASSERT_EQ(NdxSelect(t_, 0), 0);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4, 5}));
  // The index is still open after record order was selected, so the complaint is about a text key
  // on a numeric index.
  EXPECT_EQ(NdxSeekText(ix, "A"), -kDbfErrExpr);
  EXPECT_TRUE(DbfTestErrors().size() == 1);
}

TEST_F(NdxIndexTest, CharacterKeysAreBlankPadded) {
  Append(1, 0, "B");
  Append(2, 0, "AB");
  Append(3, 0, "A");
  Append(4, 0, "");
  int ix = NdxCreate(t_, "BYSP.NDX", "SP");
  ASSERT_GT(ix, 0);
  // A blank sorts before the letters, so the padded keys run blank, A, AB, B.
  EXPECT_EQ(Order(), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(NdxSeekText(ix, "A"), kDbfSeekExact);
  EXPECT_EQ(DbfRecordNumber(t_), 3);
  // AC falls between AB and the padded B, so the seek stops on record 1.
  EXPECT_EQ(NdxSeekText(ix, "AC"), kDbfSeekAfter);
  EXPECT_EQ(DbfRecordNumber(t_), 1);
  EXPECT_EQ(NdxSeekText(ix, "BB"), kDbfSeekEof);
  EXPECT_EQ(NdxSeek(ix, 1.0), -kDbfErrExpr);
}

TEST_F(NdxIndexTest, OpenIndexesStayCurrentThroughChangesAndPack) {
  for (int i = 0; i < 6; ++i) Append(1 + i % 2, 1000 - i * 100);
  int bykey = NdxCreate(t_, "LOGKEY", "ROLL*10000000+PLAYIN");
  int byroll = NdxCreate(t_, "BYROLL", "ROLL");
  ASSERT_GT(bykey, 0);
  ASSERT_GT(byroll, 0);
  // Records: 1 (1,1000) 2 (2,900) 3 (1,800) 4 (2,700) 5 (1,600) 6 (2,500).
  EXPECT_EQ(Order(), (std::vector<int>{5, 3, 1, 6, 4, 2}));
  // A replace of a key field moves the record in every index.
  ASSERT_EQ(DbfGo(t_, 5), kDbfOn);
  ASSERT_EQ(DbfPutLong(t_, DbfFieldByName(t_, "ROLL"), 3), 0);
  // The key of record 5 went from 10000600 to 30000600, which moves it from first to last.
  EXPECT_EQ(Order(), (std::vector<int>{3, 1, 6, 4, 2, 5}));
  // An append joins them.
  Append(2, 550);
  // 20000550 belongs between the keys of records 6 and 4.
  EXPECT_EQ(Order(), (std::vector<int>{3, 1, 6, 7, 4, 2, 5}));
  // Deleted records stay in the index until the pack.
  DbfGo(t_, 1);
  DbfDelete(t_);
  DbfGo(t_, 6);
  DbfDelete(t_);
  EXPECT_EQ(Order().size(), 7u);
  ASSERT_EQ(DbfPack(t_), 0);
  EXPECT_EQ(DbfRecordCount(t_), 5);
  // Renumbered: 1 (2,900) 2 (1,800) 3 (2,700) 4 (3,600) 5 (2,550).
  EXPECT_EQ(Order(), (std::vector<int>{2, 5, 3, 1, 4}));
  // Both indexes are asked after the pack, since both must hold the new record numbers, not just
  // the one that gives the order.
  ASSERT_EQ(NdxSeek(bykey, 20000700), kDbfSeekExact);
  EXPECT_EQ(DbfRecordNumber(t_), 3);
  ASSERT_EQ(NdxSeek(byroll, 2), kDbfSeekExact);
  EXPECT_EQ(DbfRecordNumber(t_), 1);
  // The seek made BYROLL the order. Within equal rolls of 2 it goes 1, 3, 5, where LOGKEY would go
  // from 1 to 4.
  EXPECT_EQ(DbfSkip(t_, 1), kDbfOn);
  EXPECT_EQ(DbfRecordNumber(t_), 3);

  // The files hold the same after closing and opening again.
  ASSERT_EQ(DbfClose(t_), 0);
  t_ = DbfOpen("SCENES");
  ASSERT_GT(t_, 0);
  bykey = NdxOpen(t_, "logkey");
  ASSERT_GT(bykey, 0);
  EXPECT_EQ(Order(), (std::vector<int>{2, 5, 3, 1, 4}));
  ASSERT_EQ(NdxSeek(bykey, 30000600), kDbfSeekExact);
  EXPECT_EQ(DbfRecordNumber(t_), 4);
  // Re-index after the table changed while the index was closed.
  byroll = NdxOpen(t_, "BYROLL");
  ASSERT_GT(byroll, 0);
  ASSERT_EQ(NdxClose(byroll), 0);
  Append(0, 5);
  // The file is sound in itself but holds five keys for six records. An index that is out of date
  // gets the same code as a damaged one.
  EXPECT_EQ(NdxOpen(t_, "BYROLL"), -kDbfErrIndexDamaged);
  EXPECT_TRUE(DbfTestErrors().size() == 1);
  // The refused open leaves LOGKEY as the order, and that index took in the new record, whose key
  // of 5 is the lowest.
  EXPECT_EQ(Order(), (std::vector<int>{6, 2, 5, 3, 1, 4}));
  EXPECT_EQ(NdxReindex(bykey), 0);
}

// A program that changes key fields with an index open and ends without
// closing it leaves the index marked as being changed: the next open
// reports it out of date (so the caller re-indexes) instead of seeking
// with the old keys. A written index carries no mark.
TEST_F(NdxIndexTest, AnIndexLeftUnwrittenIsReportedOutOfDate) {
  // Record r gets PLAYIN 100 * (r - 1), so 900 belongs to record 10.
  for (int i = 0; i < 10; ++i) Append(1, 100 * i);
  ASSERT_GT(NdxCreate(t_, "LOGKEY", "ROLL*10000000+PLAYIN"), 0);
  ASSERT_EQ(DbfCloseAll(), 0);
  // The four bytes at offset 8 hold the mark, and zero means the index was written out.
  EXPECT_EQ(Get32(&store_.files["LOGKEY.NDX"][8]), 0u);
  t_ = DbfOpen("SCENES");
  ASSERT_GT(NdxOpen(t_, "LOGKEY"), 0);
  // Copies the whole store by value. The three copies serve below as the disks that three later
  // runs start from.
  MemFiles untouched = store_;
  // The keys reversed: record r gets PLAYIN 1000 - 100 r. The count stays.
  for (int r = 1; r <= 10; ++r) {
    ASSERT_EQ(DbfGo(t_, r), kDbfOn);
    ASSERT_EQ(DbfPutLong(t_, DbfFieldByName(t_, "PLAYIN"), 1000 - 100 * r), 0);
  }
  MemFiles left = store_;  // what the disk holds when the program ends here
  // Writes the index out without closing it, which must clear the mark just as a close does.
  ASSERT_EQ(DbfFlush(t_), 0);
  MemFiles flushed = store_;
  ASSERT_EQ(DbfCloseAll(), 0);
  // Taken out here because each case puts its own store in place.
  MemFilesEnd();
  struct Case {
    const char* what;
    MemFiles* files;
    bool current;
    int record_of_key_900;  // PLAYIN 900: record 10 before, 1 after
  } cases[] = {
      {"opened, nothing changed", &untouched, true, 10},
      {"changed and left unwritten", &left, false, 1},
      {"changed and flushed", &flushed, true, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFilesBegin(c.files);
    DbfTestErrors().clear();
    int t = DbfOpen("SCENES");
    ASSERT_GT(t, 0);
    int ix = NdxOpen(t, "LOGKEY");
    if (c.current) {
      ASSERT_GT(ix, 0);
    } else {
      EXPECT_EQ(ix, -kDbfErrIndexDamaged);
      EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrIndexDamaged});
      ix = NdxCreate(t, "LOGKEY", "ROLL*10000000+PLAYIN");  // the callers' re-index
      ASSERT_GT(ix, 0);
    }
    // Seeks 900 under roll 1. An index that still had the old keys would answer exact as well but
    // with record 10, so the record number is what tells them apart.
    EXPECT_EQ(NdxSeek(ix, 10000900), kDbfSeekExact);
    EXPECT_EQ(DbfRecordNumber(t), c.record_of_key_900);
    ASSERT_EQ(DbfCloseAll(), 0);
    EXPECT_EQ(Get32(&c.files->files["LOGKEY.NDX"][8]), 0u);
    MemFilesEnd();
  }
  // Puts the fixture's store back, since TearDown closes tables and ends the store once more.
  MemFilesBegin(&store_);
  t_ = DbfOpen("SCENES");
}

TEST_F(NdxIndexTest, LargeIndexIsAManyLevelTree) {
  // 2000 keys: 65 leaves of 31 keys under branches of up to 31 children.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(DbfAppendBlank(t_), kDbfOn);
    // 7919 and 2000 have no common factor, so the values 0 to 1999 occur once each, in scattered
    // order.
    ASSERT_EQ(DbfPutLong(t_, DbfFieldByName(t_, "PLAYIN"), (i * 7919) % 2000), 0);
  }
  int ix = NdxCreate(t_, "BIG", "PLAYIN");
  ASSERT_GT(ix, 0);
  ASSERT_EQ(DbfClose(t_), 0);
  const std::vector<uint8_t>& b = store_.files["BIG.NDX"];
  // The file is a whole number of blocks, and the count in the header must agree with its size.
  ASSERT_EQ(b.size() % kNdxBlock, 0u);
  EXPECT_EQ(Get32(&b[4]), b.size() / kNdxBlock);  // blocks
  EXPECT_EQ(Get16(&b[12]), 8);                    // key length
  EXPECT_EQ(Get16(&b[14]), 31);                   // keys a block
  EXPECT_EQ(Get16(&b[16]), 1);                    // numeric
  EXPECT_EQ(Get16(&b[18]), 16);                   // entry size
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[24]), "PLAYIN");
  uint32_t root = Get32(&b[0]);
  ASSERT_LT(root * kNdxBlock, b.size());
  // A block starts with a 4-byte key count, followed by its entries. An entry is a child block
  // number, a record number and the key, 4 + 4 + 8 = 16 bytes. A child number other than 0 in the
  // first entry marks a branch.
  EXPECT_NE(Get32(&b[root * kNdxBlock + 4]), 0u);  // the root is a branch

  t_ = DbfOpen("SCENES");
  ix = NdxOpen(t_, "BIG");
  ASSERT_GT(ix, 0);
  int32_t last = -1, n = 0;
  for (int rc = DbfGoTop(t_); rc == kDbfOn; rc = DbfSkip(t_, 1), ++n) {
    int32_t v = FieldLong(t_, "PLAYIN");
    // The keys are dense, so each step must be one higher than the last. That catches a key
    // skipped, repeated or out of order where two leaves meet.
    ASSERT_EQ(v, last + 1);
    last = v;
  }
  // The loop also ends on an error, so the count is needed to show that the walk got through.
  EXPECT_EQ(n, 2000);
  for (int key : {0, 1, 999, 1998, 1999}) {
    ASSERT_EQ(NdxSeek(ix, key), kDbfSeekExact);
    EXPECT_EQ(FieldLong(t_, "PLAYIN"), key);
  }
  EXPECT_EQ(NdxSeek(ix, 1999.5), kDbfSeekEof);
  EXPECT_EQ(NdxSeek(ix, 10.5), kDbfSeekAfter);
  EXPECT_EQ(FieldLong(t_, "PLAYIN"), 11);
}

TEST_F(NdxIndexTest, DamagedIndexesAreErrorsNotCrashes) {
  for (int i = 0; i < 40; ++i) Append(1, i);
  ASSERT_GT(NdxCreate(t_, "LOGKEY", "ROLL*10000000+PLAYIN"), 0);
  ASSERT_EQ(DbfClose(t_), 0);
  const std::vector<uint8_t> good = store_.files["LOGKEY.NDX"];
  // 40 keys at 31 a block need two leaves. The cases below rely on this layout: block 1 is the
  // first leaf and block 3 the root.
  ASSERT_EQ(good.size(), 4u * kNdxBlock);  // header, two leaves, root
  // Within a block the first entry's child number is at offset 4, its record number at 8 and its
  // key at 12; the second entry starts at 20. Some cases spoil the header, others give blocks that
  // look well formed one by one but contradict the tree or the table, such as record 41 of 40.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& b);
  } cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(kNdxBlock); }},
      {"cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - kNdxBlock); }},
      {"root past the end", [](std::vector<uint8_t>& b) { Put32(&b[0], 99); }},
      {"root is the header", [](std::vector<uint8_t>& b) { Put32(&b[0], 0); }},
      {"block count past the end", [](std::vector<uint8_t>& b) { Put32(&b[4], 1000); }},
      {"key type 2", [](std::vector<uint8_t>& b) { Put16(&b[16], 2); }},
      {"numeric key of 10", [](std::vector<uint8_t>& b) { Put16(&b[12], 10); }},
      {"entry size wrong", [](std::vector<uint8_t>& b) { Put16(&b[18], 12); }},
      {"unknown field", [](std::vector<uint8_t>& b) { memcpy(&b[24], "ROLLO", 6); }},
      {"character expression", [](std::vector<uint8_t>& b) { memcpy(&b[24], "SP", 3); }},
      {"no expression", [](std::vector<uint8_t>& b) { b[24] = 0; }},
      {"branch loops to itself", [](std::vector<uint8_t>& b) { Put32(&b[3 * kNdxBlock + 4], 3); }},
      {"leaf reached twice",
       [](std::vector<uint8_t>& b) { Put32(&b[3 * kNdxBlock + 4 + 16], Get32(&b[3 * kNdxBlock + 4])); }},
      {"too many keys", [](std::vector<uint8_t>& b) { Put32(&b[1 * kNdxBlock], 32); }},
      {"keys out of order",
       [](std::vector<uint8_t>& b) {
         // Exchanges the 8-byte keys of the first two entries and leaves their record numbers in
         // place.
         std::swap_ranges(&b[kNdxBlock + 4 + 8], &b[kNdxBlock + 4 + 16], &b[kNdxBlock + 20 + 8]);
       }},
      {"not a number", [](std::vector<uint8_t>& b) { Put32(&b[kNdxBlock + 4 + 12], 0x7FF80000); }},
      {"record past the table", [](std::vector<uint8_t>& b) { Put32(&b[kNdxBlock + 8], 41); }},
      {"record twice", [](std::vector<uint8_t>& b) { Put32(&b[kNdxBlock + 8], 2); }},
  };
  t_ = DbfOpen("SCENES");
  ASSERT_GT(t_, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.spoil(b);
    store_.files["LOGKEY.NDX"] = b;
    DbfTestErrors().clear();
    // The table stays open through the cases, so an index that is refused must not disturb it.
    EXPECT_EQ(NdxOpen(t_, "LOGKEY"), -kDbfErrIndexDamaged);
    EXPECT_EQ(DbfTestErrors(), std::vector<int>{kDbfErrIndexDamaged});
  }
  store_.files["LOGKEY.NDX"] = good;
  // The same table accepts the good bytes at the end, which shows that the refused opens left
  // nothing behind that blocks the name.
  EXPECT_GT(NdxOpen(t_, "LOGKEY"), 0);
}

}  // namespace
