// Queues and semaphores, sections, and the serialised print.
#include <string>

#include "board/rtx/rtx.h"
#include "board/rtx/rtx_internal.h"
#include "tests/rtx/rtx_test_util.h"

namespace {

// Tasks and test bodies share these globals, which outlive each test's machine, so a test resets
// what it checks before it creates tasks.
std::string g_log;
RtxQueue* g_q = nullptr;
int g_done = 0;

// A number is logged after its put returns, so a put that waits leaves no trace yet, and p3 means
// the task has run again.
void Producer(RtxTaskArgs a) {
  for (uint16_t i = 1; i <= a.w[0]; ++i) {
    RtxQueuePut(g_q, &i);
    g_log += "p" + std::to_string(i);
  }
  ++g_done;
}

TEST_F(RtxTest, AFullQueueHoldsThePutterUntilAGetMakesRoom) {
  ASSERT_EQ(RtxInit(), 0);
  g_log.clear();
  g_done = 0;
  ASSERT_EQ(RtxQueueCreate(&g_q, 2, sizeof(uint16_t)), 0);
  RtxTask* t = nullptr;
  RtxTaskCreate(Producer, &t, 1, 0, {{3}});
  // The main task is more urgent than level 1, so the producer first runs when the main task waits
  // here. It has three messages for two places and stops in the third put.
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_log, "p1p2") << "the third put waits";
  for (int want = 1; want <= 3; ++want) {
    uint16_t v = 0;
    ASSERT_EQ(RtxQueueGet(g_q, &v), 0);
    g_log += "g" + std::to_string(v);
  }
  ASSERT_TRUE(SleepUntil([] { return g_done == 1; }));
  // The getter is more urgent: the freed room lets the producer go on only
  // when the getter waits for the third message, and the third message
  // wakes the getter before the producer gets to log its put.
  EXPECT_EQ(g_log, "p1p2g1g2g3p3");
  EXPECT_EQ(RtxQueueFree(g_q), 0);
}

int g_got = 0;
void Getter(RtxTaskArgs) {
  RtxQueueGet(g_q, nullptr);
  ++g_got;
}

TEST_F(RtxTest, ASemaphorePutWakesOnlyTheFirstWaiter) {
  ASSERT_EQ(RtxInit(), 0);
  g_got = 0;
  // No places and no message size make a semaphore: its puts and gets carry no data, hence the
  // null pointers.
  ASSERT_EQ(RtxQueueCreate(&g_q, 0, 0), 0);
  RtxTask* t = nullptr;
  RtxTaskCreate(Getter, &t, 1, 0);
  RtxTaskCreate(Getter, &t, 1, 0);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_got, 0);
  RtxQueuePut(g_q, nullptr);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_got, 1) << "one put, one getter";
  EXPECT_EQ(RtxQueueFree(g_q), kRtxQueueInUse) << "the second getter still waits";
  RtxQueuePut(g_q, nullptr);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_got, 2) << "the queue works after the refused free";
  EXPECT_EQ(RtxQueueFree(g_q), 0);
}

TEST_F(RtxTest, QueueCallsRefuseWhatTheyCannotDo) {
  ASSERT_EQ(RtxInit(), 0);
  RtxQueue* q = nullptr;
  // Cut to 16 bits, 300 * 256 would be 11264 and look like a modest request, so the size must be
  // tested in full.
  EXPECT_EQ(RtxQueueCreate(&q, 300, 256), kRtxNoMemory) << "76800 bytes";
  ASSERT_EQ(RtxQueueCreate(&q, 2, 4), 0);
  uint32_t before = 0, after = 0, v = 7;
  RtxSysGet(36, &before);
  EXPECT_EQ(RtxQueueTryGet(q, &v), kRtxNotThere);
  RtxSysGet(36, &after);
  EXPECT_EQ(after, before) << "a try-get never waits";
  RtxLock();
  // The queue is empty here, so the lock alone causes the refusal. Nothing may be stored: the
  // inner puts below need both places, and the first get expects 1, not 7.
  EXPECT_EQ(RtxQueuePut(q, &v), kRtxLocked);
  EXPECT_EQ(RtxQueueGet(q, &v), kRtxLocked);
  RtxUnlock();
  // The inner put never waits; full, it may replace the newest message.
  uint32_t a = 1, b = 2, c = 3;
  EXPECT_EQ(RtxQueuePutInner(q, &a, false), 0);
  EXPECT_EQ(RtxQueuePutInner(q, &b, false), 0);
  // With a and b in place, c takes b's slot, yet the status is still busy: it says that the queue
  // was full, not that c was lost. The gets below give 1, then 3.
  EXPECT_EQ(RtxQueuePutInner(q, &c, true), kRtxBusy);
  EXPECT_EQ(RtxQueueFree(q), kRtxQueueInUse) << "data pending";
  RtxQueueGet(q, &v);
  EXPECT_EQ(v, 1u);
  RtxQueueGet(q, &v);
  EXPECT_EQ(v, 3u) << "the overwrite took the newest slot";
  EXPECT_EQ(RtxQueueFree(q), 0);
  alignas(16) static uint8_t forged[64] = {};
  EXPECT_EQ(RtxQueuePut(reinterpret_cast<RtxQueue*>(forged), &v), kRtxBadArgument) << "no tag";
}

