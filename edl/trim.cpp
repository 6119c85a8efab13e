// The trim engine: roll and slide. Design notes and invariants: trim.h.
#include "edl/trim.h"

#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/timecode.h"
#include "edl/undo.h"

TrimState gTrim;

namespace {

int16_t FirstArmedTrack() {
  const EdlEditor& ed = EdlEd();
  if (ed.TrackArmed(0)) return 0;
  for (int16_t t = 1; t <= 6; ++t) {
    if (ed.TrackArmed(t)) return t;
  }
  return 0;
}

bool AnyTrackArmed() {
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    if (EdlEd().TrackArmed(t)) return true;
  }
  return false;
}

void Box(const char* title, const char* text) { EdlEd().EdMessageBox(EdlBoxPlace::kCentred, title, text); }

// The trim-in-progress flag for the length of a run, so that the clean pass
// joins the trim's pieces; the editor's Trim command sets it too.
struct InProgress {
  bool was = gEdlTrim.inProgress;
  InProgress() { gEdlTrim.inProgress = true; }
  ~InProgress() { gEdlTrim.inProgress = was; }
};

// Inserts `length` frames of `reel` from `source_in` at `time` on track t;
// on the video track the new piece takes `flags`. The piece's number, or 0
// when the insert was refused.
int16_t InsertPiece(int32_t time, int32_t source_in, int32_t length, int16_t track, int16_t reel, uint16_t flags) {
  if (!EdlInsertClip(time, source_in, length, track, reel)) return 0;
  int16_t piece = gEdlLists.lastInserted;
  if (track == 0) EdlAt(piece).flags = flags;
  return piece;
}

}  // namespace

bool TrimFindEditPoint() {
  const EdlEditor& ed = EdlEd();
  int16_t t = FirstArmedTrack();
  int32_t pos = ed.RecordPosition();
  int16_t b = EdlFindEventAt(t, pos);
  if (b <= 0) {
    b = gEdlLists.tail[t];
    if (b == 0) return false;
  }
  if (pos >= EdlAt(b).recordOut) ed.SetRecordPosition(EdlAt(b).recordOut - 1);
  int16_t a = EdlPrevOnTrack(b, t);
  gTrim.incoming = b;
  gTrim.outgoing = a > 0 ? a : 0;
  return true;
}

bool TrimConfirmSync() { return EdlEd().EdAskYesNo("Warning: Trim affects sync!", "Complete Trim?") == 0; }

int16_t TrimConfirmShorten() { return EdlEd().EdAskYesNo("Past End of Event", "Shorten Trim?"); }

