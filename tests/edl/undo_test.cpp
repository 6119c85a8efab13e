// The undo ring and its snapshot files on a machine's job directory.
#include "edl/undo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edl/edl_commands.h"
#include "edl/edl_edit.h"
#include "edl/edl_lists.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/edl_script.h"
#include "tests/edl/fake_editor.h"
#include "tests/support/test_machine.h"

namespace {

// Reads a whole file in pieces of 4096 bytes and stops at the first failed or empty read. A file
// that cannot be opened gives an empty vector, so to a caller a missing file looks the same as an
// empty one.
std::vector<uint8_t> ReadDos(const char* name) {
  std::vector<uint8_t> bytes;
  uint16_t h = 0;
  if (DosOpen(name, 0, &h) != 0) return bytes;
  uint8_t chunk[4096];
  uint16_t done = 0;
  while (DosRead(h, chunk, sizeof chunk, &done) == 0 && done > 0) {
    bytes.insert(bytes.end(), chunk, chunk + done);
  }
  DosClose(h);
  return bytes;
}

bool Exists(const char* name) {
  uint16_t attr = 0;
  return DosGetAttr(name, &attr) == 0;
}

// The ASSERT macros leave only this helper, not the calling test, which goes on with the failure
// recorded. The length goes to DosWrite as a uint16_t, so the contents must stay below 65536
// bytes.
void WriteDos(const char* name, const std::vector<uint8_t>& bytes) {
  uint16_t h = 0;
  ASSERT_EQ(DosCreate(name, 0, &h), 0) << name;
  uint16_t done = 0;
  ASSERT_EQ(DosWrite(h, bytes.data(), uint16_t(bytes.size()), &done), 0);
  ASSERT_EQ(DosClose(h), 0);
}

// Source and record spans get the same length: Put('B', 1, 14, 7, 40, 100, v) plays source [7,47)
// at record [100,140), after event v. With after left at 0 the event starts its track. The
// returned number holds only until a checkpoint, because the read-back numbers the events anew.
int16_t Put(uint8_t kind, uint8_t ch, int16_t roll, int32_t sin, int32_t len, int32_t rin, int16_t after = 0) {
  return EdlInsertEvent(nullptr, roll, kind, ch, EdlTransitionWord('C', 0), 0, sin, sin + len, rin, rin + len, after);
}

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTestJob();
    // A fatal failure inside EnterTestJob returns only from that function, so it is tested here
    // before anything touches the job directory.
    if (HasFatalFailure()) return;
    bank_ = std::make_unique<TestBank>();
    UndoResetRing();
  }
  // Clears the fault here as well, so a test that stops between DosFaultSet and DosFaultClear
  // cannot pass its fault on to the next one.
  void TearDown() override { DosFaultClear(); }

  // The list rows the Undo command would offer.
  std::vector<std::string> Rows() {
    // A choice of -1 picks no row, so the list is recorded and nothing is restored. The old rows
    // are cleared first; otherwise a call that shows no list would seem to offer the previous one.
    Fake().listChoice = -1;
    Fake().listRows.clear();
    int32_t choice = 0;
    UndoSelectAction(&choice);
    return Fake().listRows;
  }
  // Chooses row r of the Undo list and restores it.
  bool Choose(int16_t r) {
    // Rows count from 0 at the top, so row 0 is "Redo" when that is offered. False means either
    // that nothing was selected or that the restore was refused.
    Fake().listChoice = r;
    int32_t choice = -1;
    if (UndoSelectAction(&choice) < 0) return false;
    return UndoRestore(choice);
  }

  // Members are destroyed in reverse order of declaration, so the bank goes before the machine.
  // Keep this order.
  TestMachine machine_;
  std::unique_ptr<TestBank> bank_;
};

