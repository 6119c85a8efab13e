// The play list builds on registered media: the chains a table of EDLs
// gives (cuts, dissolves and their effect files, covered events, holds,
// files missing or too short, audio files and levels, fillers, the
// overlay track), the box for many events to convert, the play cache, the
// bound on transition slots, and the single-source build.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "editor/ed_overlay.h"
#include "platform/dos/dos_stdio.h"
#include "play/file_rec.h"
#include "play/play_build.h"
#include "play/play_ems.h"
#include "play/play_event.h"
#include "play/play_lookup.h"
#include "tests/play/edl_fixture.h"
#include "tests/play/play_media.h"

namespace {

// One event of a built chain, flattened to plain values so that a whole chain compares with one
// EXPECT_EQ. The end is exclusive: a 30-frame event at frame 0 is written 0-30 and the next one
// starts at 30.
struct Span {
  int slot;
  int32_t start, end;
  int file;
  int32_t source;
  int16_t status;
  bool operator==(const Span& o) const {
    return slot == o.slot && start == o.start && end == o.end && file == o.file && source == o.source &&
           status == o.status;
  }
};

// It must stay in the same namespace as Span, since gtest finds it by argument-dependent lookup.
// Without it a failed chain comparison prints raw bytes.
std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "{" << s.slot << " " << s.start << "-" << s.end << " file " << s.file << " source " << s.source
            << " status " << s.status << "}";
}

// Follows the next links from the stream's head until a slot number is no longer valid, and checks
// each prev link on the way. The head must therefore have prev 0. The limit of 1000 stops a chain
// that loops, yet leaves room for the longest one here: 500 events, 492 transitions and a filler
// make 993.
std::vector<Span> Chain(int stream) {
  std::vector<Span> out;
  int32_t at = 0;
  int16_t prev = 0;
  for (int16_t e = PlayStreamHead(stream); PlaySlotValid(e) && out.size() < 1000; e = PlayGetEvent(e).next) {
    PlayEvent ev = PlayGetEvent(e);
    out.push_back({e, ev.start, ev.end, ev.file, ev.source, ev.status});
    EXPECT_EQ(int16_t(ev.prev), prev) << "prev link of " << e;
    prev = e;
    at = ev.end;
  }
  (void)at;
  return out;
}

// The media of these tests.
struct Media {
  // Clip numbers tie files to reels: reel n has its video in n and its audio in 1000+n and 2000+n,
  // and effect k is file 3000+k. What is left out matters as much: reel 3 has audio only, reel 4
  // has video only, and reel 7 has nothing.
  Media() {
    const std::vector<int32_t> small = {200, 333, 120};
    media.AddClip(1, VideoSpec(300, 6, small));
    media.AddClip(1001, AudioSpec(300, 40), 1, 'L', 50, 70);
    media.AddClip(2001, AudioSpec(300, 40), 1, 'M', 30, 90);
    media.AddClip(2, VideoSpec(300, 6, small));
    media.AddClip(1002, AudioSpec(300, 40), 1, 'M', 60, 40);
    media.AddClip(1003, AudioSpec(300, 40), 1, 'M');
    // Ten frames only, so that a 20-frame event on this reel runs past the end of its file.
    media.AddClip(4, VideoSpec(10, 6, small));
    media.AddClip(5, VideoSpec(300, 6, small));
    // 200 frames of audio against 300 of video: the single-source build is expected not to play
    // this file.
    media.AddClip(1005, AudioSpec(200, 40), 1, 'M');
    // The effect lengths are chosen for the dissolves below: 3001 fits a dissolve of 5 exactly,
    // 3002 is one frame short of it, and 3003, 3004 and 3005 fit dissolves of 6, 2 and 1.
    media.AddClip(3001, VideoSpec(5, 1, small));
    media.AddClip(3002, VideoSpec(4, 1, small));
    media.AddClip(3003, VideoSpec(6, 1, small));
    media.AddClip(3004, VideoSpec(2, 1, small));
    media.AddClip(3005, VideoSpec(1, 1, small));
    // Still 5 is the one still registered. Builds refer to it as file 3505.
    media.AddStill(5, std::vector<uint8_t>(69120, 7), "Five");
    // The masters scale the level of each clip in percent: a left level of 50 under a master of 80
    // gives 40, and a right level of 90 under a master of 90 gives 81.
    ed.master_left = 80;
    ed.master_right = 90;
    // Streams after the first start switched off and build as fillers, so a test turns on just the
    // ones it needs.
    for (int s = 1; s < kPlayStreams; ++s) ed.stream_on[s] = false;
  }
  // The end of the list is only ever raised here, never lowered. A test that builds several EDLs
  // on one Media must set edl_end to 0 before each, or the longer end of an earlier case adds
  // fillers to the next. A test that wants a filler at the tail sets it past the last event first.
  void Build(EdlFixture& edl, int expect = 0) {
    ed.edl_end = std::max(ed.edl_end, edl.End());
    ASSERT_EQ(PlayBuildEdl(ed), expect);
  }
  PlayMedia media;
  PlayEditorState ed;
};

