// The audio rate functions and the gates to the resident drivers: the
// arithmetic at its edges, the filter table through the driver's clock, the
// bind with and without a board, a driver or its marker.
#include <gtest/gtest.h>

#include "board/znv_board.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "qvf/std_err.h"
#include "qvftools/lib/cpy_audio.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

TEST(AudioRates, DivisorsRatesAndShifts) {
  struct Case {
    const char* what;
    int64_t got, want;
  };
  const Case cases[] = {
      {"CpyDivToRate(131)", CpyDivToRate(131), 16000},
      {"CpyDivToRate(0)", CpyDivToRate(0), 7812},
      {"CpyDivToRate(255)", CpyDivToRate(255), 2000000},
      {"CpyDivToRate(256): no division", CpyDivToRate(256), 0},
      {"CpyDivToRate(65535)", CpyDivToRate(65535), 0},
      {"CpyRateToDiv(16000)", CpyRateToDiv(16000), 131},
      {"CpyRateToDiv(0): no division", CpyRateToDiv(0), 0},
      {"CpyRateToDiv(-16000)", CpyRateToDiv(-16000), 0},
      {"CpyQuarter(100)", CpyQuarter(100), 25},
      {"CpyQuarter(-5) keeps its sign", CpyQuarter(-5), -2},
      {"CpyQuadruple(65535) unsigned", CpyQuadruple(65535), 262140},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The table is ordered by falling divisor, so rates rise with the index.
  for (int i = 1; i < CpyFilterCount; ++i) EXPECT_LT(CpyFilterTable[i].divisor, CpyFilterTable[i - 1].divisor) << i;
}

class AudioGates : public QvtTest {
 protected:
  AudioGates() { CpyResetForTest(); }
  ~AudioGates() override { CpyResetForTest(); }
};

TEST_F(AudioGates, RatesComeFromTheDriversClock) {
  ASSERT_EQ(CpyDrvBind(), 0);
  EXPECT_EQ(CpyAudInt, uint8_t(ZnvGetSwIntBase() + 2));
  EXPECT_EQ(CpyAudGetClock(), 529200u);
  EXPECT_EQ(CpyAudRate(0), 51);
  EXPECT_EQ(CpyAudRate(10), 945);
  EXPECT_EQ(CpyAudRate(63), 26460);
  EXPECT_EQ(CpyAudRate(64), 0) << "beyond the table";
  EXPECT_EQ(CpyAudRate(-1), 0);
  uint16_t r1 = CpyAudRate(1), r5 = CpyAudRate(5);  // 118, 472
  struct Case {
    uint16_t r, index, code;
  };
  const Case cases[] = {
      {51, 0, 0},         {uint16_t(r1 - 1), 0, 0}, {r1, 1, 1},        {uint16_t(r5 + 1), 5, 4},
      {26459, 62, 62},    {26460, 63, 63},          {65535, 63, 63},
      {50, 0, 0},  // below entry 0's rate: entry 0, never one before it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CpyAudRateIndex(c.r), c.index) << c.r;
    EXPECT_EQ(CpyAudRateFind(c.r), c.code) << c.r;
  }
}

TEST_F(AudioGates, StubsLoadTheirCommandAndPassTheArgumentWords) {
  ASSERT_EQ(CpyDrvBind(), 0);
  EXPECT_EQ(CpyAudCmd[17]({}) & 0xFFFF, 2u) << "version";
  EXPECT_EQ(CpyAudCmd[19]({}) & 0xFFFF, 44100u) << "default rate";
  EXPECT_EQ(CpyAudCmd[22]({0x1234}) & 0xFFFF, 0x1234u) << "send one: AX = the word";
  EXPECT_EQ(CpyAudCmd[21]({1, 0x4321}) & 0xFFFF, 0x4321u) << "send two: AX = the second";
  EXPECT_EQ(CpyAudCmd[9]({5, 1}) & 0xFFFF, 0x8A07u) << "a bad channel";
  EXPECT_EQ(CpyAudCmd[12]({}) & 0xFFFF, 0x8A0Eu) << "no handler";
  EXPECT_EQ(CpyAudCmd[18]({}), 529200u);
  EXPECT_EQ(CpyAudNull({1, 2, 3}), 0u);
  // The VRAM gate: function 0 maps a board address and gives its offset.
  FarPtr mapped;
  ASSERT_EQ(VramMapPtr(0x1000, &mapped), 0);
  EXPECT_EQ(CpyVramMap(0x1000, 0), mapped.off);
}

TEST_F(AudioGates, GatesHoldTheDefaultBaseUntilBound) {
  EXPECT_EQ(CpyAudInt, 0x62);
  EXPECT_EQ(CpyVramInt, 0x61);
  // A handler at B + 2 without the marker in front of it.
  FarPtr driver = GetVector(CpyAudInt);
  uint32_t marker = Linear(driver) - 2;
  Poke16(marker, 0x1288);
  EXPECT_EQ(CpyDrvBind(), CpyErrNoDriver);
  int16_t n = 0, last = 0;
  StdErrGet(1, 0, &n);
  StdErrGet(2, n - 1, &last);
  EXPECT_EQ(uint16_t(last), 0x8A02u) << "logged";
  Poke16(marker, CpyAudMarker);
  EXPECT_EQ(CpyDrvBind(), 0);
}

class NoAudioDriver : public QvtTest {
 protected:
  NoAudioDriver() : QvtTest({false, true}) { CpyResetForTest(); }
};

TEST_F(NoAudioDriver, BindFindsNoMarker) { EXPECT_EQ(CpyDrvBind(), CpyErrNoDriver); }

class NoBoard : public QvtTest {
 protected:
  NoBoard() : QvtTest({false, false}) { CpyResetForTest(); }
};

TEST_F(NoBoard, BindWithoutAVramDevice) {
  EXPECT_EQ(CpyDrvBind(), CpyErrNoDevice);
  EXPECT_EQ(CpyAudInt, 0x62) << "the gates keep what they held";
}

}  // namespace
}  // namespace qvttest
