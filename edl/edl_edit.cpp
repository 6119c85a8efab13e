// Edit primitives and repair passes. The lists and their invariants are
// described in edl_lists.h; every pass here leaves them intact.
#include "edl/edl_edit.h"

#include <cstdio>
#include <vector>

#include "edl/edl_editor.h"
#include "edl/edl_lists.h"

EdlTrimState gEdlTrim;

namespace {

bool IsBlack(const EdlEvent& e) { return e.roll == kEdlBlackReel; }

// The events of one track in list order, walked with the merge iterator
// with only that track's cursor started.
template <typename F>
void EachOnTrack(int16_t track, F f) {
  int16_t c[kEdlTracks] = {};  // c[0] the video cursor, c[1..6] the channels
  c[track] = gEdlLists.head[track];
  int16_t e = 0;
  while (EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
    if (!f(e)) return;
  }
}

uint8_t KindFor(int16_t track) { return track == 0 ? 'V' : 'A'; }
uint8_t ChannelFor(int16_t track) { return uint8_t(track == 0 ? 0 : track); }

// A copy of `e` as a cut, linked after `after` on its own lists: the second
// part of a split, which keeps the event's flags (a held event stays held).
int16_t InsertCutCopy(int16_t e, int16_t after) {
  const EdlEvent src = EdlAt(e);
  int16_t n = EdlInsertEvent(nullptr, src.roll, src.kind, src.channel, EdlTransitionWord('C', 0), 0, src.sourceIn,
                             src.sourceOut, src.recordIn, src.recordOut, after);
  if (n) EdlAt(n).flags = src.flags;
  return n;
}

}  // namespace

bool EdlInsertClip(int32_t time, int32_t source_in, int32_t length, int16_t track, int16_t reel) {
  EdlEd().MapEventBank();
  EdlTrackLists& L = gEdlLists;
  if (track < 0 || track > 6) return false;
  auto insert = [&](int16_t after) {
    int16_t n = EdlInsertEvent(nullptr, reel, KindFor(track), ChannelFor(track), EdlTransitionWord('C', 0), 0,
                               source_in, source_in + length, time, time + length, after);
    if (n) L.lastInserted = n;
    return n;
  };
  if (L.head[track] == 0) return insert(0) != 0;

  int16_t e = EdlFindEventAt(track, time);
  if (e > 0) {
    int16_t p = EdlPrevOnTrack(e, track);
    if (p > 0 && EdlAt(p).recordOut == time) e = p;
  }
  if (e < 0) return insert(0) != 0;  // before the track's first event
  int32_t cut_end = e > 0 ? int32_t(EdlAt(e).recordOut) : int32_t(EdlAt(L.tail[track]).recordOut);
  if (e == 0) return insert(L.tail[track]) != 0;  // at or beyond the track's end
  if (time == L.edlStart) return insert(0) != 0;
  if (time == cut_end) return insert(e) != 0;

  // Inside e: the clip, then the rest of e resuming where the first part stops.
  if (EdlFreeSlots() < 2) return false;
  int16_t clip = insert(e);
  int16_t rest = InsertCutCopy(e, clip);
  EdlMoveEventEdge(time, 0, e);
  EdlMoveEventEdge(0, time, rest);
  return true;
}

bool EdlRemoveRange(int32_t start, int32_t length, int16_t track) {
  EdlEd().MapEventBank();
  const EdlTrackLists& L = gEdlLists;
  if (track < 0 || track > 6) return false;
  int32_t end = start + length;
  int16_t tail = L.tail[track];
  int32_t last_frame = tail ? int32_t(EdlAt(tail).recordOut) - 1 : 0;
  if (length == 0 && !(tail && start == last_frame)) return true;
  // A range that stops one frame short of the track's end is taken to the
  // end: the record position rests at most on the last frame.
  if (tail && end == last_frame) end += 1;

  int16_t f = EdlFindEventAt(track, start);
  int16_t g = EdlFindEventAt(track, end - 1);
  if (f < 1) return f == -10000 || f == 0;
  if (g < 0) return false;
  if (g == 0) {
    if (!tail) return false;
    g = tail;
    end = EdlAt(tail).recordOut;
  }

  if (f != g) {
    bool f_at_start = EdlAt(f).recordIn == start;
    if (!f_at_start) EdlMoveEventEdge(start, 0, f);
    // Everything strictly between f and g leaves the track.
    std::vector<int16_t> between;
    bool inside = false;
    EachOnTrack(track, [&](int16_t n) {
      if (n == g) return false;
      if (inside) between.push_back(n);
      if (n == f) inside = true;
      return true;
    });
    for (int16_t n : between) EdlUnlinkEvent(n, track);
    if (f_at_start) EdlUnlinkEvent(f, track);
    if (end >= EdlAt(g).recordOut) {
      EdlUnlinkEvent(g, track);
    } else {
      EdlMoveEventEdge(0, end, g);
    }
    return true;
  }

  EdlEvent& e = EdlAt(f);
  if (e.recordIn == start) {
    if (end >= e.recordOut) {
      EdlUnlinkEvent(f, track);
    } else {
      EdlMoveEventEdge(0, end, f);
    }
  } else if (end >= e.recordOut) {
    EdlMoveEventEdge(start, 0, f);
  } else {
    if (EdlFreeSlots() < 1) return false;
    int16_t rest = InsertCutCopy(f, f);
    EdlMoveEventEdge(start, 0, f);
    EdlMoveEventEdge(0, end, rest);
  }
  return true;
}

