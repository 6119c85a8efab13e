// Lift-move, lift-copy and flip chans; the lift buffer and its files.
// Design notes and invariants: lift.h.
#include "edl/lift.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_files.h"
#include "edl/edl_lists.h"
#include "edl/trim.h"
#include "edl/undo.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"

MoveBuffer gMoveBuffer;

namespace {

constexpr const char* kMoveEdl = "MOVE.EDL";
constexpr const char* kMoveStat = "MOVESTAT.US";

Le16s& NextLink(EdlEvent& e, int track) { return track == 0 ? e.videoNext : e.channelNext; }
Le16s& PrevLink(EdlEvent& e, int track) { return track == 0 ? e.videoPrev : e.channelPrev; }

// Appends slot n to buffer list t.
void BufferAppend(int16_t n, int track) {
  MoveBuffer& B = gMoveBuffer;
  EdlEvent& e = EdlAt(n);
  PrevLink(e, track) = B.tail[track];
  NextLink(e, track) = 0;
  if (B.tail[track] != 0) {
    NextLink(EdlAt(B.tail[track]), track) = n;
  } else {
    B.head[track] = n;
  }
  B.tail[track] = n;
}

// The buffer list of track t in list order.
std::vector<int16_t> BufferList(int track) {
  std::vector<int16_t> list;
  int steps = gEdlEvents.capacity;
  for (int16_t n = gMoveBuffer.head[track]; n > 0 && EdlIsSlot(n) && steps-- > 0; n = NextLink(EdlAt(n), track)) {
    list.push_back(n);
  }
  return list;
}

// Splices buffer list t into track t: at the head, or after `after`.
void SpliceIntoTrack(int track, int16_t after) {
  MoveBuffer& B = gMoveBuffer;
  EdlTrackLists& L = gEdlLists;
  int16_t first = B.head[track];
  int16_t last = B.tail[track];
  int16_t next = after ? int16_t(NextLink(EdlAt(after), track)) : L.head[track];
  if (next < 0) next = 0;
  PrevLink(EdlAt(first), track) = after;
  NextLink(EdlAt(last), track) = next;
  if (after) {
    NextLink(EdlAt(after), track) = first;
  } else {
    L.head[track] = first;
  }
  if (next) {
    PrevLink(EdlAt(next), track) = last;
  } else {
    L.tail[track] = last;
  }
}

bool Exists(const char* name) {
  uint16_t attr = 0;
  return DosGetAttr(name, &attr) == 0;
}

std::string LiftMixName(int channel, bool dotted) {
  char name[32];
  std::snprintf(name, sizeof name, dotted ? "AUD%dLIFT.MIX" : "AUD%dLIFTMIX", channel);
  return name;
}

// Exchanges the lift mix files of channels a and b with file-control-block
// renames through "AUDXLIFT.MIX". A stale temporary is removed first; every
// rename is checked and a failed one is undone, so the two files end up
// exchanged whole or not at all. A missing file is exchanged as missing.
bool ExchangeLiftMixFiles(int a, int b) {
  const std::string fa = LiftMixName(a, false), fb = LiftMixName(b, false), fx = "AUDXLIFTMIX";
  auto rename = [](const std::string& from, const std::string& to) {
    return EdlFcbRename(0, from.c_str(), to.c_str());
  };
  DosDelete("AUDXLIFT.MIX");
  if (Exists("AUDXLIFT.MIX")) return false;
  bool has_a = Exists(LiftMixName(a, true).c_str());
  bool has_b = Exists(LiftMixName(b, true).c_str());
  if (has_a && has_b) {
    if (!rename(fa, fx)) return false;
    if (!rename(fb, fa)) {
      rename(fx, fa);
      return false;
    }
    if (!rename(fx, fb)) {
      rename(fa, fb);
      rename(fx, fa);
      return false;
    }
    return true;
  }
  if (has_a) return rename(fa, fb);
  if (has_b) return rename(fb, fa);
  return true;
}

void AddRecord(std::vector<uint8_t>* bytes, const EdlEvent& e) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
  bytes->insert(bytes->end(), p, p + sizeof e);
}

