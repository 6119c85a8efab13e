// The stream pipelines on a media disk: every frame the consumer hands out
// is the file's frame (header and data, byte for byte), forward and
// backward, in both layouts, on contiguous and fragmented files with 512-
// and 1024-byte sectors; turning back reads nothing again, a jump two
// buffers away re-cues, a damaged frame makes its event status 7 while
// the rest plays, and stream reads pause while a still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "play/play_build.h"
#include "play/play_event.h"
#include "play/play_lookup.h"
#include "play/play_pump.h"
#include "play/play_stream.h"
#include "tests/play/edl_fixture.h"
#include "tests/play/play_media.h"
#include "tests/play/play_test_util.h"

namespace {

// Frame sizes that put headers across request and sector ends.
const std::vector<int32_t> kSizes = {3001, 7777, 513, 12000, 1, 4095, 9000, 250, 6001, 2047};

struct Layout {
  const char* what;
  const char* geometry;
  uint8_t cluster;
  bool ems;
  int step;  // clusters: 1 contiguous, 2 every other one
};

const Layout kLayouts[] = {
    {"conventional, 512, contiguous", "120/16/63", 4, false, 1},
    {"conventional, 512, fragmented", "40/16/63", 1, false, 2},
    {"conventional, 1024, fragmented", "40/16/63/1024", 1, false, 3},
    {"EMS, 512, fragmented", "120/16/63", 2, true, 2},
    {"EMS, 1024, contiguous", "120/16/63/1024", 2, true, 1},
};

// Reel 1 frames 0-9, then reel 2 frames 100-109, with stereo audio on
// channels 1 and 2 (AUDL n on channel 1, AUDR n on channel 2).
struct TwoReels {
  explicit TwoReels(const Layout& l) : media(MediaOptions{l.geometry, l.cluster, l.ems, 4, true}) {
    media.AddClip(1, VideoSpec(20, 6, kSizes), l.step);
    media.AddClip(2, VideoSpec(120, 6, kSizes), l.step);
    for (int r = 1; r <= 2; ++r) {
      int32_t frames = r == 1 ? 20 : 120;
      media.AddClip(1000 + r, AudioSpec(frames), l.step, 'L');
      media.AddClip(2000 + r, AudioSpec(frames), l.step, 'M');
    }
    for (int t = 0; t <= 2; ++t) {
      edl.Append(t, 1, 0, 10);
      edl.Append(t, 2, 100, 10);
    }
    ed.edl_end = edl.End();
    EXPECT_EQ(PlayBuildEdl(ed), 0);
  }
  PlayMedia media;
  EdlFixture edl;
  PlayEditorState ed;
};

int32_t SourceAt(int32_t f) { return f < 10 ? f : 100 + f - 10; }
int FileAt(int stream, int32_t f) { return (f < 10 ? 1 : 2) + (stream == 0 ? 0 : stream == 1 ? 1000 : 2000); }

// The frame the consumer handed out for (stream, f) is the file's frame.
void ExpectFrame(const PlayMedia& media, int s, int32_t f, int32_t address) {
  int id = FileAt(s, f);
  int32_t source = SourceAt(f);
  const std::vector<uint8_t>& file = media.Bytes(id);
  std::vector<uint32_t> offsets = media.FrameOffsets(id);
  uint32_t at = offsets[size_t(source)];
  uint32_t len = (size_t(source) + 1 < offsets.size() ? offsets[size_t(source) + 1] : uint32_t(file.size())) - at;
  if (size_t(source) + 1 == offsets.size()) {
    const uint8_t* h = file.data() + at;
    len = uint32_t(PlayFrameLength(h, s == 0 ? 2 : 1));
  }
  std::vector<uint8_t> got(len);
  if (s == 0)
    ASSERT_TRUE(BoardReadBlock(0, uint32_t(address), got.data(), len));
  else
    std::memcpy(got.data(), ArenaPtr(uint32_t(address), len), len);
  ASSERT_EQ(Get32(got.data()), uint32_t(source)) << "stream " << s << " frame " << f;
  size_t bad = 0;
  while (bad < len && got[bad] == file[at + bad]) ++bad;
  ASSERT_EQ(bad, len) << "stream " << s << " frame " << f << " at " << at << " addr " << address;
}

void Cue(int32_t at) {
  PlayResetStreams();
  PlaySetPosition(at);
  PlayCueStream(at, kStreamOverlay);
  PlayResetBufferCursor();
  for (int s = 0; s < kStreamOverlay; ++s) PlayCueStream(at, s);
}

TEST(Streams, EveryFrameIsTheFilesFrameForwardAndBackward) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    TwoReels t(l);
    for (int direction = 0; direction < 2; ++direction) {
      SCOPED_TRACE(direction ? "backward" : "forward");
      int32_t from = direction ? 19 : 0, step = direction ? -1 : 1;
      Cue(from);
      for (int32_t f = from; f >= 0 && f < 20; f += step) {
        for (int s = 0; s <= 2; ++s) {
          int32_t a = PlayStreamFrame(s, f);
          ASSERT_NE(a, 0) << s << " " << f;
          ExpectFrame(t.media, s, f, a);
        }
        ASSERT_EQ(PlayCheckStreams(), "") << f;
        EXPECT_EQ(PlayStreamFrame(3, f), 0);  // channels without events are silent
        PlayPump();
      }
      PlayDrainStreams();
    }
    for (int s = 0; s <= 2; ++s)
      for (int16_t e = PlayStreamHead(s); PlaySlotValid(e); e = PlayGetEvent(e).next)
        EXPECT_NE(PlayGetEvent(e).status, kPlayBadFrame) << s << " " << e;
  }
}