bool EdlRemoveExact(int32_t start, int32_t length, int16_t track) {
  if (length <= 0) return true;
  EdlEd().MapEventBank();
  EdlTrackLists& L = gEdlLists;
  int16_t tail = L.tail[track];
  if (tail == 0 || start + length != EdlAt(tail).recordOut - 1) return EdlRemoveRange(start, length, track);
  // The primitive would take the last frame too: lengthen the tail by one
  // frame for the call, so the range no longer stops one short of the end,
  // and take the frame off whichever event is the tail afterwards.
  EdlAt(tail).recordOut = EdlAt(tail).recordOut + 1;
  EdlAt(tail).sourceOut = EdlAt(tail).sourceOut + 1;
  bool ok = EdlRemoveRange(start, length, track);
  tail = L.tail[track];
  EdlAt(tail).recordOut = EdlAt(tail).recordOut - 1;
  EdlAt(tail).sourceOut = EdlAt(tail).sourceOut - 1;
  return ok;
}

bool EdlRetime() {
  EdlEd().MapEventBank();
  EdlTrackLists& L = gEdlLists;
  bool all_split = true;
  static const int16_t kOrder[kEdlTracks] = {1, 0, 2, 3, 4, 5, 6};
  for (int16_t track : kOrder) {
    int32_t time = L.edlStart;
    int steps = gEdlEvents.capacity * 2;
    for (int16_t n = L.head[track]; n > 0 && steps-- > 0; n = EdlNextOnTrack(n, track)) {
      if (track == 0 && EdlAt(n).kind == 'B') {
        if (EdlFreeSlots() < 1) {
          all_split = false;
        } else {
          // The picture leaves the 'B' event, which stays on channel 1 as an
          // audio cut; a new video event takes its place with its transition.
          EdlEvent& b = EdlAt(n);
          uint16_t word = EdlTransitionWord(b.transition, b.wipe);
          int16_t length = b.length;
          uint16_t flags = b.flags;
          int16_t prev = b.videoPrev;
          int32_t span = EdlSub(b.sourceOut, b.sourceIn);
          EdlUnlinkEvent(n, 0);
          const EdlEvent& a = EdlAt(n);
          int16_t v = EdlInsertEvent(nullptr, a.roll, 'V', 0, word, length, a.sourceIn, a.sourceOut, time, EdlAdd(time, span),
                                     prev > 0 ? prev : 0);
          // The hold bit belongs to the picture: keep the freeze.
          EdlAt(v).flags = uint16_t(flags & kEdlHoldBit);
          n = v;
        }
      }
      EdlEvent& e = EdlAt(n);
      e.recordIn = time;
      e.recordOut = EdlAdd(time, EdlSub(e.sourceOut, e.sourceIn));
      if (e.sourceIn < 0) {
        e.sourceOut = EdlSub(e.sourceOut, e.sourceIn);
        e.sourceIn = 0;
      }
      time = e.recordOut;
    }
  }
  return all_split;
}

