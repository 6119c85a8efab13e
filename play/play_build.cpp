// The EDL build, the single-source build and the lookups by frame (see
// play_build.h).
#include "play/play_build.h"

#include <vector>

#include "edl/edl_lists.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_lookup.h"
#include "play/shared_layout.h"

namespace {

// Turns the EDL, or one source file, into chains of linked play events, one chain for each stream,
// and finds the event that covers a frame. PlayBuildEdl walks each track that is on and hands
// every event and its successor to Converted, which fills play slots and passes state on through
// g: the last slot of the chain, the next transition slot and a cut forced by a lack of slots.
// OverlayBuild makes the overlay chain, and fillers then extend chains that end early. A completed
// build ends in PlaySetPosition, because the cached events of the old chains no longer hold.
constexpr int kFirstReel = 0, kLastReel = 999;
constexpr int kBlackReel = 999;
constexpr int kEffectsMax = kFirstStillId - kFirstEffectId - 1;  // effect files 1-499

struct Build {
  PlayBuildHooks hooks;
  const PlayEditorState* ed = nullptr;
  int track = 0;
  // 0 means nothing has been built on the chain yet, which PlayBuildEdl takes as the sign to put
  // one black filler there.
  int16_t last[kPlayStreams] = {};  // the last play event built on each chain
  int next_transition = kSlotTransitionFirst;
  // Set while the predecessor is converted and compared when the event itself is converted, so
  // both sides of the cut agree that no frames go to a transition.
  int16_t forced_cut = 0;        // an event whose incoming transition found no slot
  // Kept after the build, because PlayUndoOverlayRenumbering needs to know which slots were
  // changed.
  std::vector<int16_t> overlay;  // overlay slots renumbered, in chain order
  // A 'B' event (one retime had no room to split) sits on the video list
  // and on channel 1's: its channel-1 play event takes a slot of its own.
  std::vector<std::pair<int16_t, int16_t>> both;
};
Build g;
int16_t g_head[kPlayStreams] = {};
int16_t g_cached[kPlayStreams] = {};
int32_t g_position = 0;

// A file's record, or nothing for ids that are not positive.
PlayFile MediaOf(int id) { return id > 0 ? PlayFileOf(id) : PlayFile{}; }

bool ReelValid(int reel) { return reel >= kFirstReel && reel <= kLastReel; }
bool EffectValid(int n) { return n > 0 && n <= kEffectsMax; }
bool DissolveOrWipe(uint8_t t) { return t == 'D' || t == 'W'; }
bool IsTransitionSlot(int slot) { return slot >= kSlotTransitionFirst && slot <= kSlotTransitionLast; }
bool StillUsable(uint8_t status) {
  return status != kFileDeleted && status != kFileRegistering && status != kFileDamaged;
}
// Stricter than StillUsable: an overlay event of the EDL needs a ready file, while a single still
// source accepts any status but the three excluded there.
bool StillReady(int picture) {
  return picture >= 0 && picture <= kStillsMax && PlayFileRecord(kFirstStillId + picture)->status == kFileReady;
}

void MapBank() {
  if (g.hooks.map_event_bank) g.hooks.map_event_bank();
}
// Without a bank hook the EDL's events are always there and have displaced none of the engine's
// pages, so there is nothing to remap.
void MapEngine() {
  if (g.hooks.map_event_bank) PlayRemapEms();
}

PlayEvent Span(int32_t start, int32_t end, int16_t status) {
  PlayEvent e{};
  e.start = start;
  e.end = end;
  e.status = status;
  return e;
}

// The levels of an audio event on channel `channel` (percent x percent /
// 100, truncated): an odd channel always has its left level, its right
// one only with mixing or a mono file; an even channel the mirror image.
void Levels(PlayEvent* e, int channel, const PlayFile& m, bool mono) {
  // The product is taken before the division: a master of 75 and a file level of 75 give 5625 /
  // 100 = 56.
  int16_t left = int16_t(g.ed->master_left * m.left / 100), right = int16_t(g.ed->master_right * m.right / 100);
  bool both = g.ed->mixing || mono;
  e->left = (channel % 2 == 1 || both) ? left : int16_t(0);
  e->right = (channel % 2 == 0 || both) ? right : int16_t(0);
}

// The three offsets of a span of `needed` source frames from `source` of a
// file: false when a lookup failed.
bool Offsets(int id, const PlayFile& m, int32_t source, int32_t needed, PlayEvent* e) {
  // The file record already holds the offset of frame 0, so a span from source 0 needs no lookup
  // for its first frame.
  uint32_t first = m.first_frame, last = 0, end = 0;
  if (source != 0 && !PlayLookupFrame(id, source, &first)) return false;
  int32_t final_frame = source + needed - 1;
  // The end offset is that of the frame after the span: source 10 and 5 frames look up frames 14
  // and 15. A span up to the file's last frame has no following frame, so both values come from
  // the record.
  if (final_frame == m.frames - 1) {
    last = m.last_frame;
    end = m.frames_end;
  } else if (!PlayLookupFrame(id, final_frame, &last, final_frame + 1, &end)) {
    return false;
  }
  e->first_offset = first;
  e->last_offset = last;
  e->end_offset = end;
  return true;
}

// The cached offsets count only with the mark 'R' and when they lie in order inside the file's
// frame area; otherwise Converted looks them up again. They are stored signed and compared
// unsigned.
bool CacheUsable(const EdlEvent& ev, const PlayFile& m) {
  uint32_t first = uint32_t(int32_t(ev.playFirst)), last = uint32_t(int32_t(ev.playLast));
  uint32_t end = uint32_t(int32_t(ev.playEnd));
  return ev.mark == 'R' && first >= m.first_frame && first <= last && last < end && end <= m.frames_end;
}

// A play event whose chain must go on through `slot` though it shows
// nothing: a span of no frames.
void WriteLink(int16_t slot, int32_t at, int16_t prev, int16_t next) {
  // Start and end are equal, so a search for frame `at` passes the event, as its end is not after
  // the frame.
  PlayEvent e = Span(at, at, kPlayBlack);
  e.prev = prev;
  e.next = next;
  PlayPutEvent(slot, e);
}

bool Converted(int16_t number, EdlEvent* E, const EdlEvent* S);

// The slot of EDL event n's play event on the track being built.
int16_t SlotOf(int16_t n) {
  // Events normally use their own number as the play slot. On an audio track a 'B' event would
  // overwrite its video play event, so it gets a slot from the transition range. The pair is
  // remembered, so the neighbours' links and the event itself resolve to the same slot.
  if (g.track == 0 || n <= 0 || !EdlIsSlot(n) || EdlAt(n).kind != 'B') return n;
  for (const auto& [event, slot] : g.both)
    if (event == n) return slot;
  // With the range used up the result is 0: links to the event become 0 and Converted writes
  // nothing for it.
  if (g.next_transition > kSlotTransitionLast) return 0;
  int16_t slot = int16_t(g.next_transition++);
  g.both.push_back({n, slot});
  return slot;
}

// A 'B' event is on two lists at once, hence a link for each.
int16_t ListNext(const EdlEvent& e, int track) { return track == 0 ? e.videoNext : e.channelNext; }

bool EventSlot(int16_t n) { return n > 0 && n < kSlotOverlayBase && EdlIsSlot(n); }

// Events of track t in list order (bounded, and only slots of the bank
// below the overlay slots).
template <class F>
void WalkTrack(int t, F f) {
  int16_t n = gEdlLists.head[t];
  for (int steps = 0; EventSlot(n) && steps < gEdlEvents.capacity; ++steps) {
    // The link is read before the callback runs, because the callback may write the event back.
    // The step count ends a walk over links that form a loop.
    int16_t next = ListNext(EdlAt(n), t);
    if (!f(n)) return;
    n = next;
  }
}

void OverlayBuild() {
  const PlayEditorState& ed = *g.ed;
  g.overlay.clear();
  int16_t k = ed.overlay_head;
  auto in_range = [](int16_t s) { return s > 0 && s <= kOverlaySlotsMax; };
  while (in_range(k) && int(g.overlay.size()) < kOverlaySlotsMax) {
    // A slot met a second time ends the walk, since its links and picture have already been
    // converted and must not be converted again.
    bool seen = false;
    for (int16_t v : g.overlay) seen = seen || v == k;
    if (seen) break;
    int slot = kSlotOverlayBase + k;
    EdOverlayEvent ov = PlayGetOverlayEvent(slot);
    int16_t next = ov.next, prev = ov.prev;
    // The editor numbers overlay slots from 1, the play chain from the overlay base: link 5
    // becomes base + 5. A link out of range becomes 0, the end of the chain.
    ov.prev = in_range(prev) ? int16_t(prev + kSlotOverlayBase) : int16_t(0);
    ov.next = in_range(next) ? int16_t(next + kSlotOverlayBase) : int16_t(0);
    int16_t picture = ov.picture;
    // A muted overlay track keeps its events as black spans, unlike the other streams, which get a
    // filler instead. The picture number stays as it is here, since no file is to be shown.
    if (!ed.stream_on[kStreamOverlay] || picture == kPictureNone) {
      ov.status = kPlayBlack;
    } else if (StillReady(picture)) {
      ov.picture = int16_t(kFirstStillId + picture);
      ov.status = kPlayPlays;
    } else {
      ov.status = kPlayMissing;
    }
    PlayPutOverlayEvent(slot, ov);
    g.overlay.push_back(k);
    k = next;
  }
  if (!g.overlay.empty()) {
    g_head[kStreamOverlay] = int16_t(kSlotOverlayBase + g.overlay.front());
    g.last[kStreamOverlay] = int16_t(kSlotOverlayBase + g.overlay.back());
    // The walk can stop at a repeated slot or at the slot limit with a link still leading on, so
    // the last slot collected is made the end of the chain.
    EdOverlayEvent tail = PlayGetOverlayEvent(g.last[kStreamOverlay]);
    tail.next = 0;
    PlayPutOverlayEvent(g.last[kStreamOverlay], tail);
    return;
  }
  // An empty overlay track still needs a head, so one black event goes into the editor's free
  // slot, or slot 1 if that number is out of range. It is not added to g.overlay, so the undo
  // leaves it alone.
  int16_t free_slot = ed.next_free_overlay;
  if (free_slot < 1 || free_slot >= kSlotTransitionFirst - kSlotOverlayBase) free_slot = 1;
  int slot = kSlotOverlayBase + free_slot;
  EdOverlayEvent empty{};
  empty.start = 0;
  empty.end = ed.edl_end;
  // The hold is clamped because it has 16 bits: an EDL end of 40000 gives 32767.
  empty.hold = int16_t(ed.edl_end > 32767 ? 32767 : ed.edl_end);
  empty.picture = kPictureNone;
  empty.status = kPlayBlack;
  PlayPutOverlayEvent(slot, empty);
  g_head[kStreamOverlay] = int16_t(slot);
  g.last[kStreamOverlay] = int16_t(slot);
}

}  // namespace

