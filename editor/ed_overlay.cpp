// The overlay track. Design notes and invariants: ed_overlay.h.
#include "editor/ed_overlay.h"

#include <cstdio>
#include <cstring>

#include "edl/edl_editor.h"
#include "edl/undo.h"
#include "editor/ed_files.h"
#include "editor/ed_overlay_line.h"
#include "editor/ed_play_store.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "ui/ems_services.h"

// The list's ends, the track end and the slot counter, shared by the functions here. Slot 0 means
// no event. nextFree only counts up as slots are handed out; a removed event's slot stays used
// until EdOverlayClear starts the count at 1 again.
EdOverlayTrack gEdOverlay = {0, 0, 1, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int kWalkLimit = kOverlaySlotEnd;  // no list is longer
constexpr const char* kMoveFile = "MOVE.OVL";

using Ev = EdOverlayEvent;

bool IsSlot(int k) { return k >= 1 && k < kOverlaySlotEnd; }
bool HaveFreeSlot() { return gEdOverlay.nextFree < kOverlaySlotEnd; }
bool Fades(int16_t transition) { return transition == kOverlayFade || transition == kOverlayFadeOld; }
int32_t Length(const Ev& e) { return int32_t(e.end) - int32_t(e.start); }
int32_t Phases(const Ev& e) { return int32_t(e.travelIn) + e.hold + e.travelOut; }

Ev Blank() {
  Ev e;
  std::memset(&e, 0, sizeof e);
  return e;
}

Ev Get(int16_t k) {
  Ev e = Blank();
  uint8_t* p = IsSlot(k) ? EdPlay().EventRecord(kOverlayPlaySlotBase + k) : nullptr;
  if (p) std::memcpy(&e, p, sizeof e);
  return e;
}

void Put(int16_t k, const Ev& e) {
  uint8_t* p = IsSlot(k) ? EdPlay().EventRecord(kOverlayPlaySlotBase + k) : nullptr;
  if (p) std::memcpy(p, &e, sizeof e);
}

void SetNext(int16_t k, int16_t next) {
  Ev e = Get(k);
  e.next = next;
  Put(k, e);
}
void SetPrev(int16_t k, int16_t prev) {
  Ev e = Get(k);
  e.prev = prev;
  Put(k, e);
}

// The one walk over the list: fn(slot, event) returns false to stop.
template <class Fn>
void Walk(Fn fn) {
  int16_t k = gEdOverlay.head;
  // Slot 0 ends the walk; the step limit ends it on a list that loops back on itself.
  for (int steps = 0; steps < kWalkLimit && IsSlot(k); ++steps) {
    Ev e = Get(k);
    // Taken before fn runs, so fn may unlink or rewrite event k; links that fn changes in later
    // events are seen, as each is read afresh.
    int16_t next = e.next;
    if (!fn(k, e)) return;
    k = next;
  }
}

void Retail() { gEdOverlay.trackEnd = gEdOverlay.tail ? int32_t(Get(gEdOverlay.tail).end) : 0; }

// The end is exclusive: with events 0-50 and 50-80, time 50 gives the second and 80 gives 0. A
// time in a gap gives the event after it.
int16_t FindAt(int32_t t) {
  int16_t found = 0;
  Walk([&](int16_t k, const Ev& e) {
    if (int32_t(e.end) <= t) return true;
    found = k;
    return false;
  });
  return found;
}

// Takes the next free slot for `e`, linked after the tail.
int16_t Append(Ev e) {
  // The caller has tested HaveFreeSlot; nothing here does.
  int16_t k = gEdOverlay.nextFree++;
  e.prev = gEdOverlay.tail;
  e.next = 0;
  Put(k, e);
  if (gEdOverlay.tail)
    SetNext(gEdOverlay.tail, k);
  else
    gEdOverlay.head = k;
  gEdOverlay.tail = k;
  gEdOverlay.trackEnd = e.end;
  return k;
}

Ev Empty(int32_t start, int32_t length) {
  Ev e = Blank();
  e.start = start;
  e.end = start + length;
  e.hold = int16_t(length);
  e.picture = kOverlayEmptyPicture;
  e.status = 1;
  return e;
}

// Appends empty events from the track end up to t; false when a slot ran
// out on the way.
bool FillTo(int32_t t) {
  // Each round adds one filler of at most kOverlayFillerMax frames, the last taking the remainder.
  // On false the fillers already added stay on the track.
  while (gEdOverlay.trackEnd < t) {
    if (!HaveFreeSlot()) return false;
    int32_t n = t - gEdOverlay.trackEnd;
    Append(Empty(gEdOverlay.trackEnd, n < kOverlayFillerMax ? n : kOverlayFillerMax));
    EdOverlayNormalize();
  }
  return true;
}

Ev FromLine(const EdOverlayLine& l, int32_t start) {
  Ev e = Blank();
  e.start = start;
  e.end = start + EdOverlayLength(l);
  e.startX = l.startX;
  e.startY = l.startY;
  e.travelIn = l.travelIn;
  e.middleX = l.middleX;
  e.picture = l.picture;
  e.middleY = l.middleY;
  e.hold = l.hold;
  e.travelOut = l.travelOut;
  e.endX = l.endX;
  e.endY = l.endY;
  e.inDuration = l.inDuration;
  e.transition = l.transition;
  e.outDuration = l.outDuration;
  e.status = l.picture == kOverlayEmptyPicture ? 1 : 0;
  return e;
}

EdOverlayLine ToLine(const Ev& e, int32_t start) {
  return {start,     e.picture, e.startX, e.startY, e.travelIn,   e.middleX,    e.middleY,
          e.hold,    e.travelOut, e.endX, e.endY,   e.transition, e.inDuration, e.outDuration};
}

void Unlink(const Ev& e) {
  if (e.prev)
    SetNext(e.prev, e.next);
  else
    gEdOverlay.head = e.next;
  if (e.next)
    SetPrev(e.next, e.prev);
  else
    gEdOverlay.tail = e.prev;
}

// Only times change, not links, so with a negative d the caller must have cleared the span that
// closes.
void ShiftFrom(int32_t t, int32_t d) {
  Walk([&](int16_t k, Ev e) {
    if (int32_t(e.start) >= t) {
      e.start = int32_t(e.start) + d;
      e.end = int32_t(e.end) + d;
      Put(k, e);
    }
    return true;
  });
  Retail();
}

// Makes t a boundary between events. Gives 0 when it is one or lies in no event, 1 when there is
// no slot for the second half and, with extend, 2 when the track could not be filled up to t; -1
// stands inside for a walk that ended undecided.
int16_t Split(int32_t t, bool extend) {
  int16_t result = -1;
  Walk([&](int16_t k, Ev e) {
    if (int32_t(e.start) >= t) {
      result = 0;
      return false;
    }
    if (int32_t(e.end) <= t) return true;
    if (!HaveFreeSlot()) {
      result = 1;
      return false;
    }
    int32_t d = int32_t(e.end) - t;
    Ev f = e;
    int32_t hold = e.hold, out = e.travelOut;
    int32_t rest = d;
    // The front half gives up the d frames after t from its hold first, then travel out, then
    // travel in. With travel in 10, hold 30 and travel out 10 from frame 100 and a cut at 115, d
    // is 35: the hold goes to 0, travel out to 5, and the 15 frames left match.
    for (Le16s* phase : {&e.hold, &e.travelOut, &e.travelIn}) {
      int32_t have = int16_t(*phase) > 0 ? int16_t(*phase) : 0;
      int32_t take = rest < have ? rest : have;
      *phase = int16_t(*phase - take);
      rest -= take;
    }
    // The back half takes the same frames, so each half's phases still add up to its length: for d
    // 35 it has the hold of 30, travel out 5 and no travel in.
    if (hold >= d) {
      f.travelIn = 0;
      f.hold = int16_t(d);
      f.travelOut = 0;
    } else if (hold + out >= d) {
      f.travelOut = int16_t(d - hold);
      f.travelIn = 0;
    } else {
      f.travelIn = int16_t(d - hold - out);
    }
    int16_t fk = gEdOverlay.nextFree++;
    f.start = t;
    f.prev = k;
    f.next = e.next;
    e.end = t;
    e.next = fk;
    Put(k, e);
    Put(fk, f);
    if (f.next)
      SetPrev(f.next, fk);
    else
      gEdOverlay.tail = fk;
    result = 0;
    return false;
  });
  if (result >= 0) return result;
  // No event reaches past t.
  if (!extend) return 0;
  if (!HaveFreeSlot()) return 2;
  return FillTo(t) ? 0 : 2;
}

int16_t Cut(int32_t t, int32_t n, bool keep) {
  if (n <= 0) return 0;
  // Cutting both ends first leaves only whole events inside the span, so each can be blanked or
  // unlinked as it stands. A failed split returns with no event removed, though the other cut may
  // stay.
  if (int16_t r = Split(t + n, false)) return r;
  if (int16_t r = Split(t, false)) return r;
  Walk([&](int16_t k, Ev e) {
    if (int32_t(e.start) >= t && int32_t(e.start) < t + n) {
      if (keep) {
        e.picture = kOverlayEmptyPicture;
        e.status = 1;
        Put(k, e);
      } else {
        Unlink(e);
      }
    }
    return true;
  });
  if (!keep) ShiftFrom(t, -n);
  Retail();
  EdOverlayNormalize();
  return 0;
}

int16_t Insert(int32_t t, Ev x) {
  // Filling up to t as well means an insert past the track end has empty events before it, not a
  // gap.
  if (Split(t, true) != 0) return 1;
  if (!HaveFreeSlot()) return 2;
  int32_t n = Phases(x);
  x.start = t;
  x.end = t + n;
  x.status = x.picture == kOverlayEmptyPicture ? 1 : 0;
  // Room is made before x is linked, or x itself would be moved too. With events 0-100 and
  // 100-150, inserting 25 frames at 100 moves the second to 125-175 and x takes 100-125.
  ShiftFrom(t, n);
  int16_t at = 0;
  Walk([&](int16_t k, const Ev& e) {
    if (int32_t(e.start) < t) return true;
    at = k;
    return false;
  });
  int16_t xk = gEdOverlay.nextFree++;
  if (at) {
    Ev a = Get(at);
    x.prev = a.prev;
    x.next = at;
    a.prev = xk;
    Put(at, a);
  } else {
    x.prev = gEdOverlay.tail;
    x.next = 0;
    gEdOverlay.tail = xk;
  }
  Put(xk, x);
  if (x.prev)
    SetNext(x.prev, xk);
  else
    gEdOverlay.head = xk;
  Retail();
  EdOverlayNormalize();
  return 0;
}

// Event k holds d frames longer; the events after it move later.
void Grow(int16_t k, int32_t d) {
  // Shifted while the end is still the old one, so that an event starting right at it moves too.
  ShiftFrom(Get(k).end, d);
  Ev e = Get(k);
  e.end = int32_t(e.end) + d;
  e.hold = int16_t(e.hold + d);
  Put(k, e);
  Retail();
}

void Box(const std::string& name, int line) {
  char text[64];
  std::snprintf(text, sizeof text, "%s line %d", name.c_str(), line);
  EdlEd().EdMessageBox(EdlBoxPlace::kCentred, "Overlay File Error", text);
}

std::string TrackText() {
  std::string text;
  Walk([&](int16_t, const Ev& e) {
    text += EdFormatOverlayLine(ToLine(e, e.start));
    return true;
  });
  return text;
}

// The common end of every operation: the banks' resting state.
template <class T>
T Done(T result) {
  // The result is an argument, so the operation has finished with the play store before the bank
  // is changed.
  EmsMapEventBank();
  return result;
}

}  // namespace

