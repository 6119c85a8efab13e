// Event array and track lists: insert, unlink, find, merge, rebuild, recount.
// Design notes and invariants: edl_lists.h.
#include "edl/edl_lists.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "edl/edl_editor.h"

// Links are slot numbers rather than pointers, so lists survive a remapped window; slot 0 stays
// unused so that 0 can mean no event.
EdlEventArray gEdlEvents;
EdlTrackLists gEdlLists;

namespace {

// The next and previous link words of an event on track t.
Le16s& NextLink(EdlEvent& e, int track) { return track == 0 ? e.videoNext : e.channelNext; }
Le16s& PrevLink(EdlEvent& e, int track) { return track == 0 ? e.videoPrev : e.channelPrev; }

// Links `n` after `after` (0: at the head) on list t whose ends are head/tail.
void LinkAfter(int16_t n, int16_t after, int track, int16_t& head, int16_t& tail) {
  EdlEvent& e = EdlAt(n);
  int16_t next = 0;
  if (after == 0) {
    next = head;
    head = n;
  } else {
    EdlEvent& a = EdlAt(after);
    next = NextLink(a, track);
    // A negative link is left over from an unlinked event and counts as no successor, so `n`
    // becomes the tail.
    if (next < 0) next = 0;
    NextLink(a, track) = n;
  }
  PrevLink(e, track) = after;
  NextLink(e, track) = next;
  if (next != 0) {
    PrevLink(EdlAt(next), track) = n;
  } else {
    tail = n;
  }
}

void Append(int16_t n, int track, int16_t& head, int16_t& tail) {
  EdlEvent& e = EdlAt(n);
  PrevLink(e, track) = tail;
  NextLink(e, track) = 0;
  if (tail != 0) {
    NextLink(EdlAt(tail), track) = n;
  } else {
    head = n;
  }
  tail = n;
}

int16_t Abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

// The event window is shared with the editor's other banks: every operation
// maps the event bank before it touches an event.
void MapBank() { EdlEd().MapEventBank(); }

}  // namespace

void EdlReset(EdlEvent* window, int16_t capacity) {
  gEdlEvents.slots = window;
  // With no window the capacity is 0, so EdlIsSlot refuses every number and EdlInsertEvent returns
  // 0.
  gEdlEvents.capacity = window ? capacity : 0;
  gEdlLists.nextNumber = 1;
  gEdlLists.edlStart = 0;
}

bool EdlIsSlot(int n) { return n >= 1 && n < gEdlEvents.capacity; }

// Stops the program on a bad number, so a damaged link cannot read or write outside the bank. Test
// with EdlIsSlot first where a bad number is possible.
EdlEvent& EdlAt(int16_t n) {
  if (!EdlIsSlot(n)) {
    std::fprintf(stderr, "EDL engine: event %d outside the event bank (%d slots)\n", n, gEdlEvents.capacity);
    std::abort();
  }
  return gEdlEvents.slots[n];
}

int EdlFreeSlots() {
  // nextNumber is itself free: capacity 1260 with nextNumber 1 leaves 1259 slots.
  int free = gEdlEvents.capacity - gEdlLists.nextNumber;
  return free < 0 ? 0 : free;
}

void EdlMarkChanged(EdlEvent& e) {
  if (e.mark != 'D') e.mark = ' ';
}

