// The display processor running hand-built command lists: list mechanics
// (wait, parameter loader, chain to a second list, halt and resume), the
// picture functions, the codec functions and the error interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/codec.h"
#include "platform/gfx/gfx_font.h"
#include "platform/machine/le.h"
#include "tests/board/dp_test_util.h"

namespace {

// Both lists lie in one 64 KB bank, 4000h bytes apart. TestList compares progress as 16-bit low
// addresses, so a list must not run past its bank, and the first must stay below 1FC000h.
constexpr uint32_t kList = 0x1F8000, kList2 = 0x1FC000;
// Luma rows are 512 bytes apart. The 480 rows that a test fills in buffer 2 take 3C000h bytes and
// end at C6000h, below the chroma of buffer 0.
constexpr uint32_t kBuf0 = 0x010000, kBuf0Chroma = 0x0C7000, kBuf2 = 0x08A000, kBuf2Chroma = 0x0D8000;
constexpr uint32_t kFont = 0x1E0000;

// Addresses go low word first, unlike routine entries, which go high word first. Plane(0x010000,
// 512) gives 0, 1, 512, 1.
std::vector<uint16_t> Plane(uint32_t addr, uint16_t pitch) { return {uint16_t(addr), uint16_t(addr >> 16), pitch, 1}; }

std::vector<uint16_t> Cat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Passes ten parameter words and hands the command over at once, so a list that is already running
// may execute it as soon as the clock moves.
void Fill(TestList& l, uint32_t addr, uint16_t pitch, uint16_t w, uint16_t h, uint8_t v) {
  l.Command(Cat({Plane(addr, pitch), {w, h, v, 1, 0, 648}}), kDpFill);
}

// Both planes use pitch 512. Plain copies leave the three key words at zero, while a keyed copy
// needs them set.
void CopyCmd(TestList& l, uint32_t src, uint32_t dst, uint16_t w, uint16_t h, uint16_t op, uint16_t k1 = 0,
             uint16_t k2 = 0, uint16_t k3 = 0) {
  l.Command(Cat({Plane(src, 512), Plane(dst, 512), {w, h, 2, op, k1, k2, k3}}), kDpCopy);
}

TEST(DisplayProcessor, RunsFillAndCopiesFromTheMachineClock) {
  auto m = DpMachine();
  TestList l(kList);
  // The start address skips the in-use and progress words and lands on the wait command that
  // TestList has already written. The list must therefore be built before the start.
  StartAt(kList + 4);
  Fill(l, kBuf0, 512, 20, 10, 77);
  CopyCmd(l, kBuf0, kBuf0 + 40, 20, 10, 640);
  // Pointer-style keyed copy: 128 in the source is transparent.
  Put(0x1000, 0x8080);
  Put(0x1002, 0x8009);  // bytes 80h 80h 09h 80h
  // This lands on the 77s that the copy before it put at column 40, so order matters: columns 40,
  // 41 and 43 keep 77 and column 42 becomes 9.
  CopyCmd(l, 0x1000, kBuf0 + 40, 4, 1, 640, 128, 1, 128);
  // Highlight: inverting in place, twice gives the picture back.
  CopyCmd(l, kBuf0 + 512 * 5, kBuf0 + 512 * 5, 10, 1, 1152);
  // The progress word still holds the list's own low address, 8000h, which is below the last
  // marker that Done() compares it with.
  EXPECT_FALSE(l.Done()) << "nothing runs before the clock moves";
  ASSERT_TRUE(WaitDone(l));
  EXPECT_TRUE(DpGetStatus(0).waiting);
  // Row 9, column 19 is the last pixel of the 20 x 10 fill. Column 59 in the same row is the last
  // pixel of its copy, which starts at column 40.
  EXPECT_EQ(Byte(kBuf0 + 512 * 9 + 19), 77);
  EXPECT_EQ(Byte(kBuf0 + 512 * 10), 0) << "fill stays inside its rectangle";
  EXPECT_EQ(Byte(kBuf0 + 512 * 9 + 59), 77);
  EXPECT_EQ(Byte(kBuf0 + 40), 77);
  EXPECT_EQ(Byte(kBuf0 + 42), 9);
  EXPECT_EQ(Byte(kBuf0 + 43), 77);
  // 77 inverts to 178, and the second inversion below gives 255 - 178 = 77 again.
  EXPECT_EQ(Byte(kBuf0 + 512 * 5 + 3), 255 - 77);
  CopyCmd(l, kBuf0 + 512 * 5, kBuf0 + 512 * 5, 10, 1, 1152);
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kBuf0 + 512 * 5 + 3), 77);
  // The progress word names the marker of the last wait command.
  EXPECT_EQ(Word(kList + 2), uint16_t(l.write - 4));
}