// The chain expected of a stream with nothing to play: a single black event in the slot kept for
// that stream, which is 2999 for stream 0, 2998 for stream 1, and so on downwards.
std::vector<Span> Filler(int stream, int32_t from, int32_t to, int prev = 0) {
  (void)prev;
  return {{PlayFillerSlot(stream), from, to, 0, 0, kPlayBlack}};
}

// Slots tell where an event came from: EDL events keep their number, counted from 1 in order of
// appending, while transitions made by the build take slots from 2500 up. Each case lists the
// whole expected chain of stream 0.
TEST(BuildEdl, ChainsOfVideoEvents) {
  Media m;
  struct Case {
    const char* what;
    bool spfx;
    std::function<void(EdlFixture&)> edl;
    std::vector<Span> chain;
  };
  const Case cases[] = {
      {"two cuts",
       false,
       [](EdlFixture& e) {
         e.Append(0, 1, 0, 30);
         e.Append(0, 2, 50, 30);
       },
       {{1, 0, 30, 1, 0, 0}, {2, 30, 60, 2, 50, 0}}},
      {"a dissolve of 5 with its 5-frame effect: 3 frames out, 2 in, centred on the cut",
       true,
       [](EdlFixture& e) {
         // The cut is at frame 30. The outgoing event gives up 3 frames and ends at 27, the effect
         // fills 27-32, and the incoming event starts at 32. Its source moves on by the 2 frames
         // it lost, from 100 to 102.
         e.Append(0, 1, 0, 30);
         e.Append(0, 1, 100, 30, 'D', 5, 1);
       },
       {{1, 0, 27, 1, 0, 0}, {2500, 27, 32, 3001, 0, 0}, {2, 32, 60, 1, 102, 0}}},
      {"an effect file of 4 frames for a dissolve of 5",
       true,
       [](EdlFixture& e) {
         // Effect 3002 has 4 frames for 5 needed. The transition keeps its place and length and is
         // marked missing, so the events on both sides are trimmed just as with a good effect.
         e.Append(0, 1, 0, 30);
         e.Append(0, 1, 100, 30, 'D', 5, 2);
       },
       {{1, 0, 27, 1, 0, 0}, {2500, 27, 32, 3002, 0, kPlayMissing}, {2, 32, 60, 1, 102, 0}}},
      {"without SPFX a dissolve plays as a cut",
       false,
       [](EdlFixture& e) {
         e.Append(0, 1, 0, 30);
         e.Append(0, 1, 100, 30, 'D', 5, 1);
       },
       {{1, 0, 30, 1, 0, 0}, {2, 30, 60, 1, 100, 0}}},
      {"an event shorter than half its transition is skipped",
       true,
       [](EdlFixture& e) {
         // A dissolve of 6 takes 3 frames on each side of the cut, 27-33. Event 2 spans only 30-32
         // and so has nothing left to show. It drops out of the chain, and event 3 keeps its own
         // span of 32-62.
         e.Append(0, 1, 0, 30);
         e.Append(0, 2, 0, 2, 'D', 6, 3);
         e.Append(0, 1, 200, 30);
       },
       {{1, 0, 27, 1, 0, 0}, {2500, 27, 33, 3003, 0, 0}, {3, 32, 62, 1, 200, 0}}},
      {"held events; a held dissolve of 1 shows frame 0 of its effect",
       true,
       [](EdlFixture& e) {
         // The odd frame of a dissolve goes to the outgoing side, so a dissolve of 1 takes 29-30
         // and nothing after the cut. The held event 2 then freezes on file 3005 instead of its
         // own reel.
         e.Append(0, 1, 10, 30, 'C', 0, 0, true);
         e.Append(0, 1, 50, 30, 'D', 1, 5, true);
       },
       {{1, 0, 29, 1, 10, kPlayHold}, {2500, 29, 30, 3005, 0, 0}, {2, 30, 60, 3005, 0, kPlayHold}}},
      {"too short, a negative source, black, audio only, missing, reels 1000 and -2",
       false,
       [](EdlFixture& e) {
         // None of these events is dropped or shortened: each keeps its file number, source and
         // span, and only the status says why it can't play normally. The positions therefore add
         // up to 80 frames.
         e.Append(0, 4, 0, 20);
         e.Append(0, 1, -5, 10);
         e.Append(0, 999, 0, 10);
         e.Append(0, 3, 0, 10);
         e.Append(0, 7, 0, 10);
         e.Append(0, 1000, 0, 10);
         e.Append(0, -2, 0, 10);
       },
       {{1, 0, 20, 4, 0, kPlayBoundary},
        {2, 20, 30, 1, -5, kPlayBoundary},
        {3, 30, 40, 999, 0, kPlayBlack},
        {4, 40, 50, 3, 0, kPlayAudioOnly},
        {5, 50, 60, 7, 0, kPlayMissing},
        {6, 60, 70, 1000, 0, kPlayMissing},
        {7, 70, 80, -2, 0, kPlayMissing}}},
  };
  // All cases share one Media, so the SPFX switch and the end of the list are set afresh for each.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdlFixture edl;
    c.edl(edl);
    m.ed.spfx = c.spfx;
    m.ed.edl_end = 0;
    m.Build(edl);
    EXPECT_EQ(Chain(0), c.chain);
    for (int s = 1; s < kStreamOverlay; ++s) EXPECT_EQ(Chain(s), Filler(s, 0, m.ed.edl_end)) << s;
    // No overlay track: one empty overlay event in the next free slot.
    EXPECT_EQ(Chain(kStreamOverlay), (std::vector<Span>{{1901, 0, m.ed.edl_end, kPictureNone, 0, kPlayBlack}}));
    // Every event converted, its offsets cached.
    for (int16_t n = 1; n < gEdlLists.nextNumber; ++n) EXPECT_EQ(EdlAt(n).mark, 'R') << n;
  }
}

