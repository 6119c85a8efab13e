// Programs as DOS sees them: the PSP, the environment block and the handle
// table of the running program.
//
// Definitions:
//   PSP          the 256-byte program segment prefix, in its own memory
//                block owned by itself.
//   environment  "NAME=value" strings, an empty string, the word 1 and the
//                program's full DOS path; a block owned by the program.
//   JFT          the 20 handle slots in the PSP at 18h; each holds an index
//                of the system file table or FFh.
//   state        hosted bookkeeping in the PSP (48h): pending (made by the
//                exec of a caller, not yet started), running, ended,
//                resident.
//
// Life of a program (state transitions):
//   DosProcessAttach: adopts the PSP its caller made (NK_DOS_PSP in the host
//     environment names it; pending -> running), or makes a fresh one for a
//     program started from outside DOS (from the machine's master
//     environment).
//   DosProcessEnd: running -> ended: handles closed, vectors 22h-24h put back
//     from the PSP, blocks freed (kept when resident: running -> resident).
//   DosReapChildren: after a spawned child returned, anything a child left
//     running (it crashed) is ended by its parent.
//   DosReclaimDead: when a program attaches, every program whose host
//     process is gone (killed with its files open) is ended the same way:
//     its file-table entries, memory and handles go back to the machine.
//
// Invariants:
//   1. DosK().cur_psp names the running program of this machine.
//   2. A JFT slot other than FFh holds an SFT entry whose refs count it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/le.h"

// OFFSET SIZE DESCRIPTION
//  00h    2   INT 20h instruction (CD 20)
//  02h    2   segment after the program's memory
//  05h    5   far call to DOS (unused here)
//  0Ah    4   INT 22h vector at start (terminate address)
//  0Eh    4   INT 23h vector at start (Ctrl-Break)
//  12h    4   INT 24h vector at start (critical error)
//  16h    2   parent PSP segment (itself for a program started from outside)
//  18h   20   JFT
//  2Ch    2   environment segment
//  2Eh    4   SS:SP on the last DOS call (unused)
//  32h    2   JFT size (20)
//  34h    4   far pointer to the JFT
//  38h    4   previous PSP (unused)
//  40h    2   DOS version reported
//  48h    1   hosted state (kDosPsp*)
//  4Ah    2   PSP of the caller that an overlay exec replaces (its successor
//             frees it when it starts), 0 for none
//  4Ch    4   host process of the program (of its maker while pending)
//  50h    3   INT 21h, RETF
//  54h    8   that host process's start time
//  5Ch   16   FCB 1; 6Ch 20 FCB 2
//  80h    1   command tail length; 81h 127 the tail, ending in CR
struct DosPsp {
  uint8_t int20[2];
  Le16 mem_top;
  uint8_t reserved04;
  uint8_t call_dos[5];
  Le16 int22_off, int22_seg;
  Le16 int23_off, int23_seg;
  Le16 int24_off, int24_seg;
  Le16 parent;
  uint8_t jft[20];
  Le16 env;
  Le16 ss_sp[2];
  Le16 jft_size;
  Le16 jft_off, jft_seg;
  Le16 prev_psp[2];
  uint8_t reserved3c[4];
  Le16 version;
  uint8_t reserved42[6];
  uint8_t state;
  uint8_t reserved49;
  Le16 replaced;
  Le32 host_pid;
  uint8_t int21[3];
  uint8_t reserved53;
  Le32 host_start_lo, host_start_hi;
  uint8_t fcb1[16];
  uint8_t fcb2[20];
  uint8_t tail_len;
  char tail[127];
};
static_assert(sizeof(DosPsp) == 256);
static_assert(offsetof(DosPsp, jft) == 0x18 && offsetof(DosPsp, env) == 0x2C);
static_assert(offsetof(DosPsp, state) == 0x48 && offsetof(DosPsp, tail_len) == 0x80);

constexpr uint8_t kDosPspRunning = 0, kDosPspPending = 1, kDosPspEnded = 2, kDosPspResident = 3;
constexpr uint16_t kDosPspParas = 16;

DosPsp* DosPspAt(uint16_t seg);
uint16_t DosCurrentPsp();
// The running program's JFT (faults without a running program).
uint8_t* DosJft();

// Environment of a block as strings, and of the running program by name
// (exact, case-sensitive name; null when not set; the text is valid until
// the next call). The program path after
// the strings comes from DosEnvProgram.
std::vector<std::string> DosEnvStrings(uint16_t env_seg);
std::string DosEnvProgram(uint16_t env_seg);
const char* DosGetEnv(const char* name);
// Builds an environment block owned by `owner`: 0 with *seg, or 8.
int DosMakeEnv(const std::vector<std::string>& strings, const std::string& program,
               uint16_t owner, uint16_t* seg);

// Makes a PSP (pending) and environment for a program about to start:
// `jft_from` is copied (entries with the no-inherit bit left out) and each
// copied entry's refs raised. 0 with *psp, or 8.
int DosNewPsp(const std::string& program, const std::vector<std::string>& env,
              const std::string& tail, uint16_t parent, const uint8_t* jft_from, uint16_t* psp);
// Undoes DosNewPsp for a program that never started.
void DosDiscardPsp(uint16_t psp);

void DosProcessAttach();
void DosProcessDetach();
// Ends the running program's DOS side (see above). `resident`: keep its
// blocks (TSR).
void DosProcessEnd(bool resident);
// Ends every program whose parent is `parent` and that is still running or
// pending.
void DosReapChildren(uint16_t parent);
// Ends every running or pending program whose host process no longer
// exists, and frees file-table entries no live program names; the number
// of programs ended.
int DosReclaimDead();
// True when invariant 2 holds for the whole machine: every file entry's
// refs equals the number of JFT slots of live programs (running, pending or
// resident) that name it. Tests call it after chains of programs; `why`
// tells the first difference.
bool DosHandlesCheck(std::string* why);
// The host environment variable that hands a PSP to the next program.
constexpr const char* kDosPspEnvVar = "NK_DOS_PSP";