// Fills the slot at nextNumber, then threads it into the lists. The play cache and `reserved` keep
// whatever the slot held before; the ' ' mark tells that the cache is not valid. The caller picks
// `after` so that record times stay in order, since nothing here compares them.
int16_t EdlInsertEvent(int16_t* out, int16_t roll, uint8_t kind, uint8_t channel, uint16_t transition_word,
                       int16_t length, int32_t source_in, int32_t source_out, int32_t record_in, int32_t record_out,
                       int16_t after) {
  MapBank();
  EdlTrackLists& L = gEdlLists;
  if (out) *out = 0;
  if (!EdlIsSlot(L.nextNumber)) return 0;
  int16_t n = L.nextNumber;
  EdlEvent& e = EdlAt(n);
  e.number = n;
  e.roll = roll;
  e.kind = kind;
  e.channel = channel;
  e.transition = uint8_t(transition_word & 0xFF);
  e.wipe = uint8_t(transition_word >> 8);
  e.length = length;
  e.sourceIn = source_in;
  e.sourceOut = source_out;
  e.recordIn = record_in;
  e.recordOut = record_out;
  e.mark = ' ';
  e.effectFile = 0;
  e.flags = 0;
  e.videoNext = 0;
  e.videoPrev = 0;
  e.channelNext = 0;
  e.channelPrev = 0;

  // A 'B' event goes on channel 1 whatever `channel` says, but the argument is stored as given, so
  // pass 1 to satisfy EdlCheckLists. An 'A' outside channels 1-6 is stored on no list.
  bool on_channel = (kind == 'A' && channel >= 1 && channel <= 6) || kind == 'B';
  int ch = kind == 'B' ? 1 : channel;
  if (on_channel) LinkAfter(n, after, ch, L.head[ch], L.tail[ch]);
  if (kind == 'V' || kind == 'B') {
    LinkAfter(n, after, 0, L.head[0], L.tail[0]);
    // A transition blends the material on both sides of its cut: the event
    // that now follows must be converted and rendered again.
    int16_t x = e.videoNext;
    if (after != 0 && x > 0 && EdlAt(x).transition != 'C') {
      EdlMarkChanged(EdlAt(x));
      EdlAt(x).effectFile = 0;
      EdlMarkChanged(EdlAt(after));
    }
  }
  L.nextNumber = int16_t(n + 1);
  if (out) *out = n;
  return n;
}

// Joins the event's neighbours to each other and leaves the event in its slot with its number. A
// nonzero `track` only selects the channel side; the list itself comes from the event's own
// channel.
void EdlUnlinkEvent(int16_t event, int16_t track) {
  MapBank();
  EdlTrackLists& L = gEdlLists;
  EdlEvent& e = EdlAt(event);
  EdlMarkChanged(e);
  int t = track == 0 ? 0 : e.channel;
  if (track != 0 && (t < 1 || t > 6)) return;
  int16_t p = PrevLink(e, t);
  int16_t x = NextLink(e, t);
  // A negative link means the event has already left this list, so a second call does no more than
  // mark it changed.
  if (p < 0 || x < 0) return;
  // A zero link is believed only if the event really is that end of the list. An event that was
  // never linked has 0 on both sides, and without this test it would set head and tail to 0 and
  // lose the whole list. An event at an end of a parked list stops here too.
  if ((p == 0 && L.head[t] != event) || (x == 0 && L.tail[t] != event)) return;

  if (t != 0) {
    if (p != 0)
      NextLink(EdlAt(p), t) = x;
    else
      L.head[t] = x;
    if (x != 0)
      PrevLink(EdlAt(x), t) = p;
    else
      L.tail[t] = p;
    // A 'B' event is on two lists; leaving the channel makes it video only, and it stays on the
    // video list.
    if (e.kind == 'B') {
      e.kind = 'V';
      e.channel = 0;
    }
  } else {
    // The event's own transition blended in the predecessor's material, so the predecessor must be
    // converted again.
    if (e.transition != 'C' && p != 0) EdlMarkChanged(EdlAt(p));
    if (p != 0)
      EdlAt(p).videoNext = x;
    else
      L.head[0] = x;
    // The follower's transition used this event's frames and now meets `p` instead, so its
    // rendered file no longer fits.
    if (x != 0 && EdlAt(x).transition != 'C') {
      EdlAt(x).effectFile = 0;
      EdlMarkChanged(EdlAt(x));
      if (p != 0) EdlMarkChanged(EdlAt(p));
    }
    if (x != 0)
      EdlAt(x).videoPrev = p;
    else
      L.tail[0] = p;
    // What remains is the sound on channel 1, which carries no picture transition, hence the plain
    // cut of length 0.
    if (e.kind == 'B') {
      e.kind = 'A';
      e.transition = 'C';
      e.wipe = 0;
      e.length = 0;
      e.effectFile = 0;
    }
  }
  // The old neighbours are kept negated: links 4 and 6 become -4 and -6, while 0 stays 0. Code
  // that follows positive links treats them as the end.
  PrevLink(e, t) = int16_t(-Abs16(p));
  NextLink(e, t) = int16_t(-Abs16(x));
}

