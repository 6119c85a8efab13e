// The VSH merge of the edit-list writer: merging without duplicates, the
// index update of copied frames, the capacity and row-0 limits, and blocks
// and frames whose counts, offsets and lengths do not hold.
#include "qvftools/lib/qfl_vsh.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvf/std_err.h"
#include "tests/qvftools/qvt_fixture.h"
#include "tests/support/std_logged.h"

namespace qvttest {
namespace {

// Every status logged since the last call, oldest first; the log emptied.
std::vector<uint16_t> Logged() {
  std::vector<uint16_t> out;
  // The log holds signed values. They are turned into unsigned words here so that the tests can
  // compare them with codes written as 0x86xx.
  for (int16_t s : StdLogged()) out.push_back(uint16_t(s));
  StdErrSet(3, 0);
  return out;
}

// A source block: row 0 the sequence header, row 1 two tables.
std::vector<uint8_t> Source(uint8_t table = 5, uint16_t version = 1) {
  // Block-wide, the entries number 0 for the sequence header, 1 for the table {1, 2, 3, 4} and 2
  // for the table filled with `table`. Two sources made with different `table` values therefore
  // differ in entry 2 alone.
  return VshBlock({{VshRow0()}, {{1, 2, 3, 4}, {table, table, table, table}}}, version);
}

// Frame data whose index bytes (at 16) name `index`.
std::vector<uint8_t> Frame(std::vector<uint8_t> index, size_t size = 64) {
  std::vector<uint8_t> f(size, 0xEE);
  // Byte 8 holds the offset of the index bytes and byte 9 their count. Each index byte stands for
  // one row, and its value picks an entry within that row. `size` must be at least 16 plus the
  // number of index bytes, or the copy runs past the vector.
  f[8] = 16;
  f[9] = uint8_t(index.size());
  std::copy(index.begin(), index.end(), f.begin() + 16);
  return f;
}

// The merge keeps its state outside the fixture, so it is reset on both sides of each test. A test
// that stops at a failed assertion then leaves no open merge or logged status for the next.
class VshMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    StdErrResetForTest();
    QflVshReset();
  }
  void TearDown() override {
    QflVshReset();
    StdErrResetForTest();
  }
  int16_t Add(std::vector<uint8_t> block) {
    int16_t n = -1;
    EXPECT_EQ(QflVshAdd(block.data(), int32_t(block.size()), &n), 0);
    return n;
  }
  // Ends the adding and finishes without updates: the merged block.
  std::vector<uint8_t> Finish() {
    int32_t size = 0;
    // The end must come first, as it yields the size that the buffer for QflVshDone needs. With no
    // update in between, no entry is marked as used.
    EXPECT_EQ(QflVshEnd(&size), 0);
    auto out = std::vector<uint8_t>(size_t(size));
    EXPECT_EQ(QflVshDone(out.data()), 0);
    return out;
  }
  int16_t Mark(const std::vector<uint8_t>& b, int e) { return int16_t(Get16At(b, VshEntryAt(b, e) + 4)); }
};

