// Memory blocks with checked headers, and the field access by code.
#include "qvf/std_mem.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_faults.h"
#include "qvf/std_err.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// Allocates blocks, looks at the header in front of them and checks that a bad or damaged block is
// refused with a status. It also makes allocation fail to see what is logged, and stores and
// fetches record fields through a code that holds width and offset.
class StdMem : public QvfTest {};

TEST_F(StdMem, BlocksCarryGuardsAndSizes) {
  // One paragraph of 16 bytes goes to the header and the data are rounded up: 17 bytes take 2 + 1
  // = 3, and 0 bytes still take the header's 1.
  EXPECT_EQ(StdMemParagraphs(17), 3u);
  EXPECT_EQ(StdMemParagraphs(16), 2u);
  EXPECT_EQ(StdMemParagraphs(0), 1u);
  uint8_t* p = static_cast<uint8_t*>(StdMemAlloc(17));
  ASSERT_NE(p, nullptr);
  const StdMemBlock* h = reinterpret_cast<const StdMemBlock*>(p) - 1;
  EXPECT_EQ(h->Guard1, 0x58F1);
  EXPECT_EQ(h->Guard2, 0x8AB4);
  for (const Le16& s : h->Size) EXPECT_EQ(s, 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(p[i], 0);
  // The last byte asked for. 17 bytes hold two paragraphs, 32 bytes, so 30 fits in place; 4000
  // does not, and the move must carry this byte along.
  p[16] = 0x5A;
  // Within the paragraphs held the block stays where it is; beyond, it moves.
  EXPECT_EQ(StdMemRealloc(p, 30), p);
  uint8_t* q = static_cast<uint8_t*>(StdMemRealloc(p, 4000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[16], 0x5A);
  EXPECT_EQ(StdMemFree(q), StdOk);
  EXPECT_EQ(ErrCount(), 0);
}

TEST_F(StdMem, BadAddressesGiveStatusesNotCorruption) {
  uint8_t* p = static_cast<uint8_t*>(StdMemAlloc(64));
  ASSERT_NE(p, nullptr);
  uint8_t local[32] = {};
  // Starting 16 bytes into the array keeps the header looked for in front of the address inside
  // it.
  EXPECT_EQ(StdMemFree(local + 16), StdErrFree);
  EXPECT_EQ(StdMemRealloc(local + 16, 10), nullptr);
  // A damaged guard is found before the block is resized or freed.
  StdMemBlock* h = reinterpret_cast<StdMemBlock*>(p) - 1;
  h->Guard2 = 0;
  EXPECT_EQ(StdMemRealloc(p, 100), nullptr);
  EXPECT_EQ(StdMemFree(p), StdErrFree);
  // With the guard restored the same block can be freed, so the refusals did not release it.
  h->Guard2 = StdMemGuard2;
  EXPECT_EQ(StdMemFree(p), StdOk);
  EXPECT_EQ(StdMemFree(p), StdErrFree) << "freed twice";
  int16_t s = 0;
  StdErrGet(2, 1, &s);
  EXPECT_EQ(s, StdErrMemHdr);
}

TEST_F(StdMem, AllocationFailureIsLogged) {
  DosFaultSet(kDosFaultAlloc, 0);
  EXPECT_EQ(StdMemAlloc(100), nullptr);
  EXPECT_EQ(StdNearAlloc(100), nullptr);
  DosFaultClear();
  int16_t s = 0;
  StdErrGet(2, 0, &s);
  EXPECT_EQ(s, StdErrNoMem);
  EXPECT_EQ(ErrCount(), 3) << "8108h, then -1 and 8108h from the run-time heap";
}

TEST_F(StdMem, FieldAccessByCode) {
  uint8_t rec[16] = {};
  struct Case {
    uint16_t code;
    uint32_t value;
    std::vector<uint8_t> bytes;  // the record's bytes from the field's offset
  };
  // The top two bits choose the width, 0 for one byte, 1 for two, 2 for four, and the low 14 bits
  // are the offset: 0x4004 is two bytes at offset 4, low byte first.
  const Case cases[] = {
      {0x0003, 0xAB, {0xAB}},
      {0x4004, 0x1234, {0x34, 0x12}},
      {0x8008, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(rec), std::end(rec), 0);
    uint32_t in = c.value, out = 0;
    int width = int(c.bytes.size());
    if (width == 1) {
      uint8_t v = uint8_t(in), o = 0;
      EXPECT_EQ(StdFieldAccess(rec, c.code, &v, 1), StdOk);
      EXPECT_EQ(StdFieldAccess(rec, c.code, &o, 0), StdOk);
      out = o;
    } else if (width == 2) {
      uint16_t v = uint16_t(in), o = 0;
      EXPECT_EQ(StdFieldAccess(rec, c.code, &v, 1), StdOk);
      EXPECT_EQ(StdFieldAccess(rec, c.code, &o, 0), StdOk);
      out = o;
    } else {
      EXPECT_EQ(StdFieldAccess(rec, c.code, &in, 1), StdOk);
      EXPECT_EQ(StdFieldAccess(rec, c.code, &out, 0), StdOk);
    }
    EXPECT_EQ(out, c.value);
    int at = c.code & 0x3FFF;
    for (int i = 0; i < width; ++i) EXPECT_EQ(rec[at + i], c.bytes[size_t(i)]);
  }
  uint32_t v = 0;
  // Width bits of 3 are no width, and the last argument takes 1 to store or 0 to fetch.
  EXPECT_EQ(StdFieldAccess(rec, 0xC000, &v, 0), StdErrArg);
  EXPECT_EQ(StdFieldAccess(rec, 0x8000, &v, 2), StdErrArg);
}

}  // namespace
}  // namespace qvftest