// "TRUE" in any case, blanks around it allowed.
bool IsTrueLine(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  for (const char* want = "TRUE"; *want; ++want, ++line) {
    if (std::toupper(uint8_t(*line)) != *want) return false;
  }
  for (; *line; ++line) {
    if (!std::isspace(uint8_t(*line))) return false;
  }
  return true;
}

// Ends a load that cannot complete: the slots taken go back, the lift ends.
bool AbandonLoad(int16_t next_number, int16_t code) {
  for (int t = 0; t < kEdlTracks; ++t) gMoveBuffer.head[t] = gMoveBuffer.tail[t] = 0;
  gEdlLists.nextNumber = next_number;
  MoveErrorBox(code);
  EdlEd().SetLiftWaiting(false);
  return false;
}

}  // namespace

void MoveErrorBox(int16_t code) {
  static const char* const kLines[] = {"EDL too full", "Split Fails ", " Copy Fails ", " Sync Fails "};
  const char* text = code >= 0 && code < 4 ? kLines[code] : " Move Fails ";
  EdlEd().EdMessageBox(EdlBoxPlace::kCentred, "Move Error", text);
}

void MoveClearBuffer() {
  for (int t = 0; t < kEdlTracks; ++t) gMoveBuffer.head[t] = gMoveBuffer.tail[t] = 0;
}

bool MoveBufferHoldsEvents() {
  if (!EdlEd().LiftWaiting()) return false;
  for (int t = 0; t < kEdlTracks; ++t) {
    if (gMoveBuffer.head[t] != 0) return true;
  }
  return false;
}

bool MovePasteHasRoom() { return gEdlLists.nextNumber < kMovePasteLimit; }

bool MoveSplitAt(int16_t* event, int32_t time, int16_t which) {
  EdlTrackLists& L = gEdlLists;
  if (L.nextNumber > kMoveSlotLimit || !EdlIsSlot(L.nextNumber)) return false;
  const EdlEvent src = EdlAt(*event);
  int16_t copy = EdlInsertEvent(nullptr, src.roll, src.kind, src.channel, EdlTransitionWord('C', 0), 0, src.sourceIn,
                                src.sourceOut, src.recordIn, src.recordOut, *event);
  if (!copy) return false;
  EdlAt(copy).flags = src.flags;  // a held event stays held on both sides
  EdlMoveEventEdge(time, 0, *event);
  EdlMoveEventEdge(0, time, copy);
  if (which == 2) *event = copy;
  return true;
}

bool MoveCopyToBuffer(int16_t event) {
  MoveBuffer& B = gMoveBuffer;
  EdlTrackLists& L = gEdlLists;
  int16_t n = L.nextNumber;
  if (n > kMoveSlotLimit || !EdlIsSlot(n)) return false;
  EdlEvent copy = EdlAt(event);
  bool video = copy.kind == 'V' || copy.kind == 'B';
  bool channel = copy.kind == 'A' || copy.kind == 'B';
  int ch = copy.kind == 'B' ? 1 : copy.channel;
  if (channel && (ch < 1 || ch > 6 || B.locked[ch])) channel = false;
  if (video && B.locked[0]) video = false;
  if (!video && !channel) return true;  // on locked tracks only: passed over
  if (copy.kind == 'B' && !channel) {
    copy.kind = 'V';
    copy.channel = 0;
    copy.channelNext = 0;
    copy.channelPrev = 0;
  } else if (copy.kind == 'B' && !video) {
    // The picture stays behind: an audio cut on channel 1.
    copy.kind = 'A';
    copy.transition = 'C';
    copy.wipe = 0;
    copy.length = 0;
    copy.effectFile = 0;
    copy.videoNext = 0;
    copy.videoPrev = 0;
  }
  copy.mark = ' ';
  copy.number = n;
  EdlAt(n) = copy;
  if (video) BufferAppend(n, 0);
  if (channel) BufferAppend(n, ch);
  L.nextNumber = int16_t(n + 1);
  return true;
}

