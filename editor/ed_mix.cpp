// Mix points: the store, its files and the list operations. Design notes and
// invariants: ed_mix.h.
#include "editor/ed_mix.h"

#include <cstdio>

#include "editor/ed_files.h"
#include "editor/ed_mix_line.h"
#include "editor/ed_mix_play.h"
#include "editor/ed_number.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

namespace {

constexpr int kWalkLimit = kMixPageSlots;  // no list is longer: a walk never runs away

// No point links forward to slot 0, the start point, so a next of 0 is free to mark the end point.
bool IsEnd(const EdMixPoint* s, int16_t k) { return int16_t(s[k].next) == 0; }
// Links come from the mapped page, so the walks check them here before using them as an index.
bool OnPage(int k) { return k >= 0 && k < kMixUsedSlots; }

EdMixValue ValueOf(const EdMixPoint& p) { return {int32_t(p.time), p.level, p.pan, p.fade}; }

void Store(EdMixPoint* p, int32_t time, int level, int pan, int fade) {
  p->time = time;
  p->level = int8_t(level);
  p->pan = int8_t(pan);
  p->fade = uint8_t(fade ? 1 : 0);
  p->unused = 0;
}

// Marks every slot free, then links the shortest valid list: the start point in slot 0 and the end
// point in slot 1.
void ResetSlots(EdMixPoint* s) {
  for (int k = 0; k < kMixPageSlots; ++k) {
    Store(&s[k], 0, 0, 0, 0);
    s[k].next = kMixFreeSlot;
    s[k].prev = 0;
  }
  Store(&s[0], 0, kMixUnity, kMixCentre, 0);
  s[0].next = 1;
  Store(&s[1], kMixEndTime, kMixUnity, kMixCentre, 0);
  s[1].next = 0;
}

// Gives the last point at or before the time, but never the end point; a time ahead of the second
// point gives slot 0.
int16_t Find(const EdMixPoint* s, int32_t time) {
  int16_t result = 0;
  int16_t c = 0;
  for (int steps = 0; steps < kWalkLimit && OnPage(c); ++steps) {
    if (int32_t(s[c].time) > time || IsEnd(s, c) || int32_t(s[c].time) >= kMixEndTime) break;
    result = c;
    c = s[c].next;
  }
  return result;
}

// Takes the lowest free slot and links it in time order. Gives the slot, -1 when the time is at or
// past the end or the list is damaged, or -2 when no slot is free.
int16_t Insert(EdMixPoint* s, const EdMixValue& point, int16_t prev_fade) {
  int32_t time = point.time;
  if (time >= kMixEndTime) return -1;
  if (time <= 0) time = 1;  // the start point owns time 0
  int16_t free_slot = -1;
  for (int16_t k = 0; k < kMixUsedSlots; ++k) {
    if (int16_t(s[k].next) == kMixFreeSlot) {
      free_slot = k;
      break;
    }
  }
  if (free_slot < 0) return -2;
  int16_t prev = 0, cur = s[0].next;
  for (int steps = 0; OnPage(cur) && int32_t(s[cur].time) <= time; ++steps) {
    if (steps >= kWalkLimit || IsEnd(s, cur)) return -1;  // only a damaged list gets here
    prev = cur;
    cur = s[cur].next;
    // The time moves on by one when the point just stepped to already holds it: with points at 50,
    // 100 and 101, a new point for 100 lands on 102.
    if (OnPage(cur) && int32_t(s[cur].time) == time && ++time >= kMixEndTime) return -1;
  }
  if (!OnPage(cur)) return -1;
  EdMixPoint& n = s[free_slot];
  Store(&n, time, point.level, point.pan, point.fade);
  n.next = cur;
  n.prev = prev;
  s[prev].next = free_slot;
  s[cur].prev = free_slot;
  // A point's fade covers the span up to the next point. The new point cuts that span in two, so
  // the caller says whether the front part fades.
  s[prev].fade = uint8_t(prev_fade ? 1 : 0);
  return free_slot;
}

// Unlinks a point and frees its slot. The start point gives -1, the end point -2, and a free slot
// or broken link -3, all with the list unchanged.
int16_t Remove(EdMixPoint* s, int16_t slot) {
  if (slot == 0) return -1;
  if (!OnPage(slot) || int16_t(s[slot].next) == kMixFreeSlot) return -3;
  if (IsEnd(s, slot)) return -2;
  int16_t prev = s[slot].prev, next = s[slot].next;
  if (!OnPage(prev) || !OnPage(next)) return -3;
  s[prev].next = next;
  s[next].prev = prev;
  s[slot].next = kMixFreeSlot;
  return 0;
}

// Puts a point at the time with the value the track already has there, so a later edit on one side
// leaves the other side's sound alone.
int16_t SplitTrack(EdMixPoint* s, int32_t time) {
  if (time >= kMixEndTime) return -1;
  if (time <= 0) return 0;  // the start point stands at 0
  int16_t k = Find(s, time);
  if (int32_t(s[k].time) == time) return 0;
  EdMixValue v = ValueOf(s[k]);
  int16_t n = s[k].next;
  int32_t span = OnPage(n) ? int32_t(s[n].time) - v.time : 0;
  if (v.fade && span > 0) {
    int32_t along = time - v.time;
    // In a fade from level 20 at 100 to 80 at 200, a split at 150 gives 20 + 60 * 50 / 100 = 50.
    v.level = int16_t(v.level + (s[n].level - v.level) * along / span);
    v.pan = int16_t(v.pan + (s[n].pan - v.pan) * along / span);
  }
  v.time = time;
  // Both halves keep the fade flag: the new point carries it in v, and the earlier point gets its
  // own flag back through prev_fade.
  return Insert(s, v, s[k].fade) >= 0 ? 0 : -1;
}

// Moves the points after the time and leaves a point standing on it. With time 100 and frames -30,
// a point at 150 goes to 120, while one at 120 would land on 90 and is removed. The end point
// stays put.
void ShiftTrack(EdMixPoint* s, int32_t time, int32_t frames) {
  if (frames == 0) return;
  int16_t c = s[Find(s, time)].next;
  for (int steps = 0; steps < kWalkLimit && OnPage(c) && !IsEnd(s, c); ++steps) {
    // Saved first, because Remove overwrites the link with the free mark.
    int16_t next = s[c].next;
    int64_t t = int64_t(s[c].time) + frames;
    if ((frames < 0 && (t < time || t < 0)) || (frames > 0 && t >= kMixEndTime))
      Remove(s, c);
    else
      s[c].time = int32_t(t);
    c = next;
  }
}

// r is the last point kept and c the one compared with it. After a removal r stays, so a run of
// equal points shrinks to its first.
void CompactTrack(EdMixPoint* s) {
  int16_t r = 0, c = s[0].next;
  for (int steps = 0; steps < 2 * kWalkLimit && OnPage(c) && !IsEnd(s, c); ++steps) {
    if (s[c].level == s[r].level && s[c].pan == s[r].pan && !s[c].fade && !s[r].fade) {
      Remove(s, c);
      c = s[r].next;
    } else if (int32_t(s[c].time) == int32_t(s[r].time)) {
      // The later of two points at one time wins, but in the earlier one's slot. This lets a point
      // shifted from 30 to 0 hand its values to the start point, which cannot be removed.
      s[r].level = s[c].level;
      s[r].pan = s[c].pan;
      s[r].fade = s[c].fade;
      Remove(s, c);
      c = s[r].next;
    } else {
      r = c;
      c = s[c].next;
    }
  }
}

// Sets *whole only when the walk reaches the end point; EdWriteMixFile then refuses to write a
// list that breaks off.
std::string TrackText(const EdMixPoint* s, bool* whole) {
  std::string text;
  *whole = false;
  int16_t c = 0;
  for (int steps = 0; steps < kWalkLimit && OnPage(c); ++steps) {
    text += EdFormatMixLine({int32_t(s[c].time), s[c].level, s[c].pan, s[c].fade});
    if (IsEnd(s, c)) {
      *whole = true;
      break;
    }
    c = s[c].next;
  }
  return text;
}

std::string Name(const char* fmt, int a, int b = 0) {
  char name[32];
  std::snprintf(name, sizeof name, fmt, a, b);
  return name;
}

// Slots below 20 have a numbered file per track; any other slot shares one recovery file per
// track, so track 3 gives "UNDO\RCVR3.MIX".
std::string UndoMixName(int16_t track, int16_t slot) {
  return slot < 20 ? Name("UNDO\\UNDO%1d%03d.MIX", track, slot) : Name("UNDO\\RCVR%1d.MIX", track);
}

// Reads every present track's file of one kind into the store, after the
// reset of all six.
template <class NameOf>
void LoadTracks(NameOf name_of) {
  EdMixResetAll();
  for (int16_t t = 1; t <= 6; ++t)
    if (EdAudioPresent(t)) EdReadMixFile(name_of(t), t);
}

}  // namespace