// The sectors of the disk reads logged after line `from`.
std::vector<std::pair<uint32_t, uint32_t>> ReadsSince(const PlayMedia& media, size_t from) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  std::istringstream in(const_cast<PlayMedia&>(media).machine().Read("state/disk.log"));
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(" abios unit=0 read first=");
    if (at == std::string::npos || n++ < from) continue;
    unsigned first = 0, count = 0;
    std::sscanf(line.c_str() + at, " abios unit=0 read first=%u count=%u", &first, &count);
    out.push_back({first, count});
  }
  return out;
}

// The absolute sectors holding bytes [from, to) of a registered file.
std::set<uint32_t> SectorsOf(const PlayMedia& media, int id, uint32_t from, uint32_t to) {
  std::set<uint32_t> out;
  uint32_t ss = media.sector_size();
  for (uint32_t b = from / ss * ss; b < to; b += ss) {
    uint32_t index = b / ss;
    for (const FatExtent& e : media.Extents(id)) {
      if (index < e.count) {
        out.insert(e.first + index);
        break;
      }
      index -= e.count;
    }
  }
  return out;
}

// One reel played whole on video: long enough that three buffers hold a
// part of it.
struct LongReel {
  explicit LongReel(const Layout& l) : media(MediaOptions{l.geometry, l.cluster, l.ems, 4, true}) {
    media.AddClip(2, VideoSpec(120, 6, kSizes), l.step);
    edl.Append(0, 2, 0, 120);
    ed.edl_end = edl.End();
    for (int s = 1; s < kPlayStreams; ++s) ed.stream_on[s] = false;
    EXPECT_EQ(PlayBuildEdl(ed), 0);
  }
  uint32_t Header(int32_t frame) const { return uint32_t(Get32(FrameAt(frame))); }
  const uint8_t* FrameAt(int32_t frame) const { return media.Bytes(2).data() + media.FrameOffsets(2)[size_t(frame)]; }
  PlayMedia media;
  EdlFixture edl;
  PlayEditorState ed;
};

uint32_t VideoFrameNumber(int32_t address) {
  uint8_t h[4];
  BoardReadBlock(0, uint32_t(address), h, 4);
  return Get32(h);
}

