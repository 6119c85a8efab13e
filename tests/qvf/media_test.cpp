// The media writers: a reel checked byte by byte by the independent decoder
// (the effect template's places, frames of our codec within its bound, a
// reference frame every period) and read back by the library, its pictures
// decoded to their tags; audio blocks with their tags and tones; a still
// with its trailer; and a failed write that leaves the old file in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/board/ap.h"
#include "platform/board/codec.h"
#include "platform/dos/dos_faults.h"
#include "qvf/media_material.h"
#include "qvf/media_write.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

class MediaWriters : public QvfTest {
 protected:
  StdStatus Reel(const char* path, uint16_t tag, int frames, int gop) {
    MediaVideo v;
    StdStatus s = MediaVideoCreate(&v, path, 30, gop);
    if (s != 0) return s;
    std::vector<uint8_t> pic(kCodecRawBytes);
    for (int f = 0; f < frames; ++f) {
      MediaTestPicture(pic.data(), tag, f, 30, "REEL 004");
      if ((s = MediaVideoAdd(&v, pic.data())) != 0) {
        MediaVideoDiscard(&v);
        return s;
      }
    }
    return MediaVideoClose(&v);
  }
};

TEST_F(MediaWriters, AReelHasTheTemplateLayoutAndDecodesToItsTaggedPictures) {
  constexpr int kFrames = 40, kGop = 6;
  ASSERT_EQ(Reel("C:\\REEL004.QVF", 4, kFrames, kGop), 0);
  std::vector<uint8_t> b = Bytes("REEL004.QVF");
  Decoded d = Decode(b);
  ASSERT_TRUE(d.problems.empty()) << d.problems.front();
  EXPECT_EQ(d.file["HdrVer"], 3);
  EXPECT_EQ(d.file["FrmCnt"], kFrames);
  EXPECT_EQ(d.file["FirstFrmOffset"], 1024);
  EXPECT_EQ(d.file["FrmsPerSec"], 30);
  ASSERT_EQ(d.streams.size(), 2u);
  EXPECT_EQ(d.streams[0].offset, 132);
  EXPECT_EQ(d.streams[1].offset, 176);
  ASSERT_EQ(d.subs[0].size(), 1u);
  ASSERT_EQ(d.subs[1].size(), 1u);
  EXPECT_EQ(d.subs[0][0].offset, 220);
  EXPECT_EQ(d.subs[0][0]["DeCodeAlg"], 200);
  EXPECT_EQ(d.subs[0][0]["StillPeriod"], kGop);
  EXPECT_EQ(d.subs[1][0].offset, 412);
  EXPECT_EQ(d.subs[1][0]["ImagesPer"], 30);
  // The effect renderer's patched places hold the same values.
  EXPECT_EQ(Peek32(b, 340), uint32_t(kGop));
  EXPECT_EQ(Peek32(b, 516) & 0xFFFF, 30u);
  EXPECT_EQ(Peek32(b, 348) & 0xFFFF, 200u);
  ASSERT_EQ(d.frames.size(), size_t(kFrames));
  std::vector<uint8_t> ref(kCodecRawBytes), pic(kCodecRawBytes);
  int64_t largest = 0;
  for (int f = 0; f < kFrames; ++f) {
    const Frame& fr = d.frames[size_t(f)];
    SCOPED_TRACE(f);
    EXPECT_TRUE(fr.chk_ok);
    ASSERT_EQ(fr.sizes.size(), 2u);
    EXPECT_EQ(fr.sizes[1], 0);
    EXPECT_LE(fr.sizes[0], int64_t(kCodecMaxFrame));
    largest = std::max(largest, fr.sizes[0]);
    const std::vector<uint8_t>& data = fr.data[0];
    bool reference = f % kGop == 0;
    EXPECT_EQ(CodecIsReference(data.data()), reference);
    EXPECT_EQ((d.dir[size_t(f)] & QflDirRefBit) != 0, reference);
    ASSERT_EQ(CodecDecode(data.data(), uint32_t(data.size()), ref.data(), pic.data()), kCodecOk);
    uint16_t reel = 0, frame = 0;
    ASSERT_TRUE(CodecReadTag(pic.data(), &reel, &frame));
    EXPECT_EQ(reel, 4);
    EXPECT_EQ(frame, f);
    // Test material is coded without loss: the decoded picture is the one made.
    std::vector<uint8_t> want(kCodecRawBytes);
    MediaTestPicture(want.data(), 4, f, 30, "REEL 004");
    EXPECT_EQ(pic, want);
    ref = pic;
  }
  EXPECT_EQ(d.streams[0]["FrmSize"], largest);
  // The library reads it too: frame 39's video data through its seek.
  QflOpenFile* q = nullptr;
  ASSERT_EQ(QflOpen("C:\\REEL004.QVF", QflModeRead, &q), 0);
  std::vector<uint8_t> got(size_t(d.frames[39].sizes[0]));
  EXPECT_EQ(QflReadData(q, 0, 39, int32_t(got.size()), got.data()), int32_t(got.size()));
  EXPECT_EQ(got, d.frames[39].data[0]);
  EXPECT_EQ(QflClose(q), 0);
}