// Same covered event as in the table above, but with nothing after it on the stream. Here event 2
// does not drop out: its own slot carries the effect over 27-33, so the chain has an event to
// which the filler can be linked.
TEST(BuildEdl, TheLastEventCoveredByItsTransitionStillEndsTheChain) {
  Media m;
  EdlFixture edl;
  edl.Append(0, 1, 0, 30);
  edl.Append(0, 2, 0, 2, 'D', 6, 3);
  // The 60 frames on stream 1 set the end of the list, which forces a filler on stream 0 from 33
  // to 60.
  edl.Append(1, 1, 0, 60);
  m.ed.spfx = true;
  m.ed.stream_on[1] = true;
  m.Build(edl);
  std::vector<Span> want = {{1, 0, 27, 1, 0, 0}, {2, 27, 33, 3003, 0, 0}, {2999, 33, 60, 0, 0, kPlayBlack}};
  EXPECT_EQ(Chain(0), want);
  EXPECT_EQ(PlayGetEvent(2).next, 2999);
}

// Without mixing, a left or right file sounds on its own side only and the other level is 0. With
// mixing both sides get their scaled level, and a mono file gets both in either case. For file
// 1001 that is 50 and 70 under masters of 80 and 90, so 40 and 63.
TEST(BuildEdl, AudioFilesAndLevels) {
  Media m;
  for (int s = 1; s <= 2; ++s) m.ed.stream_on[s] = true;
  struct Case {
    const char* what;
    bool mixing;
    int channel;
    int reel;
    int file;
    int16_t left, right;
  } cases[] = {
      {"a left file on an odd channel", false, 1, 1, 1001, 40, 0},
      {"the right file on an even channel", false, 2, 1, 2001, 0, 81},
      {"with mixing, both levels", true, 1, 1, 1001, 40, 63},
      {"a mono file on an even channel", false, 2, 2, 1002, 48, 36},
      {"a mono file on an odd channel", false, 1, 2, 1002, 48, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdlFixture edl;
    edl.Append(c.channel, int16_t(c.reel), 0, 30);
    m.ed.mixing = c.mixing;
    m.ed.edl_end = 0;
    m.Build(edl);
    PlayEvent e = PlayGetEvent(1);
    EXPECT_EQ(int16_t(e.file), c.file);
    EXPECT_EQ(int16_t(e.left), c.left);
    EXPECT_EQ(int16_t(e.right), c.right);
    EXPECT_EQ(int16_t(e.status), kPlayPlays);
    EXPECT_EQ(PlayStreamHead(c.channel), 1);
  }
  // Silence on a channel: no audio file.
  EdlFixture edl;
  // Reel 4 has no file 1004. The event stays in the chain and is marked black.
  edl.Append(1, 4, 0, 10);
  m.ed.edl_end = 0;
  m.Build(edl);
  EXPECT_EQ(int16_t(PlayGetEvent(1).status), kPlayBlack);
}

TEST(BuildEdl, FillersThePlayCacheAndNothingToPlay) {
  Media m;
  {
    EdlFixture edl;
    m.ed.edl_end = 0;
    EXPECT_EQ(PlayBuildEdl(m.ed), -1);  // nothing at all
  }
  EdlFixture edl;
  // Numbers run across streams in order of appending, so the audio event on stream 1 is event 3.
  // Stream 0 ends at 60 and stream 1 at 40, which leaves 40-60 to the filler in slot 2998.
  edl.Append(0, 1, 10, 30);
  edl.Append(0, 2, 20, 30);
  edl.Append(1, 1, 10, 40);
  m.ed.stream_on[1] = m.ed.stream_on[2] = true;
  m.ed.edl_end = 0;
  PlayResetDirectoryReads();
  m.Build(edl);
  EXPECT_GT(PlayDirectoryReads(), 0u);
  EXPECT_EQ(Chain(0), (std::vector<Span>{{1, 0, 30, 1, 10, 0}, {2, 30, 60, 2, 20, 0}}));
  EXPECT_EQ(Chain(1), (std::vector<Span>{{3, 0, 40, 1001, 10, 0}, {2998, 40, 60, 0, 0, kPlayBlack}}));
  EXPECT_EQ(Chain(2), Filler(2, 0, 60));  // on but empty
  EXPECT_EQ(Chain(3), Filler(3, 0, 60));  // off
  // The offsets went into the play cache; a second build reads nothing.
  std::vector<uint32_t> at = m.media.FrameOffsets(1);
  // Event 1 plays 30 frames from source frame 10. The cache holds the offsets of its first frame
  // 10, its last frame 39 and the frame after it, 40.
  EXPECT_EQ(uint32_t(int32_t(EdlAt(1).playFirst)), at[10]);
  EXPECT_EQ(uint32_t(int32_t(EdlAt(1).playLast)), at[39]);
  EXPECT_EQ(uint32_t(int32_t(EdlAt(1).playEnd)), at[40]);
  PlayEvent first = PlayGetEvent(1);
  // Clearing the count here makes the check below cover the second build alone. The offsets are
  // compared too, so a build that skipped the reads but lost the values would fail.
  PlayResetDirectoryReads();
  m.Build(edl);
  EXPECT_EQ(PlayDirectoryReads(), 0u);
  EXPECT_EQ(PlayGetEvent(1).first_offset, first.first_offset);
  EXPECT_EQ(PlayGetEvent(1).end_offset, first.end_offset);
}

TEST(BuildEdl, TheBoxOpensFrom100EventsToConvert) {
  Media m;
  // Static, so that the hook lambda can count without capturing anything.
  static int opened, closed;
  PlayBuildHooks hooks;
  hooks.init_box = [](bool open) { (open ? opened : closed) += 1; };
  PlaySetBuildHooks(hooks);
  for (int count : {99, 100}) {
    SCOPED_TRACE(count);
    opened = closed = 0;
    EdlFixture edl;
    for (int i = 0; i < count; ++i) edl.Append(0, 1, i, 1);
    m.ed.edl_end = 0;
    m.Build(edl);
    // The box is expected at exactly 100 unconverted events and not at 99, and every opening must
    // be matched by a closing.
    EXPECT_EQ(opened, count >= 100 ? 1 : 0);
    EXPECT_EQ(closed, opened);
    opened = closed = 0;
    m.Build(edl);  // all converted now
    EXPECT_EQ(opened, 0);
  }
  // The hooks outlive the test, so the defaults go back in before another test builds.
  PlaySetBuildHooks(PlayBuildHooks{});
}

// 2500-2991 hold 492 transitions: the ones after play as cuts, and the
// fillers' slots keep their fillers.
TEST(BuildEdl, TransitionsThatFindNoSlotPlayAsCuts) {
  // Of the 499 dissolves, 492 find a slot and the last 7 play as cuts. The end at 3200 lies past
  // both streams on purpose: the fillers 2999 and 2998 are needed as well, and a transition
  // written into their slots would show up in the chains.
  Media m;
  EdlFixture edl;
  const int events = 500;
  edl.Append(0, 1, 0, 6);
  for (int i = 1; i < events; ++i) edl.Append(0, 1, 0, 6, 'D', 2, 4);
  m.ed.spfx = true;
  m.ed.stream_on[1] = true;
  edl.Append(1, 1, 0, 200);
  m.ed.edl_end = 3200;
  m.Build(edl);
  std::vector<Span> chain = Chain(0);
  int transitions = 0;
  for (const Span& s : chain) transitions += s.file == 3004;
  EXPECT_EQ(transitions, kSlotTransitionLast - kSlotTransitionFirst + 1);
  for (size_t i = 1; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].start, chain[i - 1].end) << i;
    // Slots 2992-2998 belong to the fillers of other streams. 2999 is left out of the check
    // because it rightly ends this chain.
    EXPECT_FALSE(chain[i].slot >= 2992 && chain[i].slot < 2999) << i;
  }
  // After the last transition slot the events keep their whole spans.
  EXPECT_EQ(chain.back(), (Span{2999, 3000, 3200, 0, 0, kPlayBlack}));
  // Event 500 is among those without a transition, so it keeps all 6 frames, 2994-3000. A trimmed
  // one would start a frame later.
  PlayEvent last = PlayGetEvent(events);
  EXPECT_EQ(int32_t(last.start), (events - 1) * 6);
  EXPECT_EQ(int32_t(last.end), events * 6);
  EXPECT_EQ(Chain(1), (std::vector<Span>{{events + 1, 0, 200, 1001, 0, 0}, {2998, 200, 3200, 0, 0, kPlayBlack}}));
}