TEST(Streams, TurningBackReadsNothingAgainAndAJumpTwoBuffersAwayReCues) {
  for (const Layout& l : {kLayouts[0], kLayouts[3]}) {
    SCOPED_TRACE(l.what);
    LongReel t(l);
    Cue(60);
    const PlayStream& st = PlayStreamRecord(0);
    const PlayBuffer& behind = st.buffer[0];
    ASSERT_LT(behind.first, 55);  // the buffer behind holds frames before the cue
    int32_t turn = st.buffer[1].first + (st.buffer[1].last - st.buffer[1].first) / 2;
    for (int32_t f = 60; f <= turn; ++f) ASSERT_EQ(VideoFrameNumber(PlayStreamFrame(0, f)), uint32_t(f));
    PlayDrainStreams();
    size_t before = ReadsSince(t.media, 0).size();
    // Everything the three buffers held before turning back, but the first
    // frame of the buffer behind (its sector may hold the frame before it).
    std::vector<uint32_t> offsets = t.media.FrameOffsets(2);
    std::set<uint32_t> held = SectorsOf(t.media, 2, offsets[size_t(behind.first) + 1], offsets[size_t(turn) + 1]);
    int32_t low = behind.first;
    for (int32_t f = turn; f >= low; --f) ASSERT_EQ(VideoFrameNumber(PlayStreamFrame(0, f)), uint32_t(f)) << f;
    PlayDrainStreams();
    auto reads = ReadsSince(t.media, before);
    EXPECT_FALSE(reads.empty());  // the buffer beyond was restarted
    for (auto [first, count] : reads)
      for (uint32_t s = first; s < first + count; ++s) EXPECT_EQ(held.count(s), 0u) << "sector " << s << " read again";
    // Two buffers away: the stream is cued again there.
    int32_t far = st.buffer[st.current].last + 40;
    ASSERT_EQ(VideoFrameNumber(PlayStreamFrame(0, far)), uint32_t(far));
    EXPECT_EQ(st.current, 1);
    EXPECT_EQ(st.buffer[1].first, far);
    PlayDrainStreams();
  }
}

// Damaged frames and failed reads: the event is status 7, the buffers go
// on, the other event plays.
TEST(Streams, DamagedFramesAndFailedReadsMarkTheirEventWhileTheRestPlays) {
  struct Case {
    const char* what;
    int32_t frame;      // of reel 3 (played at 0-9)
    uint32_t at;        // byte of the frame header, poked
    uint32_t value;     // written (32 bits)
    bool fix_checksum;  // the checksum made to match the damage
    bool backward;
    bool fail_read;  // the frame's sectors fail to read instead
  };
  const Case cases[] = {
      {"checksum", 5, 8, 0x12345678, false, false, false},
      {"size past every buffer", 5, 12, 200000, true, false, false},
      {"size past the event's data", 9, 12, 30000, true, false, false},
      {"reverse offset, read backwards", 4, 4, 17, true, true, false},
      {"a failed read", 6, 0, 0, false, false, true},
      {"a failed read, backwards", 3, 0, 0, false, true, true},
  };
  for (bool ems : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ems ? ", EMS" : ", conventional"));
      PlayMedia media(MediaOptions{"120/16/63", 4, ems, 4, true});
      media.AddClip(3, VideoSpec(10, 5, kSizes));
      media.AddClip(1, VideoSpec(10, 5, kSizes));
      uint32_t header = media.FrameOffsets(3)[size_t(c.frame)];
      if (c.fail_read) {
        std::set<uint32_t> sectors = SectorsOf(media, 3, header + 100, header + 101);
        ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultRead, *sectors.begin(), 1, 100), 0);
      } else {
        std::vector<uint8_t> h(media.Bytes(3).begin() + header, media.Bytes(3).begin() + header + 20);
        uint32_t old = Get32(&h[c.at]);
        Put32(&h[c.at], c.value);
        if (c.fix_checksum) Put32(&h[8], Get32(&h[8]) ^ old ^ c.value);
        media.Poke(3, header, h);
      }
      EdlFixture edl;
      edl.Append(0, 3, 0, 10);
      edl.Append(0, 1, 0, 10);
      PlayEditorState ed;
      ed.edl_end = edl.End();
      for (int s = 1; s < kPlayStreams; ++s) ed.stream_on[s] = false;
      ASSERT_EQ(PlayBuildEdl(ed), 0);
      int32_t from = c.backward ? 19 : 0, step = c.backward ? -1 : 1;
      Cue(from);
      for (int32_t f = from; f >= 0 && f < 20; f += step) {
        int32_t a = PlayStreamFrame(0, f);
        EXPECT_EQ(PlayCheckStreams(), "") << f;
        if (f >= 10) {
          EXPECT_EQ(VideoFrameNumber(a), uint32_t(f - 10)) << f;
        }
        PlayPump();
      }
      PlayDrainStreams();
      DiskFaultClear();
      int16_t damaged = gEdlLists.head[0], other = EdlAt(damaged).videoNext;
      EXPECT_EQ(PlayGetEvent(damaged).status, kPlayBadFrame);
      EXPECT_EQ(PlayGetEvent(other).status, kPlayPlays);
    }
  }
}