// All six channels share one pair of link words, so any nonzero track will do here.
int16_t EdlNextOnTrack(int16_t event, int16_t track) { return NextLink(EdlAt(event), track == 0 ? 0 : 1); }
int16_t EdlPrevOnTrack(int16_t event, int16_t track) { return PrevLink(EdlAt(event), track == 0 ? 0 : 1); }

// Returns the event at `time`, the negated head when `time` lies before the first event, 0 at or
// after the tail's end, and -10000 for an empty list or bad track. With head 3 starting at frame
// 100, time 50 gives -3.
int16_t EdlFindEventAt(int16_t track, int32_t time) {
  MapBank();
  const EdlTrackLists& L = gEdlLists;
  if (track < 0 || track > 6 || L.head[track] == 0) return -10000;
  if (time < EdlAt(L.head[track]).recordIn) return int16_t(-L.head[track]);
  if (time >= EdlAt(L.tail[track]).recordOut) return 0;
  // The step count ends the walk even if damaged links form a ring.
  int steps = gEdlEvents.capacity;
  for (int16_t n = L.head[track]; n > 0 && steps-- > 0; n = EdlNextOnTrack(n, track)) {
    // recordOut is exclusive, and a time in a gap yields the event after it: with events 0-50 and
    // 80-120, both 50 and 60 return the second.
    if (EdlAt(n).recordOut > time) return n;
  }
  return 0;
}
int16_t EdlFindVideoEventAt(int32_t time) { return EdlFindEventAt(0, time); }
int16_t EdlFindChannelEventAt(int32_t time, int16_t track) { return EdlFindEventAt(track, time); }
int16_t EdlVideoTail() { return gEdlLists.tail[0]; }
int16_t EdlChannelTail(int16_t track) { return track >= 1 && track <= 6 ? gEdlLists.tail[track] : 0; }

// Each call hands out the earliest event under the cursors and moves on past it; call until it
// returns false. Null cursors and those at 0 or below are passed over.
bool EdlNextInTimeOrder(int16_t* c1, int16_t* c2, int16_t* c3, int16_t* c4, int16_t* c5, int16_t* c6, int16_t* video,
                        int16_t* out) {
  MapBank();
  // Examined video, 6, 5, ... 1: a later cursor wins on an equal time, so
  // channel 1 comes first and video last.
  int16_t* order[7] = {video, c6, c5, c4, c3, c2, c1};
  int16_t best = 0;
  int32_t best_in = 0;
  for (int16_t* c : order) {
    if (!c || *c <= 0 || !EdlIsSlot(*c)) continue;
    int32_t in = EdlAt(*c).recordIn;
    if (best == 0 || in <= best_in) {
      best = *c;
      best_in = in;
    }
  }
  *out = best;
  if (best == 0) return false;
  // Every cursor on the chosen event advances, so a 'B' event under both the video and channel 1
  // cursors comes out once.
  for (int16_t* c : order) {
    if (!c || *c != best) continue;
    *c = c == video ? int16_t(EdlAt(best).videoNext) : int16_t(EdlAt(best).channelNext);
  }
  return true;
}

void EdlStartWriteCursors(int16_t c[kEdlTracks]) {
  const EdlTrackLists& L = gEdlLists;
  int tracks = EdlEd().AudioTrackCount();
  c[0] = L.head[0];
  // A channel without live events falls back to its parked head, which is 0 when nothing is
  // parked.
  for (int t = 1; t <= 6; ++t) c[t] = t <= tracks && L.head[t] != 0 ? L.head[t] : L.parkedHead[t];
}