TEST_F(Undo, SnapshotFileHoldsTheMergedEventsByteForByte) {
  int16_t v = Put('V', 0, 12, 1000, 100, 0);
  int16_t a = Put('A', 2, 13, 500, 60, 0);
  int16_t b = Put('B', 1, 14, 7, 40, 100, v);
  EdlAt(b).reserved = 0x5A;  // another program's mark travels with the event
  EdlAt(v).playFirst = 0x01020304;
  EdlAt(v).playEnd = -2;
  EdlAt(a).flags = kEdlHoldBit | kEdlDeletedBit;
  EdlAt(a).mark = 'R';
  // These are copies, not references, because the checkpoint reads its file back into the bank and
  // renumbers the events. The 'A' event goes in second but comes first in merge order, so it is
  // number 2 in the file and number 1 afterwards.
  std::vector<EdlEvent> before = {EdlAt(a), EdlAt(v), EdlAt(b)};  // merge order

  UndoCheckpoint(kUndoRecord);
  std::vector<uint8_t> file = ReadDos("UNDO\\UNDO00.EDL");
  // Three events and one end record, 52 bytes each.
  ASSERT_EQ(file.size(), 4u * 52);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(std::memcmp(file.data() + 52 * i, &before[i], 52), 0) << "record " << i;
  }
  const uint8_t* r = file.data();  // the channel-2 event at record 0 comes first
  EXPECT_EQ(Get16(r + 0), uint16_t(a));
  EXPECT_EQ(Get16(r + 2), 13);
  EXPECT_EQ(r[12], 'A');
  EXPECT_EQ(r[14], 'C');
  EXPECT_EQ(Get32(r + 18), 500u);
  // Source out is source in plus the length: 500 + 60.
  EXPECT_EQ(Get32(r + 22), 560u);
  EXPECT_EQ(Get32(r + 30), 60u);
  EXPECT_EQ(r[34], 'R');
  EXPECT_EQ(r[35], 2);
  // Both flag bits set above, in one 16-bit word.
  EXPECT_EQ(Get16(r + 50), 0x8001);
  r = file.data() + 52;
  EXPECT_EQ(Get32(r + 4), 0x01020304u);
  // The -2 put in playEnd, as a 32-bit two's complement value.
  EXPECT_EQ(Get32(r + 44), 0xFFFFFFFEu);
  r = file.data() + 104;
  EXPECT_EQ(r[12], 'B');
  EXPECT_EQ(r[13], 0x5A);
  // The end record: the sequence number (the first file of a job gets 1)
  // and the slot.
  const uint8_t* end = file.data() + 156;
  // The end marker stands where an event record has its number, so a reader can tell the two apart
  // by the first word.
  EXPECT_EQ(Get16(end), 0x7FFF);
  EXPECT_EQ(Get32(end + 4), 1u);
  EXPECT_EQ(Get16(end + 8), 0);
  // Apart from the marker in bytes 0-1 and the sequence and slot in bytes 4-9, the end record must
  // be zero: that is bytes 2-3 and 10-51.
  for (int i = 2; i < 52; ++i) {
    if (i < 4 || i >= 10) {
      EXPECT_EQ(end[i], 0) << i;
    }
  }
  // No file of this name may stay behind, whether the checkpoint succeeds, as here, or fails, as
  // in the disk-full test.
  EXPECT_FALSE(Exists("UNDO\\UNDO.$$$"));

  // Read back: numbered 1..n in that order, lists rebuilt, B once on both.
  EXPECT_EQ(DumpLists(),
            "V: #2 V12 [0,100) s1000-1100 | #3 B14 [100,140) s7-47\n"
            "A1: #3 B14 [100,140) s7-47\n"
            "A2: #1 A13 [0,60) s500-560 m=R hold\nnext 4");
  EXPECT_EQ(EdlAt(3).reserved, 0x5A);
  EXPECT_EQ(TakeLog(), "save undo mix 0\nsave overlay 0 kind 1\nload undo mix 0\nload overlay 0 kind 1");
}

TEST_F(Undo, ReadBackDropsEmptyAndUnlinkedEventsAndKeepsOtherSystemsChannels) {
  Fake().audioTracks = 4;
  int16_t v1 = Put('V', 0, 1, 0, 50, 0);
  int16_t gone = Put('V', 0, 2, 0, 10, 50, v1);
  int16_t v3 = Put('V', 0, 3, 0, 20, 60, gone);
  // Source [40,40) has no length, which is what makes the read-back drop this event.
  int16_t empty = Put('A', 1, 4, 40, 0, 0);
  Put('A', 5, 5, 0, 80, 0);
  EdlRebuildLists();  // channel 5 is parked on a four-track system
  // Unlinking leaves the hole [50,60) open: the third video event keeps its place at 60 in the
  // dump below. Five events went in and three come back, numbered 1 to 3 in merge order, hence
  // "next 4".
  EdlUnlinkEvent(gone, 0);
  (void)v3;
  (void)empty;
  UndoCheckpoint(kUndoRecord);
  EXPECT_EQ(DumpLists(),
            "V: #2 V1 [0,50) s0-50 | #3 V3 [60,80) s0-20\n"
            "P5: #1 A5 [0,80) s0-80\nnext 4");
  // On a six-track system the same file gives channel 5 back.
  Fake().audioTracks = 6;
  // The second checkpoint writes the events and reads them back with six audio tracks configured,
  // so event 1 now heads track 5 instead of being parked.
  UndoCheckpoint(kUndoRecord);
  EXPECT_EQ(gEdlLists.head[5], 1);
}