bool TrimApply(int16_t mode) {
  const EdlEditor& ed = EdlEd();
  TrimState& S = gTrim;
  S.applied = false;
  const int16_t t = FirstArmedTrack();
  const int16_t a = S.outgoing;
  const int16_t b = S.incoming;
  const int32_t p0 = ed.RecordPosition();

  // 1. The two sides as they stand.
  const EdlEvent& be = EdlAt(b);
  const int32_t b_in = be.sourceIn;
  const int32_t b_out = be.sourceOut;
  const int32_t b_len = b_out - b_in;
  const int16_t b_reel = be.roll;
  const uint16_t b_flags = be.flags;
  int32_t a_in = 0, a_out = 0, a_len = 0, a_rec_in = 0;
  if (a) {
    const EdlEvent& ae = EdlAt(a);
    a_in = ae.sourceIn;
    a_out = ae.sourceOut;
    a_len = a_out - a_in;
    a_rec_in = ae.recordIn;
  } else {
    S.newTail = 0;
  }
  if (S.newHead < 0) S.newHead = 0;
  auto keep_deltas = [&] {
    gEdlTrim.rememberedA = a ? S.newTail - a_out + 1 : 0;
    gEdlTrim.rememberedB = b_in - S.newHead;
  };
  keep_deltas();

  // 2. Room for the pieces.
  if (!EdlHasRoom()) {
    Box("Cannot Trim", "EDL is too full");
    return true;
  }

  // 3. Limits: at most one question.
  if (S.newHead > b_out) {
    int16_t answer = TrimConfirmShorten();
    if (answer < 0) return true;
    if (answer == 0) {
      S.newHead = b_out;
      if (a && S.newTail - a_out > b_len) S.newTail = a_out + b_len - 1;
    }
  } else if (a && S.newTail < a_in - 1) {
    int16_t answer = TrimConfirmShorten();
    if (answer < 0) return true;
    if (answer == 0) {
      S.newTail = a_in - 1;
      if (b_in - S.newHead > a_len) S.newHead = b_in - a_len;
    }
  }
  keep_deltas();

  // 4. Sync: unarmed material at the position moves when A + B change length.
  if (mode == 0) {
    int present = 0, armed = 0;
    for (int16_t tr = 0; tr < kEdlTracks; ++tr) {
      if (EdlFindEventAt(tr, p0) > 0) ++present;
      if (ed.TrackArmed(tr)) ++armed;
    }
    if (present > armed) {
      bool changes = a ? b_out - a_in + S.newTail - S.newHead + 1 != a_len + b_len : b_out - S.newHead != b_len;
      if (changes && !TrimConfirmSync()) {
        S.again = true;
        return true;
      }
    }
  }

  const int32_t head = S.newHead - b_in;
  const int32_t tail = a ? S.newTail - a_out + 1 : 0;
  S.headChange = head;
  S.tailChange = tail;
  S.entryPosition = p0;
  S.outgoingRecordIn = a_rec_in;

  // 5. The new edit point.
  ed.SetRecordPosition(a ? EdlAt(a).recordOut + tail : gEdlLists.edlStart);

  // 6. Head, on track t.
  const int32_t b_rec_in = EdlAt(b).recordIn;
  ed.EdMixShift(b_rec_in + 1, -head);
  if (ed.OverlayArmed()) ed.EdOverlayTrimTail(b_rec_in, -head);
  ed.MapEventBank();
  if (head > 0) {
    if (!EdlRemoveExact(b_rec_in, head, t)) return false;
  } else if (head < 0) {
    if (!InsertPiece(b_rec_in, b_in + head, -head, t, b_reel, b_flags)) return false;
    if (t == 0) EdlAt(b).mark = 'J';
  }
  // 7.
  EdlRetime();

  // 8. Tail, on track t.
  if (a && tail != 0) {
    const int32_t a_rec_out = EdlAt(a).recordOut;
    if (tail < 0) {
      ed.EdMixShift(a_rec_out + tail, tail);
    } else {
      ed.EdMixShift(a_rec_out - 1, tail);
    }
    if (ed.OverlayArmed()) ed.EdOverlayTrimHead(a_rec_out, tail);
    ed.MapEventBank();
    if (tail < 0) {
      if (!EdlRemoveExact(a_rec_out + tail, -tail, t)) return false;
    } else {
      const EdlEvent& ae = EdlAt(a);
      int16_t piece = InsertPiece(a_rec_out, ae.sourceOut, tail, t, ae.roll, ae.flags);
      if (!piece) return false;
      if (t == 0) EdlAt(piece).mark = 'J';
    }
  }
  // 9.
  EdlRetime();

  // 10. The other armed audio channels.
  for (int16_t c = int16_t(t + 1); c <= 6; ++c) {
    if (ed.TrackArmed(c) && !TrimApplyTrack(c)) return false;
  }

  // 11.
  EdlRetime();
  EdlClean();
  ed.SetChangesMade();
  S.applied = true;
  return true;
}