bool MoveLiftRange(int32_t start, int32_t end) {
  MoveBuffer& B = gMoveBuffer;
  const EdlTrackLists& L = gEdlLists;
  if (!EdlHasRoom()) {
    MoveErrorBox(0);
    return false;
  }
  MoveClearBuffer();

  // F: the first event of the span on each unlocked track, split at start.
  int16_t first[kEdlTracks] = {};
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    if (B.locked[t]) continue;
    int16_t f = EdlFindEventAt(t, start);
    if (f <= 0) continue;
    if (t == 0) EdlAt(f).effectFile = 0;
    if (EdlAt(f).recordIn < start && !MoveSplitAt(&f, start, 2)) {
      MoveErrorBox(1);
      return false;
    }
    first[t] = f;
  }
  // G: the last event of the span, split at end.
  int16_t last[kEdlTracks] = {};
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    if (B.locked[t]) continue;
    int16_t g = EdlFindEventAt(t, end - 1);
    if (g == 0) g = L.tail[t];
    if (g <= 0) continue;
    if (t == 0 && EdlAt(g).videoNext > 0) EdlAt(EdlAt(g).videoNext).effectFile = 0;
    if (end < EdlAt(g).recordOut) {
      if (t == 0) EdlAt(g).effectFile = 0;
      if (!MoveSplitAt(&g, end, 1)) {
        MoveErrorBox(1);
        return false;
      }
    }
    last[t] = g;
  }

  // Copy every event from F to G, all tracks together in record-time order.
  B.firstSlot = gEdlLists.nextNumber;
  int16_t c[kEdlTracks] = {};
  for (int t = 0; t < kEdlTracks; ++t) c[t] = first[t];
  int16_t e = 0;
  int steps = gEdlEvents.capacity * 2;
  while (steps-- > 0 && EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
    if (!MoveCopyToBuffer(e)) {
      MoveErrorBox(2);
      return false;
    }
    for (int t = 0; t < kEdlTracks; ++t) {
      if (e == last[t] || c[t] < 0) c[t] = 0;
    }
  }
  return true;
}

void MovePaste(int32_t p) {
  const EdlEditor& ed = EdlEd();
  MoveBuffer& B = gMoveBuffer;
  EdlTrackLists& L = gEdlLists;

  // The event before the paste point on every track, split there.
  int16_t before[kEdlTracks] = {};
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    int16_t v = EdlFindEventAt(t, p - 1);
    if (v <= 0) continue;
    if (EdlAt(v).recordIn < p && p < EdlAt(v).recordOut && !MoveSplitAt(&v, p, 1)) {
      MoveErrorBox(1);
      return;
    }
    before[t] = v;
  }

  // Video first, then the channels: in front of the head at the EDL start,
  // after the event before the paste point, or after black up to it.
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    if (B.head[t] == 0) continue;
    for (int16_t n : BufferList(t)) EdlAt(n).recordIn = p - 1;  // until the retime
    if (p == L.edlStart) {
      SpliceIntoTrack(t, 0);
    } else if (before[t]) {
      int16_t next = NextLink(EdlAt(before[t]), t);
      if (t == 0 && next > 0) EdlAt(next).effectFile = 0;
      SpliceIntoTrack(t, before[t]);
    } else {
      int32_t from = L.tail[t] ? int32_t(EdlAt(L.tail[t]).recordOut) : L.edlStart;
      int16_t status = 0;
      ed.EdFillTrackGap(from, p, t, &status);
      ed.MapEventBank();
      if (status != 0) {
        MoveErrorBox(3);
        return;
      }
      SpliceIntoTrack(t, L.tail[t]);
    }
  }
  EdlRetime();
  EdlClean();
  ed.SetChangesMade();
  ed.SetRecordPosition(p);
}

void MoveEnd() {
  const EdlEditor& ed = EdlEd();
  ed.SetLiftWaiting(false);
  ed.ClearLiftMark();
  MoveClearBuffer();
  ed.MapEventBank();
  EdlRetime();
  EdlClean();
}