TEST(DisplayProcessor, SecondListClearsTheFirstListsInUseWord) {
  auto m = DpMachine();
  // Both lists are built up front because the jump goes to b's first wait command, which must
  // already be in memory.
  TestList a(kList), b(kList2);
  StartAt(kList + 4);
  Fill(a, kBuf0, 512, 4, 4, 1);
  ASSERT_TRUE(WaitDone(a));
  EXPECT_EQ(Word(kList), 1);
  // After the jump the processor no longer reports into a's progress word, so the test has to wait
  // on b from here on.
  a.ChainTo(b);
  // This may be queued before the jump has run. The processor then finds b's first marker already
  // cleared and goes straight on.
  Fill(b, kBuf0, 512, 4, 4, 2);
  ASSERT_TRUE(WaitDone(b));
  EXPECT_EQ(Word(kList), 0) << "the chain step leaves the first list free";
  EXPECT_EQ(Word(kList2), 1);
  EXPECT_EQ(Byte(kBuf0 + 3 * 512 + 3), 2);
  EXPECT_EQ(Word(kList2 + 2), uint16_t(b.write - 4));
}

TEST(DisplayProcessor, HaltResumesWhereItStoppedUnlessRestartedElsewhere) {
  auto m = DpMachine();
  // A display list shown before any command list: a run word without a
  // start address runs nothing and is no error.
  Put(kBoardParamPage + 2 * kParamStart, kDisplayRun);
  // HostYield lets the machine clock move, so this gives the processor 2000 us in which a wrongly
  // accepted start would show up.
  uint64_t until = ClockNow() + 2000;
  while (ClockNow() < until) HostYield();
  EXPECT_FALSE(DpGetStatus(0).error);
  // This is the bit that the error test below expects to be set after a failure.
  EXPECT_EQ(Word(kBoardParamPage + 2 * kParamStart) & 0x1000, 0);
  TestList l(kList);
  StartAt(kList + 4);
  Fill(l, kBuf0, 512, 1, 1, 4);
  ASSERT_TRUE(WaitDone(l));
  // A run word while running (a display-list change) changes nothing.
  StartAt(kList2 + 4);
  // No list exists at kList2 yet, so this fill can complete only if the processor is still
  // following l.
  Fill(l, kBuf0, 512, 1, 1, 5);
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kBuf0), 5);
  Put(kBoardParamPage + 2 * kParamStart, kDisplayRun + 1);  // halt
  // Checked without yielding, so the halt has to take effect with the bus write itself.
  EXPECT_FALSE(DpGetStatus(0).running);
  // Queuing needs no running processor: it only writes list memory and clears the marker. The fill
  // stays there until the run word below.
  Fill(l, kBuf0, 512, 1, 1, 6);
  uint64_t end = ClockNow() + 2000;
  while (ClockNow() < end) HostYield();
  EXPECT_EQ(Byte(kBuf0), 5) << "a halted processor runs nothing";
  Put(kBoardParamPage + 2 * kParamStart, kDisplayRun);  // run on
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kBuf0), 6);
  // A fresh start address takes effect at the next run.
  TestList fresh(kList2);
  // The halt has to come first, since a run word given to a running processor is ignored together
  // with its start address.
  Put(kBoardParamPage + 2 * kParamStart, kDisplayRun + 1);
  StartAt(kList2 + 4);
  Fill(fresh, kBuf0, 512, 1, 1, 7);
  ASSERT_TRUE(WaitDone(fresh));
  EXPECT_EQ(Byte(kBuf0), 7);
}