void PlaySetBuildHooks(const PlayBuildHooks& hooks) { g.hooks = hooks; }

// Drops the result of the lookup. PlayBuildEdl calls Converted directly, because it needs that
// result to decide on the 'R' mark.
void PlayBuildEventEntries(int16_t number, EdlEvent* E, const EdlEvent* S) { Converted(number, E, S); }

namespace {

// PlayBuildEventEntries; false when a lookup failed (the event then keeps
// its mark, so the next build looks it up again).
bool Converted(int16_t number, EdlEvent* E, const EdlEvent* S) {
  // E and S are copies, and the caller stores E again. The steps depend on their order: the
  // outgoing transition shortens the event's span, and g.last must be read for the back link
  // before it moves on.
  const PlayEditorState& ed = *g.ed;
  const int track = g.track;
  const bool video = track == 0;
  const int reel = E->roll;
  const bool reel_ok = ReelValid(reel);
  // The play cache belongs to the event's video part.
  const bool shared = !video && E->kind == 'B';
  const int16_t slot = SlotOf(number);
  // An event without a slot counts as converted, as no lookup has failed.
  if (!slot) return true;

  // 1. The file.
  int file = video ? reel : reel + kFirstAudioLeftId;
  // Audio starts from the left file. An even channel takes the right file only if the left one
  // exists with the letter 'L'; otherwise the left file's id stays, so a mono file serves both odd
  // and even channels.
  if (!video && reel_ok) {
    PlayFile left = MediaOf(file);
    if (left.exists() && left.letter == 'L' && track % 2 == 0) file = reel + kFirstAudioRightId;
  }
  // 2. Links.
  int16_t prev = video ? (E->videoPrev > 0 ? g.last[track] : int16_t(0))
                       : (E->channelPrev > 0 ? SlotOf(E->channelPrev) : int16_t(0));
  // The video back link is g.last, which may be a transition slot. Audio chains hold no
  // transitions, so the list's own links serve. This forward link is replaced below when a
  // transition follows.
  int16_t next = S ? SlotOf(S->number) : int16_t(0);
  // 3. Incoming transition.
  int32_t half_in = 0, half_out = 0;
  // The same conditions are tested for the successor below, so a transition takes frames from both
  // events or from neither. For a length of 5 this event gives up 2 frames and its predecessor 3.
  if (video && ed.spfx && DissolveOrWipe(E->transition) && E->effectFile > 0 && E->length > 0 && g.forced_cut != number)
    half_in = E->length / 2;
  // 4. Outgoing transition.
  int16_t T = 0;
  PlayEvent t{};
  if (video && S && ed.spfx && DissolveOrWipe(S->transition) && S->effectFile > 0 && S->length > 0) {
    if (g.next_transition > kSlotTransitionLast) {
      g.forced_cut = S->number;  // no slot left: the cut plays
    } else {
      T = int16_t(g.next_transition++);
      int32_t L = S->length;
      int n = S->effectFile;
      t.file = int16_t(kFirstEffectId + n);
      // The transition lies around the cut, the odd frame before it: a record out of 100 and a
      // length of 5 give 97 to 102.
      t.start = E->recordOut - (L + 1) / 2;
      t.end = t.start + L;
      t.prev = slot;
      int32_t successor_length = S->recordOut - S->recordIn;
      // A successor no longer than L / 2 is covered by the transition, so the link goes to the
      // event after it. With L = 10 a successor of 5 frames is passed over, one of 6 is linked.
      t.next = successor_length <= L / 2 ? int16_t(S->videoNext > 0 ? int16_t(S->videoNext) : int16_t(0))
                                         : int16_t(S->number);
      t.status = kPlayMissing;
      if (EffectValid(n)) {
        PlayFile fx = MediaOf(kFirstEffectId + n);
        t.first_offset = fx.first_frame;
        t.last_offset = fx.last_frame;
        t.end_offset = fx.frames_end;
        // The effect file must have exactly as many frames as the transition; with any other
        // length the status stays missing.
        if (fx.frames == L) t.status = kPlayPlays;
      }
      next = T;
      half_out = (L + 1) / 2;
    }
  }
  // 5. The event's own span.
  int32_t start = E->recordIn + half_in, end = E->recordOut - half_out;
  // The transitions have used up the whole event. What happens to its slot depends on whether a
  // transition follows it, one before it covers it, or neither.
  if (start >= end) {
    if (T) {
      PlayPutEvent(T, t);
      // The predecessor links to the event's own slot, not to T. The transition is therefore
      // copied there with the event's back link, and g.last names the copy so that the chain
      // continues from it.
      PlayEvent copy = t;
      copy.prev = prev;
      PlayPutEvent(slot, copy);
      g.last[track] = slot;
    } else if (IsTransitionSlot(g.last[track])) {
      if (!S) {  // the last event of the track, covered by the transition before it
        // The covering transition is copied into the last event's slot, and the event before it is
        // linked to that copy. With a successor nothing is written, as the transition already
        // links past this event.
        PlayEvent copy = PlayGetEvent(g.last[track]);
        copy.next = 0;
        PlayPutEvent(slot, copy);
        if (PlaySlotValid(copy.prev)) {
          PlayEvent p = PlayGetEvent(copy.prev);
          p.next = slot;
          PlayPutEvent(copy.prev, p);
        }
        g.last[track] = slot;
      }
    } else {  // a span of nothing that no transition skips: the chain goes on through it
      WriteLink(slot, E->recordIn, prev, next);
      g.last[track] = slot;
    }
    return true;
  }
  // 6. The event's play event.
  g.last[track] = T ? T : slot;
  if (T) PlayPutEvent(T, t);
  PlayEvent e{};
  e.start = start;
  e.end = end;
  e.prev = prev;
  e.next = next;
  // The transition shows the first half_in frames: a source in of 40 with a half of 2 starts the
  // event at frame 42.
  e.source = E->sourceIn + half_in;
  bool hold = (uint16_t(E->flags) & kEdlHoldBit) && ed.spfx;
  int32_t needed = end - start;
  bool id_ok = reel_ok;
  // A hold repeats one source frame over the whole span, so the boundary check and the lookup ask
  // for one frame, and the start is not moved by the transition.
  if (hold) {
    e.source = E->sourceIn;
    needed = 1;
    // A hold with a transition of length 1 takes its picture from frame 0 of the effect file, so
    // the effect number is checked instead of the reel.
    if (DissolveOrWipe(E->transition) && E->length == 1 && E->effectFile > 0) {
      file = kFirstEffectId + E->effectFile;
      e.source = 0;
      id_ok = EffectValid(E->effectFile);
    }
  }
  e.file = int16_t(file);
  // 7. The check.
  PlayFile m = id_ok ? MediaOf(file) : PlayFile{};
  int32_t source = e.source;
  // The sum is formed in 64 bits so that a large source number cannot overflow. Of 100 frames,
  // source 90 with 10 needed just fits; with 11 it does not, and the event gets the boundary
  // status.
  bool plays = m.exists() && source >= 0 && int64_t(source) + needed <= m.frames;
  bool converted = true;
  if (plays && reel != kBlackReel) {
    e.status = hold ? kPlayHold : kPlayPlays;
    if (!video) Levels(&e, track, m, file < kFirstAudioRightId && m.letter != 'L');
    // 8. Offsets, from the play cache or the directory.
    if (!shared && CacheUsable(*E, m)) {
      e.first_offset = uint32_t(int32_t(E->playFirst));
      e.last_offset = uint32_t(int32_t(E->playLast));
      e.end_offset = uint32_t(int32_t(E->playEnd));
    } else if (Offsets(file, m, source, needed, &e)) {
      if (!shared) {
        E->playFirst = int32_t(uint32_t(e.first_offset));
        E->playLast = int32_t(uint32_t(e.last_offset));
        E->playEnd = int32_t(uint32_t(e.end_offset));
      }
    } else {
      // After a failed lookup the event stays in the chain as a silent bad frame.
      e.first_offset = e.last_offset = e.end_offset = 0u;
      e.left = e.right = int16_t(0);
      e.status = kPlayBadFrame;
      converted = false;
    }
  } else {
    // 9. Why it does not play.
    if (reel == kBlackReel)
      e.status = kPlayBlack;
    else if (m.exists())
      e.status = kPlayBoundary;
    else if (video && !reel_ok)
      e.status = kPlayMissing;
    else if (video && file < kFirstAudioLeftId)
      e.status = (MediaOf(reel + kFirstAudioLeftId).exists() || MediaOf(reel + kFirstAudioRightId).exists())
                     ? kPlayAudioOnly
                     : kPlayMissing;
    else
      e.status = kPlayBlack;
  }
  // Written whatever the status, so a file that cannot play leaves no gap in the chain.
  PlayPutEvent(slot, e);
  return converted;
}

}  // namespace

