// The undo ring and the snapshot files. Design notes and invariants: undo.h.
#include "edl/undo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "edl/edl_editor.h"
#include "edl/edl_files.h"
#include "edl/edl_lists.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/le.h"

UndoRing gUndo;

namespace {

constexpr const char* kTempName = "UNDO\\UNDO.$$$";

// Indexed by the action code, so the order must follow the codes from 1 up to kUndoRemoveMixPoint.
const char* const kActionText[] = {
    "",
    "New EDL",
    "Load EDL",
    "Recover EDL",
    "Record",
    "Trim",
    "Lift-delete",
    "Lift-move/copy",
    "Flip tracks",
    "SPFX",
    "Trim overlay",
    "Record overlay",
    "Overlay SPFX",
    "Insert mix point",
    "Adjust mix point",
    "Clear mix to end",
    "Remove mix point",
};

// The snapshot bytes of the EDL: the lists in merge order, parked channels
// with them, then the end record with the snapshot's sequence and slot.
std::vector<uint8_t> SnapshotBytes(uint32_t sequence, int16_t slot) {
  int16_t c[kEdlTracks] = {};
  EdlStartWriteCursors(c);
  std::vector<uint8_t> bytes;
  int16_t e = 0;
  int limit = gEdlEvents.capacity;
  // The limit bounds the walk at the bank's capacity, so a list whose links form a loop cannot run
  // on forever.
  while (limit-- > 0 && EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&EdlAt(e));
    bytes.insert(bytes.end(), p, p + sizeof(EdlEvent));
  }
  uint8_t end[sizeof(EdlEvent)] = {};
  Put16(end, uint16_t(kEdlEndOfSnapshot));
  Put32(end + kUndoEndSequence, sequence);
  Put16(end + kUndoEndSlot, uint16_t(slot));
  bytes.insert(bytes.end(), end, end + sizeof end);
  return bytes;
}

// The sequence number the next snapshot takes: one above every snapshot
// file of the job, looked at once after the ring was reset.
uint32_t NextSequence() {
  UndoRing& U = gUndo;
  // Zero means the ring was just reset. The scan includes slot kUndoSlots, which names the
  // recovery file; if the highest number found is 41, the next snapshot takes 42.
  if (U.sequence == 0) {
    for (int16_t s = 0; s <= kUndoSlots; ++s) {
      uint32_t seq = UndoFileSequence(UndoSnapshotName(s).c_str(), nullptr);
      if (seq > U.sequence) U.sequence = seq;
    }
  }
  return ++U.sequence;
}

// A checkpoint can be restored only if it is not older than base, its slot has not been reused by
// a later checkpoint, and its write succeeded.
bool Offerable(int32_t checkpoint) {
  const UndoRing& U = gUndo;
  return checkpoint >= 0 && checkpoint < U.counter && checkpoint >= U.base && checkpoint >= U.counter - kUndoSlots &&
         U.written[UndoSlotOf(checkpoint)];
}

}  // namespace

// This also zeroes the sequence, so the next snapshot scans the files again and numbers itself
// above them.
void UndoResetRing() { gUndo = UndoRing{}; }

// Returns 0 for a file that cannot be opened or does not end in a snapshot end record.
// NextSequence increments before use, so 0 is no snapshot's number.
uint32_t UndoFileSequence(const char* name, int16_t* slot) {
  if (slot) *slot = -1;
  uint16_t h = 0;
  if (DosOpen(name, 0, &h) != 0) return 0;
  uint8_t end[sizeof(EdlEvent)] = {};
  uint32_t pos = 0;
  uint16_t done = 0;
  // After the seek, pos is the end record's offset; a remainder there means the file is not made
  // of whole records.
  bool ok = DosSeek(h, -int32_t(sizeof end), 2, &pos) == 0 && DosRead(h, end, sizeof end, &done) == 0 &&
            done == sizeof end && pos % sizeof end == 0 && Get16(end) == uint16_t(kEdlEndOfSnapshot);
  DosClose(h);
  if (!ok) return 0;
  if (slot) *slot = int16_t(Get16(end + kUndoEndSlot));
  return Get32(end + kUndoEndSequence);
}