bool TrimApplyTrack(int16_t c) {
  const TrimState& S = gTrim;
  const EdlTrackLists& L = gEdlLists;
  int32_t head = S.headChange;
  int32_t tail = S.tailChange;

  // 1. Bc covers the entry position; Ac is the event before it, or the
  // channel's last event when the channel ends at or before the position.
  int16_t bc = EdlFindEventAt(c, S.entryPosition);
  int16_t ac = 0;
  if (bc == 0) {
    ac = L.tail[c];
  } else if (bc > 0) {
    ac = EdlPrevOnTrack(bc, c);
    if (ac < 0) ac = 0;
  } else {
    bc = 0;
  }
  if (ac && S.outgoing && EdlAt(ac).recordOut < S.outgoingRecordIn) ac = 0;

  // 2. Without an outgoing event the channel takes only the net change.
  if (!ac) {
    head -= tail;
    tail = 0;
  }

  // 3. Head.
  if (bc) {
    const EdlEvent& e = EdlAt(bc);
    if (head > 0) {
      if (!EdlRemoveExact(e.recordIn, head, c)) return false;
    } else if (head < 0) {
      if (!EdlInsertClip(e.recordIn, e.sourceIn + head, -head, c, e.roll)) return false;
    }
  } else if (ac && head < 0) {
    if (!EdlInsertClip(EdlAt(ac).recordOut, kEdlBlackSourceIn, -head, c, kEdlBlackReel)) return false;
  }
  // 4.
  EdlRetime();

  // 5. Tail.
  if (ac) {
    const EdlEvent& e = EdlAt(ac);
    if (tail > 0) {
      if (!EdlInsertClip(e.recordOut, e.sourceOut, tail, c, e.roll)) return false;
    } else if (tail < 0) {
      if (!EdlRemoveExact(e.recordOut + tail, -tail, c)) return false;
    }
  }
  return true;
}

void TrimPreroll() {
  const EdlEditor& ed = EdlEd();
  if (ed.PrecueAfterTrim()) ed.SetRecordPosition(ed.RecordPosition() - 5 * TcFrameRate());
  EdlClampPosition();
}

void TrimRun() {
  const EdlEditor& ed = EdlEd();
  TrimState& S = gTrim;
  if (!AnyTrackArmed()) {
    ed.EdOverlayTrim();
    return;
  }
  InProgress in_progress;
  ed.MapEventBank();
  if (!TrimFindEditPoint()) return;
  const int16_t t = FirstArmedTrack();

  // 2. Starting values.
  const int16_t a = S.outgoing;
  const int16_t b = S.incoming;
  S.newTail = a ? EdlAt(a).sourceOut - 1 : -1;
  S.newHead = EdlAt(b).sourceIn;
  const int32_t start_tail = S.newTail;
  const int32_t start_head = S.newHead;
  const int16_t reel_a = a ? int16_t(EdlAt(a).roll) : kEdlBlackReel;
  const int16_t reel_b = EdlAt(b).roll;

  // 3. The panel, again while a warning was declined.
  int16_t mode = 0;
  bool first_applied = false;
  for (;;) {
    if (!ed.EdTrimDialog(reel_a, reel_b, &S.newTail, &S.newHead, start_tail, start_head, &mode, 0)) return;
    ed.MapEventBank();
    S.again = false;
    if (!TrimApply(mode)) Box("Trim Error", "Trim Fails");
    first_applied = S.applied;
    if (!S.again) break;
    ed.EdTrimReleaseButton();
  }

  // 4. Slide: the same change mirrored at B's far end.
  const int32_t p = ed.RecordPosition();
  if (mode == 1 && first_applied) {
    int16_t a2 = EdlFindEventAt(t, p);
    if (a2 < 0) a2 = 0;
    int16_t b2 = a2 ? EdlNextOnTrack(a2, t) : 0;
    if (b2 < 0) b2 = 0;
    if (a2) ed.SetRecordPosition(EdlAt(a2).recordOut);
    const int32_t head_delta = -gEdlTrim.rememberedA;
    const int32_t tail_change = -gEdlTrim.rememberedB;
    S.newTail = a2 ? EdlAt(a2).sourceOut + tail_change - 1 : -1;
    S.newHead = b2 ? EdlAt(b2).sourceIn - head_delta : 0;
    if (!b2) {
      Box("Cannot Slide", "Performed Trim");
    } else {
      S.outgoing = a2;
      S.incoming = b2;
      if (!TrimApply(mode)) Box("Trim Error", "Trim Fails");
    }
    ed.SetRecordPosition(p);
  }

  // 5.
  UndoCheckpoint(kUndoTrim);
  TrimPreroll();
}
