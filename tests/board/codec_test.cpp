// Our video codec: bit-exact round trips of intra and predicted frames, the
// size bound, refusals of damaged frames, and the tag of test material.
#include "platform/board/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A smooth picture: a luma gradient across and down, chroma gradients.
std::vector<uint8_t> Smooth() {
  std::vector<uint8_t> p(kCodecRawBytes);
  for (int y = 0; y < kCodecHeight; ++y)
    for (int x = 0; x < kCodecWidth; ++x) p[size_t(y) * kCodecWidth + size_t(x)] = uint8_t(16 + x * 150 / 255 + y * 60 / 239);
  for (uint32_t i = kCodecLumaBytes; i < kCodecRawBytes; ++i) {
    uint32_t j = (i - kCodecLumaBytes) % kCodecChromaBytes;
    p[i] = uint8_t(100 + j % 64 / 2 + j / 64 / 3);
  }
  return p;
}

uint8_t Clip(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// The smooth picture with uniform noise of +-amp on every sample.
std::vector<uint8_t> Noisy(int amp, unsigned seed) {
  std::vector<uint8_t> p = Smooth();
  std::mt19937 rng(seed);
  for (auto& b : p) b = Clip(b + int(rng() % uint32_t(2 * amp + 1)) - amp);
  return p;
}

// Like a photograph: the gradient with a textured disc, a hard-edged
// panel of stripes and gaussian grain.
std::vector<uint8_t> Photo(unsigned seed) {
  std::vector<uint8_t> p = Smooth();
  std::mt19937 rng(seed);
  std::normal_distribution<double> grain(0, 3.0);
  for (int y = 0; y < kCodecHeight; ++y)
    for (int x = 0; x < kCodecWidth; ++x) {
      double v = p[size_t(y) * kCodecWidth + size_t(x)], dx = x - 128, dy = y - 120;
      if (dx * dx + dy * dy < 3600) v += 50 * std::sin(x / 7.0) * std::cos(y / 9.0);
      if (x > 200) v = 200 - y % 40;
      p[size_t(y) * kCodecWidth + size_t(x)] = Clip(v + grain(rng));
    }
  for (uint32_t i = kCodecLumaBytes; i < kCodecRawBytes; ++i) p[i] = Clip(p[i] + grain(rng));
  return p;
}

std::vector<uint8_t> Noise(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(kCodecRawBytes);
  for (auto& b : p) b = uint8_t(rng());
  return p;
}

TEST(Codec, TestMaterialRoundTripsBitExact) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pic;
    std::vector<uint8_t> ref;  // empty: intra
  };
  std::vector<Case> cases = {
      {"intra test picture", Picture(5, 17), {}},
      {"predicted next frame", Picture(5, 18), Picture(5, 17)},
      {"predicted other reel", Picture(2, 100), Picture(5, 17)},
      {"smooth gradient", Smooth(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame(kCodecMaxFrame);
    const uint8_t* ref = c.ref.empty() ? nullptr : c.ref.data();
    uint32_t size = CodecEncode(c.pic.data(), ref, frame.data());
    ASSERT_LE(size, kCodecMaxFrame);
    EXPECT_EQ(Get32(frame.data() + 4), size * 8);
    EXPECT_EQ(CodecIsReference(frame.data()), ref == nullptr);
    EXPECT_EQ(Get16(frame.data() + 12), 240);
    EXPECT_EQ(Get16(frame.data() + 14), 256);
    std::vector<uint8_t> out(kCodecRawBytes, 0x55);
    ASSERT_EQ(CodecDecode(frame.data(), size, ref, out.data()), kCodecOk);
    EXPECT_EQ(out, c.pic);
  }
  // Test material stays far below a 32 KB board buffer, every row lossless.
  std::vector<uint8_t> frame(kCodecMaxFrame);
  int step = -1;
  EXPECT_LT(CodecEncode(Picture(1, 0).data(), nullptr, frame.data(), &step), 8192u);
  EXPECT_EQ(step, 0);
  EXPECT_LT(CodecEncode(Picture(1, 1).data(), Picture(1, 0).data(), frame.data(), &step), 4096u);
  EXPECT_EQ(step, 0);
}

// Any picture fits 32 KB: what does not fit losslessly comes back within
// half the frame's step.
TEST(Codec, EveryPictureFitsTheBoundWithinItsTolerance) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pic, ref;
    int tolerance;  // the largest error allowed on any sample
  };
  std::vector<Case> cases = {
      {"lightly noisy", Noisy(8, 1), {}, 3},
      {"noisy", Noisy(16, 2), {}, 5},
      {"photograph-like", Photo(3), {}, 4},
      {"predicted photograph-like", Photo(4), Photo(3), 3},
      {"white noise", Noise(1), {}, 43},
      {"predicted white noise", Noise(2), Noise(3), 43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame(kCodecMaxFrame), out(kCodecRawBytes);
    const uint8_t* ref = c.ref.empty() ? nullptr : c.ref.data();
    int step = 0;
    uint32_t size = CodecEncode(c.pic.data(), ref, frame.data(), &step);
    ASSERT_LE(size, kCodecMaxFrame);
    ASSERT_GT(step, 0) << "none of these fits losslessly";
    ASSERT_EQ(CodecDecode(frame.data(), size, ref, out.data()), kCodecOk);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(int(out[i]) - int(c.pic[i])));
    EXPECT_LE(worst, step / 2);
    EXPECT_LE(worst, c.tolerance);
  }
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
  // A quantised row (the first row of a noisy picture) with a step of 0,
  // an index width we do not have, or cut short.
  std::vector<uint8_t> noisy = Noisy(8, 5);
  uint32_t size = CodecEncode(noisy.data(), nullptr, frame.data());
  ASSERT_EQ(frame[16], 2);
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>& f);
    int rc;
  } cases[] = {
      {"step 0", [](std::vector<uint8_t>& f) { f[17] = 0; }, kCodecBadHeader},
      {"width 8", [](std::vector<uint8_t>& f) { f[18] = 8; }, kCodecBadHeader},
      {"declared as the shortest frame", [](std::vector<uint8_t>& f) { Put32(f.data() + 4, 376 * 8); },
       kCodecTruncated},
  };
  for (const Case& c : cases) {
    bad = frame;
    c.damage(bad);
    EXPECT_EQ(CodecDecode(bad.data(), size, nullptr, out.data()), c.rc) << c.name;
  }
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