// Threads the lists afresh in slot order, ignoring old links. Slots must therefore already be in
// record order on each track, and an unlinked event still below nextNumber would come back onto a
// list.
void EdlRebuildLists() {
  MapBank();
  EdlTrackLists& L = gEdlLists;
  for (int t = 0; t < kEdlTracks; ++t) {
    L.head[t] = L.tail[t] = 0;
    L.parkedHead[t] = L.parkedTail[t] = 0;
  }
  int tracks = EdlEd().AudioTrackCount();
  for (int16_t n = 1; n < L.nextNumber && EdlIsSlot(n); ++n) {
    EdlEvent& e = EdlAt(n);
    if (e.kind == 'A') {
      int ch = e.channel;
      e.videoNext = 0;
      e.videoPrev = 0;
      if (ch >= 1 && ch <= tracks) {
        Append(n, ch, L.head[ch], L.tail[ch]);
      } else if (ch >= 1 && ch <= 6) {
        // A channel this system does not have: kept off the EDL but held so
        // that the next snapshot or save writes it back.
        Append(n, ch, L.parkedHead[ch], L.parkedTail[ch]);
      } else {
        e.channelNext = 0;
        e.channelPrev = 0;
      }
    } else if (e.kind == 'V') {
      e.channel = 0;
      e.channelNext = 0;
      e.channelPrev = 0;
      Append(n, 0, L.head[0], L.tail[0]);
    } else {
      // Any kind other than 'A' and 'V' lands on both lists, with its kind byte unchanged.
      e.channel = 1;
      Append(n, 1, L.head[1], L.tail[1]);
      Append(n, 0, L.head[0], L.tail[0]);
    }
  }
}

// Lowers nextNumber to just above the highest listed event, releasing unlinked slots at the top.
// If 1, 2 and 5 are listed, nextNumber becomes 6 and slots 3 and 4 stay unused. Parked events
// count, or their slots would be overwritten.
void EdlRecountEvents() {
  MapBank();
  EdlTrackLists& L = gEdlLists;
  int16_t top = 0;
  auto scan = [&](int16_t head, int track) {
    int steps = gEdlEvents.capacity;
    for (int16_t n = head; n > 0 && steps-- > 0; n = EdlNextOnTrack(n, track)) {
      if (n > top) top = n;
    }
  };
  for (int t = 0; t < kEdlTracks; ++t) {
    scan(L.head[t], t);
    if (t > 0) scan(L.parkedHead[t], t);
  }
  L.nextNumber = int16_t(top + 1);
}

void EdlClearMarks() {
  MapBank();
  // This wipes 'D' marks as well, which EdlMarkChanged preserves.
  for (int16_t n = 1; n < gEdlLists.nextNumber && EdlIsSlot(n); ++n) EdlAt(n).mark = ' ';
}

// Checked before an edit, not by EdlInsertEvent: an edit begun at 998 may still add several
// events, up to the bank's capacity.
bool EdlHasRoom() { return gEdlLists.nextNumber <= kEdlRoomLimit; }

int32_t EdlEndTime() {
  MapBank();
  const EdlTrackLists& L = gEdlLists;
  int32_t end = L.edlStart;
  for (int t = 0; t < kEdlTracks; ++t) {
    // Parked events do not extend the EDL.
    if (L.tail[t] != 0 && EdlAt(L.tail[t]).recordOut > end) end = EdlAt(L.tail[t]).recordOut;
  }
  return end;
}

bool EdlMarkedSpan(int32_t* start, int32_t* end) {
  const EdlEditor& ed = EdlEd();
  int32_t mark = ed.LiftMark();
  int32_t pos = ed.RecordPosition();
  *start = mark < pos ? mark : pos;
  *end = mark < pos ? pos : mark;
  if (*start == *end) return false;
  // EdlClampPosition holds the position to the last frame, so the final frame could otherwise not
  // be included: with end 500, mark 450 and position 499 give 450 to 500. The equality test comes
  // first, so mark and position both at 499 still give false.
  if (*end == EdlEndTime() - 1) *end += 1;
  return true;
}

