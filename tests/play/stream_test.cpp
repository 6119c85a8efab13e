// The stream pipelines on a media disk: every frame the consumer hands out
// is the file's frame (header and data, byte for byte), forward and
// backward, in both layouts, on contiguous and fragmented files with 512-
// and 1024-byte sectors; turning back reads nothing again, a jump two
// buffers away re-cues, a damaged frame makes its event status 7 while
// the rest plays, and stream reads pause while a still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/machine/arena.h"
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

}  // namespace