TEST_F(VshMerge, EqualSourcesShareEntriesAndEntriesNoFrameUsesEndUnused) {
  ASSERT_EQ(QflVshBegin(), 0);
  EXPECT_EQ(Add(Source()), 0);
  EXPECT_EQ(Add(Source()), 1);
  int32_t size = 0;
  ASSERT_EQ(QflVshEnd(&size), 0);
  EXPECT_EQ(size, int32_t(Source().size())) << "the second source added nothing";
  std::vector<uint8_t> f = Frame({0, 1});
  // The frame is updated as one of source 1, whose entries were all found in source 0. Its index
  // bytes therefore keep their values.
  EXPECT_EQ(QflVshUpdate(f.data(), int32_t(f.size()), 1), 0);
  EXPECT_EQ(f[16], 0);
  EXPECT_EQ(f[17], 1);
  auto m = std::vector<uint8_t>(size_t(size));
  ASSERT_EQ(QflVshDone(m.data()), 0);
  EXPECT_EQ(QflVshState(), 0);
  // The merged block is the source's but for the marks: used 0, unused -1.
  std::vector<uint8_t> want = Source();
  // The frame's bytes {0, 1} pick entry 0 of row 0 and entry 1 of row 1, which are entries 0 and 2
  // of the block. Entry 1 is left unused.
  Put16At(want, VshEntryAt(want, 1) + 4, 0xFFFF);
  EXPECT_EQ(m, want);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(VshMerge, AnEntryThatDiffersIsAppendedAndItsFramesNameIt) {
  ASSERT_EQ(QflVshBegin(), 0);
  // Only the last table differs, so row 1 of the merge becomes {1, 2, 3, 4}, {5, 5, 5, 5}, {9, 9,
  // 9, 9}. Index 1 of row 1 stays 1 for source a and becomes 2 for source c.
  int16_t a = Add(Source(5)), c = Add(Source(9));
  int32_t size = 0;
  ASSERT_EQ(QflVshEnd(&size), 0);
  std::vector<uint8_t> fa = Frame({0, 1}), fc = Frame({0, 1});
  ASSERT_EQ(QflVshUpdate(fa.data(), int32_t(fa.size()), a), 0);
  ASSERT_EQ(QflVshUpdate(fc.data(), int32_t(fc.size()), c), 0);
  EXPECT_EQ(fa[17], 1);
  EXPECT_EQ(fc[16], 0) << "the same sequence header";
  EXPECT_EQ(fc[17], 2) << "the appended table";
  auto m = std::vector<uint8_t>(size_t(size));
  ASSERT_EQ(QflVshDone(m.data()), 0);
  std::vector<uint8_t> want = VshBlock({{VshRow0()}, {{1, 2, 3, 4}, {5, 5, 5, 5}, {9, 9, 9, 9}}});
  Put16At(want, VshEntryAt(want, 1) + 4, 0xFFFF);
  EXPECT_EQ(m, want) << "the first table is used by no frame";
  // A block written earlier by the writer: its unused entries are dropped.
  ASSERT_EQ(QflVshBegin(), 0);
  int16_t u = Add(m);
  ASSERT_EQ(QflVshEnd(&size), 0);
  // One entry goes: 8 bytes for its record and 4 for its data.
  EXPECT_EQ(size, int32_t(m.size()) - 8 - 4);
  std::vector<uint8_t> f = Frame({0, 2});
  ASSERT_EQ(QflVshUpdate(f.data(), int32_t(f.size()), u), 0);
  // In m, row 1 held entries 0 to 2. With the unused entry 0 dropped, the old entry 2 is now entry
  // 1.
  EXPECT_EQ(f[17], 1);
  f = Frame({0, 0});
  // Row 1's entry 0 was dropped while adding, so it has no number in the merge. The log shows the
  // cause first and then the status of the failing call.
  EXPECT_EQ(QflVshUpdate(f.data(), int32_t(f.size()), u), QflErrVshUpdate);
  EXPECT_EQ(f[17], 0xFF) << "the byte is written before the failure";
  EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x862F, 0x8627}));
}