// Every track appears at the same address, so the pointer holds only until the next mapping. The
// caller maps the event bank back when done.
EdMixPoint* EdMixSlots(int16_t track) {
  const EmsBankLayout& b = EmsBanks();
  if (b.mix < 0 || b.frame == 0 || track < 1 || track > 6) return nullptr;
  EmsMapMixPages(track);
  return reinterpret_cast<EdMixPoint*>(ArenaPtr(uint32_t(b.frame) * 16 + 16384, 16384));
}

void EdMixReset(int16_t track) {
  if (EdMixPoint* s = EdMixSlots(track)) ResetSlots(s);
}

void EdMixResetAll() {
  for (int16_t t = 1; t <= 6; ++t) {
    EdMixReset(t);
    EdPlayMixReset(t);
  }
  EmsMapEventBank();
}

// Fills slots from 0 upward in file order, so list order and slot order agree after a load. The
// track should be reset beforehand, since a missing or empty file leaves it untouched.
bool EdReadMixFile(const std::string& name, int16_t track) {
  EdMixPoint* s = EdMixSlots(track);
  if (!s) return false;
  DosFile* f = DosFopen(name.c_str(), "r");
  if (!f) return false;
  int16_t k = 0;
  int32_t last = 0;
  bool end = false;
  EdMixLine l;
  // One usable slot is held back for the end point that is added when the file has none.
  for (EdMixRead r; k < kMixUsedSlots - 1 && (r = EdReadMixLine(f, kEdMixLineBound, &l)) != EdMixRead::kEnd;) {
    if (r != EdMixRead::kPoint) continue;
    // The first point becomes the start point whatever its time; later points that go back in time
    // are skipped.
    int32_t time = k == 0 ? 0 : l.time;
    if (time < last) continue;
    end = time >= kMixEndTime;
    if (end) time = kMixEndTime;
    Store(&s[k], time, EdClampRange(l.level, 0, 100), EdClampRange(l.pan, 0, 100), end ? 0 : l.fade);
    s[k].prev = int16_t(k > 0 ? k - 1 : 0);
    s[k].next = int16_t(k + 1);
    last = time;
    ++k;
    if (end) break;
  }
  DosFclose(f);
  if (k == 0) return true;  // nothing usable: the track stays reset
  if (!end) {
    Store(&s[k], kMixEndTime, kMixUnity, kMixCentre, 0);
    s[k].prev = int16_t(k - 1);
    ++k;
  }
  s[k - 1].next = 0;
  // Slots past the list may hold points from before, so they are marked free for Insert.
  for (int16_t i = k; i < kMixPageSlots; ++i) s[i].next = kMixFreeSlot;
  return true;
}

