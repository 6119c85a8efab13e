// Frame lookup through the frame directory on a media disk: offsets of
// every frame against the file's directory (entries cut by sector and
// extent ends), the reads each costs, the nearest reference frame, whole
// frames read into the host buffer, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "platform/disk/disk_units.h"
#include "platform/machine/arena.h"
#include "platform/machine/le.h"
#include "play/play_engine.h"
#include "play/play_lookup.h"
#include "tests/play/play_media.h"
#include "tests/play/play_test_util.h"

namespace {

const std::vector<int32_t> kSizes = {3001, 7777, 513, 12000, 1, 4095, 9000, 250, 6001, 2047};

// A video file whose directory does not start on a 4-byte boundary of its
// sectors, so that entries are cut by sector ends.
QvfMakeSpec CutDirectory(PlayMedia& media, int32_t frames, int gop) {
  std::vector<int32_t> sizes = kSizes;
  for (int i = 0; i < 4; ++i) {
    QvfMakeSpec spec = VideoSpec(frames, gop, sizes);
    std::vector<uint8_t> data = media.Make(spec);
    if (Get32(data.data() + 12 + 72) % 4 != 0) return spec;
    sizes[0] += 1;
  }
  ADD_FAILURE() << "no directory off a 4-byte boundary";
  return VideoSpec(frames, gop, kSizes);
}

TEST(Lookup, EveryFrameMatchesTheDirectoryAndCutEntriesReadTwoSectors) {
  struct Layout {
    const char* what;
    const char* geometry;
    int step;
  } layouts[] = {{"512, one extent a sector", "40/16/63", 2},
                 {"1024, one extent a sector", "40/16/63/1024", 2},
                 {"512, contiguous", "40/16/63", 1}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    PlayMedia media(MediaOptions{l.geometry, 1, false, 4, true});
    media.AddClip(1, CutDirectory(media, 300, 6), l.step);
    std::vector<uint32_t> want = media.FrameOffsets(1);
    uint32_t dir = Get32(media.Bytes(1).data() + 12 + 72);
    uint32_t ss = media.sector_size();
    // Frame 0 and the last frame read nothing.
    int reads = media.DiskReads();
    PlayResetDirectoryReads();
    uint32_t off = 0, next = 0;
    ASSERT_TRUE(PlayLookupFrame(1, 0, &off));
    EXPECT_EQ(off, want[0]);
    ASSERT_TRUE(PlayLookupFrame(1, 299, &off));
    EXPECT_EQ(off, want[299]);
    EXPECT_EQ(PlayDirectoryReads(), 0u);
    EXPECT_EQ(media.DiskReads(), reads);
    int cut = 0;
    for (int32_t f = 1; f < 299; ++f) {
      PlayResetDirectoryReads();
      reads = media.DiskReads();
      ASSERT_TRUE(PlayLookupFrame(1, f, &off, f + 1, &next)) << f;
      ASSERT_EQ(off, want[size_t(f)]) << f;
      ASSERT_EQ(next, want[size_t(f) + 1]) << f;
      uint32_t pos = dir + 4 * uint32_t(f);
      bool straddles = pos % ss > ss - 4;
      cut += straddles;
      uint32_t sectors = straddles ? 2 : 1;
      // The second frame comes from the same sectors unless its entry lies
      // beyond them (then one more lookup, of one or two sectors).
      bool second_inside = (pos + 4) % ss + 4 <= ss && !straddles && f + 1 < 299;
      if (second_inside) {
        EXPECT_EQ(PlayDirectoryReads(), sectors) << f;
        // One request a sector when each sector is an extent of its own.
        if (l.step == 2) {
          EXPECT_EQ(media.DiskReads() - reads, int(sectors)) << f;
        }
      }
    }
    EXPECT_GT(cut, 0);
  }
}

TEST(Lookup, TheNearestReferenceFrameAndWholeFramesInTheHostBuffer) {
  PlayMedia media(MediaOptions{"40/16/63", 1, false, 4, true});
  media.AddClip(1, VideoSpec(300, 6, kSizes), 2);
  std::vector<uint32_t> at = media.FrameOffsets(1);
  const std::vector<uint8_t>& file = media.Bytes(1);
  uint32_t end = Get32(file.data() + 12 + 64), dir = Get32(file.data() + 12 + 72);
  // Reference frames every 6, but the frames whose image is 1 byte long
  // (294, for one) are not.
  auto reference = [&](int32_t f) { return (Get32(file.data() + dir + 4 * uint32_t(f)) >> 31) != 0; };
  ASSERT_FALSE(reference(294));
  for (int32_t f : {0, 1, 5, 6, 7, 131, 132, 298, 299}) {
    SCOPED_TRACE(f);
    int32_t ref = f;
    while (!reference(ref)) --ref;
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(PlayFrameSpan(1, f, &offset, &size), f - ref);
    EXPECT_EQ(offset, at[size_t(ref)]);
    EXPECT_EQ(size, (size_t(ref) + 1 < at.size() ? at[size_t(ref) + 1] : end) - at[size_t(ref)]);
    PlayClearApproximateFrame();
    uint32_t bytes = 0;
    int32_t pos = PlayReadFrame(1, f, &bytes);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(PlayApproximateFrame(), f != ref);
    EXPECT_EQ(bytes, uint32_t(pos) + size);
    EXPECT_EQ(std::memcmp(ArenaPtr(Linear(PlayHostBuffer()) + uint32_t(pos), size), file.data() + offset, size), 0);
  }
  // The last frame's size comes from the end of the frames.
  uint32_t offset = 0, size = 0;
  media.AddClip(2, VideoSpec(10, 1, kSizes));
  ASSERT_EQ(PlayFrameSpan(2, 9, &offset, &size), 0);
  EXPECT_EQ(size, Get32(media.Bytes(2).data() + 12 + 64) - media.FrameOffsets(2)[9]);
}

// Directory entries changed on the disk: no reference flag back to frame
// 0, sizes past the host buffer or negative, entries outside the frames,
// a failed read; frame numbers outside the file stop with 540.
TEST(Lookup, DamagedDirectoriesFailTheLookupAndBadFrameNumbersAreFatal) {
  PlayMedia media(MediaOptions{"40/16/63", 4, false, 4, true});
  media.AddClip(1, VideoSpec(300, 6, kSizes));
  std::vector<uint32_t> at = media.FrameOffsets(1);
  uint32_t dir = Get32(media.Bytes(1).data() + 12 + 72);
  auto entry = [&](int32_t f, uint32_t v) {
    std::vector<uint8_t> b(4);
    Put32(b.data(), v);
    media.Poke(1, dir + 4 * uint32_t(f), b);
  };
  for (int32_t f = 0; f < 300; ++f) entry(f, at[size_t(f)]);  // no reference flags at all
  uint32_t offset = 0, size = 0;
  EXPECT_EQ(PlayFrameSpan(1, 250, &offset, &size), 250);  // back to frame 0, approximate
  EXPECT_EQ(offset, at[0]);
  EXPECT_EQ(PlayFrameSpan(1, 250, &offset, &size, true), 0);  // once: the frame itself
  EXPECT_EQ(offset, at[250]);
  uint32_t bytes = 0;
  PlayClearApproximateFrame();
  EXPECT_GE(PlayReadFrame(1, 250, &bytes), 0);
  EXPECT_TRUE(PlayApproximateFrame());

  entry(100, at[100] | 0x80000000u);
  entry(101, at[100] + 40000);  // frame 100 would not fit the host buffer
  EXPECT_EQ(PlayReadFrame(1, 100, &bytes), -1);
  entry(101, at[100] - 8);  // nor be negative
  EXPECT_EQ(PlayReadFrame(1, 100, &bytes), -1);
  entry(50, 0x7FFFFF00u);  // an entry past the file's frames
  EXPECT_FALSE(PlayLookupFrame(1, 50, &offset));
  entry(50, 3);  // before its first frame
  EXPECT_FALSE(PlayLookupFrame(1, 50, &offset));
  EXPECT_TRUE(PlayLookupFrame(1, 60, &offset));

  std::vector<FatExtent> x = media.Extents(1);
  ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultRead, x[0].first + (dir + 4 * 60) / 512, 1, 1), 0);
  EXPECT_FALSE(PlayLookupFrame(1, 60, &offset));
  EXPECT_TRUE(PlayLookupFrame(1, 60, &offset));  // one failure only
  DiskFaultClear();

  for (int32_t f : {-1, 300, 100000})
    EXPECT_EQ(StopCode([&] { PlayLookupFrame(1, f, &offset); }), kFatalFrameNumber) << f;
  EXPECT_EQ(StopCode([&] { PlayFrameSpan(1, -5, &offset, &size); }), kFatalFrameNumber);
  EXPECT_FALSE(PlayFileExists(0));
  EXPECT_FALSE(PlayFileExists(5000));
  EXPECT_FALSE(PlayFileExists(-3));
  EXPECT_TRUE(PlayFileExists(1));
}

}  // namespace