EdOverlayEvent EdOverlayGet(int16_t slot) { return Get(slot); }
void EdOverlayPut(int16_t slot, const EdOverlayEvent& event) { Put(slot, event); }

void EdOverlayClear() {
  gEdOverlay.head = gEdOverlay.tail = 0;
  gEdOverlay.trackEnd = 0;
  gEdOverlay.nextFree = 1;
}

std::string EdOverlayFileName(int16_t n, int16_t kind) {
  char name[32];
  if (kind == 1)
    std::snprintf(name, sizeof name, "UNDO\\UNDO%03d.OVL", n);
  else if (kind == 2)
    std::snprintf(name, sizeof name, "UNDO\\RCVR0.OVL");
  else
    std::snprintf(name, sizeof name, "REEL%03d.OVL", n);
  return name;
}

int16_t EdLoadOverlayTrack(int16_t n, int16_t kind) {
  EdPlay().RemapEms();
  EdOverlayClear();
  if (kind != 1 && kind != 2 && n <= 0) return Done<int16_t>(0);
  std::string name = EdOverlayFileName(n, kind);
  DosFile* f = DosFopen(name.c_str(), "r");
  if (!f) return Done(kOverlayReadError);
  int16_t result = 0;
  int line = 0;
  int32_t running = 0;
  EdOverlayLine l;
  // The first bad line ends the reading; the events before it stay loaded and the box names that
  // line.
  for (EdOverlayRead r; (r = EdReadOverlayLine(f, kEdOverlayLineBound, &l)) != EdOverlayRead::kEnd;) {
    ++line;
    if (r == EdOverlayRead::kMalformed) {
      result = kOverlayReadError;
    } else if (r == EdOverlayRead::kIllegal || l.start < running) {
      result = kOverlayIllegal;
    } else if (!FillTo(int32_t(l.start)) || !HaveFreeSlot()) {
      result = kOverlayReadError;  // the track is full
    } else {
      Append(FromLine(l, int32_t(l.start)));
      running = gEdOverlay.trackEnd;
      continue;
    }
    break;
  }
  DosFclose(f);
  Retail();
  EdOverlayNormalize();
  if (result != 0) Box(name, line);
  return Done(result);
}