bool EdWriteMixFile(const std::string& name, int16_t track) {
  EdMixPoint* s = EdMixSlots(track);
  if (!s) return false;
  bool whole = false;
  std::string text = TrackText(s, &whole);
  return whole && EdWriteTextFile(name, text);
}

bool EdSaveMix(int16_t edl) {
  bool ok = true;
  // The write stands before "&& ok", so one failed track does not keep the others from being
  // saved.
  for (int16_t t = 1; t <= 6; ++t)
    if (EdAudioPresent(t)) ok = EdWriteMixFile(Name("AUD%1d%03d.MIX", t, edl), t) && ok;
  EmsMapEventBank();
  return ok;
}

void EdLoadMix(int16_t edl) {
  if (edl < 1) {
    EdMixResetAll();
    return;
  }
  LoadTracks([edl](int16_t t) { return Name("AUD%1d%03d.MIX", t, edl); });
  EmsMapEventBank();
}

bool EdSaveUndoMix(int16_t slot) {
  bool ok = true;
  for (int16_t t = 1; t <= 6; ++t) {
    if (!EdAudioPresent(t)) continue;
    std::string name = UndoMixName(t, slot);
    int rc = DosDelete(name.c_str());
    // Result 2 is DOS's "file not found", which is fine here. The old file goes first, so a failed
    // write cannot leave an earlier state's mix under this undo slot.
    ok = (rc == 0 || rc == 2) && EdWriteMixFile(name, t) && ok;
  }
  EmsMapEventBank();
  return ok;
}