RtxSection g_sect;

void Contender(RtxTaskArgs) {
  RtxSectEnter(&g_sect);
  g_log += "B";
  RtxSectLeave(&g_sect);
  ++g_done;
}

TEST_F(RtxTest, ASectionHeldTwiceNeedsTwoLeavesAndOnlyTheOwnerLeaves) {
  ASSERT_EQ(RtxInit(), 0);
  g_log.clear();
  g_done = 0;
  RtxSectInit(&g_sect);
  ASSERT_EQ(RtxSectEnter(&g_sect), 0);
  ASSERT_EQ(RtxSectEnter(&g_sect), 0);
  RtxTask* t = nullptr;
  RtxTaskCreate(Contender, &t, 1, 0);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(RtxSectQuery(&g_sect), kRtxSectionHeld);
  g_log += "1";
  // This leave undoes one of the two enters, so the contender still waits through the next tick.
  // If it freed the section, the log would read 1B2.
  RtxSectLeave(&g_sect);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  g_log += "2";
  RtxSectLeave(&g_sect);
  ASSERT_TRUE(SleepUntil([] { return g_done == 1; }));
  EXPECT_EQ(g_log, "12B");
  EXPECT_EQ(RtxSectLeave(&g_sect), kRtxNotThere) << "a free section";
  RtxSection bad = g_sect;
  bad.tag = 0;
  EXPECT_EQ(RtxSectEnter(&bad), kRtxBadArgument);
  EXPECT_EQ(RtxSectLeave(&bad), kRtxBadArgument);
}

void Holder(RtxTaskArgs) {
  RtxSectEnter(&g_sect);
  g_log += "H";
  RtxYield(1, kRtxEventTimeout, 20, 0);
  RtxSectLeave(&g_sect);
}

TEST_F(RtxTest, ALeaveByAnotherTaskIsRefusedAndTheSectionStaysHeld) {
  ASSERT_EQ(RtxInit(), 0);
  g_log.clear();
  RtxSectInit(&g_sect);
  RtxTask* t = nullptr;
  RtxTaskCreate(Holder, &t, 1, 0);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  ASSERT_EQ(g_log, "H");
  EXPECT_EQ(RtxSectLeave(&g_sect), kRtxNotThere);
  EXPECT_EQ(Logged().back(), kRtxNotThere) << "logged";
  EXPECT_EQ(RtxSectQuery(&g_sect), kRtxSectionHeld);
  EXPECT_EQ(RtxSectEnter(&g_sect), 0) << "waits for the holder's own leave";
  RtxSectLeave(&g_sect);
}

// The task keeps the section and sleeps far beyond the end of the test, so its deletion is what
// frees the section.
void StaticHolder(RtxTaskArgs) {
  RtxStaticEnter();
  RtxYield(1, kRtxEventTimeout, 1000, 0);
}

TEST_F(RtxTest, DeletingATaskReleasesTheStaticSection) {
  ASSERT_EQ(RtxInit(), 0);
  RtxTask* t = nullptr;
  RtxTaskCreate(StaticHolder, &t, 1, 0);
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(RtxSectQuery(&g_rtx.static_section), kRtxSectionHeld);
  EXPECT_EQ(RtxTaskDelete(t), 0);
  EXPECT_EQ(RtxSectQuery(&g_rtx.static_section), 0);
  EXPECT_EQ(RtxStaticEnter(), 0);
  EXPECT_EQ(RtxStaticLeave(), 0);
}

void LinePrinter(RtxTaskArgs a) {
  // Holds the print section over a wait, as the graphics library does.
  RtxStaticEnter();
  RtxPrintf("%s", "left ");
  RtxYield(1, kRtxEventTimeout, uint16_t(a.w[0]), 0);
  RtxPrintf("right\n");
  RtxStaticLeave();
  ++g_done;
}

TEST_F(RtxTest, PrintsOfTwoTasksNeverMix) {
  ASSERT_EQ(RtxInit(), 0);
  g_done = 0;
  {
    // The end of this block points standard output back and so closes the file before the test
    // reads it.
    Capture out(1, "C:\\OUT.TXT");
    RtxTask* t = nullptr;
    RtxTaskCreate(LinePrinter, &t, 1, 0, {{3}});
    RtxYield(1, kRtxEventTimeout, 1, 0);
    // The printer is asleep between its two halves here, so this print has to wait for the
    // section. Otherwise the file would start with "left main 7".
    RtxPrintf("main %d\n", 7);
    ASSERT_TRUE(SleepUntil([] { return g_done == 1; }));
  }
  // A file gets the text rule's line ends.
  EXPECT_EQ(machine_->Read("c/OUT.TXT"), "left right\r\nmain 7\r\n");
}

}  // namespace