TEST_F(Undo, ListOffersNewestFirstAndRestoresTheStateBeforeAnEdit) {
  Put('V', 0, 1, 0, 50, 0);
  Fake().edl = 3;
  UndoCheckpoint(kUndoLoadEdl);
  std::string loaded = DumpLists();
  // The load is checkpoint 0, the base of the list. It has no edit row of its own, and with "Redo"
  // alone UndoCommand shows the box below instead of a list.
  EXPECT_EQ(Rows(), std::vector<std::string>{"Redo"});
  // Empties the log, so the next comparison sees only what UndoCommand does.
  TakeLog();
  UndoCommand();
  EXPECT_EQ(TakeLog(), "box above undo \"Cannot Undo\" \"No Edits to Undo\"");

  EdlInsertClip(50, 0, 10, 0, 2);
  UndoCheckpoint(kUndoRecord);
  EdlInsertClip(60, 0, 5, 0, 3);
  UndoCheckpoint(kUndoTrim);
  std::string newest = DumpLists();
  // A row names the edit it takes back, and choosing it restores the checkpoint before that edit.
  // "2: Trim" leads to checkpoint 1 and "1: Record" to checkpoint 0, so Choose(2), the third row,
  // gives the loaded EDL.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Redo", "2: Trim", "1: Record"}));
  EXPECT_EQ(Fake().listTitle, "Select Undo Action");
  ASSERT_TRUE(Choose(2));
  EXPECT_EQ(DumpLists(), loaded);
  ASSERT_TRUE(Choose(0));  // Redo brings the newest state back
  EXPECT_EQ(DumpLists(), newest);
  // Restoring neither takes nor drops a checkpoint. The counter still points past checkpoint 2,
  // which is how "Redo" finds the newest state after an undo.
  EXPECT_EQ(gUndo.counter, 3);
}

TEST_F(Undo, AfterTwentyFiveCheckpointsTwentyRowsAndTheBaseIsNotOffered) {
  UndoCheckpoint(kUndoNewEdl);
  // Checkpoints 0 to 24 go through 20 slots, so 20 to 24 overwrite slots 0 to 4 and the ring keeps
  // 5 to 24.
  for (int i = 1; i < 25; ++i) UndoCheckpoint(int16_t(4 + i % 3));
  std::vector<std::string> rows = Rows();
  // Fatal on purpose: the lines below index rows up to 19.
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0], "Redo");
  // Checkpoint 24 is in slot 24 - 20 = 4, so the rows run from slot 4 down to 0 and then from 19
  // down to 6. Checkpoint 5 is the oldest one left. It is reached through the row of checkpoint 6
  // and has no row itself, since the state before it is gone.
  const int slots[] = {4, 3, 2, 1, 0, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6};
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(rows[size_t(i + 1)].substr(0, rows[size_t(i + 1)].find(':')), std::to_string(slots[i]));
  EXPECT_EQ(Fake().log.back(), "list 20 rows, 7 visible, width 24");
  EXPECT_FALSE(UndoRestore(4));  // checkpoint 4 fell out of the ring
  // The base without a row can still be restored by its number.
  EXPECT_TRUE(UndoRestore(5));
}

TEST_F(Undo, NoStateOfThePreviousEdlIsOffered) {
  Put('V', 0, 1, 0, 50, 0);
  UndoCheckpoint(kUndoLoadEdl);  // EDL A
  EdlInsertClip(0, 0, 10, 0, 2);
  UndoCheckpoint(kUndoRecord);
  // This clip gets no checkpoint of its own and becomes part of the state the second load records
  // as its base.
  EdlInsertClip(0, 0, 10, 0, 3);
  UndoCheckpoint(kUndoLoadEdl);  // EDL B, counter now 3
  TakeLog();
  UndoCommand();
  EXPECT_EQ(TakeLog(), "box above undo \"Cannot Undo\" \"No Edits to Undo\"");
  // Checkpoint 1 is still within the last 20, so its age is not the reason for the refusal: it
  // lies before checkpoint 2, the base of the EDL now loaded.
  EXPECT_FALSE(UndoRestore(1));
  EdlInsertClip(0, 0, 10, 0, 4);
  UndoCheckpoint(kUndoRecord);
  // The new edit is checkpoint 3, and its row restores checkpoint 2, the loaded EDL B. The list
  // goes no further back.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Redo", "3: Record"}));
}

