// The engine on the editor's real event bank, and a long session of random
// edits with a checkpoint after each and undo to random offered states.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "edl/edl_commands.h"
#include "edl/edl_edit.h"
#include "edl/edl_lists.h"
#include "edl/undo.h"
#include "platform/dos/dos_files.h"
#include "platform/ems/ems.h"
#include "platform/machine/arena.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"
#include "tests/support/test_machine.h"

namespace {

uint16_t g_main_handle = 0;

void MapBank(uint16_t first_logical) {
  for (uint8_t p = 0; p < 4; ++p) EmsMapPage(g_main_handle, uint16_t(first_logical + p), p);
}

class EdlOnMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTestJob();
    if (HasFatalFailure()) return;
    UndoResetRing();
  }
  TestMachine machine_;
};

TEST_F(EdlOnMachine, EventBankLivesInTheMappedWindow) {
  ASSERT_TRUE(EmsPresent());
  ASSERT_EQ(EmsAllocate(18, &g_main_handle), kEmsOk);
  MapBank(0);
  InstallFakeEditor();
  Fake().onMapEventBank = [] { MapBank(0); };
  gEdlLists = EdlTrackLists{};
  EdlEvent* window = reinterpret_cast<EdlEvent*>(ArenaPtr(kEmsFrameBase, 4 * kEmsPageSize));
  EdlReset(window, kEdlBankSlots);
  // Fill the bank: the 1260th slot does not exist.
  int16_t after = 0;
  for (int i = 0; i < kEdlBankSlots - 1; ++i) {
    after = EdlInsertEvent(nullptr, 1, 'V', 0, 'C', 0, 0, 2, 2 * i, 2 * i + 2, after);
    ASSERT_NE(after, 0) << i;
  }
  EXPECT_EQ(EdlInsertEvent(nullptr, 1, 'V', 0, 'C', 0, 0, 2, 0, 2, after), 0);
  EXPECT_FALSE(EdlInsertClip(1, 0, 1, 0, 5));
  // Another bank in the frame hides the events; mapping the event bank back
  // shows them again.
  MapBank(4);
  EXPECT_NE(EdlAt(5).kind, 'V');
  UndoCheckpoint(kUndoRecord);  // maps the event bank before it reads
  EXPECT_EQ(EdlAt(5).kind, 'V');
  EXPECT_EQ(EdlCheckLists(), "");
  // The snapshot of the full bank wrote and read back whole.
  EXPECT_EQ(gEdlLists.nextNumber, kEdlBankSlots);
  EXPECT_EQ(EdlVideoTail(), kEdlBankSlots - 1);
  EXPECT_EQ(int32_t(EdlAt(EdlVideoTail()).recordOut), 2 * (kEdlBankSlots - 1));
  EXPECT_EQ(EmsFree(g_main_handle), kEmsOk);
}

// Every list primitive and repair pass maps the event bank before it
// touches an event: run with another bank in the frame before each call,
// the session gives what it gives with the event bank mapped throughout.
TEST_F(EdlOnMachine, PrimitivesMapTheEventBankBeforeTheyTouchIt) {
  ASSERT_EQ(EmsAllocate(8, &g_main_handle), kEmsOk);
  auto session = [](bool hide) {
    MapBank(0);
    InstallFakeEditor();
    Fake().onMapEventBank = [] { MapBank(0); };
    gEdlLists = EdlTrackLists{};
    EdlReset(reinterpret_cast<EdlEvent*>(ArenaPtr(kEmsFrameBase, 4 * kEmsPageSize)), kEdlBankSlots);
    EdlInsertEvent(nullptr, 1, 'V', 0, EdlTransitionWord('C', 0), 0, 0, 100, 0, 100, 0);
    EdlInsertEvent(nullptr, 2, 'V', 0, EdlTransitionWord('D', 0), 10, 500, 600, 100, 200, 1);
    EdlInsertEvent(nullptr, 3, 'A', 1, EdlTransitionWord('C', 0), 0, 0, 200, 0, 200, 0);
    int16_t c[kEdlTracks] = {};
    int16_t n = 0;
    const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
        {"find", [] { return EdlFindEventAt(0, 150); }},
        {"length", [] { return EdlEventLength(2); }},
        {"merge", [&] {
           c[0] = gEdlLists.head[0];
           c[1] = gEdlLists.head[1];
           int16_t out = 0;
           EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &out);
           return int32_t(out);
         }},
        {"rebuild", [] { EdlRebuildLists(); return 0; }},
        {"insert", [&] { return n = EdlInsertEvent(nullptr, 4, 'V', 0, 'C', 0, 0, 50, 200, 250, 2); }},
        {"edge", [&] { EdlMoveEventEdge(240, 0, n); return 0; }},
        {"unlink", [&] { EdlUnlinkEvent(n, 0); return 0; }},
        {"recount", [] { EdlRecountEvents(); return int32_t(gEdlLists.nextNumber); }},
        {"clip", [] { return int32_t(EdlInsertClip(50, 0, 10, 0, 7)); }},
        {"remove", [] { return int32_t(EdlRemoveRange(20, 5, 1)); }},
        {"retime", [] { return int32_t(EdlRetime()); }},
        {"clean", [] { return int32_t(EdlClean()); }},
        {"normalise", [] { EdlNormaliseTransitions(); return 0; }},
        {"marks", [] { EdlClearMarks(); return 0; }},
        {"clamp", [] {
           Fake().recordPosition = 1000;
           EdlClampPosition();
           return Fake().recordPosition;
         }},
        {"source", [] {
           Fake().armed[1] = true;
           Fake().recordPosition = 30;
           return int32_t(EdlSourceAtPosition()) * 100000 + Fake().sourceReel * 1000 + Fake().sourceFrame;
         }},
        {"check", [] { return int32_t(EdlCheckLists().size()); }},
    };
    std::string out;
    for (const auto& [name, call] : calls) {
      if (hide) MapBank(4);
      int32_t r = call();
      MapBank(0);
      out += std::string(name) + " " + std::to_string(r) + "\n" + DumpLists() + "\n";
    }
    return out;
  };
  EXPECT_EQ(session(true), session(false));
  EXPECT_EQ(EmsFree(g_main_handle), kEmsOk);
}