int16_t EdSaveOverlayTrack(int16_t n, int16_t kind) {
  EdPlay().RemapEms();
  EdOverlayNormalize();
  std::string name = EdOverlayFileName(n, kind == 1 ? 1 : 0);
  // The old copy goes first, so a failed write leaves no stale undo file behind. A result of 2,
  // file not found in DOS, is as good as a deletion.
  if (kind == 1) {
    int rc = DosDelete(name.c_str());
    if (rc != 0 && rc != 2) return Done(kOverlayReadError);
  }
  return Done(EdWriteTextFile(name, TrackText()) ? int16_t(0) : kOverlayReadError);
}

int16_t EdOverlaySplitAt(int32_t t, int16_t extend) {
  EdPlay().RemapEms();
  return Done(Split(t, extend != 0));
}

int16_t EdOverlayShiftFrom(int32_t t, int32_t d) {
  EdPlay().RemapEms();
  ShiftFrom(t, d);
  return Done<int16_t>(0);
}

// Holds every event's transition to the frames available, in list order, because the limit for a
// dissolve or wipe comes from the event before it as already corrected. Lengths and links never
// change, so it can run after each edit.
void EdOverlayNormalize() {
  int32_t limit = 0;
  bool prev_fades_out = false;
  Walk([&](int16_t k, Ev e) {
    int32_t n = Length(e);
    // A dissolve or wipe may last 2 * (frames - 1) of the shorter side. After a 30-frame event
    // with no transition the limit is 58; a 10-frame event lowers it to 18, so a duration of 25
    // becomes 18. The first event starts from 0 and loses such a transition.
    int32_t a = 2 * (n - 1);
    if (a < limit) limit = a;
    int16_t tr = e.transition;
    if (prev_fades_out) {
      if (tr != 0 && !Fades(tr)) e.transition = e.inDuration = e.outDuration = 0;
    } else if (Fades(tr)) {
      // Fades share the event: the in part is held to n - 1, the out part to what remains. With 10
      // frames, in 6 and out 5, out becomes 3.
      if (e.inDuration > n - 1) {
        e.inDuration = int16_t(n - 1);
        e.outDuration = 0;
      }
      if (e.outDuration > n - 1 - e.inDuration) e.outDuration = int16_t(n - 1 - e.inDuration);
    } else if (tr != 0 && e.inDuration > limit) {
      e.inDuration = int16_t(limit);
      e.outDuration = 0;
    }
    if (e.inDuration == 0 && e.outDuration == 0) e.transition = 0;
    limit = 2 * (n - 1 - e.inDuration / 2);
    prev_fades_out = Fades(e.transition) && e.outDuration > 0;
    Put(k, e);
    return true;
  });
}