void EdLoadUndoMix(int16_t slot) {
  LoadTracks([slot](int16_t t) { return UndoMixName(t, slot); });
  EmsMapEventBank();
}

int16_t EdMixInsertPoint(const EdMixValue& point, int16_t track, int16_t prev_fade) {
  EdMixPoint* s = EdMixSlots(track);
  int16_t r = s ? Insert(s, point, prev_fade) : int16_t(-2);
  EmsMapEventBank();
  return r;
}

// Changes the values but not the time, so the links stay as they are; moving a point takes a
// removal and an insert.
void EdMixSetPoint(const EdMixValue& point, int16_t slot, int16_t track, int16_t prev_fade) {
  EdMixPoint* s = EdMixSlots(track);
  if (s && OnPage(slot) && int16_t(s[slot].next) != kMixFreeSlot) {
    s[slot].level = int8_t(point.level);
    s[slot].pan = int8_t(point.pan);
    s[slot].fade = uint8_t(point.fade ? 1 : 0);
    if (slot != 0 && OnPage(s[slot].prev)) s[int16_t(s[slot].prev)].fade = uint8_t(prev_fade ? 1 : 0);
  }
  EmsMapEventBank();
}

int16_t EdMixRemovePoint(int16_t slot, int16_t track) {
  EdMixPoint* s = EdMixSlots(track);
  int16_t r = s ? Remove(s, slot) : int16_t(-3);
  EmsMapEventBank();
  return r;
}

int16_t EdMixFindPoint(int32_t time, int16_t track) {
  EdMixPoint* s = EdMixSlots(track);
  // Without the mix handle the answer is 0, the same as for the start point.
  int16_t r = s ? Find(s, time) : int16_t(0);
  EmsMapEventBank();
  return r;
}

int16_t EdMixSplitAt(int32_t time) {
  int16_t result = 0;
  for (int16_t t = 1; t <= 6; ++t) {
    EdMixPoint* s = EdAudioArmed(t) ? EdMixSlots(t) : nullptr;
    if (s && SplitTrack(s, time) < 0) result = -1;
  }
  EmsMapEventBank();
  return result;
}

void EdMixShift(int32_t time, int32_t frames) {
  for (int16_t t = 1; t <= 6; ++t)
    if (EdMixPoint* s = EdAudioArmed(t) ? EdMixSlots(t) : nullptr) ShiftTrack(s, time, frames);
  EmsMapEventBank();
}

void EdMixCompact() {
  for (int16_t t = 1; t <= 6; ++t)
    if (EdMixPoint* s = EdAudioArmed(t) ? EdMixSlots(t) : nullptr) CompactTrack(s);
  EmsMapEventBank();
}

// Splits at both ends so that an armed track has points exactly on the range's edges, then writes
// each present track's points with times counted from the start: lifting from 1000, a point at
// 1050 is stored as 50.
bool EdMixLiftToFile(int32_t time, int32_t length) {
  int64_t stop = int64_t(time) + length;
  EdMixSplitAt(time);
  EdMixSplitAt(EdClamp32(stop));
  bool ok = true;
  for (int16_t t = 1; t <= 6; ++t) {
    EdMixPoint* s = EdAudioPresent(t) ? EdMixSlots(t) : nullptr;
    if (!s) continue;
    int16_t c = Find(s, time);
    // A present track that is not armed was not split, so its first lifted point may come later
    // than the range start.
    if (int32_t(s[c].time) != time) c = s[c].next;
    std::string text;
    // From the start point too, when t is 0; the walk stops where it wraps.
    for (int steps = 0; steps < kWalkLimit && OnPage(c) && (steps == 0 || c != 0) && !IsEnd(s, c) && s[c].time < stop;
         ++steps) {
      if (int32_t(s[c].time) >= time) text += EdFormatMixLine({int32_t(s[c].time) - time, s[c].level, s[c].pan, s[c].fade});
      c = s[c].next;
    }
    // A track without points in the range still gets an empty file, which replaces the one from an
    // earlier lift.
    ok = EdWriteTextFile(Name("AUD%1dLIFT.MIX", t), text) && ok;
  }
  EmsMapEventBank();
  return ok;
}

