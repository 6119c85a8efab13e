// Our video codec: bit-exact round trips of intra and predicted frames, the
// size bound, refusals of damaged frames, and the tag of test material.
#include "platform/board/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/machine/le.h"

namespace {

std::vector<uint8_t> Picture(uint16_t reel, uint16_t frame) {
  std::vector<uint8_t> p(kCodecRawBytes);
  CodecTestPicture(p.data(), reel, frame);
  return p;
}

std::vector<uint8_t> Noise(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(kCodecRawBytes);
  for (auto& b : p) b = uint8_t(rng());
  return p;
}

TEST(Codec, RoundTripsAreBitExactAndWithinTheBound) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pic;
    std::vector<uint8_t> ref;  // empty: intra
  };
  std::vector<Case> cases = {
      {"intra test picture", Picture(5, 17), {}},
      {"predicted next frame", Picture(5, 18), Picture(5, 17)},
      {"predicted other reel", Picture(2, 100), Picture(5, 17)},
      {"intra noise", Noise(1), {}},
      {"predicted noise", Noise(2), Noise(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame(kCodecMaxFrame);
    const uint8_t* ref = c.ref.empty() ? nullptr : c.ref.data();
    uint32_t size = CodecEncode(c.pic.data(), ref, frame.data());
    ASSERT_LE(size, kCodecMaxFrame);
    EXPECT_LE(kCodecMaxFrame, 69612u);
    EXPECT_EQ(Get32(frame.data() + 4), size * 8);
    EXPECT_EQ(CodecIsReference(frame.data()), ref == nullptr);
    EXPECT_EQ(Get16(frame.data() + 12), 240);
    EXPECT_EQ(Get16(frame.data() + 14), 256);
    std::vector<uint8_t> out(kCodecRawBytes, 0x55);
    ASSERT_EQ(CodecDecode(frame.data(), size, ref, out.data()), kCodecOk);
    EXPECT_EQ(out, c.pic);
  }
  // Test material stays far below a 32 KB board buffer.
  std::vector<uint8_t> frame(kCodecMaxFrame);
  EXPECT_LT(CodecEncode(Picture(1, 0).data(), nullptr, frame.data()), 8192u);
  EXPECT_LT(CodecEncode(Picture(1, 1).data(), Picture(1, 0).data(), frame.data()), 4096u);
}

TEST(Codec, DamagedFramesAreRefused) {
  std::vector<uint8_t> pic = Picture(3, 4), ref = Picture(3, 3), frame(kCodecMaxFrame), out(kCodecRawBytes);
  uint32_t intra = CodecEncode(pic.data(), nullptr, frame.data());
  EXPECT_EQ(CodecDecode(frame.data(), intra - 1, nullptr, out.data()), kCodecTruncated);
  EXPECT_EQ(CodecDecode(frame.data(), 8, nullptr, out.data()), kCodecBadHeader);
  std::vector<uint8_t> bad = frame;
  bad[8] = 'X';
  EXPECT_EQ(CodecDecode(bad.data(), intra, nullptr, out.data()), kCodecBadHeader);
  bad = frame;
  Put32(bad.data() + 4, (intra - 40) * 8);  // the rows run past the declared size
  EXPECT_EQ(CodecDecode(bad.data(), intra, nullptr, out.data()), kCodecTruncated);
  uint32_t pred = CodecEncode(pic.data(), ref.data(), frame.data());
  EXPECT_EQ(CodecDecode(frame.data(), pred, nullptr, out.data()), kCodecNeedsReference);
}

TEST(Codec, TagsReadBackAndDamageIsNoticed) {
  const uint16_t tags[][2] = {{0, 0}, {1, 9}, {5, 17}, {999, 65535}, {65535, 1}};
  for (auto& t : tags) {
    std::vector<uint8_t> p = Picture(t[0], t[1]);
    uint16_t reel = 0, frame = 0;
    ASSERT_TRUE(CodecReadTag(p.data(), &reel, &frame));
    EXPECT_EQ(reel, t[0]);
    EXPECT_EQ(frame, t[1]);
    p[8 + 4 * 30 + 1] ^= 0xFF;  // one bit of the frame number flipped
    EXPECT_FALSE(CodecReadTag(p.data(), &reel, &frame));
  }
  std::vector<uint8_t> black(256, 16);
  uint16_t reel = 0, frame = 0;
  EXPECT_FALSE(CodecReadTag(black.data(), &reel, &frame));
}

}  // namespace