TEST_F(Undo, DiskFullCheckpointKeepsTheEdlAndIsNeverOffered) {
  Put('V', 0, 1, 0, 50, 0);
  UndoCheckpoint(kUndoLoadEdl);
  EdlInsertClip(50, 0, 10, 0, 2);
  UndoCheckpoint(kUndoRecord);
  TakeLog();
  std::vector<uint8_t> old_slot2 = ReadDos("UNDO\\UNDO02.EDL");  // none yet
  EdlInsertClip(60, 0, 10, 0, 3);
  // Taken before the checkpoint. The log below has no load lines, so a failed write is not
  // followed by a read-back, and events and numbers must stay as they are here.
  std::string in_memory = DumpLists();
  DosFaultSet(kDosFaultDiskFull, 2);
  UndoCheckpoint(kUndoTrim);
  DosFaultClear();
  // The companions are written first; the snapshot's own write fails.
  EXPECT_EQ(TakeLog(),
            "save undo mix 2\nsave overlay 2 kind 1\n"
            "box centred \"Backup EDL failed\" \"Disk is probably full\"\n"
            "box centred \"Please save your EDL\" \"then free space on the disk\"");
  EXPECT_EQ(DumpLists(), in_memory);
  // The failed checkpoint still uses up number 2. That keeps a row for the trim, whose target is
  // checkpoint 1.
  EXPECT_EQ(gUndo.counter, 3);
  EXPECT_EQ(ReadDos("UNDO\\UNDO02.EDL"), old_slot2);
  EXPECT_FALSE(Exists("UNDO\\UNDO.$$$"));
  // "Redo" would name the failed slot: not offered; the Trim row restores
  // checkpoint 1, which is whole.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2: Trim", "1: Record"}));
  EXPECT_FALSE(UndoRestore(2));
  // Rewriting the newest slot once there is room makes it whole again.
  EXPECT_TRUE(UndoRewriteCurrent());
  EXPECT_EQ(Rows().front(), "Redo");
}

TEST_F(Undo, FailedReadBackLeavesTheListsConsistent) {
  Put('V', 0, 1, 0, 50, 0);
  Put('V', 0, 2, 0, 50, 50, 1);
  // Unlinking event 1 makes a read-back visible: a successful one would drop it and turn event 2
  // into number 1. The unchanged dump below therefore shows that the failed read did not alter the
  // bank.
  EdlUnlinkEvent(1, 0);
  std::string before = DumpLists();
  DosFaultSet(kDosFaultRead, 0);
  UndoCheckpoint(kUndoRecord);
  DosFaultClear();
  EXPECT_EQ(DumpLists(), before);
  EXPECT_EQ(EdlCheckLists(), "");
  // A file of more events than the bank holds is refused the same way.
  TestBank small(3);
  // The bank of three slots takes two events, because number 0 means "no event" and is not handed
  // out. The file built below has three, one too many.
  UndoResetRing();
  Put('V', 0, 1, 0, 50, 0);
  std::vector<uint8_t> big(52 * 4, 0);
  for (int i = 0; i < 3; ++i) {
    // Offset 22 is the source out. Without a length the events would count as empty, and a
    // read-back drops those, so they would not test the limit.
    Put32(&big[size_t(52 * i + 22)], 10);  // source [0,10)
    big[size_t(52 * i + 12)] = 'V';
  }
  // The end record follows the three events at byte 156; its marker makes the file complete, so
  // only the number of events can be wrong.
  Put16(&big[52 * 3], 0x7FFF);
  WriteDos("UNDO\\UNDO05.EDL", big);
  EXPECT_FALSE(UndoReadSnapshot(5));
  EXPECT_EQ(gEdlLists.nextNumber, 2);
  EXPECT_EQ(DumpLists(), "V: #1 V1 [0,50) s0-50\nnext 2");
}