TEST_F(MediaWriters, AudioBlocksCarryTheirTagAndToneAndTheVolumes) {
  MediaAudio a;
  ASSERT_EQ(MediaAudioCreate(&a, "C:\\AUDL004.QVF", 30, 100, 100), 0);
  std::vector<uint8_t> block(kMediaAudioBlock);
  for (int f = 0; f < 10; ++f) {
    MediaToneBlock(block.data(), 1004, f, 30, 440);
    ASSERT_EQ(MediaAudioAdd(&a, block.data()), 0);
  }
  ASSERT_EQ(MediaAudioClose(&a), 0);
  Decoded d = Decode(Bytes("AUDL004.QVF"));
  ASSERT_TRUE(d.problems.empty()) << d.problems.front();
  ASSERT_EQ(d.streams.size(), 1u);
  EXPECT_EQ(d.streams[0]["Type"], 2);
  EXPECT_EQ(d.subs[0][0]["LeftVol"], 100);
  EXPECT_EQ(d.subs[0][0]["RightVol"], 100);
  ASSERT_EQ(d.frames.size(), 10u);
  for (int f = 0; f < 10; ++f) {
    const std::vector<uint8_t>& data = d.frames[size_t(f)].data[0];
    ASSERT_EQ(data.size(), kMediaAudioBlock);
    uint16_t file = 0, frame = 0;
    ASSERT_TRUE(ApReadTag(data.data(), &file, &frame));
    EXPECT_EQ(file, 1004);
    EXPECT_EQ(frame, f);
  }
  // The tone runs on across blocks: the sample after the tag of frame 3 is
  // the sine at its place in the whole run (444 samples a frame).
  const std::vector<uint8_t>& b3 = d.frames[3].data[0];
  int16_t s = int16_t(b3[20] | b3[21] << 8);
  double t = (3.0 * 444 + 10) / (444.0 * 30);
  EXPECT_NEAR(s, 8000 * std::sin(2 * M_PI * 440 * t), 1.0);
  // Left and right tones differ.
  std::vector<uint8_t> other(kMediaAudioBlock);
  MediaToneBlock(other.data(), 1004, 3, 30, 660);
  EXPECT_NE(std::memcmp(other.data() + 8, b3.data() + 8, kMediaAudioBlock - 8), 0);
}

TEST_F(MediaWriters, AStillIsItsPlanesAndATrailerWithTheTitle) {
  std::vector<uint8_t> pic(kCodecRawBytes);
  MediaTestPicture(pic.data(), 3507, 0, 30, "STILL 007");
  ASSERT_EQ(MediaStillWrite("C:\\STIL007.UVI", pic.data(), "Harbour at dawn"), 0);
  std::vector<uint8_t> b = Bytes("STIL007.UVI");
  ASSERT_EQ(b.size(), size_t(kMediaStillPlanes + kMediaStillTrailer));
  EXPECT_TRUE(std::equal(pic.begin(), pic.end(), b.begin()));
  EXPECT_EQ(std::string(b.begin() + kMediaStillPlanes, b.begin() + kMediaStillPlanes + 4), "VUVI");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[kMediaStillPlanes + 4]), "Harbour at dawn");
  uint16_t tag = 0, frame = 0;
  EXPECT_TRUE(CodecReadTag(b.data(), &tag, &frame));
  EXPECT_EQ(tag, 3507);
}

TEST_F(MediaWriters, AWriteThatFailsLeavesTheOldFile) {
  ASSERT_EQ(Reel("C:\\REEL004.QVF", 4, 5, 15), 0);
  std::vector<uint8_t> old = Bytes("REEL004.QVF");
  DosFaultSet(kDosFaultDiskFull, 1);
  EXPECT_NE(Reel("C:\\REEL004.QVF", 4, 30, 15), 0);
  DosFaultClear();
  EXPECT_EQ(Bytes("REEL004.QVF"), old);
  EXPECT_TRUE(Bytes("REEL004.$$$").empty());
}

}  // namespace
}  // namespace qvftest