void EdlClampPosition() {
  int32_t end = EdlEndTime();
  const EdlTrackLists& L = gEdlLists;
  int32_t pos = EdlEd().RecordPosition();
  if (pos >= end) pos = end - 1;
  // The start is applied last: in an empty EDL end equals start, and the first clamp alone would
  // leave start - 1.
  if (pos < L.edlStart) pos = L.edlStart;
  EdlEd().SetRecordPosition(pos);
}

int32_t EdlEventLength(int16_t event) {
  MapBank();
  const EdlEvent& e = EdlAt(event);
  return EdlSub(e.sourceOut, e.sourceIn);
}

// Moves one record edge and the matching source edge; 0 means leave that edge, and `new_in` wins
// if both are given. Neighbours keep their own times, so the caller must adjust them.
void EdlMoveEventEdge(int32_t new_out, int32_t new_in, int16_t event) {
  MapBank();
  EdlEvent& e = EdlAt(event);
  // Half the transition, rounded up, lies on one side of the cut: length 11 gives 6.
  auto half = [](const EdlEvent& x) { return (int32_t(x.length) + 1) / 2; };
  int16_t p = e.videoPrev;
  int16_t x = e.videoNext;
  if (p > 0 && e.transition != 'C') EdlMarkChanged(EdlAt(p));
  if (x > 0 && EdlAt(x).transition != 'C') {
    EdlEvent& xe = EdlAt(x);
    EdlMarkChanged(xe);
    if (new_out != 0) xe.effectFile = 0;
    // The follower's effect survives unless its transition starts before the new in. With its
    // recordIn at 200 and length 11 it starts at 194, so `new_in` 195 drops the file and 194 keeps
    // it.
    if (new_in != 0 && xe.recordIn - half(xe) < new_in) xe.effectFile = 0;
  }
  if (new_in != 0) {
    EdlMarkChanged(e);
    e.effectFile = 0;
    // Uses the old recordIn, so it must precede the next assignment: recordIn 100, sourceIn 1000
    // and `new_in` 90 give sourceIn 990.
    e.sourceIn = e.sourceIn + (new_in - e.recordIn);
    e.recordIn = new_in;
    return;
  }
  if (new_out != 0) {
    EdlMarkChanged(e);
    e.sourceOut = e.sourceIn + (new_out - e.recordIn);
    // The event's own effect reaches this far past its in point; a later out leaves it usable.
    if (new_out < e.recordIn + half(e)) e.effectFile = 0;
    e.recordOut = new_out;
  }
}

bool EdlSourceAtPosition() {
  MapBank();
  const EdlEditor& ed = EdlEd();
  int16_t track = 0;
  // Video is used if armed, else the lowest armed channel; with nothing armed, video again.
  if (!ed.TrackArmed(0)) {
    for (int16_t t = 1; t <= 6; ++t) {
      if (ed.TrackArmed(t)) {
        track = t;
        break;
      }
    }
  }
  int32_t pos = ed.RecordPosition();
  int16_t e = EdlFindEventAt(track, pos);
  if (e > 0) {
    const EdlEvent& ev = EdlAt(e);
    // The offset into the event carries over to the reel: recordIn 100, sourceIn 1000 and position
    // 120 give frame 1020.
    ed.SetCurrentSource(ev.roll, ev.sourceIn + (pos - ev.recordIn));
    return true;
  }
  ed.SetCurrentSource(kEdlBlackReel, 0);
  return false;
}

std::string EdlNumberDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", n);
  // Keeps the first three characters: 7 gives "007", 1234 gives "123".
  return std::string(text).substr(0, 3);
}

// `p3` and `p4` are left out when they begin with '$'; the result is cut to `capacity` characters,
// so 6 with "reel" and "007" gives "reel00".
std::string EdlJoinName(size_t capacity, std::string_view p1, std::string_view p2, std::string_view p3,
                        std::string_view p4) {
  std::string name;
  name.append(p1).append(p2);
  if (p3.empty() || p3[0] != '$') name.append(p3);
  if (p4.empty() || p4[0] != '$') name.append(p4);
  if (name.size() > capacity) name.resize(capacity);
  return name;
}