TEST_F(Undo, RewriteBeforeAnyCheckpointUsesSlotNineteen) {
  Put('V', 0, 1, 0, 50, 0);
  // Before the first checkpoint the newest one is number -1. The remainder of a negative number is
  // negative in C++ (-21 % 20 is -1), so the slot has to be brought back into 0-19, which gives 19
  // for both values.
  EXPECT_EQ(UndoSlotOf(-1), 19);
  EXPECT_EQ(UndoSlotOf(-21), 19);
  EXPECT_TRUE(UndoRewriteCurrent());
  // One event and the end record, 2 * 52 bytes.
  EXPECT_EQ(ReadDos("UNDO\\UNDO19.EDL").size(), 104u);
  // The rewrite filled a slot but took no checkpoint, so not even "Redo" is offered.
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  // Slot numbers past 19 name the recovery snapshot. Other tests here read it as 20 and as 100.
  EXPECT_EQ(UndoSnapshotName(25), "UNDO\\RCVR0.EDL");
}

TEST_F(Undo, CommandCancelsRecordEventsEndsLiftsAndAsksFirst) {
  Put('V', 0, 1, 0, 50, 0);
  UndoCheckpoint(kUndoLoadEdl);
  TakeLog();
  Fake().recordOpen[3] = true;
  Fake().confirmAnswer = false;
  UndoCommand();
  // Answering no ends the command at once: the open record event is not cancelled and nothing is
  // redrawn.
  EXPECT_EQ(TakeLog(), "confirm above undo \"Undo Edit\" \"Are You Sure?\"");
  Fake().confirmAnswer = true;
  UndoCommand();
  // Cancelling the record events is the whole undo this time. No list appears, and the EDL is not
  // restored from a snapshot.
  EXPECT_EQ(TakeLog(),
            "confirm above undo \"Undo Edit\" \"Are You Sure?\"\ncancel record events\n"
            "timeline redraw");
  Fake().liftPending = true;
  UndoCommand();
  EXPECT_EQ(TakeLog(), "confirm above undo \"Undo Edit\" \"Are You Sure?\"\nend lift\ntimeline redraw");
  // A lift waiting to be pasted: a checkpoint of its own, the lift ends,
  // then the list.
  Fake().liftWaiting = true;
  // Only the load was checkpointed so far, so the checkpoint for the waiting lift gets number 1.
  // Row 1 takes it back, which is why the log ends with loads from slot 0.
  Fake().listChoice = 1;
  UndoCommand();
  EXPECT_EQ(TakeLog(),
            "confirm above undo \"Undo Edit\" \"Are You Sure?\"\nsave undo mix 1\n"
            "save overlay 1 kind 1\nload undo mix 1\nload overlay 1 kind 1\nend lift\n"
            "list 2 rows, 7 visible, width 24\nload undo mix 0\nload overlay 0 kind 1\n"
            "timeline redraw");
  EXPECT_EQ(Fake().listRows, (std::vector<std::string>{"Redo", "1: "}));
}

TEST_F(Undo, RecoverySetIsTheNewestSnapshotOfThePreviousRun) {
  // A companion from an earlier recovery set, which the new set must replace.
  WriteDos("UNDO\\RCVR0.OVL", {1});
  // The date comes before the time here, but DosSetFileTime takes the time first.
  auto stamp = [](const char* name, uint16_t date, uint16_t time) {
    uint16_t h = 0;
    ASSERT_EQ(DosOpen(name, 2, &h), 0);
    ASSERT_EQ(DosSetFileTime(h, time, date), 0);
    ASSERT_EQ(DosClose(h), 0);
  };
  WriteDos("UNDO\\UNDO03.EDL", {3});
  WriteDos("UNDO\\UNDO07.EDL", {7});
  WriteDos("UNDO\\UNDO11.EDL", {11});
  // The digit after UNDO in a mix name becomes the digit in the recovery name, and the last three
  // digits are the slot: UNDO2007.MIX goes to RCVR2.MIX.
  WriteDos("UNDO\\UNDO2007.MIX", {27});
  WriteDos("UNDO\\UNDO007.OVL", {77});
  stamp("UNDO\\UNDO03.EDL", 0x5A21, 0x6000);
  stamp("UNDO\\UNDO07.EDL", 0x5A21, 0x7000);
  // This file has the latest time but an earlier date. The date must be compared first, which
  // makes slot 7 the newest.
  stamp("UNDO\\UNDO11.EDL", 0x5A20, 0x9000);
  UndoMakeRecoverySet();
  EXPECT_EQ(ReadDos("UNDO\\RCVR0.EDL"), std::vector<uint8_t>{7});
  EXPECT_EQ(ReadDos("UNDO\\RCVR2.MIX"), std::vector<uint8_t>{27});
  EXPECT_EQ(ReadDos("UNDO\\RCVR0.OVL"), std::vector<uint8_t>{77});
  // The chosen snapshot is moved, not copied, while those of other slots stay where they are.
  EXPECT_FALSE(Exists("UNDO\\UNDO07.EDL"));
  EXPECT_TRUE(Exists("UNDO\\UNDO03.EDL"));
}

