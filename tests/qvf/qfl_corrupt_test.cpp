// Damaged files: each status of the reader comes from a file crafted for it,
// and no damage gets past the checks.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dos/dos_faults.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// A table of patches is applied one at a time to the bytes of a good file, and each result goes to
// disk as BAD.QVF, where OpenAndDo opens it, performs at most one further step and returns the
// status. That status is compared with the expected one and with the newest entry of the error
// log. The patches rely on fixed offsets, so the good file's layout is asserted first. The second
// test damages nothing: it makes allocations or DOS reads fail at ever later points and checks
// that no file stays open.
class QflCorrupt : public QvfTest {};

// The good file: video and audio streams, one label, four frames of 1220
// bytes from 544 and the directory at 5424.
constexpr size_t kStrm0 = 132, kStrm1 = 176, kCimg = 220, kLabel = 524, kFrame0 = 544, kFrame = 1220, kDir = 5424;

// The step taken after a successful open. Damage that the open itself must report uses Open, which
// adds nothing.
enum class Op { Open, ReadFrame2, SeekFrame3, ReadLabel, ReadCimg, SeekFrame1 };

// A failed open returns at once, since there is then no handle to check or close. Otherwise the
// step's status is kept until the header is freed and the file closed.
StdStatus OpenAndDo(Op op) {
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen("C:\\BAD", QflModeRead, &f);
  if (s != 0) return s;
  uint8_t buf[2000];
  void* hdr = nullptr;
  switch (op) {
    case Op::ReadFrame2:
      // The read gives a byte count or a negative status. Taking the smaller of that and 0 turns a
      // count such as 1000 into 0 and passes a status through.
      s = StdStatus(std::min<int32_t>(0, QflReadData(f, 0, 2, 2000, buf)));
      break;
    case Op::SeekFrame3:
      s = QflSeek(f, 0, 3, QflKindFrm, 0);
      break;
    case Op::SeekFrame1:
      s = QflSeek(f, 0, 1, QflKindFrm, 0);
      break;
    case Op::ReadLabel:
      // The header block has to be allocated for the kind that is read, because the kind decides
      // its size.
      QflHdrAlloc(&hdr, QflKindLabel, 0);
      s = StdStatus(std::min<int32_t>(0, QflReadHdr(f, 0, hdr)));
      break;
    case Op::ReadCimg:
      QflHdrAlloc(&hdr, QflKindCim, 0);
      s = StdStatus(std::min<int32_t>(0, QflReadHdr(f, 0, hdr)));
      break;
    case Op::Open:
      break;
  }
  if (hdr) QflHdrFree(hdr);
  int32_t buffer = 0;
  EXPECT_EQ(QflGet(f, 2, &buffer), 0);
  EXPECT_EQ(buffer, 0x8000) << "the I/O buffer is put back after a directory read, also a failed one";
  QflClose(f);
  return s;
}