int PlayBuildEdl(const PlayEditorState& ed) {
  g.ed = &ed;
  MapBank();
  bool empty = ed.overlay_head == 0;
  for (int t = 0; t < kEdlTracks; ++t) empty = empty && !EventSlot(gEdlLists.head[t]);
  // Returns before any head or slot has changed, so the chains of the build before remain.
  if (empty) return -1;
  // The events still to convert, up to the box's limit.
  int unconverted = 0;
  // Counts only as far as the limit, which is all the box needs to know. A 'B' event counts once
  // on each of its lists.
  for (int t = 0; t < kEdlTracks && unconverted < kUnconvertedLimit; ++t) {
    if (!ed.stream_on[t]) continue;
    WalkTrack(t, [&](int16_t n) {
      if (EdlAt(n).mark != 'R') ++unconverted;
      return unconverted < kUnconvertedLimit;
    });
  }
  bool box = unconverted >= kUnconvertedLimit && g.hooks.init_box;
  if (box) g.hooks.init_box(true);
  // Reset once a build and not for each track, because video transitions and the audio slots of
  // 'B' events share this range.
  g.next_transition = kSlotTransitionFirst;
  g.forced_cut = 0;
  g.both.clear();
  for (int t = 0; t < kEdlTracks; ++t) {
    g.track = t;
    g.last[t] = 0;
    if (ed.stream_on[t] && EventSlot(gEdlLists.head[t])) {
      g_head[t] = SlotOf(gEdlLists.head[t]);
      WalkTrack(t, [&](int16_t n) {
        // Both events are copied out while the bank is mapped, since MapEngine may take it away. E
        // is stored again after MapBank has brought it back.
        EdlEvent E = EdlAt(n), S{};
        int16_t s = ListNext(E, t);
        bool has_successor = EventSlot(s);
        if (has_successor) S = EdlAt(s);
        MapEngine();
        bool converted = Converted(n, &E, has_successor ? &S : nullptr);
        MapBank();
        if (converted) E.mark = 'R';
        EdlAt(n) = E;
        return true;
      });
      // The walk leaves the event bank mapped, so the engine's pages return before more play
      // events are written.
      MapEngine();
    }
    // Reached for a muted or empty track, and for one whose events all went without a slot.
    if (g.last[t] == 0) {
      PlayPutEvent(PlayFillerSlot(t), Span(0, ed.edl_end, kPlayBlack));
      g_head[t] = int16_t(PlayFillerSlot(t));
      g.last[t] = g_head[t];
    }
  }
  OverlayBuild();
  if (box) g.hooks.init_box(false);
  // The fillers after each chain's last event.
  for (int s = 0; s < kPlayStreams; ++s) {
    int16_t last = g.last[s];
    PlayEvent e = PlayGetEvent(last);
    // Example: a last event ending at 80 in an EDL of 100 gets a filler from 80 to 100. A chain
    // that is already just a filler reaches the end, so this test also keeps the filler from being
    // linked to itself.
    if (e.end >= ed.edl_end) continue;
    int16_t filler = int16_t(PlayFillerSlot(s));
    PlayEvent f = Span(e.end, ed.edl_end, kPlayBlack);
    f.prev = last;
    PlayPutEvent(filler, f);
    e.next = filler;
    PlayPutEvent(last, e);
  }
  // The cached events still name slots of the old chains; they are searched again from the new
  // heads.
  PlaySetPosition(g_position);
  return 0;
}