// Snapshot files written within one file-time step: the sequence they
// carry tells the newest, across start-ups and runs.
TEST_F(Undo, RecoverySetIsTheNewestOfManySnapshotsWrittenAtOnce) {
  Put('V', 0, 100, 0, 50, 0);
  auto stamp_all = [] {
    // The bound is inclusive so that the recovery file gets the same stamp as the ring's files.
    // With all times equal, only the sequence numbers can decide.
    for (int16_t s = 0; s <= kUndoSlots; ++s) {
      uint16_t h = 0;
      if (DosOpen(UndoSnapshotName(s).c_str(), 2, &h) != 0) continue;
      ASSERT_EQ(DosSetFileTime(h, 0x6000, 0x5A21), 0);
      DosClose(h);
    }
  };
  // Reads the recovery snapshot into a bank of its own and returns the roll of its first video
  // event, or -1 if the file cannot be read. UndoReadSnapshot fills only the event table, so the
  // lists must be rebuilt before head[0] can be used.
  auto recovered_roll = [] {
    TestBank fresh;
    if (!UndoReadSnapshot(20)) return -1;
    EdlRebuildLists();
    return int(EdlAt(gEdlLists.head[0]).roll);
  };
  // 25 checkpoints: slots 5-19 hold checkpoints 5-19, slots 0-4 the newest.
  for (int k = 0; k < 25; ++k) {
    // The roll tells the checkpoints apart: checkpoint k carries 100 + k, so the newest, 24,
    // carries 124. The event is looked up through the list each time because every read-back may
    // renumber it.
    EdlAt(gEdlLists.head[0]).roll = int16_t(100 + k);
    UndoCheckpoint(kUndoRecord);
  }
  stamp_all();
  UndoMakeRecoverySet();
  EXPECT_EQ(recovered_roll(), 124);
  EXPECT_FALSE(Exists("UNDO\\UNDO04.EDL"));
  // A start-up after a run that took no checkpoint keeps the recovery set.
  stamp_all();
  UndoMakeRecoverySet();
  // The recovery file carries the sequence of checkpoint 24, higher than that of any snapshot left
  // in the slots, so none of them may replace it.
  EXPECT_EQ(recovered_roll(), 124);
  // The next run's checkpoints are newer than everything before them.
  TestBank next;
  // The counter starts again at 0, so the new run writes to slot 0. Its sequence number, unlike
  // the counter, must go on from the files already on disk, or roll 200 would lose to 124.
  UndoResetRing();
  Put('V', 0, 200, 0, 50, 0);
  UndoCheckpoint(kUndoLoadEdl);
  stamp_all();
  UndoMakeRecoverySet();
  EXPECT_EQ(recovered_roll(), 200);
}

// A start-up stopped after the snapshot took the recovery name: the next
// one moves the companions that were left.
TEST_F(Undo, InterruptedRecoverySetIsCompletedAtTheNextStartUp) {
  Put('V', 0, 1, 0, 50, 0);
  for (int k = 0; k < 4; ++k) UndoCheckpoint(kUndoRecord);  // the newest in slot 3
  WriteDos("UNDO\\UNDO1003.MIX", {13});
  WriteDos("UNDO\\UNDO4003.MIX", {43});
  WriteDos("UNDO\\UNDO003.OVL", {33});
  WriteDos("UNDO\\RCVR2.MIX", {99});
  // These two moves leave the directory as an interrupted start-up would: the snapshot and mix 1
  // have their recovery names, while mix 4 and the overlay still carry slot 3. The end record
  // inside the moved snapshot still holds that slot number.
  ASSERT_EQ(DosReplace("UNDO\\UNDO03.EDL", "UNDO\\RCVR0.EDL"), 0);
  ASSERT_EQ(DosReplace("UNDO\\UNDO1003.MIX", "UNDO\\RCVR1.MIX"), 0);
  UndoMakeRecoverySet();
  EXPECT_EQ(ReadDos("UNDO\\RCVR1.MIX"), std::vector<uint8_t>{13});
  EXPECT_EQ(ReadDos("UNDO\\RCVR4.MIX"), std::vector<uint8_t>{43});
  EXPECT_EQ(ReadDos("UNDO\\RCVR0.OVL"), std::vector<uint8_t>{33});
  EXPECT_FALSE(Exists("UNDO\\UNDO4003.MIX"));
  // The snapshot in slot 2 is older than the recovery file, so it must not be taken in its place.
  EXPECT_TRUE(Exists("UNDO\\UNDO02.EDL"));
}