int16_t EdOverlayInsert(int32_t t, EdOverlayEvent event) {
  EdPlay().RemapEms();
  return Done(Insert(t, event));
}

int16_t EdOverlayCutRange(int32_t t, int32_t length, int16_t keep) {
  if (!gEdState.overlayArmed) return 0;
  EdPlay().RemapEms();
  return Done(Cut(t, length, keep != 0));
}

int16_t EdOverlayCopyRange(int32_t a, int32_t b, int16_t cut) {
  if (!gEdState.overlayArmed) return 0;
  EdPlay().RemapEms();
  Split(a, true);
  Split(b, true);
  int16_t first = FindAt(a), stop = FindAt(b);
  // Times are written relative to the span, so events at 100 and 130 go out as 0 and 30.
  int32_t base = first ? int32_t(Get(first).start) : a;
  std::string text;
  bool in_range = false;
  Walk([&](int16_t k, const Ev& e) {
    in_range = first != 0 && (in_range || k == first);
    if (k == stop) return false;
    if (in_range) text += EdFormatOverlayLine(ToLine(e, int32_t(e.start) - base));
    return true;
  });
  int rc = DosDelete(kMoveFile);
  int16_t result = (rc == 0 || rc == 2) && EdWriteTextFile(kMoveFile, text) ? int16_t(0) : kOverlayReadError;
  if (cut) Cut(a, b - a, gEdState.editMode != 0);
  return Done(result);
}