// The name must match reel 1, which the test then loads. A failed ASSERT leaves only this helper,
// not the test that called it.
void WriteOverlay(const char* text) {
  DosFile* f = DosFopen("REEL001.OVL", "w");
  ASSERT_NE(f, nullptr);
  DosFputs(text, f);
  DosFclose(f);
}

// While the track plays, its events sit in the play slots from 1901 and link to each other by
// those numbers. The editor numbers the same events 1 to 4, so every build here is followed by an
// undo before the next one starts from the editor's numbering.
TEST(BuildEdl, TheOverlayTrackIsRenumberedWhileItPlaysAndPutBackAfter) {
  Media m;
  WriteOverlay(
      "10: 5 (0, 0) 0 (0, 0) 20 0 (0, 0) 0 0 0\n"
      "30: 596 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n"
      "40: 6 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n");
  ASSERT_EQ(EdLoadOverlayTrack(1, 0), 0);
  EXPECT_EQ(gEdOverlay.head, 1);
  EXPECT_EQ(gEdOverlay.tail, 4);  // the gap before frame 10 is an empty event
  EXPECT_EQ(gEdOverlay.trackEnd, 50);
  // The build learns of the overlay track only through these two values: the head of the chain and
  // the next free event number.
  m.ed.overlay_head = gEdOverlay.head;
  m.ed.next_free_overlay = gEdOverlay.nextFree;
  m.ed.stream_on[kStreamOverlay] = true;
  EdlFixture edl;  // only overlay material: it plays, every track a filler
  m.ed.edl_end = 60;
  m.Build(edl);
  for (int s = 0; s < kStreamOverlay; ++s) EXPECT_EQ(Chain(s), Filler(s, 0, 60)) << s;
  // Picture 5 is registered and becomes file 3505. Pictures 596 and 6 are not, so they keep their
  // numbers and are marked missing. The track ends at 50, and the filler in slot 2992 covers the
  // rest up to 60.
  std::vector<Span> want = {{1901, 0, 10, 999, 0, kPlayBlack},
                            {1902, 10, 30, 3505, 0, kPlayPlays},
                            {1903, 30, 40, 596, 0, kPlayMissing},
                            {1904, 40, 50, 6, 0, kPlayMissing},
                            {2992, 50, 60, 0, 0, kPlayBlack}};
  std::vector<Span> got = Chain(kStreamOverlay);
  for (Span& s : got) s.source = 0;  // the overlay form holds positions there
  EXPECT_EQ(got, want);
  PlayUndoOverlayRenumbering();
  // The links are back to the editor's own numbers, with 0 at both ends, although the events are
  // still read through their play slots.
  for (int k = 1; k <= 4; ++k) {
    EdOverlayEvent o = PlayGetOverlayEvent(kSlotOverlayBase + k);
    EXPECT_EQ(int16_t(o.prev), k - 1) << k;
    EXPECT_EQ(int16_t(o.next), k < 4 ? k + 1 : 0) << k;
  }
  EXPECT_EQ(int16_t(PlayGetOverlayEvent(1902).picture), 5);
  // With the overlay stream off every event is empty; with no overlay
  // track the chain is one empty event in the next free slot.
  m.ed.stream_on[kStreamOverlay] = false;
  m.Build(edl);
  EXPECT_EQ(int16_t(PlayGetOverlayEvent(1902).status), kPlayBlack);
  PlayUndoOverlayRenumbering();
  // A head of 0 means no overlay track. The empty event goes into number 7, the next free one,
  // which is slot 1907, and spans the whole list of 60 frames rather than the 30 of the video
  // event.
  m.ed.overlay_head = 0;
  m.ed.next_free_overlay = 7;
  edl.Append(0, 1, 0, 30);
  m.Build(edl);
  EXPECT_EQ(PlayStreamHead(kStreamOverlay), 1907);
  EdOverlayEvent empty = PlayGetOverlayEvent(1907);
  EXPECT_EQ(int32_t(empty.end), 60);
  EXPECT_EQ(int16_t(empty.picture), kPictureNone);
  PlayUndoOverlayRenumbering();
}