TEST_F(VshMerge, BlocksThatDoNotHoldAreRefusedAndLeaveTheMergeAsItWas) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int32_t bytes;  // -1: the block's length
  };
  std::vector<uint8_t> good = Source();
  // Changes a single 16-bit word of a good block, so each case breaks one rule only. In an entry's
  // record the length is at +0, the data offset at +2 and the mark at +4.
  auto damaged = [&](size_t at, uint16_t v) {
    std::vector<uint8_t> b = good;
    Put16At(b, at, v);
    return b;
  };
  const Case cases[] = {
      {"size word beyond what was read", good, int32_t(good.size()) - 2},
      {"head cut short", good, 9},
      {"entry data beyond the size", damaged(VshEntryAt(good, 2) + 2, uint16_t(good.size() - 2)), -1},
      {"entry length beyond the size", damaged(VshEntryAt(good, 1), 400), -1},
      {"rows claim more entries than there are", damaged(16, 3), -1},
      {"records beyond the size", damaged(2, 200), -1},
      {"a row-0 entry too short for its limits", damaged(VshEntryAt(good, 0), 8), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QflVshBegin(), 0);
    // An accepted source goes in first, so that anything a refused block left behind would show in
    // the finished merge.
    Add(Source(7));
    std::vector<uint8_t> b = c.block;
    int16_t n = -1;
    EXPECT_EQ(QflVshAdd(b.data(), c.bytes < 0 ? int32_t(b.size()) : c.bytes, &n), QflErrVshAdd);
    EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x8625}));
    // What is expected is the first source alone. All three of its marks are 0xFFFF because Finish
    // updates no frame.
    EXPECT_EQ(Finish(), [] {
      std::vector<uint8_t> m = Source(7);
      Put16At(m, VshEntryAt(m, 0) + 4, 0xFFFF);
      for (int e = 1; e < 3; ++e) Put16At(m, VshEntryAt(m, e) + 4, 0xFFFF);
      return m;
    }());
  }
}

TEST_F(VshMerge, VersionsSourcesCapacityAndRow0Limits) {
  ASSERT_EQ(QflVshBegin(), 0);
  Add(Source());
  std::vector<uint8_t> other = Source(5, 2);
  int16_t n = -1;
  EXPECT_EQ(QflVshAdd(other.data(), int32_t(other.size()), &n), QflErrVshAdd);
  EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x862C, 0x8625}));
  // The loop starts at 1 because one source is already in. The block refused for its version has
  // not taken a source number, so exactly QflVshMaxSources adds succeed and the next one fails.
  for (int i = 1; i < QflVshMaxSources; ++i) Add(Source());
  std::vector<uint8_t> more = Source();
  EXPECT_EQ(QflVshAdd(more.data(), int32_t(more.size()), &n), QflErrVshAdd);
  EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x862B, 0x8625}));
  QflVshReset();

  // Two sources whose data together pass 16384 bytes: refused whole.
  ASSERT_EQ(QflVshBegin(), 0);
  // One entry of 9000 bytes fits, but two with different fill cannot be shared and need 18000. The
  // row-0 limits are set high so that the capacity is what refuses the second.
  auto big = [](uint8_t fill) {
    return VshBlock({{VshRow0(200, 0xFFFF, 100)}, {std::vector<uint8_t>(9000, fill)}});
  };
  Add(big(1));
  std::vector<uint8_t> second = big(2);
  EXPECT_EQ(QflVshAdd(second.data(), int32_t(second.size()), &n), QflErrVshAdd);
  EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x8629, 0x8625}));
  int32_t size = 0;
  ASSERT_EQ(QflVshEnd(&size), 0);
  EXPECT_EQ(size, int32_t(big(1).size()));
  QflVshReset();

  // A row-0 entry's limits: the add fails, the merged block is complete.
  struct Limit {
    uint16_t max_size, max_count;
    uint16_t status;
  };
  // In each case one limit is low and the other is out of the way, so the logged status tells
  // which of them was hit.
  for (const Limit& l : {Limit{50, 100, 0x862D}, Limit{16384, 3, 0x862E}}) {
    ASSERT_EQ(QflVshBegin(), 0);
    std::vector<uint8_t> b = VshBlock({{VshRow0(200, l.max_size, l.max_count)}, {{1, 2}, {3, 4}}});
    EXPECT_EQ(QflVshAdd(b.data(), int32_t(b.size()), &n), QflErrVshAdd);
    // Unlike the refusals above, this failure comes after the block was merged: the source has its
    // number, and the size below covers the whole block.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Logged(), (std::vector<uint16_t>{l.status, 0x8625}));
    ASSERT_EQ(QflVshEnd(&size), 0);
    EXPECT_EQ(size, int32_t(b.size()));
    QflVshReset();
  }
}

