// The board libraries under the real-time executive: its start-up starts
// the Vid library and hands the driver its enter and leave routines, its
// shut-down resets the library, and Gr calls hold the executive's global
// static section when the no-section flag is 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/rtx/rtx_internal.h"
#include "drivers/vidres/vd_state.h"
#include "tests/boardlib/boardlib_test_util.h"

namespace {

// The driver's enter and leave hook slots (service 0's third and fourth).
bool DriverHasHooks() {
  const VdState* s = Vd();
  return s->hook[4] != 0 || s->hook[5] != 0 || s->hook[6] != 0 || s->hook[7] != 0;
}

struct Executive : BoardLibMachine {
  using BoardLibMachine::BoardLibMachine;
  ~Executive() {
    if (RtxRunning) RtxExit();
  }
};

TEST(RtxVid, StartUpStartsTheLibraryUnlessRtxdSaysNo) {
  struct Case {
    const char* rtxd;
    bool started;
  } cases[] = {{nullptr, true}, {"40", false}, {"2000", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtxd ? c.rtxd : "no RTXD");
    Executive e;
    if (c.rtxd) StdEnvSetForTest("RTXD", c.rtxd);
    ASSERT_EQ(RtxInit(), 0);
    EXPECT_EQ(VidBoardCurrent(), c.started ? 0 : -1);
    EXPECT_EQ(DriverHasHooks(), c.started) << "the driver's enter and leave hooks";
    if (!c.started) continue;
    // The library's walks and the driver's services run between the
    // executive's enter and leave routines: balanced, nothing left held.
    VidHandle port = 0;
    ASSERT_EQ(VidPortCreate(&port), 0);
    int16_t v = 0;
    EXPECT_EQ(VidGet(0, 0x4401, &v), 0);
    EXPECT_EQ(VidScrFreeAll(), 0);
    EXPECT_EQ(g_rtx.no_switch, 0);
    EXPECT_EQ(g_rtx.ctrlc_hold, 0);
    ASSERT_EQ(VidPortCreate(&port), 0);
    // Shut-down resets the library: the hooks go, every port is freed.
    EXPECT_EQ(RtxExit(), 0);
    EXPECT_FALSE(DriverHasHooks());
    EXPECT_EQ(uint16_t(VidPortFree(port)), 0x830A);
  }
}

TEST(RtxVid, WithoutTheVideoDriverTheExecutiveDoesNotStart) {
  Executive e({}, {"no"});
  FarPtr timer = GetVector(0x08), dos = GetVector(0x21);
  EXPECT_EQ(uint16_t(RtxInit()), 0xE302) << "the video library's status";
  EXPECT_FALSE(RtxRunning);
  EXPECT_TRUE(GetVector(0x08) == timer);
  EXPECT_TRUE(GetVector(0x21) == dos);
}

std::vector<std::string> g_order;

void Holder(RtxTaskArgs) {
  RtxStaticEnter();
  g_order.push_back("task holds");
  RtxYield(1, kRtxEventTimeout, 3, 0);
  g_order.push_back("task leaves");
  RtxStaticLeave();
}

TEST(RtxGr, CallsHoldTheStaticSectionOnlyWithTheNoSectionFlagZero) {
  struct Case {
    int16_t flag;
    std::vector<std::string> order;
  } cases[] = {
      {1, {"task holds", "created", "task leaves"}},
      {0, {"task holds", "task leaves", "created"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Executive e;
    ASSERT_EQ(RtxInit(), 0);
    ASSERT_EQ(GrInit(nullptr), 1);
    ASSERT_EQ(GrSet(0x401A, c.flag), StdOk);
    g_order.clear();
    RtxTask* t = nullptr;
    ASSERT_EQ(RtxTaskCreate(Holder, &t, 2, 4096), 0);
    RtxYield(1, kRtxEventTimeout, 1, 0);  // the task takes the section and sleeps
    GrBm bm = 0;
    EXPECT_EQ(GrBmCreate(&bm), 1);
    g_order.push_back("created");
    for (int k = 0; k < 10 && g_order.size() < 3; ++k) RtxYield(1, kRtxEventTimeout, 1, 0);
    EXPECT_EQ(g_order, c.order);
    EXPECT_EQ(g_rtx.static_section.count, 0);
  }
}

}  // namespace
