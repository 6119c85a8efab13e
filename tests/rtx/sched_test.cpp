// Tasks, the scheduler's order, waits, time-outs, signals and events.
#include <string>

#include "board/rtx/rtx.h"
#include "tests/rtx/rtx_test_util.h"

namespace {

std::string g_log;
int g_done = 0;

// Logs its letter, yields once, logs it in lower case and ends.
void Yielder(RtxTaskArgs a) {
  // The argument picks the letter: 0 logs A and a, 2 logs C and c.
  g_log += char('A' + a.w[0]);
  // A time-out of zero ticks does not sleep; it puts the task behind the ready ones of its level.
  RtxYield(1, kRtxEventTimeout, 0, 0);
  g_log += char('a' + a.w[0]);
  ++g_done;
}

TEST_F(RtxTest, MoreUrgentLevelsRunFirstAndAYieldLetsTheSameLevelRun) {
  ASSERT_EQ(RtxInit(), 0);
  g_log.clear();
  g_done = 0;
  RtxTask* t = nullptr;
  ASSERT_EQ(RtxTaskCreate(Yielder, &t, 2, 2048, {{0}}), 0);
  ASSERT_EQ(RtxTaskCreate(Yielder, &t, 2, 2048, {{1}}), 0);
  ASSERT_EQ(RtxTaskCreate(Yielder, &t, 1, 2048, {{2}}), 0);
  EXPECT_EQ(g_log, "") << "the main task (level 0) runs on";
  ASSERT_TRUE(SleepUntil([] { return g_done == 3; }));
  // Level 1 first (its yield finds no other task of its level), then the
  // two level-2 tasks take turns.
  EXPECT_EQ(g_log, "CcABab");
}

// What appears between the brackets ran inside the create call. The arguments are the new task's
// letter and its level. The creator counts itself as done too, so the test waits for two.
void Creator(RtxTaskArgs a) {
  g_log += "<";
  RtxTask* t = nullptr;
  RtxTaskCreate(Yielder, &t, a.w[1], 2048, {{a.w[0]}});
  g_log += ">";
  ++g_done;
}

TEST_F(RtxTest, ANewTaskRunsAtOnceOnlyWhenMoreUrgent) {
  ASSERT_EQ(RtxInit(), 0);
  struct Case {
    uint16_t level;
    const char* log;
  } cases[] = {{1, "<Aa>"}, {3, "<>Aa"}, {20, "<>Aa"}};
  // Level 1 under a level-3 creator runs at once; level 3 waits behind its
  // creator; level 20 is held to 15.
  for (const Case& c : cases) {
    g_log.clear();
    g_done = 0;
    RtxTask* t = nullptr;
    ASSERT_EQ(RtxTaskCreate(Creator, &t, 3, 2048, {{0, c.level}}), 0);
    ASSERT_TRUE(SleepUntil([] { return g_done == 2; }));
    EXPECT_EQ(g_log, c.log) << "level " << c.level;
  }
}

TEST_F(RtxTest, LevelsAreHeldToFifteenAndTheStateFlagsFollowTheLists) {
  ASSERT_EQ(RtxInit(), 0);
  RtxTask* t = nullptr;
  ASSERT_EQ(RtxTaskCreate(Yielder, &t, 20, 0, {{0}}), 0);
  int16_t level = 0;
  ASSERT_EQ(RtxTaskGet(t, 42, &level), 0);
  EXPECT_EQ(level, 15);
  uint16_t flags = 0;
  // The new task has not run yet, because the main task has not waited since creating it. A null
  // task below means the caller.
  RtxTaskGet(t, 43, &flags);
  EXPECT_EQ(flags, kRtxReady);
  RtxTaskGet(nullptr, 43, &flags);
  EXPECT_EQ(flags, kRtxRunning);
  const char* name = nullptr;
  RtxTaskGet(nullptr, RtxTaskName, &name);
  EXPECT_STREQ(name, "Task000");
  RtxTaskGet(t, RtxTaskName, &name);
  EXPECT_STREQ(name, "Task001");
  // The pointer from the get above leads to the task's own name, so the new text shows without
  // another get.
  EXPECT_EQ(RtxTaskSet(t, RtxTaskName, intptr_t("ConverterTask")), 0);
  EXPECT_STREQ(name, "Convert") << "seven characters and a zero";
  // Creation lowers a level above 15, while a later set refuses it.
  EXPECT_EQ(RtxTaskSet(t, 42, 16), kRtxBadArgument);
  EXPECT_EQ(RtxTaskGet(t, 44, &flags), kRtxBadArgument);
  EXPECT_EQ(RtxTaskDelete(t), 0);
  EXPECT_EQ(RtxTaskDelete(t), kRtxBadArgument) << "a deleted task is on no list";
}

int16_t g_event = -1;
int g_woken = 0;

// g_event must hold an allocated event before these tasks run. A task is counted if its own wait
// ended with that event.
void EventWaiter(RtxTaskArgs) {
  RtxYield(1, g_event);
  if (RtxEventTest(g_event)) ++g_woken;
}

TEST_F(RtxTest, OneSignalWakesEveryTaskWaitingForAnOrdinaryEvent) {
  ASSERT_EQ(RtxInit(), 0);
  ASSERT_EQ(RtxEventAlloc(&g_event), 0);
  g_woken = 0;
  RtxTask* t = nullptr;
  RtxTaskCreate(EventWaiter, &t, 1, 0);
  RtxTaskCreate(EventWaiter, &t, 1, 0);
  RtxYield(1, kRtxEventTimeout, 1, 0);  // both now wait
  EXPECT_EQ(g_woken, 0);
  ASSERT_EQ(RtxSignal(g_event), 0);
  EXPECT_EQ(g_woken, 0) << "the signaller is more urgent: it runs on";
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_woken, 2);
  EXPECT_EQ(RtxPendingEvents.w[0] & (1 << g_event), 0) << "delivered events leave the pending map";
}