std::string EdlCheckLists() {
  MapBank();
  const EdlTrackLists& L = gEdlLists;
  char why[160];
  // Must come first: it guarantees that any number from 1 up to nextNumber is a slot, so the later
  // EdlAt calls cannot abort.
  if (L.nextNumber < 1 || L.nextNumber > gEdlEvents.capacity) {
    std::snprintf(why, sizeof why, "nextNumber %d outside 1..%d", L.nextNumber, gEdlEvents.capacity);
    return why;
  }
  auto check = [&](int16_t head, int16_t tail, int t, bool parked) -> std::string {
    int16_t prev = 0;
    int steps = gEdlEvents.capacity;
    int32_t last_in = INT32_MIN;
    for (int16_t n = head; n != 0; n = NextLink(EdlAt(n), t)) {
      // Tests the link before EdlAt uses it; the step count catches rings.
      if (n < 0 || n >= L.nextNumber || steps-- <= 0) {
        std::snprintf(why, sizeof why, "track %d: link %d after %d is not a live event", t, n, prev);
        return why;
      }
      EdlEvent& e = EdlAt(n);
      if (PrevLink(e, t) != prev) {
        std::snprintf(why, sizeof why, "track %d: event %d links back to %d, not %d", t, n, int(PrevLink(e, t)), prev);
        return why;
      }
      // Kinds other than 'A' and 'V' are carried as 'B' events.
      bool both = e.kind != 'A' && e.kind != 'V';
      bool kind_ok = t == 0 ? ((e.kind == 'V' && e.channel == 0) || (both && e.channel == 1))
                            : ((e.kind == 'A' && e.channel == t) || (t == 1 && both));
      if (!kind_ok) {
        std::snprintf(why, sizeof why, "track %d: event %d is kind %c channel %d", t, n, e.kind, e.channel);
        return why;
      }
      // Parked lists are exempt from record order.
      if (!parked && e.recordIn < last_in) {
        std::snprintf(why, sizeof why, "track %d: event %d starts before its predecessor", t, n);
        return why;
      }
      last_in = e.recordIn;
      prev = n;
    }
    if (prev != tail) {
      std::snprintf(why, sizeof why, "track %d: list ends at %d but tail is %d", t, prev, tail);
      return why;
    }
    return "";
  };
  for (int t = 0; t < kEdlTracks; ++t) {
    std::string r = check(L.head[t], L.tail[t], t, false);
    if (!r.empty()) return r;
    if (t > 0) {
      r = check(L.parkedHead[t], L.parkedTail[t], t, true);
      if (!r.empty()) return "parked " + r;
    }
  }
  // An event off a list holds no positive link word for it.
  std::vector<uint8_t> on(size_t(L.nextNumber), 0);
  for (int t = 0; t < kEdlTracks; ++t) {
    for (int16_t head : {L.head[t], t > 0 ? L.parkedHead[t] : int16_t(0)}) {
      // Bit 1 records the video list, bit 2 a channel list. This walk needs no step limit because
      // the checks above have ruled out rings.
      for (int16_t n = head; n > 0; n = NextLink(EdlAt(n), t)) on[size_t(n)] |= t == 0 ? 1 : 2;
    }
  }
  for (int16_t n = 1; n < L.nextNumber; ++n) {
    const EdlEvent& e = EdlAt(n);
    if (!(on[size_t(n)] & 1) && (e.videoNext > 0 || e.videoPrev > 0)) {
      std::snprintf(why, sizeof why, "event %d is off the video list but links into it", n);
      return why;
    }
    if (!(on[size_t(n)] & 2) && (e.channelNext > 0 || e.channelPrev > 0)) {
      std::snprintf(why, sizeof why, "event %d is off its channel list but links into it", n);
      return why;
    }
  }
  return "";
}