bool MoveLiftMoveCopy(bool move) {
  const EdlEditor& ed = EdlEd();
  MoveBuffer& B = gMoveBuffer;

  if (ed.LiftWaiting()) {
    // Paste. The room is tested before anything changes.
    if (!MovePasteHasRoom()) {
      MoveErrorBox(0);
      UndoCheckpoint(kUndoLiftMoveCopy);
      MoveEnd();
      return false;
    }
    EdlClearMarks();
    int32_t p = ed.RecordPosition();
    if (p == EdlEndTime() - 1) p += 1;  // on the last frame: after the end
    B.pasteTime = p;
    const int32_t length = B.length;
    if (ed.OverwriteMode()) {
      for (int16_t t = 0; t < kEdlTracks; ++t) {
        if (B.head[t] != 0) EdlRemoveExact(p, length, t);
      }
      ed.EdOverlayCutRange(p, length, 0);
      ed.EdMixShift(p, -length);
    }
    ed.EdMixShift(p, length);
    ed.MapEventBank();
    ed.EdMixPasteFromFile(p, length);
    ed.EdOverlayPasteRange(p, length);
    ed.MapEventBank();
    MovePaste(p);
    UndoCheckpoint(kUndoLiftMoveCopy);
    MoveEnd();
    return true;
  }

  // Lift.
  EdlClearMarks();
  ed.SetLiftWaiting(true);
  int32_t start = 0, end = 0;
  if (!EdlMarkedSpan(&start, &end)) {
    MoveEnd();
    return false;
  }
  for (int16_t t = 0; t < kEdlTracks; ++t) B.locked[t] = !ed.TrackArmed(t);
  B.start = start;
  B.end = end;
  B.length = end - start;
  const int32_t length = B.length;
  ed.MapEventBank();
  if (!MoveLiftRange(start, end)) {
    MoveEnd();
    return false;
  }
  ed.EdMixLiftToFile(start, length);
  ed.EdOverlayCopyRange(start, end, move ? 1 : 0);
  ed.MapEventBank();
  if (move) {
    bool overwrite = ed.OverwriteMode();
    ed.EdMixShift(start, -length);
    if (overwrite) ed.EdMixShift(start == 0 ? start : start - 1, length);
    ed.MapEventBank();
    for (int16_t t = 0; t < kEdlTracks; ++t) {
      if (!B.locked[t] && !EdlRemoveExact(start, length, t)) {
        MoveEnd();
        return false;
      }
    }
    EdlRetime();
    ed.SetChangesMade();
    ed.SetRecordPosition(start);
    if (overwrite) {
      for (int16_t t = 0; t < kEdlTracks; ++t) {
        if (B.locked[t]) continue;
        int16_t status = 0;
        ed.EdFillTrackGap(start, end, t, &status);
      }
      ed.MapEventBank();
      EdlRetime();
      ed.SetRecordPosition(end);
    }
  }
  return true;
}