int16_t UndoSlotOf(int32_t checkpoint) {
  // The remainder of a negative number is negative in C++, so checkpoint -1 is wrapped to slot
  // kUndoSlots - 1.
  int32_t s = checkpoint % kUndoSlots;
  return int16_t(s < 0 ? s + kUndoSlots : s);
}

std::string UndoSnapshotName(int16_t slot) {
  if (slot >= kUndoSlots || slot < 0) return "UNDO\\RCVR0.EDL";
  char name[32];
  std::snprintf(name, sizeof name, "UNDO\\UNDO%02d.EDL", slot);
  return name;
}

std::string UndoActionLabel(int16_t action, int16_t slot) {
  const char* text = action >= 1 && action <= kUndoRemoveMixPoint ? kActionText[action] : "";
  char label[40];
  std::snprintf(label, sizeof label, "%d: %s", slot, text);
  return label;
}

bool UndoWriteSnapshot(int16_t slot) {
  const EdlEditor& ed = EdlEd();
  // The companions first: when one fails the slot's snapshot stays as it
  // was, so no newer snapshot stands with companions missing.
  bool mix = ed.EdSaveUndoMix(slot);
  bool overlay = ed.EdSaveOverlayTrack(slot, 1) == 0;
  ed.MapEventBank();
  if (!mix || !overlay) return false;
  // The number is used up even if the write then fails, which only leaves a gap in the sequence.
  std::vector<uint8_t> bytes = SnapshotBytes(NextSequence(), slot);
  bool ok = EdlWriteWhole(UndoSnapshotName(slot).c_str(), kTempName, bytes, sizeof(EdlEvent));
  ed.MapEventBank();
  return ok;
}

// Replaces the events but not the track lists: the caller must run EdlRebuildLists after a true
// result, because the events have new numbers.
bool UndoReadSnapshot(int16_t slot) {
  const EdlEditor& ed = EdlEd();
  std::vector<uint8_t> bytes;
  if (!EdlReadWhole(UndoSnapshotName(slot).c_str(), &bytes)) return false;
  // Take the events apart first: the array changes only when the whole file
  // fits the bank.
  std::vector<EdlEvent> events;
  for (size_t at = 0; at + sizeof(EdlEvent) <= bytes.size(); at += sizeof(EdlEvent)) {
    EdlEvent e;
    std::memcpy(&e, bytes.data() + at, sizeof e);
    if (e.number == kEdlEndOfSnapshot) break;
    if (e.sourceIn >= e.sourceOut) continue;  // an event with no frames
    // Slot 0 stays unused, so at most capacity - 1 events fit.
    if (int(events.size()) + 1 >= gEdlEvents.capacity) return false;
    events.push_back(e);
  }
  ed.MapEventBank();
  for (size_t i = 0; i < events.size(); ++i) {
    // Events are renumbered without gaps in file order: three events become 1, 2 and 3, and
    // nextNumber becomes 4.
    int16_t n = int16_t(i + 1);
    EdlAt(n) = events[i];
    EdlAt(n).number = n;
  }
  gEdlLists.nextNumber = int16_t(events.size() + 1);
  ed.EdLoadUndoMix(slot);
  ed.EdLoadOverlayTrack(slot, slot < kUndoSlots ? 1 : 2);
  ed.MapEventBank();
  return true;
}

// Event numbers held by a caller are stale afterwards, since a successful write is read back and
// renumbers the events.
void UndoCheckpoint(int16_t action) {
  const EdlEditor& ed = EdlEd();
  UndoRing& U = gUndo;
  ed.MapEventBank();
  int16_t s = UndoSlotOf(U.counter);
  if (action == kUndoNewEdl || action == kUndoLoadEdl || action == kUndoRecoverEdl) {
    // Undo must not reach back into the previous EDL, so this checkpoint becomes the oldest one on
    // offer.
    U.base = U.counter;
  }
  U.action[s] = action;
  if (!UndoWriteSnapshot(s)) {
    U.written[s] = false;
    ed.EdMessageBox(EdlBoxPlace::kCentred, "Backup EDL failed", "Disk is probably full");
    ed.EdMessageBox(EdlBoxPlace::kCentred, "Please save your EDL", "then free space on the disk");
  } else {
    U.written[s] = true;
    if (UndoReadSnapshot(s)) EdlRebuildLists();
  }
  // The counter advances after a failed write too; the cleared written flag keeps that checkpoint
  // out of the menu.
  U.counter += 1;
}