void EdlJoinEvents(int16_t prev, int16_t cur, int16_t track) {
  EdlEd().MapEventBank();
  EdlEvent& p = EdlAt(prev);
  EdlEvent& c = EdlAt(cur);
  c.recordIn = p.recordIn;
  if (c.transition == 'C') {
    c.transition = p.transition;
    c.wipe = p.wipe;
    c.length = p.length;
    c.effectFile = p.effectFile;
  } else {
    c.effectFile = 0;
  }
  EdlMarkChanged(c);
  int16_t keep = c.effectFile;
  EdlUnlinkEvent(prev, track);
  EdlAt(cur).effectFile = keep;
}

bool EdlClean() {
  EdlEd().MapEventBank();
  for (int16_t track = 0; track < kEdlTracks; ++track) {
    int16_t prev = 0;
    bool bad = false;
    EachOnTrack(track, [&](int16_t cur) {
      if (prev == 0) {
        prev = cur;
        return true;
      }
      EdlEvent& p = EdlAt(prev);
      EdlEvent& c = EdlAt(cur);
      if (IsBlack(p)) {
        int32_t len = EdlSub(p.sourceOut, p.sourceIn);
        p.sourceIn = kEdlBlackSourceIn;
        p.sourceOut = EdlAdd(kEdlBlackSourceIn, len);
      }
      if (p.recordOut != c.recordIn) {
        char text[40];
        std::snprintf(text, sizeof text, " EDL is bad at Ev: %4d ", int(cur));
        EdlEd().EdMessageBox(EdlBoxPlace::kCentred, "Unclean EDL", text);
        bad = true;
        return false;
      }
      bool no_hold = !(p.flags & kEdlHoldBit) && !(c.flags & kEdlHoldBit);
      bool trim_pieces = gEdlTrim.inProgress && c.mark == 'J' && p.flags == kEdlHoldBit && c.flags == kEdlHoldBit;
      if (p.roll == c.roll && p.kind == c.kind && (no_hold || trim_pieces)) {
        if (p.sourceOut == c.sourceIn) {
          c.sourceIn = p.sourceIn;
          EdlJoinEvents(prev, cur, track);
        } else if (IsBlack(c)) {
          int32_t both = EdlAdd(EdlSub(p.sourceOut, p.sourceIn), EdlSub(c.sourceOut, c.sourceIn));
          c.sourceIn = kEdlBlackSourceIn;
          c.sourceOut = EdlAdd(kEdlBlackSourceIn, both);
          EdlJoinEvents(prev, cur, track);
        }
      }
      prev = cur;
      return true;
    });
    if (bad) return false;
  }
  EdlRecountEvents();
  EdlNormaliseTransitions();
  return true;
}

void EdlNormaliseTransitions() {
  EdlEd().MapEventBank();
  const EdlTrackLists& L = gEdlLists;
  auto half = [](const EdlEvent& e) { return int32_t(uint16_t(e.length)) / 2; };
  auto ulen = [](const EdlEvent& e) { return int32_t(uint16_t(e.length)); };
  int16_t first = L.head[0];
  if (first > 0) {
    EdlEvent& e = EdlAt(first);
    if (e.transition == 'D' || e.transition == 'W') {
      e.transition = 'C';
      e.wipe = 0;
      e.length = 0;
      e.effectFile = 0;
    }
  }
  int steps = gEdlEvents.capacity;
  for (int16_t n = first; n > 0 && steps-- > 0; n = EdlAt(n).videoNext) {
    EdlEvent& e = EdlAt(n);
    // In 64 bits: the times of a damaged file may lie anywhere.
    int64_t twice_source = 2 * (int64_t(e.sourceOut) - e.sourceIn);
    if (ulen(e) > twice_source) e.length = int16_t(twice_source);
    if (e.length < 0) e.length = 0;
    int64_t mid = int64_t(e.recordIn) + half(e);
    int16_t x = e.videoNext;
    if (x > 0) {
      EdlEvent& nx = EdlAt(x);
      bool blend = nx.transition == 'W' || nx.transition == 'D';
      if (blend && ulen(nx) > twice_source) {
        nx.length = int16_t(twice_source);
        nx.effectFile = 0;
      }
      int64_t begins = blend ? int64_t(nx.recordIn) - half(nx) : int64_t(nx.recordIn);
      if (begins < mid) {
        nx.length = int16_t(2 * (int64_t(nx.recordIn) - mid));
        nx.effectFile = 0;
      }
    }
    if ((e.transition == 'D' || e.transition == 'W' || e.transition == 'O') && e.length < 1) {
      e.transition = 'C';
      e.wipe = 0;
      e.effectFile = 0;
    }
  }
}