int16_t EdOverlayPasteRange(int32_t t, int32_t length) {
  if (!gEdState.overlayArmed) return 0;
  EdPlay().RemapEms();
  // A work copy written and read back first renumbers the slots.
  if (EdSaveOverlayTrack(kOverlayPasteSlot, 1) == 0) EdLoadOverlayTrack(kOverlayPasteSlot, 1);
  EdPlay().RemapEms();
  Split(t, true);
  int16_t n = FindAt(t);
  int16_t p = n ? int16_t(Get(n).prev) : gEdOverlay.tail;
  ShiftFrom(t, length);
  DosFile* f = DosFopen(kMoveFile, "r");
  if (!f) return Done(kOverlayReadError);
  int16_t result = 0, last = 0;
  int32_t running = 0;
  EdOverlayLine l;
  for (EdOverlayRead r; (r = EdReadOverlayLine(f, kEdOverlayLineBound, &l)) != EdOverlayRead::kEnd;) {
    // Every pasted event lies in the gap opened for it, after the one before.
    if (r != EdOverlayRead::kEvent || l.start < running || l.start + EdOverlayLength(l) > length ||
        !HaveFreeSlot() || int64_t(t) + l.start + EdOverlayLength(l) > INT32_MAX) {
      result = kOverlayReadError;
      break;
    }
    running = int32_t(l.start) + EdOverlayLength(l);
    Ev e = FromLine(l, t + int32_t(l.start));
    int16_t k = gEdOverlay.nextFree++;
    e.prev = p;
    // The chain ends here for the moment; n is joined on after the loop.
    e.next = 0;
    Put(k, e);
    if (p)
      SetNext(p, k);
    else
      gEdOverlay.head = k;
    p = last = k;
  }
  DosFclose(f);
  // Also reached after a bad line, so events already pasted are joined up. With none pasted the
  // links of p and n were never touched.
  if (last) {
    SetNext(last, n);
    if (n)
      SetPrev(n, last);
    else
      gEdOverlay.tail = last;
  }
  Retail();
  EdOverlayNormalize();
  return Done(result);
}

int16_t EdOverlayLiftRange(int32_t t, int32_t length) {
  if (gEdState.overlayArmed) {
    EdPlay().RemapEms();
    Cut(t, length, gEdState.editMode != 0);
    EmsMapEventBank();
  }
  return 1;
}