// A still read waits until no stream buffer is busy, the disk is idle and
// no upload is queued; while it is in flight no stream reads.
TEST(Streams, StreamReadsPauseWhileAStillLoads) {
  PlayMedia media;
  media.AddClip(2, VideoSpec(120, 6, kSizes));
  std::vector<uint8_t> planes(69120);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i * 7);
  media.AddStill(5, planes, "Five");
  EdlFixture edl;
  edl.Append(0, 2, 0, 120);
  PlayEditorState ed;
  ed.edl_end = edl.End();
  ASSERT_EQ(PlayBuildEdl(ed), 0);
  Cue(60);
  PlayStream& video = PlayStreamRecord(0);
  PlayStream& stills = PlayStreamRecord(kStreamOverlay);
  ASSERT_TRUE(PlayStartStillRead(0, 3505));
  int32_t far = video.buffer[2].last + 1;
  for (int32_t f = 60; f < far; ++f) PlayStreamFrame(0, f);  // leaves a buffer restarting
  int still_requests = 0, stream_steps_while_still = 0;
  for (int i = 0; i < 200000 && (stills.state[0] != kBufferIdle || video.state[0] || video.state[1] || video.state[2]);
       ++i) {
    bool still_before = PlayStillReadActive();
    int32_t got_before = stills.got;
    int16_t states[3] = {video.state[0], video.state[1], video.state[2]};
    int32_t fill_before = video.fill;
    bool any_busy = states[0] || states[1] || states[2];
    PlayServiceReads();
    if (stills.got > got_before) {
      ++still_requests;
      EXPECT_FALSE(any_busy) << "a still read started while a stream buffer was busy";
      EXPECT_FALSE(PlayUploadQueued());
    }
    if (still_before && (video.fill != fill_before || video.state[0] != states[0] || video.state[1] != states[1] ||
                         video.state[2] != states[2]))
      ++stream_steps_while_still;
    PlayServiceUpload();
    HostYield();
  }
  EXPECT_EQ(stills.state[0], kBufferIdle);
  EXPECT_EQ(still_requests, 3);  // 30720 + 30720 + 7680 bytes
  EXPECT_EQ(stream_steps_while_still, 0);
  std::vector<uint8_t> luma(61440), chroma(7680);
  BoardReadBlock(0, kStillLumaBoard[0], luma.data(), 61440);
  BoardReadBlock(0, kStillChromaBoard[0], chroma.data(), 7680);
  EXPECT_TRUE(std::equal(luma.begin(), luma.end(), planes.begin()));
  EXPECT_TRUE(std::equal(chroma.begin(), chroma.end(), planes.begin() + 61440));
}

}  // namespace