// The video driver's callers give the start address in 1FCh/1FDh, the
// graphics library in its DRAM count - 2 and - 1: a start takes the pair
// written last.
TEST(DisplayProcessor, StartsFromTheStartPairWrittenLast) {
  auto m = DpMachine();
  TestList a(kList), b(kList2);
  struct Case {
    uint16_t first, last;  // low index of the pair written first and last
    uint8_t value;
  } cases[] = {{kDpStartLow, kDpStartLow2, 1}, {kDpStartLow2, kDpStartLow, 2}};
  for (const Case& c : cases) {
    // On the second pass the processor is still running from the first, and without this stop the
    // new start would change nothing.
    Put(kBoardParamPage + 2 * kParamStart, 0);  // stopped
    SetIndexed(c.first, 0xFFF0);                // an address nobody should start at
    // Together the pair gives 1FFFF0h, 16 bytes below the end of the 2 MB DRAM. A start from there
    // would leave l unfinished and fail the wait below.
    SetIndexed(uint16_t(c.first + 1), 0x001F);
    // The passes use different lists, so an address left over from the first pass cannot make the
    // second one succeed.
    TestList& l = c.last == kDpStartLow2 ? b : a;
    StartAt(l.start + 4, c.last);
    Fill(l, kBuf0, 512, 1, 1, c.value);
    ASSERT_TRUE(WaitDone(l)) << DpGetStatus(0).last_error;
    EXPECT_EQ(Byte(kBuf0), c.value);
  }
}

// A work function is busy for 2 us plus its bytes at the board's speed;
// what it writes is there when that time is over, not before.
TEST(DisplayProcessor, AWorkFunctionsEffectComesWhenItsTimeIsOver) {
  // The expected times are 4098 us at speed 16 and 1026 us at speed 64.
  const struct {
    const char* speed;
    uint64_t us;  // a 256 x 256 fill
  } cases[] = {{"16", 2 + 65536 / 16}, {"64", 2 + 65536 / 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    auto m = DpMachine(c.speed);
    TestList l(kList);
    StartAt(kList + 4);
    // Lets the processor reach the first marker before timing begins, so that start-up is not
    // counted.
    ASSERT_TRUE(WaitDone(l));
    Fill(l, kBuf0, 512, 256, 256, 9);
    uint64_t handed = ClockNow();
    while (Byte(kBuf0 + 512 * 255 + 255) != 9 && ClockNow() < handed + 100000) HostYield();
    // The loop above watches the last byte of the rectangle. The progress word would not do here,
    // since it moves only when the next wait command is reached.
    uint64_t took = ClockNow() - handed;
    EXPECT_GE(took, c.us);
    EXPECT_LT(took, c.us + 200) << "at most a look at the marker and two steps more";
    ASSERT_TRUE(WaitDone(l));
  }
}

TEST(DisplayProcessor, TextIsDrawnAndLoggedUntilThePictureIsWritten) {
  auto m = DpMachine();
  uint16_t height = 0;
  // The loader returns the cell height, which the text command and the pixel count below both
  // need.
  ASSERT_TRUE(BoardLoadBuiltinFont(0, kFont, &height));
  TestList l(kList);
  StartAt(kList + 4);
  Fill(l, kBuf0, 512, 256, 240, 16);
  const std::string caption = "Reel 005 Not Found";
  // Row 112, column 20. The 18 characters at 8 pixels each end before column 164, inside the
  // 256-pixel picture.
  uint32_t dst = kBuf0 + 512 * 112 + 20;
  TextCmd(l, kFont, dst, caption, height);
  ASSERT_TRUE(WaitDone(l));
  ASSERT_FALSE(DpGetStatus(0).error) << DpGetStatus(0).last_error;
  auto log = DpTextLog(0, kBuf0, 512, 256, 240);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], caption);
  int lit = 0;
  // Counts pixels in the default text colour, 235, over the caption's cells. The limit of 50 is
  // loose, so the test does not depend on exact glyph shapes.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < 8 * caption.size(); ++x) lit += Byte(dst + 512 * y + x) == 235;
  EXPECT_GT(lit, 50);
  EXPECT_EQ(Byte(dst - 1), 16) << "bits that are clear leave the picture";
  // Covers the same rectangle that the log is asked about, so the caption's entry must go.
  Fill(l, kBuf0, 512, 256, 240, 16);
  ASSERT_TRUE(WaitDone(l));
  EXPECT_TRUE(DpTextLog(0, kBuf0, 512, 256, 240).empty());
}

// The two chroma planes share 256-byte rows, with the second starting 80h bytes into each row. The
// result is six words.
std::vector<uint16_t> Three(uint32_t luma, uint32_t chroma) {
  std::vector<uint16_t> w;
  TestList::Addr(&w, luma);
  TestList::Addr(&w, chroma);
  TestList::Addr(&w, chroma + 0x80);
  return w;
}