// ---------------------------------------------------------------------
// The single-source build.

int16_t g_index_seen = 0;
std::vector<std::pair<int32_t, int32_t>> g_runs;  // (end, offset) per capture event

// Hands out g_runs one by one. The index counts from 1 and is moved on for the next call; past the
// last run the result is 0 and neither the index nor the outputs change.
int16_t CaptureDouble(int16_t* index, int32_t* position, int32_t* offset, int16_t) {
  if (*index < 1 || size_t(*index) > g_runs.size()) return 0;
  g_index_seen = *index;
  *position = g_runs[size_t(*index - 1)].first;
  *offset = g_runs[size_t(*index - 1)].second;
  ++*index;
  return 1;
}

// One stream's slot after a single-source build. The start is not kept, because SourceSlots checks
// that it is 0, and the audio levels take the place of the source frame.
struct Slot {
  int slot;
  int32_t end;
  int file;
  int16_t status, left, right;
  bool operator==(const Slot& o) const {
    return slot == o.slot && end == o.end && file == o.file && status == o.status && left == o.left && right == o.right;
  }
};
std::ostream& operator<<(std::ostream& os, const Slot& s) {
  return os << "{" << s.slot << " 0-" << s.end << " file " << s.file << " status " << s.status << " levels " << s.left
            << " " << s.right << "}";
}