// Inserts the lifted points into the armed tracks from the given time. The two splits come first
// so that the values at the range's edges are pinned before anything is added.
void EdMixPasteFromFile(int32_t time, int32_t length) {
  EdMixSplitAt(time);
  EdMixSplitAt(EdClamp32(int64_t(time) + length));
  for (int16_t t = 1; t <= 6; ++t) {
    if (!EdAudioArmed(t)) continue;
    DosFile* f = DosFopen(Name("AUD%1dLIFT.MIX", t).c_str(), "r");
    if (!f) continue;
    EdMixPoint* s = EdMixSlots(t);  // the file reads map nothing
    int16_t prev_fade = 0;
    EdMixLine l;
    for (EdMixRead r; (r = EdReadMixLine(f, kEdMixLineBound, &l)) != EdMixRead::kEnd;) {
      if (r != EdMixRead::kPoint) continue;
      int16_t fade = l.fade ? 1 : 0;
      EdMixValue v{EdClamp32(int64_t(time) + l.time), int16_t(EdClampRange(l.level, 0, 100)),
                   int16_t(EdClampRange(l.pan, 0, 100)), fade};
      if (s) Insert(s, v, prev_fade);
      // Each point is inserted with the fade of the one before it, because Insert sets the fade of
      // the preceding point; the first one clears it.
      prev_fade = fade;
    }
    DosFclose(f);
  }
  // Merges points that share a time or repeat a value, and also maps the event bank back.
  EdMixCompact();
}

// Lists the points in time order, start and end points included; empty without the mix handle.
std::vector<EdMixValue> EdMixList(int16_t track) {
  std::vector<EdMixValue> out;
  EdMixPoint* s = EdMixSlots(track);
  if (!s) return out;
  int16_t c = 0;
  for (int steps = 0; steps < kWalkLimit && OnPage(c); ++steps) {
    out.push_back(ValueOf(s[c]));
    if (IsEnd(s, c)) break;
    c = s[c].next;
  }
  EmsMapEventBank();
  return out;
}

// Walks the list once and tests links, order and ranges. Gives an empty text when all hold, else
// only the first failure, since fail keeps the text it already has.
std::string EdMixCheck(int16_t track) {
  EdMixPoint* s = EdMixSlots(track);
  if (!s) return "no mix handle";
  std::string why;
  auto fail = [&](const std::string& w) {
    if (why.empty()) why = "track " + std::to_string(track) + ": " + w;
  };
  // Marks the slots visited, both to catch a loop and to find slots that no list reaches.
  std::vector<bool> on(kMixPageSlots, false);
  if (int32_t(s[0].time) != 0) fail("start point not at 0");
  int16_t c = 0, prev = 0;
  int32_t last = 0;
  bool ended = false;
  for (int steps = 0; steps < kWalkLimit && why.empty(); ++steps) {
    if (!OnPage(c) || on[size_t(c)]) {
      fail("list leaves the slots or loops at " + std::to_string(c));
      break;
    }
    on[size_t(c)] = true;
    if (c != 0 && int16_t(s[c].prev) != prev) fail("prev of slot " + std::to_string(c));
    if (int32_t(s[c].time) < last) fail("time goes back at slot " + std::to_string(c));
    if (s[c].level < 0 || s[c].level > 100 || s[c].pan < 0 || s[c].pan > 100) fail("level or pan out of range");
    last = s[c].time;
    if (IsEnd(s, c)) {
      ended = true;
      if (c == 0 || int32_t(s[c].time) != kMixEndTime) fail("end point not at 1079999");
      break;
    }
    if (c != 0 && int32_t(s[c].time) >= kMixEndTime) fail("point at or beyond 1079999 before the end");
    prev = c;
    c = s[c].next;
  }
  if (!ended) fail("no end point");
  // A slot off the list without the free mark would be lost, since Insert takes only marked slots.
  for (int16_t k = 0; k < kMixUsedSlots && why.empty(); ++k)
    if (!on[size_t(k)] && int16_t(s[k].next) != kMixFreeSlot) fail("slot " + std::to_string(k) + " off the list but not free");
  EmsMapEventBank();
  return why;
}
