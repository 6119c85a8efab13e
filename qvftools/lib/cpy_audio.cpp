/*
 * Calls two resident drivers through software interrupts and converts between sample rates, filter
 * entries and timer divisors. CpyDrvBind works out both interrupt numbers from the board's base;
 * the gates read them at each call and use the defaults until then. The rate lookups depend on the
 * audio driver too, because they fetch its clock through the gate. Argument words go to one fixed
 * area of the program's PSP, so each audio call writes over those of the call before.
 */
#include "qvftools/lib/cpy_audio.h"

#include "board/znv_board.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "qvf/std_err.h"

const CpyFilter CpyFilterTable[CpyFilterCount] = {
    {2048, 0}, {895, 1}, {447, 2}, {358, 11}, {298, 3}, {224, 4}, {188, 10}, {179, 5},  // 0-7
    {149, 6},  {128, 7}, {112, 8}, {99, 9},   {90, 12}, {89, 16}, {87, 13},  {85, 14},  // 8-15
    {81, 17},  {78, 15}, {74, 18}, {69, 19},  {64, 20}, {61, 26}, {60, 21},  {58, 27},  // 16-23
    {56, 22},  {53, 23}, {52, 28}, {50, 24},  {47, 25}, {46, 29}, {45, 32},  {44, 30},  // 24-31
    {43, 33},  {41, 34}, {40, 31}, {39, 35},  {38, 42}, {37, 36}, {36, 37},  {35, 43},  // 32-39
    {34, 38},  {33, 39}, {32, 40}, {31, 41},  {30, 48}, {29, 49}, {28, 50},  {27, 51},  // 40-47
    {26, 52},  {25, 54}, {24, 55}, {23, 57},  {22, 44}, {20, 45}, {18, 46},  {16, 47},  // 48-55
    {15, 53},  {14, 56}, {12, 58}, {10, 59},  {9, 60},  {6, 61},  {5, 62},   {4, 63},   // 56-63
};

uint8_t CpyAudInt = 0x62;
uint8_t CpyVramInt = 0x61;

namespace {

// The argument words: the default FCB area of this program's PSP.
uint32_t ArgWords() {
  // DOS function 62h returns the PSP's segment in BX; times 16 it is a linear address.
  Regs r;
  r.ax = 0x6200;
  Int86(0x21, r);
  return uint32_t(r.bx) * 16 + 0x5C;
}

// Each command number yields a function of its own, so CpyAudCmd can hold plain pointers.
template <uint8_t Cmd>
uint32_t Stub(std::initializer_list<uint16_t> args) {
  return CpyAudGate(Cmd, args);
}

uint16_t VramStub(uint8_t fn, uint16_t bx, uint16_t dx, bool result_bx) {
  Regs r;
  r.ax = uint16_t(fn << 8);
  r.bx = bx;
  r.dx = dx;
  Int86(CpyVramInt, r);
  return result_bx ? r.bx : r.ax;
}

// Both divisions drop the remainder: a clock of 529200 gives 105840, and divisor 5 then gives
// 21168.
uint16_t RateAt(uint32_t clock, int i) { return uint16_t(clock / 5 / CpyFilterTable[i].divisor); }

// The index of the last entry whose rate does not exceed r.
int Search(uint16_t r) {
  // One clock reading serves the whole scan, which may stop at the first rate above r because
  // divisors fall. With clock 529200 and r 22050, entry 63 gives 26460, so the answer is 62.
  uint32_t clock = CpyAudGetClock();
  for (int i = 0; i < CpyFilterCount; ++i)
    if (RateAt(clock, i) > r) return i > 0 ? i - 1 : 0;
  return CpyFilterCount - 1;
}

}  // namespace