// The player's decode command of kind 0, with its continuation jump.
void DecodeIntraCmd(TestList& l, uint32_t luma, uint32_t chroma, uint32_t data) {
  // Kept because the command contains absolute addresses of its own words. Command() cannot build
  // it, as a jump follows the work routine.
  uint32_t c = l.write;
  std::vector<uint16_t> w;
  TestList::Entry(&w, Routine(kDpParm));
  w.insert(w.end(), {0, 16});
  TestList::Addr(&w, luma);
  w.push_back(512);
  TestList::Addr(&w, chroma);
  w.push_back(256);
  TestList::Addr(&w, chroma + 0x80);
  w.push_back(256);
  TestList::Addr(&w, data);
  w.insert(w.end(), {0, 22, 1});
  // The sixteen parameters end at byte 40, the decode entry takes 40 to 43 and the jump entry 44
  // to 47, so c + 48 is the jump's address operand. Adding or removing a word above moves it.
  TestList::Addr(&w, c + 48);
  TestList::Entry(&w, Routine(kDpDecodeIntra));
  TestList::Entry(&w, Routine(kDpJump));
  // As handed over, the operand holds the low word of c + 50, the place of its own second word,
  // and a zero high word.
  w.push_back(uint16_t(c + 50));
  w.push_back(0);
  l.Raw(w);
}

TEST(DisplayProcessor, DecodesTaggedFramesIntraAndPredicted) {
  auto m = DpMachine();
  std::vector<uint8_t> first(kCodecRawBytes), second(kCodecRawBytes), frame(kCodecMaxFrame);
  CodecTestPicture(first.data(), 5, 17);
  CodecTestPicture(second.data(), 5, 18);
  uint32_t size = CodecEncode(first.data(), nullptr, frame.data());
  BoardWriteBlock(0, 0x180000, frame.data(), size);
  // The second frame is coded against the first, so the list must decode the first into buffer 2
  // before the predicted decode reads it as reference. The frame buffer can be reused because its
  // bytes are already on the board.
  size = CodecEncode(second.data(), first.data(), frame.data());
  BoardWriteBlock(0, 0x190000, frame.data(), size);

  TestList l(kList);
  StartAt(kList + 4);
  DecodeIntraCmd(l, kBuf2, kBuf2Chroma, 0x180000);
  // Reference planes come first, then the target planes. The words 0000h and 0019h are the data
  // address 190000h, low word first.
  l.Command(Cat({Three(kBuf2, kBuf2Chroma), Three(kBuf0, kBuf0Chroma), {512, 256, 256, 0x0000, 0x0019, 0, 22, 0, 22}}),
            kDpDecodePredicted);
  ASSERT_TRUE(WaitDone(l));
  ASSERT_FALSE(DpGetStatus(0).error) << DpGetStatus(0).last_error;
  EXPECT_EQ(GetPicture(kBuf2, kBuf2Chroma), first);
  EXPECT_EQ(GetPicture(kBuf0, kBuf0Chroma), second);
  uint8_t row[256];
  BoardReadBlock(0, kBuf0, row, sizeof row);
  uint16_t reel = 0, f = 0;
  ASSERT_TRUE(CodecReadTag(row, &reel, &f));
  EXPECT_EQ(reel, 5);
  EXPECT_EQ(f, 18);
}