// Has to run before the next EDL build, whose OverlayBuild expects the editor's own numbers and
// clears the list used here. A second call finds the list empty and does nothing.
void PlayUndoOverlayRenumbering() {
  auto back = [](int16_t s) { return s > kSlotOverlayBase ? int16_t(s - kSlotOverlayBase) : int16_t(0); };
  for (size_t i = 0; i < g.overlay.size(); ++i) {
    int slot = kSlotOverlayBase + g.overlay[i];
    EdOverlayEvent ov = PlayGetOverlayEvent(slot);
    ov.prev = back(ov.prev);
    ov.next = i + 1 < g.overlay.size() ? back(ov.next) : int16_t(0);
    // Only a ready picture had the file id base added, so the size of the number tells whether to
    // take it off.
    if (ov.picture >= kFirstStillId) ov.picture = int16_t(ov.picture - kFirstStillId);
    PlayPutOverlayEvent(slot, ov);
  }
  g.overlay.clear();
}

int32_t PlayBuildSource(int16_t n, const PlayEditorState& ed) {
  g.ed = &ed;
  // Every chain starts at its stream's filler slot; only the tape pieces below give the video
  // stream another head.
  for (int s = 0; s < kPlayStreams; ++s) g_head[s] = int16_t(PlayFillerSlot(s));
  if (ed.still_source) {
    for (int s = 0; s < kPlayStreams; ++s) {
      int16_t status = s == kStreamVideo ? (ed.matte ? kPlayMatte : kPlayBlack) : kPlayBlack;
      PlayPutEvent(PlayFillerSlot(s), Span(0, kStillSourceLength, status));
    }
    EdOverlayEvent still{};
    still.end = kStillSourceLength;
    still.picture = n;
    still.status = kPlayBlack;
    if (n != kPictureNone) {
      // The range is tested first, because PlayFileRecord stops the play on an id it cannot reach.
      bool ok = n >= 0 && n <= kStillsMax && StillUsable(PlayFileRecord(kFirstStillId + n)->status);
      still.status = ok ? kPlayPlays : kPlayMissing;
      if (n >= 0 && n <= kStillsMax) still.picture = int16_t(kFirstStillId + n);
    }
    PlayPutOverlayEvent(kSlotSourceStill, still);
    PlaySetPosition(g_position);
    return kStillSourceLength;
  }
  // No source (0) and black (999) are black; a number outside the reels
  // names no file.
  const bool none = n == 0 || n == kBlackReel;
  const bool valid = !none && ReelValid(n);
  PlayFile video = valid ? MediaOf(n) : PlayFile{};
  PlayFile left = valid ? MediaOf(n + kFirstAudioLeftId) : PlayFile{};
  PlayFile right = valid ? MediaOf(n + kFirstAudioRightId) : PlayFile{};
  // The video sets the length, then the left audio. A right file alone does not, so the default
  // length applies.
  int32_t length = video.exists() ? video.frames : left.exists() ? left.frames : kSourceLengthMissing;
  int16_t missing = none ? kPlayBlack : (left.exists() || right.exists()) ? kPlayAudioOnly : kPlayMissing;

  // Video, plain.
  PlayEvent v = Span(0, length, video.exists() ? int16_t(kPlayPlays) : missing);
  v.file = n;
  if (video.exists()) {
    v.first_offset = video.first_frame;
    v.last_offset = video.last_frame;
    v.end_offset = video.frames_end;
  }
  PlayPutEvent(kSlotSourceVideo, v);
  // Video cut into pieces along the capture EDL's tape time code.
  bool pieces = false;
  bool tape = ed.original_tc && (ed.play_mode == 1 || (ed.play_mode == 0 && !ed.record_position_cue));
  if (tape && g.hooks.original_tc) {
    int16_t index = 1;
    int32_t at = 0;
    int i = 0;
    // Pieces fill slots downwards, so the previous piece is at slot + 1 and gets its forward link
    // once this one is written. Play frames and source frames are the same here, hence source =
    // start.
    auto piece = [&](int32_t start, int32_t end, int32_t tc) {
      int slot = kSlotPieceFirst - i;
      PlayEvent p = Span(start, end, video.exists() ? int16_t(kPlayPlays) : missing);
      p.file = n;
      p.source = start;
      p.tc_offset = tc;
      p.prev = i ? int16_t(slot + 1) : int16_t(0);
      if (video.exists() && !Offsets(n, video, start, end - start, &p)) p.status = kPlayBadFrame;
      PlayPutEvent(slot, p);
      if (i) {
        PlayEvent before = PlayGetEvent(slot + 1);
        before.next = int16_t(slot);
        PlayPutEvent(slot + 1, before);
      }
      ++i;
    };
    while (kSlotPieceFirst - i >= kSlotPieceLast && at < length) {
      int32_t end = at, offset = 0;
      // A run that does not move forward ends the loop, which would otherwise repeat at the same
      // frame.
      if (g.hooks.original_tc(&index, &end, &offset, n) == 0 || end <= at) break;
      if (end > length) end = length;
      piece(at, end, offset);
      at = end;
    }
    // Video beyond the last run becomes one more piece with no tape offset, if a slot is left.
    if (video.exists() && at < length && kSlotPieceFirst - i >= kSlotPieceLast) piece(at, length, 0);
    // The video head will point at the first piece slot, so that slot must hold an event even when
    // no run was found.
    if (i == 0) {
      PlayEvent whole = Span(0, kSourceLengthMissing, missing);
      whole.file = n;
      PlayPutEvent(kSlotPieceFirst, whole);
    }
    pieces = true;
  }
  // Left (or mono) audio.
  PlayEvent a = Span(0, length, kPlayBlack);
  a.file = int16_t(n + kFirstAudioLeftId);
  if (left.exists()) {
    a.status = kPlayPlays;
    a.first_offset = left.first_frame;
    a.last_offset = left.last_frame;
    a.end_offset = left.frames_end;
    a.left = int16_t(left.left * ed.master_left / 100);
    a.right = left.letter == 'L' ? int16_t(0) : int16_t(left.right * ed.master_right / 100);
    // Sound of another length than the video is replaced by a black event, which also drops the
    // offsets and levels set above.
    if (video.exists() && left.frames != length) {
      a = Span(0, length, kPlayBlack);
      a.file = int16_t(n + kFirstAudioLeftId);
    }
  }
  PlayPutEvent(kSlotSourceLeft, a);
  // Right audio.
  PlayEvent r = Span(0, length, kPlayBlack);
  r.file = int16_t(n + kFirstAudioRightId);
  // Without video the right file must match the left one's length, or the default length if there
  // is no left file either.
  if (right.exists() && right.frames == length) {
    r.status = kPlayPlays;
    r.first_offset = right.first_frame;
    r.last_offset = right.last_frame;
    r.end_offset = right.frames_end;
    r.right = int16_t(right.right * ed.master_right / 100);
  }
  PlayPutEvent(kSlotSourceRight, r);
  for (int slot = kSlotSourceRight - 1; slot >= kSlotSourceStill; --slot)
    PlayPutEvent(slot, Span(0, length, kPlayBlack));
  if (pieces) g_head[kStreamVideo] = int16_t(kSlotPieceFirst);
  PlaySetPosition(g_position);
  return length;
}