TEST_F(Undo, RecoveredEdlReadsWithTheRecoveryCompanions) {
  Put('V', 0, 1, 0, 50, 0);
  UndoCheckpoint(kUndoLoadEdl);
  UndoMakeRecoverySet();
  TestBank fresh;
  UndoResetRing();
  // Number 100 reads the recovery snapshot and also loads its companions, with overlay kind 2
  // where the ring's slots use kind 1. The lists still have to be rebuilt by the caller.
  ASSERT_TRUE(UndoReadSnapshot(100));
  EdlRebuildLists();
  EXPECT_EQ(DumpLists(), "V: #1 V1 [0,50) s0-50\nnext 2");
  EXPECT_EQ(TakeLog(), "load undo mix 100\nload overlay 100 kind 2");
}

// Each row is a name, a script and the text it must print. A lift runs from the position up to the
// mark and leaves the mark's frame in place: position 101 and mark 150 lift 49 frames, so video
// [0,151) keeps its last frame as [101,102). A mark on the EDL's last frame takes that frame too:
// mark 299 and position 250 lift 300 - 250 = 50. Roll 999 is black. The event numbers are those
// after the checkpoint's read-back.
const Golden kCommandRuns[] = {
    {"after load: lists, repair, the Load EDL checkpoint, position at the start",
     R"(edl 5
        event B 1 3 0 50 0 50 D 10
        event V 0 999 0 20 50 70 after 1
        event V 0 999 0 30 70 100 after 2
        pos 80
        afterload
        show
        log
        dump)",
     R"(pos 0 changes 0
load mix 5
load overlay 5 kind 0
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
V: #2 V3 [0,50) s0-50 | #3 V999 [50,100) s150-200
A1: #1 A3 [0,50) s0-50
next 4
)"},
    {"lift-delete: mark first, then the span leaves the armed tracks",
     R"(event V 0 1 0 100 0 100
        event A 1 2 0 100 0 100
        event A 2 3 0 100 0 100
        arm 0 1
        pos 30
        liftdelete
        show
        pos 70
        liftdelete
        show
        log
        dump)",
     R"(pos 30 changes 0
pos 30 changes 1
overlay lift 30 40
mix split 70
mix shift 30 -40
mix compact
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
V: #3 V1 [0,30) s0-30 | #5 V1 [30,60) s70-100
A1: #1 A2 [0,30) s0-30 | #4 A2 [30,60) s70-100
A2: #2 A3 [0,100) s0-100
next 6
)"},
    {"lift-delete takes exactly the span from every track, also one that ends on the mark",
     R"(event V 0 1 0 151 0 151
        event A 1 2 0 300 0 300
        arm 0 1
        mark 150
        pos 101
        liftdelete
        log
        dump)",
     R"(overlay lift 101 49
mix split 150
mix shift 101 -49
mix compact
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
V: #2 V1 [0,101) s0-101 | #4 V1 [101,102) s150-151
A1: #1 A2 [0,101) s0-101 | #3 A2 [101,251) s150-300
next 5
)"},
    {"lift-delete marked up to the EDL's last frame reaches its end",
     R"(event V 0 1 0 151 0 151
        event A 1 2 0 300 0 300
        arm 0 1
        mark 299
        pos 250
        liftdelete
        log
        dump)",
     R"(overlay lift 250 50
mix split 300
mix shift 250 -50
mix compact
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
V: #2 V1 [0,151) s0-151
A1: #1 A2 [0,250) s0-250
next 3
)"},
    {"lift-delete refused by a track still closes the EDL up and checkpoints",
     R"(event V 0 1 0 100 50 150
        arm 0
        mark 10
        pos 20
        liftdelete
        show
        log
        dump)",
     R"(pos 20 changes 1