TEST_F(VshMerge, IndexBytesAreCheckedAgainstTheFrameAndTheSourcesRows) {
  ASSERT_EQ(QflVshBegin(), 0);
  int16_t s = Add(Source());
  int32_t size = 0;
  ASSERT_EQ(QflVshEnd(&size), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    int32_t bytes;  // -1: the frame's length
  };
  std::vector<uint8_t> far = Frame({0, 1});
  far[8] = 250;
  // The first case fails because two index bytes at 16 reach to 18, past the 17 given. With 9
  // bytes the count at byte 9 is out of reach. Source has two rows, so a third index byte has no
  // row, and row 1 has only entries 0 and 1, so 2 is too high.
  const Case cases[] = {
      {"index bytes beyond the data read", Frame({0, 1}), 17},
      {"offset beyond the data read", far, -1},
      {"frame shorter than its index head", Frame({0}), 9},
      {"a row the source does not have", Frame({0, 1, 0}), -1},
      {"an entry beyond its row", Frame({0, 2}), -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = c.frame;
    EXPECT_EQ(QflVshUpdate(f.data(), c.bytes < 0 ? int32_t(f.size()) : c.bytes, s), QflErrVshUpdate) << c.what;
    EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x8627})) << c.what;
  }
  std::vector<uint8_t> f = Frame({0, 1});
  EXPECT_EQ(QflVshUpdate(f.data(), int32_t(f.size()), s + 1), QflErrVshUpdate) << "no such source";
  Logged();
}

TEST_F(VshMerge, CallsInTheWrongStateAndThePool) {
  struct Call {
    const char* what;
    StdStatus (*call)();
    uint16_t own;
  };
  // These are static so that the lambdas can use them without a capture. A lambda with a capture
  // would not convert to the plain function pointer in Call.
  static std::vector<uint8_t> block = Source(), frame = Frame({0, 1});
  const Call calls[] = {
      {"add", [] {
         int16_t n;
         return QflVshAdd(block.data(), int32_t(block.size()), &n);
       }, 0x8625},
      {"end", [] {
         int32_t size;
         return QflVshEnd(&size);
       }, 0x8626},
      {"update", [] { return QflVshUpdate(frame.data(), int32_t(frame.size()), 0); }, 0x8627},
      {"finish", [] { return QflVshDone(frame.data()); }, 0x8628},
  };
  for (const Call& c : calls) {
    EXPECT_EQ(uint16_t(c.call()), c.own) << c.what << " before a begin";
    // A call in the wrong state logs 0x8631 as the cause, then its own status.
    EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x8631, c.own})) << c.what;
  }
  ASSERT_EQ(QflVshBegin(), 0);
  EXPECT_EQ(QflVshBegin(), QflErrVshBegin);
  EXPECT_EQ(Logged(), (std::vector<uint16_t>{0x8631, 0x8624}));
  int32_t size;
  EXPECT_EQ(QflVshEnd(&size), QflErrVshEnd) << "nothing added";
  Logged();
  QflVshReset();

  EXPECT_EQ(QflVshPoolAlloc(QflVshPoolBlockSize + 1), nullptr);
  // Each request leaves 100 bytes of its block, too few for the next one, so every pass takes a
  // new block.
  for (int i = 0; i < QflVshPoolBlocks; ++i) EXPECT_NE(QflVshPoolAlloc(QflVshPoolBlockSize - 100), nullptr) << i;
  EXPECT_NE(QflVshPoolAlloc(100), nullptr) << "the last block's rest";
  // Earlier blocks still have 100 bytes each, but the pool does not go back to them: once the last
  // block is full, even one byte is refused.
  EXPECT_EQ(QflVshPoolAlloc(1), nullptr) << "all 60 blocks in use";
  EXPECT_EQ(QflVshReset(), 0);
  EXPECT_NE(QflVshPoolAlloc(QflVshPoolBlockSize), nullptr);
  EXPECT_EQ(QflVshReset(), 0);
}

}  // namespace
}  // namespace qvttest