TEST(DisplayProcessor, EncodersLeaveSizeAndFlagAndCopyPlanesMovesTheFrame) {
  auto m = DpMachine();
  std::vector<uint8_t> a(kCodecRawBytes), b(kCodecRawBytes);
  CodecTestPicture(a.data(), 1, 0);
  CodecTestPicture(b.data(), 1, 1);
  PutPicture(kBuf0, kBuf0Chroma, a);
  PutPicture(kBuf2, kBuf2Chroma, b);
  // kOut is C6000h, which leaves 1000h bytes before the chroma of buffer 0. A longer frame would
  // overwrite chroma that the second encoder still has to read.
  constexpr uint32_t kOut = 0x08A000 + 0x3C000, kOut2 = 0x1A0000, kCopy = 0x1B0000;
  TestList l(kList);
  StartAt(kList + 4);
  std::vector<uint16_t> zero6(6, 0), tail = {0, 23, 0xF820, 0};
  std::vector<uint16_t> out;
  TestList::Addr(&out, kOut);
  // Buffer 0 is the reference and buffer 2 the picture to encode, so decoding this output needs a
  // and yields b.
  l.Command(Cat({Three(kBuf0, kBuf0Chroma), Three(kBuf2, kBuf2Chroma), {512, 256, 256}, out, tail}), kDpEncode0);
  std::vector<uint16_t> out2;
  TestList::Addr(&out2, kOut2);
  l.Command(Cat({Three(kBuf0, kBuf0Chroma), {512, 256, 256}, out2, {0xFC00, 0, 0}}), kDpEncode1);
  std::vector<uint16_t> cp;
  TestList::Addr(&cp, kOut2);
  TestList::Addr(&cp, kCopy);
  cp.insert(cp.end(), {0, 22, 0x100, 0, 7, 0});
  // Reads what the encoder before it wrote at kOut2, so it must stay behind that command in the
  // list.
  l.Command(cp, kDpCopyPlanes);
  ASSERT_TRUE(WaitDone(l));
  ASSERT_FALSE(DpGetStatus(0).error) << DpGetStatus(0).last_error;
  struct Case {
    uint32_t at;
    bool reference;
    const std::vector<uint8_t>* expect;
    const std::vector<uint8_t>* ref;
  } cases[] = {{kOut, false, &b, &a}, {kOut2, true, &a, nullptr}, {kCopy, true, &a, nullptr}};
  for (const auto& c : cases) {
    uint8_t head[16];
    BoardReadBlock(0, c.at, head, sizeof head);
    // The frame header gives its length in bits at offset 4. It has to be a whole number of bytes,
    // as the reads below use bits / 8.
    uint32_t bits = Get32(head + 4);
    EXPECT_EQ(bits % 8, 0u);
    // Bit 2 of byte 2 marks a frame that decodes without a reference.
    EXPECT_EQ((head[2] & 4) != 0, c.reference);
    std::vector<uint8_t> frame(bits / 8), pic(kCodecRawBytes);
    BoardReadBlock(0, c.at, frame.data(), bits / 8);
    ASSERT_EQ(CodecDecode(frame.data(), bits / 8, c.ref ? c.ref->data() : nullptr, pic.data()), kCodecOk);
    EXPECT_EQ(pic, *c.expect);
  }
}

TEST(DisplayProcessor, MixMaskAndShape) {
  auto m = DpMachine();
  constexpr uint32_t kA = 0x100000, kB = 0x110000, kM = 0x120000, kD = 0x130000;
  const uint8_t a[8] = {0, 10, 100, 255, 16, 16, 16, 16}, b[8] = {255, 20, 0, 0, 128, 128, 128, 128};
  BoardWriteBlock(0, kA, a, 8);
  BoardWriteBlock(0, kB, b, 8);
  const uint8_t mask[8] = {16, 128, 79, 119, 141, 231, 0, 1};
  BoardWriteBlock(0, kM, mask, 8);
  TestList l(kList);
  // The level doubles as the output offset. Rows of eight bytes at 0, 128 and 255 do not overlap.
  for (uint16_t level : {0, 255, 128}) {
    StartAt(kList + 4);
    l.Command(Cat({Plane(kA, 8), Plane(kB, 8), Plane(kD + level, 8), {8, 1, level}}), kDpMix);
  }
  l.Command(Cat({Plane(kA, 8), Plane(kB, 8), Plane(kM, 8), Plane(kD + 0x1000, 8), {8, 1}}), kDpMaskCopy);
  // A square from (10, 10) to (30, 30) as (y, x) pairs behind a jump.
  uint32_t pts = l.write + 8;
  std::vector<uint16_t> w;
  TestList::Entry(&w, Routine(kDpJump));
  TestList::Addr(&w, pts + 16);
  w.insert(w.end(), {10, 10, 10, 30, 30, 30, 30, 10});
  TestList::Entry(&w, Routine(kDpParm));
  // The count is written by hand and must match the words up to the shape routine: 2 + 7 + 2 + 6 =
  // 17.
  w.insert(w.end(), {0, 17});
  TestList::Addr(&w, kD + 0x2000);
  w.insert(w.end(), {64, 1, 64, 64, 0, 22, 4});
  TestList::Addr(&w, pts);
  w.insert(w.end(), {16, 0, 22, 0, 22, 0});
  TestList::Entry(&w, Routine(kDpShape));
  l.Raw(w);
  ASSERT_TRUE(WaitDone(l));
  ASSERT_FALSE(DpGetStatus(0).error) << DpGetStatus(0).last_error;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Byte(kD + i), a[i]) << "level 0 is exactly A";
    EXPECT_EQ(Byte(kD + 255 + i), b[i]) << "level 255 is exactly B";
  }
  // Level 128 between 0 in A and 255 in B gives 128.
  EXPECT_EQ(Byte(kD + 128 + 0), 128);
  // B for 16 and 128 (and even bytes), A for 79, 119, 141, 231 (odd).
  const uint8_t expect[8] = {b[0], b[1], a[2], a[3], a[4], a[5], b[6], a[7]};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Byte(kD + 0x1000 + i), expect[i]) << i;
  // Row 20, column 20 is inside the square. The next two points lie above it and to its right and
  // must stay untouched.
  EXPECT_EQ(Byte(kD + 0x2000 + 64 * 20 + 20), 16);
  EXPECT_EQ(Byte(kD + 0x2000 + 64 * 5 + 20), 0);
  EXPECT_EQ(Byte(kD + 0x2000 + 64 * 20 + 40), 0);
}