// Works in two calls: the first notes the source, record position and picture, the second records
// the distance the source has moved since.
int16_t EdOverlayRecordEvent(int16_t move) {
  EdOverlayTrack& R = gEdOverlay;
  if (!R.recordOpen) {
    R.sourceAtOpen = gEdState.sourcePosition;
    R.recordAtOpen = gEdState.recordPosition;
    R.pictureAtOpen = gEdState.currentSource;
    R.recordOpen = 1;
    return 0;
  }
  // Cleared before any return, so the next call opens a new event whatever happens below.
  R.recordOpen = 0;
  int32_t source = gEdState.sourcePosition;
  if (source == R.sourceAtOpen) return 0;
  bool overwrite = gEdState.editMode != 0;
  bool backwards = source < R.sourceAtOpen;
  int32_t length = backwards ? R.sourceAtOpen - source : source - R.sourceAtOpen;
  // Moving backwards, an overwrite ends where it was opened, so its start goes back by the length;
  // an insert still starts at the opening position.
  if (backwards) {
    if (overwrite) R.recordAtOpen -= length;
    R.sourceAtOpen = source;
  }
  if (R.recordAtOpen < 0) {  // recorded backwards past the EDL's start
    // Opened at 10 and run back 25 frames, the start is -15: 10 frames remain, from 0.
    length += R.recordAtOpen;
    R.recordAtOpen = 0;
    if (length <= 0) return 0;
  }
  // With the overlay armed the span is closed here and opened again by the inserts, so later
  // events keep their times.
  if (overwrite) EdOverlayCutRange(R.recordAtOpen, length, 0);
  int16_t picture = gEdState.overlaySource && gEdState.overlayArmed ? R.pictureAtOpen : kOverlayEmptyPicture;
  EdPlay().RemapEms();
  // The hold is a 16-bit word: a longer event goes in as consecutive pieces.
  int16_t result = 0;
  for (int32_t at = R.recordAtOpen, left = length; left > 0 && result == 0;) {
    int32_t piece = left < kOverlayFillerMax ? left : kOverlayFillerMax;
    Ev x = Blank();
    x.hold = int16_t(piece);
    x.picture = picture;
    result = Insert(at, x);
    at += piece;
    left -= piece;
  }
  if (move) gEdState.recordPosition = overwrite && backwards ? R.recordAtOpen : R.recordAtOpen + length;
  return Done(result);
}

void EdOverlaySetTransition(char letter, int16_t duration, int16_t wipe) {
  EdPlay().RemapEms();
  int16_t k = FindAt(gEdState.recordPosition);
  if (!k) {
    EmsMapEventBank();
    return;
  }
  Ev e = Get(k);
  switch (letter) {
    case 'D':
      e.inDuration = duration;
      e.outDuration = 0;
      e.transition = kOverlayDissolve;
      break;
    case 'I':
      e.inDuration = duration;
      e.transition = kOverlayFade;
      break;
    case 'O':
      e.outDuration = duration;
      e.transition = kOverlayFade;
      break;
    case 'W':
      e.inDuration = duration;
      e.outDuration = 0;
      // Wipes 0-49 keep their number; from 50 on, 256 is added to the remainder: 12 stays 12, 73
      // gives 23 + 256 = 279.
      e.transition = int16_t(wipe % 50 + (wipe >= 50 ? 256 : 0));
      break;
    default:
      e.transition = e.inDuration = e.outDuration = 0;
  }
  Put(k, e);
  EdOverlayNormalize();
  EmsMapEventBank();
}

int16_t EdOverlayAtRecord(int16_t* slot) {
  *slot = EdOverlayFindAt(gEdState.recordPosition);
  return *slot ? 0 : 1;
}

int16_t EdOverlayFindAt(int32_t t) {
  EdPlay().RemapEms();
  return Done(FindAt(t));
}

// Changes the event at t, or the last one when none reaches past t: a negative d removes frames
// from its start, a positive one lengthens its hold. For an event 100-150, d -10 removes 100-110
// and what follows comes 10 earlier.
void EdOverlayTrimTail(int32_t t, int32_t d) {
  EdPlay().RemapEms();
  int16_t b = FindAt(t);
  if (!b) b = gEdOverlay.tail;
  if (b && d < 0) {
    Cut(Get(b).start, -d, false);
  } else if (b && d > 0) {
    Grow(b, d);
  }
  EmsMapEventBank();
}

// The same for the event before that one, but the frames come off its end: for 60-100, d -10
// removes 90-100. Does nothing when there is none before.
void EdOverlayTrimHead(int32_t t, int32_t d) {
  EdPlay().RemapEms();
  int16_t b = FindAt(t);
  if (!b) b = gEdOverlay.tail;
  int16_t a = b ? int16_t(Get(b).prev) : int16_t(0);
  if (a && d < 0) {
    Cut(int32_t(Get(a).end) + d, -d, false);
  } else if (a && d > 0) {
    Grow(a, d);
  }
  EmsMapEventBank();
}