StdStatus CpyDrvBind() {
  int b = ZnvGetSwIntBase();
  if (b < 0 || b + 2 > 0xFF) return StdErrLog(CpyErrNoDevice);
  CpyVramInt = uint8_t(b + 1);
  CpyAudInt = uint8_t(b + 2);
  Regs r;
  // DOS function 35h returns the interrupt's handler address in ES:BX.
  r.ax = uint16_t(0x3500 | CpyAudInt);
  Int86(0x21, r);
  uint32_t entry = Linear(MakeFar(r.es, r.bx));
  // The first test keeps entry - 2 from wrapping below zero, and the range is checked before the
  // word is read.
  if (entry >= 2 && ArenaValid(entry - 2, 2) && Peek16(entry - 2) == CpyAudMarker) return 0;
  return StdErrLog(CpyErrNoDriver);
}

uint32_t CpyAudGate(uint8_t cmd, std::initializer_list<uint16_t> args) {
  uint32_t frame = ArgWords();
  uint32_t at = frame;
  for (uint16_t w : args) {
    // 5Ch plus 36 bytes ends at 80h, where the PSP's command tail begins; further words are
    // dropped without an error.
    if (at >= frame + 36) break;  // the FCB area holds 18 words
    Poke16(at, w);
    at += 2;
  }
  Regs r;
  FarPtr p = FarFromLinear(frame);
  r.es = p.seg;
  r.bx = p.off;
  r.ds = p.seg;
  r.ax = uint16_t(cmd << 8);
  Int86(CpyAudInt, r);
  return uint32_t(r.ax) | uint32_t(r.dx) << 16;
}

const CpyAudStub CpyAudCmd[28] = {
    Stub<0>,  Stub<1>,  Stub<2>,  Stub<3>,  Stub<4>,  Stub<5>,  Stub<6>,  Stub<7>,  Stub<8>,  Stub<9>,
    Stub<10>, Stub<11>, Stub<12>, Stub<13>, Stub<14>, Stub<15>, Stub<16>, Stub<17>, Stub<18>, Stub<19>,
    CpyAudOutsideFar, Stub<21>, Stub<22>, Stub<23>, Stub<24>, Stub<25>, Stub<26>, Stub<27>,
};

uint32_t CpyAudBootFar(std::initializer_list<uint16_t> args) { return CpyAudGate(8, args); }
uint32_t CpyAudOutsideFar(std::initializer_list<uint16_t> args) { return CpyAudGate(20, args); }
uint32_t CpyAudNull(std::initializer_list<uint16_t>) { return 0; }

uint16_t CpyVramMap(uint16_t bx, uint16_t dx) { return VramStub(0, bx, dx, true); }
uint16_t CpyVramSave(uint16_t bx, uint16_t dx) { return VramStub(2, bx, dx, false); }
uint16_t CpyVramRestore(uint16_t bx, uint16_t dx) { return VramStub(3, bx, dx, false); }

uint32_t CpyAudGetClock() { return CpyAudCmd[18]({}); }

uint16_t CpyAudRate(int i) {
  if (i < 0 || i >= CpyFilterCount) return 0;
  return RateAt(CpyAudGetClock(), i);
}

uint16_t CpyAudRateFind(uint16_t r) { return CpyFilterTable[Search(r)].code; }
uint16_t CpyAudRateIndex(uint16_t r) { return uint16_t(Search(r)); }

// The shift rounds down, so -5 gives -2 where division by 4 would give -1.
int32_t CpyQuarter(int32_t v) { return v >> 2; }
uint32_t CpyQuadruple(uint16_t v) { return uint32_t(v) * 4; }

// Whole-number division makes the round trip inexact: 22050 gives 256 - 90 = 166, and 166 gives
// back 22222.
int16_t CpyRateToDiv(int32_t r) { return r <= 0 ? 0 : int16_t(256 - 2000000 / r); }
int32_t CpyDivToRate(uint16_t d) { return d >= 256 ? 0 : 2000000 / (256 - int32_t(d)); }

void CpyResetForTest() {
  CpyAudInt = 0x62;
  CpyVramInt = 0x61;
}