TEST_F(EdlOnMachine, LoadedTableOfManyBEventsFillsTheBankWithoutLoss) {
  TestBank bank(kEdlBankSlots);
  // 700 'B' events as a table load leaves them: slots in record order.
  for (int i = 0; i < 700; ++i) {
    EdlAt(int16_t(i + 1)) = EdlEvent{};
    EdlEvent& e = EdlAt(int16_t(i + 1));
    e.number = int16_t(i + 1);
    e.roll = int16_t(1 + i % 7);
    e.kind = 'B';
    e.channel = 1;
    e.transition = 'C';
    e.sourceIn = 0;
    e.sourceOut = 3;
  }
  gEdlLists.nextNumber = 701;
  Fake().edl = 4;
  EdlAfterLoad();
  // Every video half that found a slot is split off; the rest stay 'B'
  // events; all 700 events of each track are still there.
  EXPECT_EQ(EdlCheckLists(), "");
  int video = 0, audio = 0, both = 0;
  for (int16_t n = gEdlLists.head[0]; n > 0; n = EdlNextOnTrack(n, 0)) ++video;
  for (int16_t n = gEdlLists.head[1]; n > 0; n = EdlNextOnTrack(n, 1)) {
    ++audio;
    both += EdlAt(n).kind == 'B';
  }
  EXPECT_EQ(video, 700);
  EXPECT_EQ(audio, 700);
  EXPECT_EQ(both, 700 - (kEdlBankSlots - 1 - 700));
  EXPECT_EQ(int32_t(EdlAt(EdlVideoTail()).recordOut), 2100);
  EXPECT_LE(gEdlLists.nextNumber, kEdlBankSlots);
}

TEST_F(EdlOnMachine, RandomSessionRestoresEveryOfferedState) {
  TestBank bank;
  Fake().audioTracks = 4;
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::map<int32_t, std::string> state_of;  // checkpoint -> lists after it
  UndoCheckpoint(kUndoNewEdl);
  state_of[0] = DumpLists();
  int restores = 0;
  for (int step = 1; step < 250; ++step) {
    int16_t t = int16_t(pick(0, 4));
    int16_t tail = gEdlLists.tail[t];
    int32_t end = tail ? int32_t(EdlAt(tail).recordOut) : 0;
    if (pick(0, 2) != 0 || end == 0) {
      ASSERT_TRUE(EdlInsertClip(pick(0, end), pick(0, 900), pick(1, 60), t, int16_t(pick(0, 3) ? pick(1, 4) : 999)));
    } else {
      int32_t at = pick(0, end - 1);
      ASSERT_TRUE(EdlRemoveRange(at, pick(0, end - at), t));
    }
    EdlRetime();
    ASSERT_TRUE(EdlClean());
    UndoCheckpoint(kUndoRecord);
    ASSERT_EQ(EdlCheckLists(), "") << step;
    state_of[gUndo.counter - 1] = DumpLists();
    if (pick(0, 9) == 0) {
      // Undo to a random row of the list: the state after that checkpoint.
      Fake().listChoice = int16_t(pick(0, 19));
      int32_t choice = -1;
      if (UndoSelectAction(&choice) >= 0) {
        ASSERT_TRUE(UndoRestore(choice));
        ++restores;
        ASSERT_EQ(DumpLists(), state_of[choice]) << "step " << step << " checkpoint " << choice;
        ASSERT_EQ(EdlCheckLists(), "");
      }
    }
  }
  EXPECT_GT(restores, 10);
}

}  // namespace