void EdOverlayTrim() {
  EdPlay().RemapEms();
  const int32_t rec = gEdState.recordPosition;
  int16_t b = FindAt(rec);
  if (!b) b = gEdOverlay.tail;
  if (!b) {
    EmsMapEventBank();
    return;
  }
  Ev eb = Get(b);
  int16_t a = eb.prev;
  int16_t picture_a = a ? int16_t(Get(a).picture) : kEdBlackReel;
  EmsMapEventBank();
  const int32_t start_tail = a ? 1000 : 0, start_head = 1000;
  int32_t tail = start_tail, head = start_head;
  int16_t mode = 0;
  if (!EdlEd().EdTrimDialog(picture_a, eb.picture, &tail, &head, start_tail, start_head, &mode, 1)) return;
  // The head count runs the other way, so a lower head means a longer event. Tail 1005 and head
  // 1003 give da 5 and db -3.
  int32_t da = tail - start_tail, db = start_head - head;
  // This one first: it leaves the start of the event at rec in place, while the next call moves
  // it.
  EdOverlayTrimTail(rec, db);
  EdOverlayTrimHead(rec, da);
  // Mode 1 makes the opposite changes at the next cut. With da 5 and db -3 the following event
  // loses its first 5 frames and the middle one gets 3 back: 5 - 3 - 5 + 3 = 0, so what comes
  // later keeps its time.
  if (mode == 1) {
    EdPlay().RemapEms();
    int16_t n = FindAt(rec + da);
    int32_t n_end = n ? int32_t(Get(n).end) : 0;
    bool beyond = n && FindAt(n_end + da) != 0;
    if (beyond) {
      EdOverlayTrimTail(n_end, -da);
      EdOverlayTrimHead(n_end, -db);
    }
  }
  gEdState.recordPosition = rec + da < 0 ? 0 : rec + da;
  EdPlay().RemapEms();
  EdOverlayNormalize();
  EmsMapEventBank();
  UndoCheckpoint(kUndoTrimOverlay);
  EdlEd().EdTimelineRedraw();
}

std::vector<EdOverlaySlot> EdOverlayList() {
  EdPlay().RemapEms();
  std::vector<EdOverlaySlot> out;
  Walk([&](int16_t k, const Ev& e) {
    out.push_back({k, e});
    return true;
  });
  return Done(out);
}

std::string EdOverlayCheck() {
  std::string why;
  auto fail = [&](const std::string& w) {
    if (why.empty()) why = w;
  };
  const EdOverlayTrack& T = gEdOverlay;
  if (T.nextFree < 1 || T.nextFree > kOverlaySlotEnd) fail("next free slot " + std::to_string(T.nextFree));
  std::vector<EdOverlaySlot> list = EdOverlayList();
  if (T.head == 0 && (T.tail != 0 || !list.empty())) fail("empty head with a tail");
  int16_t prev = 0;
  int32_t end = 0;
  std::vector<bool> seen(kOverlaySlotEnd, false);
  for (const EdOverlaySlot& s : list) {
    const Ev& e = s.event;
    std::string at = "slot " + std::to_string(s.slot) + ": ";
    if (s.slot >= T.nextFree || seen[size_t(s.slot)]) fail(at + "not handed out, or twice on the list");
    seen[size_t(s.slot)] = true;
    if (int16_t(e.prev) != prev) fail(at + "prev " + std::to_string(int16_t(e.prev)));
    if (int32_t(e.start) < end) fail(at + "overlaps the event before");
    if (Length(e) != Phases(e)) fail(at + "end is not start + phases");
    if (int16_t(e.status) != (e.picture == kOverlayEmptyPicture ? 1 : 0)) fail(at + "status");
    prev = s.slot;
    end = e.end;
  }
  // There are fewer slots than the walk limit, so only a list that loops gets this long.
  if (list.size() >= size_t(kWalkLimit)) fail("the list does not end");
  if (prev != T.tail) fail("tail " + std::to_string(T.tail) + " is not the last event " + std::to_string(prev));
  if (T.trackEnd != end) fail("track end " + std::to_string(T.trackEnd));
  return why;
}