void MoveFlipTracks() {
  const EdlEditor& ed = EdlEd();
  MoveBuffer& B = gMoveBuffer;
  const EdlTrackLists& L = gEdlLists;
  ed.MapEventBank();
  EdlClearMarks();
  int32_t start = 0, end = 0;
  if (!EdlMarkedSpan(&start, &end)) return;
  int16_t a = 0, b = 0;
  for (int16_t c = 1; c <= 6; ++c) {
    if (!ed.TrackArmed(c)) continue;
    if (!a) {
      a = c;
    } else if (!b) {
      b = c;
    }
  }
  if (!b) return;  // two armed audio channels are needed
  if (!MovePasteHasRoom()) {
    MoveErrorBox(0);
    return;
  }
  for (int t = 0; t < kEdlTracks; ++t) B.locked[t] = true;
  B.locked[a] = B.locked[b] = false;
  B.start = start;
  B.end = end;
  B.length = end - start;
  B.pasteTime = start;
  const int32_t length = B.length;
  const int32_t p = start;

  // Both channels reach the span's end.
  for (int16_t c : {a, b}) {
    int32_t from = L.tail[c] ? int32_t(EdlAt(L.tail[c]).recordOut) : L.edlStart;
    if (from >= end) continue;
    int16_t status = 0;
    ed.EdFillTrackGap(from, end, c, &status);
    ed.MapEventBank();
  }
  if (!MoveLiftRange(start, end)) return;
  if (!MovePasteHasRoom()) {
    // Only black padding and splits so far: close up and keep it undoable.
    MoveErrorBox(0);
    MoveClearBuffer();
    EdlRetime();
    EdlClean();
    UndoCheckpoint(kUndoFlipTracks);
    return;
  }
  ed.EdMixLiftToFile(start, length);
  ed.MapEventBank();
  EdlRemoveExact(p, length, a);
  EdlRemoveExact(p, length, b);
  ed.EdMixShift(p, -length);
  ed.EdMixShift(p, length);

  // Exchange the mix files and the buffer's two lists together; when the
  // files cannot be exchanged both channels get their own material back.
  bool exchanged = ExchangeLiftMixFiles(a, b);
  if (!exchanged) MoveErrorBox(4);
  ed.EdMixPasteFromFile(p, length);
  ed.MapEventBank();
  if (exchanged) {
    std::swap(B.head[a], B.head[b]);
    std::swap(B.tail[a], B.tail[b]);
    for (int16_t n : BufferList(a)) EdlAt(n).channel = uint8_t(a);
    for (int16_t n : BufferList(b)) EdlAt(n).channel = uint8_t(b);
  }
  MovePaste(p);
  UndoCheckpoint(kUndoFlipTracks);
  MoveClearBuffer();
}

bool MoveSaveState() {
  const MoveBuffer& B = gMoveBuffer;
  std::vector<uint8_t> bytes;
  if (!B.locked[0]) {
    for (int16_t n : BufferList(0)) {
      EdlEvent e = EdlAt(n);
      if (e.kind == 'B') {
        e.kind = 'V';
        e.channel = 0;
      }
      AddRecord(&bytes, e);
    }
  }
  for (int c = 1; c <= 6; ++c) {
    if (B.locked[c]) continue;
    for (int16_t n : BufferList(c)) {
      EdlEvent e = EdlAt(n);
      if (e.kind == 'B') e.kind = 'A';
      AddRecord(&bytes, e);
    }
  }
  // Both files are written whole under temporary names before either takes
  // its place, each in one step: a save that fails leaves the files as they
  // were.
  std::string stat;
  for (int t = 0; t < kEdlTracks; ++t) stat += B.locked[t] ? "TRUE\r\n" : "FALSE\r\n";
  constexpr const char* kEdlTemp = "MOVE.$$$";
  constexpr const char* kStatTemp = "MOVESTAT.$$$";
  bool ok = EdlWriteTemp(kEdlTemp, bytes, sizeof(EdlEvent)) &&
            EdlWriteTemp(kStatTemp, std::vector<uint8_t>(stat.begin(), stat.end()), stat.size());
  ok = ok && DosReplace(kEdlTemp, kMoveEdl) == 0 && DosReplace(kStatTemp, kMoveStat) == 0;
  DosDelete(kEdlTemp);
  DosDelete(kStatTemp);
  return ok;
}