// Reads the slots of the first three streams directly, not through their chains: video in 2999,
// then the two audio files in 2998 and 2997.
std::vector<Slot> SourceSlots() {
  std::vector<Slot> out;
  for (int s = 0; s < 3; ++s) {
    PlayEvent e = PlayGetEvent(PlayFillerSlot(s));
    EXPECT_EQ(int32_t(e.start), 0);
    out.push_back({PlayFillerSlot(s), e.end, e.file, e.status, e.left, e.right});
  }
  return out;
}

// The video sets the length, or the audio where there is no video, as for reel 3. With neither,
// the length is 1079999. Levels are scaled by the masters, and reel 3 gives 80 and 90 because its
// audio was added without levels of its own. In the last case 2999 is both a slot number and the
// audio file 2000+999.
TEST(BuildSource, FilesLengthsAndLevels) {
  Media m;
  struct Case {
    int n;
    int32_t length;
    std::vector<Slot> slots;
  } cases[] = {
      {1, 300, {{2999, 300, 1, 0, 0, 0}, {2998, 300, 1001, 0, 40, 0}, {2997, 300, 2001, 0, 0, 81}}},
      {2, 300, {{2999, 300, 2, 0, 0, 0}, {2998, 300, 1002, 0, 48, 36}, {2997, 300, 2002, 1, 0, 0}}},
      {5, 300, {{2999, 300, 5, 0, 0, 0}, {2998, 300, 1005, 1, 0, 0}, {2997, 300, 2005, 1, 0, 0}}},
      {3, 300, {{2999, 300, 3, kPlayAudioOnly, 0, 0}, {2998, 300, 1003, 0, 80, 90}, {2997, 300, 2003, 1, 0, 0}}},
      {7,
       1079999,
       {{2999, 1079999, 7, kPlayMissing, 0, 0}, {2998, 1079999, 1007, 1, 0, 0}, {2997, 1079999, 2007, 1, 0, 0}}},
      {999,
       1079999,
       {{2999, 1079999, 999, kPlayBlack, 0, 0}, {2998, 1079999, 1999, 1, 0, 0}, {2997, 1079999, 2999, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(PlayBuildSource(int16_t(c.n), m.ed), c.length);
    EXPECT_EQ(SourceSlots(), c.slots);
    // The whole source is one event per stream, so each stream's head is its filler slot.
    for (int s = 0; s < kPlayStreams; ++s) EXPECT_EQ(PlayStreamHead(s), PlayFillerSlot(s));
    for (int slot = 2996; slot >= 2992; --slot) EXPECT_EQ(int16_t(PlayGetEvent(slot).status), kPlayBlack);
  }
  PlayEvent v = PlayGetEvent(2999);
  (void)v;
  // The loop ended on a reel without files, so reel 1 is built again to compare its offsets with
  // the file record: from the first frame to the end of the frames.
  PlayBuildSource(1, m.ed);
  const FileRec* r = PlayFileRecord(1);
  EXPECT_EQ(uint32_t(PlayGetEvent(2999).first_offset), uint32_t(r->first_frame));
  EXPECT_EQ(uint32_t(PlayGetEvent(2999).end_offset), uint32_t(r->frames_end));
}

// A still plays on the overlay stream in slot 2992 for a fixed 18000 frames, while the video slot
// under it is black or matte. Numbers 5 and 6 become 3505 and 3506, and only 3505 is registered;
// 600 is left as it is and counts as missing.
TEST(BuildSource, StillSources) {
  Media m;
  m.ed.still_source = true;
  struct Case {
    int n;
    bool matte;
    int16_t video, still;
    int file;
  } cases[] = {{5, false, kPlayBlack, kPlayPlays, 3505},
               {5, true, kPlayMatte, kPlayPlays, 3505},
               {6, false, kPlayBlack, kPlayMissing, 3506},
               {600, false, kPlayBlack, kPlayMissing, 600},
               {999, false, kPlayBlack, kPlayBlack, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    m.ed.matte = c.matte;
    EXPECT_EQ(PlayBuildSource(int16_t(c.n), m.ed), 18000);
    EXPECT_EQ(int16_t(PlayGetEvent(2999).status), c.video);
    EdOverlayEvent still = PlayGetOverlayEvent(2992);
    EXPECT_EQ(int16_t(still.status), c.still);
    EXPECT_EQ(int16_t(still.picture), c.file);
    EXPECT_EQ(int32_t(still.end), 18000);
    EXPECT_EQ(PlayStreamHead(kStreamOverlay), 2992);
  }
}

// Each capture run becomes a piece of its own, in slots from 2990 downwards. Runs ending at 100
// and 250 cut the 300 frames of reel 1 into 0-100, 100-250 and a rest of 250-300, which no run
// covers and whose time code offset is 0.
TEST(BuildSource, TapeTimeCodeCutsTheSourceAlongTheCaptureEdl) {
  Media m;
  PlayBuildHooks hooks;
  hooks.original_tc = CaptureDouble;
  PlaySetBuildHooks(hooks);
  m.ed.original_tc = true;
  m.ed.play_mode = 1;
  g_runs = {{100, 1000}, {250, 5000}};
  EXPECT_EQ(PlayBuildSource(1, m.ed), 300);
  EXPECT_EQ(PlayStreamHead(0), 2990);
  std::vector<uint32_t> at = m.media.FrameOffsets(1);
  struct Piece {
    int slot;
    int32_t start, end, tc;
    int prev, next;
  } want[] = {{2990, 0, 100, 1000, 0, 2989}, {2989, 100, 250, 5000, 2990, 2988}, {2988, 250, 300, 0, 2989, 0}};
  for (const Piece& p : want) {
    SCOPED_TRACE(p.slot);
    PlayEvent e = PlayGetEvent(p.slot);
    EXPECT_EQ(int32_t(e.start), p.start);
    EXPECT_EQ(int32_t(e.end), p.end);
    EXPECT_EQ(int32_t(e.source), p.start);
    EXPECT_EQ(int32_t(e.tc_offset), p.tc);
    EXPECT_EQ(int16_t(e.prev), p.prev);
    EXPECT_EQ(int16_t(e.next), p.next);
    EXPECT_EQ(int16_t(e.status), kPlayPlays);
    EXPECT_EQ(uint32_t(e.first_offset), at[size_t(p.start)]);
    EXPECT_EQ(uint32_t(e.end_offset),
              size_t(p.end) < at.size() ? at[size_t(p.end)] : uint32_t(PlayFileRecord(1)->frames_end));
  }
  // A run reaching past the source ends the cutting there.
  g_runs = {{400, 7}};
  // The run ends at 400 but the source at 300, so there is one piece, clipped to 300, with nothing
  // linked after it.
  PlayBuildSource(1, m.ed);
  EXPECT_EQ(int32_t(PlayGetEvent(2990).end), 300);
  EXPECT_EQ(int16_t(PlayGetEvent(2990).next), 0);
  // Not in mode 2, and not for a record-position cue in mode 0.
  m.ed.play_mode = 2;
  PlayBuildSource(1, m.ed);
  // The head is the plain filler slot again, which shows that the source was not cut.
  EXPECT_EQ(PlayStreamHead(0), 2999);
  m.ed.play_mode = 0;
  m.ed.record_position_cue = true;
  PlayBuildSource(1, m.ed);
  EXPECT_EQ(PlayStreamHead(0), 2999);
  // A missing file with no runs: one piece over the longest source.
  m.ed.record_position_cue = false;
  g_runs = {};
  PlayBuildSource(7, m.ed);
  EXPECT_EQ(PlayStreamHead(0), 2990);
  EXPECT_EQ(int32_t(PlayGetEvent(2990).end), 1079999);
  EXPECT_EQ(int16_t(PlayGetEvent(2990).status), kPlayMissing);
  PlaySetBuildHooks(PlayBuildHooks{});
}

// Lookups by frame over a built chain.
TEST(BuildEdl, EventsByFrame) {
  // Two events of 30 frames and an end of 90 give three spans: event 1 on 0-30, event 2 on 30-60
  // and the filler 2999 on 60-90.
  Media m;
  EdlFixture edl;
  edl.Append(0, 1, 0, 30);
  edl.Append(0, 2, 0, 30);
  m.ed.edl_end = 90;
  m.Build(edl);
  // A boundary frame belongs to the event that starts there, and frame 90 is already outside. Mind
  // the argument order: the frame comes first here, but the stream comes first in PlayEventAt.
  EXPECT_EQ(PlayFindStreamEvent(0, 0), 1);
  EXPECT_EQ(PlayFindStreamEvent(30, 0), 2);
  EXPECT_EQ(PlayFindStreamEvent(89, 0), 2999);
  EXPECT_EQ(PlayFindStreamEvent(90, 0), 0);
  // Setting the position caches event 2 for stream 0, and the lookups below start from there in
  // both directions.
  PlaySetPosition(45);
  EXPECT_EQ(PlayCachedEvent(0), 2);
  EXPECT_EQ(PlayEventAt(0, 10), 1);     // walked back
  EXPECT_EQ(PlayEventAt(0, 70), 2999);  // and on
  EXPECT_EQ(PlayEventAt(0, 90), 0);     // off the chain's end
  EXPECT_EQ(PlayEventAt(0, 29), 1);
  int16_t file = 0;
  int32_t frame = 0;
  // With 0 the search goes forward: the run of file 1 ends at frame 30, where event 2 takes over.
  EXPECT_EQ(PlayFindEventRun(1, 0, &file, &frame), 2);
  EXPECT_EQ(file, 1);
  EXPECT_EQ(frame, 30);
  EXPECT_EQ(PlayFindEventRun(2, 0, &file, &frame), 0);  // the filler extends the run to the end
  EXPECT_EQ(file, 2);
  EXPECT_EQ(frame, 90);
  // With 1 the search goes backward. The filler counts as part of file 2's run, so the run starts
  // at frame 30 and the event before it is 1.
  EXPECT_EQ(PlayFindEventRun(2999, 1, &file, &frame), 1);
  EXPECT_EQ(file, 2);
  EXPECT_EQ(frame, 30);
}

}  // namespace
