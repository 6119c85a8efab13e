// The audio rate functions of the copy program and its call gates to the
// board's resident drivers.
//
// Gates: the audio gate issues software interrupt B+2 (the audio driver),
// the VRAM gate B+1 (the VRAM driver), B being the board's base from its
// "VRAM" device. Until CpyDrvBind has run they hold 62h and 61h (B = 60h).
// A driver command goes through the audio gate as the hosted convention has
// it (docs/drivers.md): AH the command, ES:BX (and DS) at the argument
// words, which stand in this program's PSP at 005Ch (the default FCB area,
// which these programs do not use); the result is DX:AX.
//
// Filter table: 64 entries of a timer divisor and a filter code, ordered by
// falling divisor, so the rate of entry i (clock / 5 / divisor) rises with i.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "qvf/std_status.h"

constexpr StdStatus CpyErrNoDevice = StdStat(0x8A01);  // no "VRAM" device: no board base
constexpr StdStatus CpyErrNoDriver = StdStat(0x8A02);  // no audio driver marker at B+2
constexpr uint16_t CpyAudMarker = 0x1289;              // the word in front of the audio driver's entry
constexpr int CpyFilterCount = 64;

struct CpyFilter {
  uint16_t divisor;
  uint16_t code;
};
extern const CpyFilter CpyFilterTable[CpyFilterCount];

// The gates' interrupt numbers (the audio one is the byte beside the gate
// that the bind keeps).
extern uint8_t CpyAudInt;
extern uint8_t CpyVramInt;

// Points the gates at B+2 and B+1 of the installed board. 0 when an audio
// driver's marker stands in front of the handler of B+2; 8A01h without a
// "VRAM" device, 8A02h without the marker (both logged; the gates keep
// what they held).
StdStatus CpyDrvBind();

// The audio gate: `cmd` in AH, the argument words at ES:BX. DX:AX.
uint32_t CpyAudGate(uint8_t cmd, std::initializer_list<uint16_t> args);
// The command stubs, one per command 0-27 (20 has only its far-jump form,
// CpyAudOutsideFar); each loads its command and goes through the audio gate.
using CpyAudStub = uint32_t (*)(std::initializer_list<uint16_t> args);
extern const CpyAudStub CpyAudCmd[28];
// The stubs that reach the gate by a far jump: command 8 (boot) and 20
// (outside call), and the stub that only returns (0).
uint32_t CpyAudBootFar(std::initializer_list<uint16_t> args);
uint32_t CpyAudOutsideFar(std::initializer_list<uint16_t> args);
uint32_t CpyAudNull(std::initializer_list<uint16_t> args);
// The VRAM stubs: functions 0 (map; returns the offset BX), 2 and 3 (save
// and restore the mapping state in the area DX:BX), the first argument in
// BX and the second in DX; AX.
uint16_t CpyVramMap(uint16_t bx, uint16_t dx);
uint16_t CpyVramSave(uint16_t bx, uint16_t dx);
uint16_t CpyVramRestore(uint16_t bx, uint16_t dx);

// Command 18: the audio master clock (529200 from the hosted driver).
uint32_t CpyAudGetClock();
// The rate of filter entry i: clock / 5 / divisor; 0 for i outside 0-63.
uint16_t CpyAudRate(int i);
// The code (Find) or index (Index) of the last entry, counting up from 0,
// whose rate does not exceed r: 63 when none exceeds it, entry 0 when even
// entry 0's rate does.
uint16_t CpyAudRateFind(uint16_t r);
uint16_t CpyAudRateIndex(uint16_t r);
// v shifted right by 2 with its sign; v (unsigned) times 4.
int32_t CpyQuarter(int32_t v);
uint32_t CpyQuadruple(uint16_t v);
// The timer divisor 256 - 2000000 / r (0 for r <= 0), and the rate
// 2000000 / (256 - d) (0 for d >= 256).
int16_t CpyRateToDiv(int32_t r);
int32_t CpyDivToRate(uint16_t d);

// The gates back at 62h and 61h (tests).
void CpyResetForTest();