bool MoveLoadState() {
  MoveBuffer& B = gMoveBuffer;
  EdlTrackLists& L = gEdlLists;
  const int16_t saved = L.nextNumber;
  MoveClearBuffer();

  DosFile* f = DosFopen(kMoveStat, "r");
  if (!f) return AbandonLoad(saved, 4);
  char line[80];
  for (int t = 0; t < kEdlTracks; ++t) {
    B.locked[t] = DosFgets(line, sizeof line, f) != nullptr && IsTrueLine(line);
  }
  DosFclose(f);
  std::vector<uint8_t> bytes;
  if (!EdlReadWhole(kMoveEdl, &bytes) || bytes.size() % sizeof(EdlEvent) != 0) return AbandonLoad(saved, 4);

  B.firstSlot = saved;
  for (size_t at = 0; at < bytes.size(); at += sizeof(EdlEvent)) {
    EdlEvent e;
    std::memcpy(&e, bytes.data() + at, sizeof e);
    // Only records that can stand on a list take a slot.
    if (e.kind == 'V') {
      e.channel = 0;
    } else if (e.kind == 'B') {
      e.channel = 1;
    } else if (e.kind != 'A' || e.channel < 1 || e.channel > 6) {
      continue;
    }
    int16_t n = L.nextNumber;
    if (!EdlIsSlot(n)) return AbandonLoad(saved, 0);
    e.number = n;
    e.videoNext = e.videoPrev = e.channelNext = e.channelPrev = 0;
    EdlAt(n) = e;
    L.nextNumber = int16_t(n + 1);
    if (L.nextNumber >= kMoveSlotLimit) return AbandonLoad(saved, 0);
  }
  for (int16_t n = B.firstSlot; n < L.nextNumber; ++n) {
    if (!B.locked[0] && EdlAt(n).kind != 'A') BufferAppend(n, 0);
  }
  for (int c = 1; c <= 6; ++c) {
    if (B.locked[c]) continue;
    for (int16_t n = B.firstSlot; n < L.nextNumber; ++n) {
      if (EdlAt(n).kind != 'V' && EdlAt(n).channel == c) BufferAppend(n, c);
    }
  }
  // The span the events were lifted from, as their record times still say
  // (the paste shifts the mix points and the overlay by its length).
  B.start = B.end = B.length = 0;
  bool any = false;
  for (int t = 0; t < kEdlTracks; ++t) {
    for (int16_t n : BufferList(t)) {
      const EdlEvent& e = EdlAt(n);
      if (!any || e.recordIn < B.start) B.start = e.recordIn;
      if (!any || e.recordOut > B.end) B.end = e.recordOut;
      any = true;
    }
  }
  B.length = EdlSub(B.end, B.start);
  EdlEd().SetLiftWaiting(true);
  return true;
}

std::string MoveCheckLists() {
  const MoveBuffer& B = gMoveBuffer;
  const EdlTrackLists& L = gEdlLists;
  char why[160];
  std::vector<int16_t> held;
  for (int t = 0; t < kEdlTracks; ++t) {
    int16_t prev = 0;
    int steps = gEdlEvents.capacity;
    for (int16_t n = B.head[t]; n != 0; n = NextLink(EdlAt(n), t)) {
      if (n < B.firstSlot || n >= L.nextNumber || !EdlIsSlot(n) || steps-- <= 0) {
        std::snprintf(why, sizeof why, "buffer %d: link %d after %d is not a buffer slot", t, n, prev);
        return why;
      }
      EdlEvent& e = EdlAt(n);
      if (PrevLink(e, t) != prev) {
        std::snprintf(why, sizeof why, "buffer %d: event %d links back to %d, not %d", t, n, int(PrevLink(e, t)), prev);
        return why;
      }
      bool ok = t == 0 ? (e.kind == 'V' && e.channel == 0) || (e.kind == 'B' && e.channel == 1)
                       : (e.kind == 'A' && e.channel == t) || (t == 1 && e.kind == 'B');
      if (!ok) {
        std::snprintf(why, sizeof why, "buffer %d: event %d is kind %c channel %d", t, n, e.kind, e.channel);
        return why;
      }
      held.push_back(n);
      prev = n;
    }
    if (prev != B.tail[t]) {
      std::snprintf(why, sizeof why, "buffer %d: list ends at %d but tail is %d", t, prev, B.tail[t]);
      return why;
    }
  }
  // The track lists without the buffer: its links are set aside meanwhile,
  // so a track list that reaches a buffer slot shows up as a broken link.
  std::vector<EdlEvent> saved;
  for (int16_t n : held) saved.push_back(EdlAt(n));
  for (int16_t n : held) EdlAt(n).videoNext = EdlAt(n).videoPrev = EdlAt(n).channelNext = EdlAt(n).channelPrev = 0;
  std::string tracks = EdlCheckLists();
  for (size_t i = 0; i < held.size(); ++i) EdlAt(held[i]) = saved[i];
  return tracks;
}