int16_t PlayStreamHead(int stream) { return stream >= 0 && stream < kPlayStreams ? g_head[stream] : int16_t(0); }
// Leaves the cached event as it was; PlaySetPosition finds it again from the new head.
void PlaySetStreamHead(int stream, int16_t slot) {
  if (stream >= 0 && stream < kPlayStreams) g_head[stream] = slot;
}
int16_t PlayCachedEvent(int stream) { return stream >= 0 && stream < kPlayStreams ? g_cached[stream] : int16_t(0); }

int16_t PlayFindStreamEvent(int32_t frame, int stream) {
  int16_t e = PlayStreamHead(stream);
  for (int steps = 0; PlaySlotValid(e) && steps < kEventSlots; ++steps) {
    PlayEvent ev = PlayGetEvent(e);
    // Ends are exclusive: with events 0-50 and 50-80, frame 50 gives the second. The start is not
    // tested, so a frame before the chain gives its first event.
    if (ev.end > frame) return e;
    e = ev.next;
  }
  return 0;
}

int16_t PlayEventAt(int stream, int32_t frame) {
  if (stream < 0 || stream >= kPlayStreams) return 0;
  int16_t e = g_cached[stream];
  if (!PlaySlotValid(e)) {
    e = PlayFindStreamEvent(frame, stream);
  } else {
    for (int steps = 0; steps < kEventSlots; ++steps) {
      PlayEvent ev = PlayGetEvent(e);
      // Steps forward or back from the cached event, so neighbouring frames cost few links. An
      // event of no frames holds no frame and is passed in both directions.
      int16_t to = frame >= ev.end ? int16_t(ev.next) : frame < ev.start ? int16_t(ev.prev) : e;
      if (to == e) break;
      e = PlaySlotValid(to) ? to : int16_t(0);
      if (!e) break;
    }
  }
  // A walk off the chain caches 0, and the next call then searches from the head.
  g_cached[stream] = e;
  return e;
}

void PlaySetPosition(int32_t frame) {
  g_position = frame;
  for (int s = 0; s < kPlayStreams; ++s) g_cached[s] = PlayFindStreamEvent(frame, s);
}

int32_t PlayPosition() { return g_position; }

int16_t PlayFindEventRun(int16_t event, int direction, int16_t* file, int32_t* frame) {
  *file = -1;
  int16_t e = event, last = event;
  for (int steps = 0; PlaySlotValid(e) && steps < kEventSlots; ++steps) {
    PlayEvent ev = PlayGetEvent(e);
    // Other statuses, a hold among them, neither fix the file nor end the run.
    if (ev.status == kPlayPlays) {
      if (*file < 0) {
        *file = ev.file;
      } else if (ev.file != *file) {
        *frame = direction == 0 ? int32_t(ev.start) : int32_t(ev.end);
        return e;
      }
    }
    last = e;
    e = direction == 0 ? int16_t(ev.next) : int16_t(ev.prev);
  }
  PlayEvent l = PlaySlotValid(last) ? PlayGetEvent(last) : PlayEvent{};
  *frame = direction == 0 ? int32_t(l.end) : int32_t(l.start);
  return 0;
}