overlay lift 10 10
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
box centred "Edit Error" "General error"
V: #1 V1 [0,100) s0-100
next 2
)"},
    {"lift-delete in overwrite mode fills the span with black",
     R"(event V 0 1 0 100 0 100
        arm 0
        overwrite on
        mark 60
        pos 20
        liftdelete
        log
        dump)",
     R"(overlay lift 20 40
fill gap 20-60 track 0
mix split 60
mix shift 20 -40
mix shift 19 40
mix compact
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
V: #1 V1 [0,20) s0-20 | #2 V999 [20,60) s150-190 | #3 V1 [60,100) s60-100
next 4
)"},
    {"record-track toggle opens the track's record event",
     R"(toggle 2 500
        log)",
     R"(status 0
record event open track 2 at 500
)"},
};

// One editing session: every checkpoint's file, the renumbering of the
// read-back, and undo back to the state before an edit.
TEST_F(Undo, SessionGolden) {
  // A file line shows number, kind, channel, roll and record span, so 5A1/7[50,70) is event 5,
  // audio on channel 1, roll 7. Files keep the numbers from before the read-back, dumps the new
  // ones: event 5 is third in UNDO01.EDL and becomes #3 in the dump after it. Removing 10 frames
  // at 10 splits [0,50) into [0,10) and [10,40). Row 1 then takes back checkpoint 2, so the last
  // dump must equal the one after checkpoint 1.
  EXPECT_EQ(RunEdlScript(R"(edl 1
      event V 0 1 0 100 0 100
      event A 1 1 0 100 0 100
      afterload
      file 0
      insert 0 50 7 0 20
      insert 1 50 7 0 20
      repair
      dump
      checkpoint 4
      file 1
      dump
      remove 0 10 10
      remove 1 10 10
      repair
      checkpoint 5
      file 2
      choose 1
      undo
      dump
      log)"),
            R"(UNDO\UNDO00.EDL: 2A1/1[0,100) 1V0/1[0,100) end
V: #2 V1 [0,50) s0-50 | #3 V7 [50,70) s0-20 | #4 V1 [70,120) s50-100
A1: #1 A1 [0,50) s0-50 | #5 A7 [50,70) s0-20 | #6 A1 [70,120) s50-100
next 7
UNDO\UNDO01.EDL: 1A1/1[0,50) 2V0/1[0,50) 5A1/7[50,70) 3V0/7[50,70) 6A1/1[70,120) 4V0/1[70,120) end
V: #2 V1 [0,50) s0-50 | #4 V7 [50,70) s0-20 | #6 V1 [70,120) s50-100
A1: #1 A1 [0,50) s0-50 | #3 A7 [50,70) s0-20 | #5 A1 [70,120) s50-100
next 7
UNDO\UNDO02.EDL: 1A1/1[0,10) 2V0/1[0,10) 8A1/1[10,40) 7V0/1[10,40) 3A1/7[40,60) 4V0/7[40,60) 5A1/1[60,110) 6V0/1[60,110) end
V: #2 V1 [0,50) s0-50 | #4 V7 [50,70) s0-20 | #6 V1 [70,120) s50-100
A1: #1 A1 [0,50) s0-50 | #3 A7 [50,70) s0-20 | #5 A1 [70,120) s50-100
next 7
load mix 1
load overlay 1 kind 0
save undo mix 0
save overlay 0 kind 1
load undo mix 0
load overlay 0 kind 1
save undo mix 1
save overlay 1 kind 1
load undo mix 1
load overlay 1 kind 1
save undo mix 2
save overlay 2 kind 1
load undo mix 2
load overlay 2 kind 1
confirm above undo "Undo Edit" "Are You Sure?"
list 3 rows, 7 visible, width 24
load undo mix 1
load overlay 1 kind 1
timeline redraw
)");
}

// Deriving from Undo gives each run its SetUp, so a script starts with an empty ring and its first
// checkpoint goes to slot 0.
class UndoCommandRuns : public Undo, public ::testing::WithParamInterface<Golden> {};

TEST_P(UndoCommandRuns, Golden) { EXPECT_EQ(RunEdlScript(GetParam().script), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Runs, UndoCommandRuns, ::testing::ValuesIn(kCommandRuns), GoldenName());

TEST_F(Undo, FullEdlRefusesARecordToggle) {
  // Only the count is raised, no events are made: the toggle must refuse on the number alone. The
  // status starts at -1 so that an untouched result would show, and the empty log proves that no
  // record event was opened.
  gEdlLists.nextNumber = 999;
  int16_t status = -1;
  EdlRecordTrackToggle(0, 10, &status);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