// Overwrites the newest checkpoint without adding one. With no checkpoint yet, the last slot is
// written but not marked, so it is never offered.
bool UndoRewriteCurrent() {
  int16_t s = UndoSlotOf(gUndo.counter - 1);
  bool ok = UndoWriteSnapshot(s);
  if (ok && gUndo.counter > 0) gUndo.written[s] = true;
  return ok;
}

// The counter stays where it is, so the newest checkpoint can still be reached through Redo after
// going back.
bool UndoRestore(int32_t checkpoint) {
  const EdlEditor& ed = EdlEd();
  if (!Offerable(checkpoint)) return false;
  bool ok = UndoReadSnapshot(UndoSlotOf(checkpoint));
  if (ok) EdlRebuildLists();
  ed.MapEventBank();
  return ok;
}

int32_t UndoSelectAction(int32_t* choice) {
  const UndoRing& U = gUndo;
  std::vector<std::string> labels;
  std::vector<int32_t> targets;
  // With base 0, counter 3 and all slots written, Redo restores checkpoint 2, and the rows for
  // edits 2 and 1 restore 1 and 0.
  if (Offerable(U.counter - 1)) {
    labels.push_back("Redo");
    targets.push_back(U.counter - 1);
  }
  // The row of checkpoint k restores k - 1, the state before that edit.
  for (int32_t k = U.counter - 1; k >= 1 && int(targets.size()) < kUndoSlots; --k) {
    // Both limits rule out every lower k as well, so the loop ends; an unwritten checkpoint below
    // hides only its own row.
    if (k - 1 < U.base || k - 1 < U.counter - kUndoSlots) break;
    if (!Offerable(k - 1)) continue;
    labels.push_back(UndoActionLabel(U.action[UndoSlotOf(k)], UndoSlotOf(k)));
    targets.push_back(k - 1);
  }
  *choice = -1;
  if (labels.empty()) return -1;
  std::vector<const char*> rows;
  // The rows point into the label strings, so labels must not change from here until the list box
  // returns.
  for (const std::string& l : labels) rows.push_back(l.c_str());
  int16_t r = EdlEd().ListBoxChoose("Select Undo Action", rows.data(), int16_t(rows.size()), 7, 24);
  if (r >= 0 && r < int16_t(targets.size())) *choice = targets[size_t(r)];
  return *choice;
}

void UndoCommand() {
  const EdlEditor& ed = EdlEd();
  bool recording = false;
  for (int16_t t = 0; t <= 7; ++t) recording = recording || ed.RecordEventOpen(t);
  bool lift_pending = ed.LiftPending();
  bool lift_waiting = ed.LiftWaiting();
  // With counter - 1 at base, only the EDL's starting state is stored and there is no earlier one
  // to return to.
  if (!recording && !lift_pending && !lift_waiting && gUndo.counter - 1 <= gUndo.base) {
    ed.EdMessageBox(EdlBoxPlace::kAboveUndoButton, "Cannot Undo", "No Edits to Undo");
    return;
  }
  if (!ed.MnConfirmBox(EdlBoxPlace::kAboveUndoButton, "Undo Edit", "Are You Sure?")) return;
  ed.MapEventBank();
  if (recording) {
    ed.CancelRecordEvents();
  } else if (lift_pending) {
    ed.EndLift();
  } else {
    if (lift_waiting) {
      // Makes the state with the lift waiting the newest checkpoint, so Redo leads back to it and
      // the next row to the one before. The lift ends before a restore can replace the events.
      UndoCheckpoint(kUndoOwn);
      ed.EndLift();
    }
    int32_t choice = -1;
    if (UndoSelectAction(&choice) >= 0) UndoRestore(choice);
  }
  ed.EdTimelineRedraw();
}