TEST_F(RtxTest, AWaitForAPendingEventReturnsAtOnceAndTakesIt) {
  ASSERT_EQ(RtxInit(), 0);
  int16_t e = -1;
  ASSERT_EQ(RtxEventAlloc(&e), 0);
  ASSERT_EQ(RtxSignal(e), 0);
  EXPECT_TRUE(RtxPendingEvents.w[0] & (1 << e)) << "nobody waited: it stays pending";
  uint32_t before = 0, after = 0;
  RtxSysGet(36, &before);
  EXPECT_EQ(RtxYield(1, e), 0);
  RtxSysGet(36, &after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(RtxEventTest(e), 1);
  EXPECT_FALSE(RtxPendingEvents.w[0] & (1 << e));
}

TEST_F(RtxTest, ATimeOutWakesWithEventOne) {
  ASSERT_EQ(RtxInit(), 0);
  int16_t e = -1;
  RtxEventAlloc(&e);
  uint32_t before = 0, after = 0, wake = 0;
  RtxSysGet(36, &before);
  // The first argument is the number of events to wait for. The last two are the low and high
  // words of the tick count, so 5, 0 is five ticks.
  EXPECT_EQ(RtxYield(2, e, kRtxEventTimeout, 5, 0), 0);
  RtxSysGet(36, &after);
  EXPECT_EQ(after - before, 5u);
  EXPECT_EQ(RtxEventTest(kRtxEventTimeout), 1);
  EXPECT_EQ(RtxEventTest(e), 0);
  RtxTaskGet(nullptr, 39, &wake);
  EXPECT_EQ(wake, before + 5);
}

TEST_F(RtxTest, EventsAllocateFromTheAllocatableOnesOnly) {
  ASSERT_EQ(RtxInit(), 0);
  std::vector<int> got;
  int16_t e;
  while (RtxEventAlloc(&e) == 0) got.push_back(e);
  // The three sections' semaphores hold 2, 4 and 5.
  std::vector<int> want{8, 9, 10};
  // Event 11 is left out as well, so the list has 3 + 36 = 39 events and ends at 47.
  for (int n = 12; n < 48; ++n) want.push_back(n);
  EXPECT_EQ(got, want);
  EXPECT_EQ(Logged().back(), kRtxBusy);
  EXPECT_EQ(RtxEventFree(47), 0);
  EXPECT_EQ(RtxEventFree(47), kRtxEventNotAllocated);
  EXPECT_EQ(RtxEventFree(3), kRtxEventNotAllocated) << "a system event";
  EXPECT_EQ(RtxSignal(3), kRtxBadArgument);
  // The system event that RtxSignal refuses is accepted here; 48 is one past the last event.
  EXPECT_EQ(RtxSignalSys(3), 0);
  EXPECT_EQ(RtxSignalSys(48), kRtxBadArgument);
}

TEST_F(RtxTest, TheLastTaskWaitingForNothingEndsTheProgramAfterTheExitHook) {
  // The exit would end the test program, so it happens in a child process. The hook writes to
  // standard error because EXPECT_EXIT matches that text. A return from the delete would fail the
  // test.
  EXPECT_EXIT(
      {
        RtxInit();
        RtxSetExitHook([] {
          fputs("hook\n", stderr);
          RtxExit();
        });
        RtxTaskDelete(nullptr);
      },
      testing::ExitedWithCode(0), "hook");
}

}  // namespace
