// The undo ring: twenty snapshot files in the job's UNDO directory, written
// after every edit and read straight back (which compacts and renumbers the
// event array), offered newest first by the Undo command; and the recovery
// set that carries the newest snapshot of a run into the next one.
//
// Definitions
//   checkpoint k  the k-th checkpoint since the editor started (k from 0);
//                 it lands in slot k mod 20.
//   base          the checkpoint of the last Load EDL, New EDL or Recover
//                 EDL: the oldest state the Undo list offers, so that no
//                 state of a previous EDL is ever restored into this one.
//   written       a slot whose file holds its newest checkpoint whole.
//   sequence      every snapshot file written takes the next number of one
//                 sequence kept with the files (in their end records): the
//                 newest state is the file with the highest number, however
//                 close together the files were written and whichever run
//                 wrote them.
//
// Invariants
//   1. base < counter once any checkpoint was taken.
//   2. A checkpoint is offered or restored only when it is at least the base,
//      within the last twenty, and its slot is written.
//   3. A slot number is never negative: (counter - 1) mod 20 is taken
//      non-negative.
//   4. A snapshot is written whole to "UNDO\UNDO.$$$" and then takes the
//      slot's name in one step (DosReplace): at every point the slot's name
//      holds its previous file or the new one. A failed write leaves the
//      previous file and marks the slot not written; a failed read leaves
//      the EDL in memory as it was.
//   5. A snapshot's sequence number is above that of every snapshot file of
//      the job (the recovery set included).
//
// UndoSnapshotFile: 52-byte EdlEvent records with no header, in the merge
// order of the tracks, each event once; a record whose number word is 32767
// ends the file. Readers take nothing else from the end record; the engine
// keeps there:
//
//   OFFSET SIZE DESCRIPTION
//        0    2 32767
//        4    4 the snapshot's sequence number (0: a file without one)
//        8    2 the slot it was written for (0-19)
//   other bytes 0
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t kUndoSlots = 20;

enum UndoAction : int16_t {
  kUndoOwn = 0,
  kUndoNewEdl = 1,
  kUndoLoadEdl = 2,
  kUndoRecoverEdl = 3,
  kUndoRecord = 4,
  kUndoTrim = 5,
  kUndoLiftDelete = 6,
  kUndoLiftMoveCopy = 7,
  kUndoFlipTracks = 8,
  kUndoSpfx = 9,
  kUndoTrimOverlay = 10,
  kUndoRecordOverlay = 11,
  kUndoOverlaySpfx = 12,
  kUndoInsertMixPoint = 13,
  kUndoAdjustMixPoint = 14,
  kUndoClearMixToEnd = 15,
  kUndoRemoveMixPoint = 16,
};

constexpr int kUndoEndSequence = 4;  // offsets in the end record
constexpr int kUndoEndSlot = 8;

struct UndoRing {
  int32_t counter = 0;
  int32_t base = 0;
  int16_t action[kUndoSlots] = {};
  bool written[kUndoSlots] = {};
  uint32_t sequence = 0;  // of the last snapshot written; 0 until the files were looked at
};
extern UndoRing gUndo;

// The editor's start-up: no checkpoints yet.
void UndoResetRing();
// k mod 20, never negative.
int16_t UndoSlotOf(int32_t checkpoint);
// "UNDO\UNDO%02d.EDL", or "UNDO\RCVR0.EDL" for slot 20 or more.
std::string UndoSnapshotName(int16_t slot);
// The Undo list's row of an action code in a slot ("3: Record").
std::string UndoActionLabel(int16_t action, int16_t slot);

bool UndoWriteSnapshot(int16_t slot);
// Reads a snapshot into the event array and its companions; the caller
// rebuilds the lists. False, with the EDL in memory untouched, when the file
// cannot be read or holds more events than the bank.
bool UndoReadSnapshot(int16_t slot);
void UndoCheckpoint(int16_t action);
bool UndoRewriteCurrent();
bool UndoRestore(int32_t checkpoint);
// Shows "Select Undo Action"; the checkpoint to restore, or -1.
int32_t UndoSelectAction(int32_t* choice);
void UndoCommand();

// The sequence number in the end record of snapshot file `name` and the
// slot it was written for (-1); 0 for a file without one or that cannot be
// read.
uint32_t UndoFileSequence(const char* name, int16_t* slot);

// The editor's start-up: the newest "UNDO\UNDO??.EDL" of the previous run
// and its companions become the recovery set "UNDO\RCVR0.EDL",
// "UNDO\RCVR%1d.MIX", "UNDO\RCVR0.OVL". Newest by sequence number, then by
// date and time; a recovery set newer than every slot stays. Failures are
// ignored.
void UndoMakeRecoverySet();