TEST_F(QflCorrupt, EachDamageGivesItsStatus) {
  QvfMakeSpec spec = VideoSpec(4);
  spec.labels = {{"Start", 0}};
  const std::vector<uint8_t> good = Make("GOOD", spec);
  // Frames end at 544 + 4 * 1220 = 5424, and four directory entries of 4 bytes make 5440. If the
  // fixture's layout changes, this stops the test before patches land on the wrong fields.
  ASSERT_EQ(good.size(), kDir + 16);
  ASSERT_EQ(Peek32(good, 12 + 60), kFrame0);

  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // Without the corrected checksum the reader would stop at QflErrChkSum and never reach the check
  // that the case is about.
  auto frame_word = [](size_t frame, size_t at, uint32_t value) {
    // Sets a word of a frame header and keeps its checksum right.
    return [=](std::vector<uint8_t>& b) {
      size_t h = kFrame0 + frame * kFrame;
      // The old word must be fetched before it is overwritten, as the checksum is adjusted from
      // it.
      uint32_t old = Peek32(b, h + at);
      Poke32(b, h + at, value);
      // The checksum is an XOR, so XORing out the old word and XORing in the new one keeps it
      // valid: 3 changed to 7 flips it by 4. The helper can't set the checksum itself, for with at
      // = 8 this line would restore the old value.
      Poke32(b, h + 8, Peek32(b, h + 8) ^ old ^ value);
    };
  };
  struct Case {
    const char* what;
    Patch patch;
    Op op;
    StdStatus want;
  };
  const Case cases[] = {
      {"sound file", [](auto&) {}, Op::Open, 0},
      {"standard header ID", [](auto& b) { b[0] = 'X'; }, Op::Open, StdErrStdHdr},
      {"standard header version 2", [](auto& b) { Poke16(b, 6, 2); }, Op::Open, StdErrStdHdr},
      {"standard header version 0", [](auto& b) { Poke16(b, 6, 0); }, Op::Open, 0},
      {"file header version 4", [](auto& b) { Poke16(b, 18, 4); }, Op::Open, QflErrVersion},
      {"file header ID wrong, size right", [](auto& b) { b[12] = 'x'; }, Op::Open, 0},
      {"file header ID and size wrong",
       [](auto& b) {
         // Both fields have to be wrong, since the case above shows that a right size makes up for
         // a wrong ID.
         b[12] = 'x';
         Poke16(b, 16, 100);
       },
       Op::Open, QflErrId},
      {"update in progress", [](auto& b) { b[12 + 80] |= 2; }, Op::Open, QflErrUpdating},
      {"stream count beyond bounds", [](auto& b) { Poke16(b, 12 + 22, 5000); }, Op::Open, QflErrCount},
      {"negative stream count", [](auto& b) { Poke16(b, 12 + 22, 0xFFFF); }, Op::Open, QflErrCount},
      {"streams beyond the file", [](auto& b) { Poke32(b, 12 + 24, 999999); }, Op::Open, QflErrRead},
      {"stream header ID", [](auto& b) { Poke32(b, kStrm1, 0); }, Op::Open, QflErrId},
      {"sub-stream chain ends early", [](auto& b) { Poke16(b, kStrm0 + 8, 2); }, Op::Open, QflErrCount},
      {"negative sub-stream count", [](auto& b) { Poke16(b, kStrm0 + 8, 0x9000); }, Op::Open, QflErrCount},
      {"sub-stream chain in a loop",
       [](auto& b) {
         // The header's link at +100 points back to the header itself, so the chain never ends,
         // and the high count keeps the reader from stopping early.
         Poke16(b, kStrm0 + 8, 32767);
         Poke32(b, kCimg + 100, kCimg);
       },
       Op::Open, QflErrTooMany},
      {"sub-stream header beyond the file", [](auto& b) { Poke32(b, kStrm0 + 24, 0x7FFFFFF0); }, Op::Open, QflErrSeek},
      {"no frames", [](auto& b) { Poke32(b, 12 + 60, 0); }, Op::Open, QflErrAbsent},
      {"frame 0 checksum", [](auto& b) { b[kFrame0 + 8] ^= 1; }, Op::Open, QflErrChkSum},
      {"frame 0 numbered 1", frame_word(0, 0, 1), Op::Open, QflErrFrmNum},
      {"frame 2 checksum", [](auto& b) { b[kFrame0 + 2 * kFrame + 12] ^= 1; }, Op::ReadFrame2, QflErrChkSum},
      {"frame 1 size beyond the file", frame_word(1, 12, 0x7FFFFF00), Op::SeekFrame1, QflErrRead},
      {"negative frame size", frame_word(1, 16, 0xFFFFFFF0), Op::SeekFrame1, QflErrRead},
      {"frame 3 numbered 7", frame_word(3, 0, 7), Op::SeekFrame3, QflErrFrmNum},
      {"directory entry before the frames", [](auto& b) { Poke32(b, kDir + 12, 0x80000064); }, Op::SeekFrame3,
       QflErrFrmNum},
      {"directory lost", [](auto& b) { b.resize(kDir); }, Op::SeekFrame3, QflErrRead},
      {"directory entry of a neighbour wrong: neighbours are walked",
       [](auto& b) { Poke32(b, kDir + 4, kFrame0 + 2 * kFrame); }, Op::SeekFrame1, 0},
      {"frame count beyond what the file holds", [](auto& b) { Poke32(b, 12 + 52, 0x7F00000A); }, Op::Open,
       QflErrRead},
      {"negative frame count", [](auto& b) { Poke32(b, 12 + 52, 0xFFFFFFFF); }, Op::Open, QflErrCount},
      {"label count beyond the file", [](auto& b) { Poke32(b, 12 + 32, 1000); }, Op::Open, QflErrRead},
      {"labels beyond the file", [](auto& b) { Poke32(b, 12 + 36, kDir + 10); }, Op::Open, QflErrRead},
      {"labels of no size", [](auto& b) { Poke16(b, 12 + 40, 0); }, Op::Open, QflErrCount},
      {"VSH block beyond the file",
       [](auto& b) {
         // A block of 100 bytes from 5424 would end at 5524, past the file's 5440.
         Poke32(b, 12 + 44, kDir);
         Poke16(b, 12 + 48, 100);
       },
       Op::Open, QflErrRead},
      {"stream groups beyond the file",
       [](auto& b) {
         // Three groups of 28 bytes from 5404 would end at 5488, so the table starts inside the
         // file but doesn't fit.
         Poke16(b, 12 + 8, 3);
         Poke32(b, 12 + 12, kDir - 20);
       },
       Op::Open, QflErrRead},
      {"label before the frames", [](auto& b) { Poke32(b, kLabel + 16, 10); }, Op::ReadLabel, QflErrFrmNum},
      {"sub-stream header ID and size",
       [](auto& b) {
         Poke32(b, kCimg, 0);
         Poke16(b, kCimg + 4, 50);
       },
       Op::ReadCimg, QflErrId},
      {"sub-stream header ID wrong, size right", [](auto& b) { Poke32(b, kCimg, 0); }, Op::ReadCimg, 0},
      {"sub-stream header size wrong, ID right", [](auto& b) { Poke16(b, kCimg + 4, 50); }, Op::ReadCimg, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so damage doesn't add up from case to case.
    std::vector<uint8_t> b = good;
    c.patch(b);
    PutBytes("BAD.QVF", b);
    StdErrSet(3, 0);
    EXPECT_EQ(uint16_t(OpenAndDo(c.op)), uint16_t(c.want));
    EXPECT_EQ(StdOpenCount(), 0) << "a failed open closes its file";
    if (c.want != 0) {
      int16_t last = 0, n = 0;
      StdErrGet(1, 0, &n);
      // Stops the test on an empty log, where n - 1 would be -1.
      ASSERT_GT(n, 0);
      StdErrGet(2, n - 1, &last);
      EXPECT_EQ(uint16_t(last), uint16_t(c.want)) << "logged before it is returned";
    }
  }
}

// Every allocation and every DOS read of an open and a full read may fail:
// each failure gives a status, closes what it opened and frees what it took.
TEST_F(QflCorrupt, FaultsDuringOpenAndReadAreCleanedUp) {
  Make("FAULT", VideoSpec(6));
  struct Kind {
    DosFaultKind kind;
    const char* name;
  };
  for (const Kind& k : {Kind{kDosFaultAlloc, "allocation"}, Kind{kDosFaultRead, "read"}}) {
    SCOPED_TRACE(k.name);
    bool done = false;
    // The fault point moves one call later each round, until a round gets through. The bound of
    // 200 ends the loop if none does.
    for (int after = 0; after < 200 && !done; ++after) {
      DosFaultSet(k.kind, after);
      QflOpenFile* f = nullptr;
      StdStatus s = QflOpen("C:\\FAULT", QflModeRead, &f);
      int32_t got = -1;
      if (s == 0) {
        std::vector<uint8_t> buf(2000);
        // The results are ignored because any of these reads may be the one that fails.
        for (int32_t n = 5; n >= 0; --n) QflReadData(f, 0, n, 2000, buf.data());  // through the directory
        got = QflReadData(f, 1, 0, 2000, buf.data());
        // The fault is still set here, so closing has to work after failed reads too.
        EXPECT_EQ(QflClose(f), 0);
      } else {
        EXPECT_TRUE(StdIsError(s));
        EXPECT_EQ(f, nullptr);
      }
      // Cleared before the checks, so the fault can't leak into them or into the next test.
      DosFaultClear();
      EXPECT_EQ(StdOpenCount(), 0) << after;
      // 200 is the full size of stream 1's data in frame 0.
      done = s == 0 && got == 200;
    }
    EXPECT_TRUE(done) << "with enough calls allowed everything works";
  }
}

}  // namespace
}  // namespace qvftest