TEST(DisplayProcessor, ScaledCopyWorksInPlaceAndOverlayKeysTheStill) {
  auto m = DpMachine();
  // A luma row 0, 1, 2, ... squeezed to half its width onto itself.
  std::vector<uint8_t> row(256);
  for (int x = 0; x < 256; ++x) row[size_t(x)] = uint8_t(x);
  for (uint32_t y = 0; y < 4; ++y) BoardWriteBlock(0, kBuf0 + 512 * y, row.data(), 256);
  TestList l(kList);
  StartAt(kList + 4);
  // Pixel x takes source pixel 2x, so 1 becomes 2 and 127 becomes 254. Source and target are the
  // same row, so a pixel must be read before it is overwritten.
  l.Command(Cat({Plane(kBuf0, 512), Plane(kBuf0, 512), {256, 4, 128, 4, 0}}), kDpScaledCopy);
  // A still: transparent (0 and 16) left half, opaque 100 right half, with
  // its own chroma (V 60, U 200), keyed at (x, y) over a grey picture.
  constexpr uint32_t kStill = 0x1B0000, kStillChroma = 0x0E1000;
  for (uint32_t y = 0; y < 240; ++y) {
    std::vector<uint8_t> srow(256, 0);
    for (int x = 64; x < 128; ++x) srow[size_t(x)] = 16;
    for (int x = 128; x < 256; ++x) srow[size_t(x)] = 100;
    BoardWriteBlock(0, kStill + 256 * y, srow.data(), 256);
  }
  // Each chroma plane is 64 x 60 = 3840 bytes. The second follows the first directly, which is why
  // the overlay gets one chroma address for the still.
  std::vector<uint8_t> vc(3840, 60), uc(3840, 200);
  BoardWriteBlock(0, kStillChroma, vc.data(), vc.size());
  BoardWriteBlock(0, kStillChroma + 3840, uc.data(), uc.size());
  // Eight luma rows down means two chroma rows down, hence the 256 * 2 in the chroma addresses
  // below.
  constexpr uint32_t kPic = kBuf2 + 512 * 8;  // a picture origin inside buffer 2
  // The still's column is px - x. With x = 10, pixel 210 hits column 200, which is opaque, and
  // pixel 110 hits column 100, which is transparent. With x = -250, pixel 3 hits column 253, while
  // pixel 20 would need column 270, past the still's edge.
  struct Case {
    int16_t x, y;
    uint32_t px, py;  // a picture pixel
    uint8_t luma;     // expected there
  } cases[] = {{10, 5, 10 + 200, 5 + 100, 100},
               {10, 5, 10 + 100, 5 + 100, 50},
               {10, 5, 5, 2, 50},
               {-250, 0, 3, 10, 100},
               {-250, 0, 20, 10, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Repainted on each pass so that no earlier overlay shows through. It is larger than the
    // picture, so the clipping check after the loop has a known value to find.
    Fill(l, kBuf2, 512, 512, 480, 50);
    Fill(l, kBuf2Chroma, 256, 256, 121, 128);
    std::vector<uint16_t> w;
    for (uint32_t a : {kPic, kBuf2Chroma + 256 * 2, kBuf2Chroma + 256 * 2 + 0x80, kStill, kStillChroma})
      TestList::Addr(&w, a);
    // Negative positions travel as two's complement words: -250 becomes FF06h.
    w.push_back(uint16_t(c.x));
    w.push_back(uint16_t(c.y));
    l.Command(w, kDpOverlay);
    ASSERT_TRUE(WaitDone(l));
    ASSERT_FALSE(DpGetStatus(0).error) << DpGetStatus(0).last_error;
    EXPECT_EQ(Byte(kPic + 512 * c.py + c.px), c.luma);
    // One chroma sample covers 4 x 4 pixels, so picture pixel (210, 105) uses chroma column 52,
    // row 26.
    uint32_t v = kBuf2Chroma + 256 * 2 + 256 * (c.py / 4) + c.px / 4;
    EXPECT_EQ(Byte(v), c.luma == 100 ? 60 : 128);
    EXPECT_EQ(Byte(v + 0x80), c.luma == 100 ? 200 : 128);
  }
  EXPECT_EQ(Byte(kPic + 512 * 240 + 300), 50) << "clipped to the 256 x 240 picture";
  for (uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(Byte(kBuf0 + 512 * y + 0), 0);
    EXPECT_EQ(Byte(kBuf0 + 512 * y + 1), 2);
    EXPECT_EQ(Byte(kBuf0 + 512 * y + 127), 254);
    EXPECT_EQ(Byte(kBuf0 + 512 * y + 128), 128) << "the right half stays";
  }
}

TEST(DisplayProcessor, ErrorsStopWithTheErrorInterrupt) {
  struct Case {
    const char* name;
    bool unknown;  // a routine entry without a signature, else a fill outside DRAM
  } cases[] = {{"unknown function", true}, {"outside board memory", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = DpMachine();
    TestList l(kList);
    StartAt(kList + 4);
    // The bad fill's first row fits, but its second would begin at 200100h, past the end of the 2
    // MB DRAM at 200000h.
    if (c.unknown)
      l.Raw({0x0012, 0x3400});
    else
      Fill(l, 0x1FFF00, 512, 16, 16, 1);
    // WaitDone would give up as soon as an error appears and report the list as unfinished, so
    // this test polls for the error itself.
    uint64_t end = ClockNow() + 5000;
    while (ClockNow() < end && !DpGetStatus(0).error) HostYield();
    DpStatus s = DpGetStatus(0);
    EXPECT_TRUE(s.error);
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.last_error.empty());
    EXPECT_EQ(Word(kBoardParamPage + 2 * kParamStart) & 0x1000, 0x1000);
    EXPECT_NE(m->Read("state/dp.log").find("error"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(BoardAssets, PlayAssetsFillTheHeaderWithWorkingEntries) {
  auto m = DpMachine();
  std::vector<uint8_t> header(0x200, 0);
  ASSERT_TRUE(BoardLoadPlayAssets(0, header.data()));
  for (int i = 0; i < kBoardRoutinePairCount; ++i) {
    const BoardRoutinePair& p = kBoardRoutinePairs[i];
    // The header stores each routine address low word first. Looking the address up on the board
    // must lead back to the function the pair names.
    uint32_t addr = Get16(header.data() + p.header_offset) | uint32_t(Get16(header.data() + p.header_offset + 2)) << 16;
    EXPECT_EQ(DpFunctionAt(0, addr), p.function) << std::hex << p.header_offset;
  }
  for (int i = 0; i < kBoardFontSlots; ++i) {
    uint32_t font = Get32(header.data() + kBoardFontSlotAt + 4 * i);
    std::vector<uint8_t> head(kGfxFontHeaderSize);
    ASSERT_TRUE(BoardReadBlock(0, font, head.data(), uint32_t(head.size())));
    EXPECT_TRUE(GfxFontSane(head.data()));
    // The font header holds the font's total size at offset 8, so this sum is the first address
    // after the font.
    EXPECT_LE(font + Get32(head.data() + 8), kBoardRoutineBase) << "the font stays clear of the routines";
    EXPECT_EQ(Get16(header.data() + kBoardFontHeightAt + 2 * i), GfxFontCellHeight(head.data()));
  }
  EXPECT_EQ(Byte(kBoardPointerShape + 15), 128) << "outside the arrow: transparent to the keyed copy";
  EXPECT_EQ(Byte(kBoardPointerShape), 16);
  // The shape is stored with pitch 512, so this is row 3, column 1.
  EXPECT_EQ(Byte(kBoardPointerShape + 512 * 3 + 1), 235);
}

}  // namespace
