// The hosted DOS kernel's records: what every program of the machine shares
// through the arena.
//
// Where things live:
//   0500h-05FFh  (real-mode addressable, programs read these)
//                0500h critical-error flag, 0501h InDOS flag,
//                051Eh first MCB segment, 0520h list of lists (given to
//                programs as 0050:0020) with the NUL
//                device header at 0542h, then the CON, AUX and PRN headers,
//                05C0h the device request header of IOCTL pass-through.
//   driver area "DOSDEVS": the headers of LPT1, LPT2, COM1 and COM2.
//   machine-state slot "dos.kernel": DosKernel below (current drive and
//                directories, the system file table, find slots, the current
//                PSP, the last exit code, drive readiness).
//   conventional memory from 0060h: the MCB chain (dos_memory.h) holding
//                PSPs, environments and program blocks.
//
// Invariants:
//   1. A DosOpenFile with refs 0 is free; refs counts the handles of all
//      processes of the machine that name it (kFileSystem entries are never
//      freed).
//   2. A host descriptor stored in an entry is valid in the process that
//      opened it and in every process it started since (they inherit it).
//   3. cwd[d] is canonical ("\" or "\DIR\SUB") for every drive d.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"

constexpr uint32_t kDosCritFlag = 0x500;
constexpr uint32_t kDosInDosFlag = 0x501;
constexpr uint32_t kDosLolLinear = 0x520;
constexpr uint32_t kDosNulLinear = kDosLolLinear + 0x22;
constexpr uint32_t kDosConLinear = 0x554;
constexpr uint32_t kDosAuxLinear = 0x566;
constexpr uint32_t kDosPrnLinear = 0x578;
constexpr uint32_t kDosRequestLinear = 0x5C0;
constexpr uint16_t kDosFirstMcb = 0x0060;

constexpr int kDosSftSize = 64;
constexpr int kDosJftSize = 20;
constexpr int kDosFindSlots = 16;

// Entry of the system file table.
// OFFSET SIZE DESCRIPTION
//   0     2   refs: handles naming it, 0 = free
//   2     1   drive (0 = A:) for files
//   3     1   access byte as opened (bits 0-2 access, 4-6 sharing, 7 no-inherit)
//   4     1   kind: 0 free, 1 file, 2 device
//   5     1   device: kDosDev* for the built-in devices, 0 for chain devices
//   6     2   PSP that opened it
//   8     4   position, for kinds that keep it here
//  12     4   size, for kinds that keep it here
//  16     2   attribute
//  18     2   flags: bit 0 written, bit 1 system entry
//  20    11   name11
//  31     1   reserved
//  32     4   host descriptor (host-directory files)
//  36     2   device header offset, 38 segment (devices)
//  40    24   the drive kind's own state
struct DosOpenFile {
  Le16 refs;
  uint8_t drive;
  uint8_t access;
  uint8_t kind;
  uint8_t device;
  Le16 owner_psp;
  Le32 pos;
  Le32 size;
  Le16 attr;
  Le16 flags;
  char name11[11];
  uint8_t reserved;
  Le32s host_fd;
  Le16 dev_off;
  Le16 dev_seg;
  uint8_t data[24];
};
static_assert(sizeof(DosOpenFile) == 64);
static_assert(offsetof(DosOpenFile, host_fd) == 32);

constexpr uint8_t kDosKindFree = 0, kDosKindFile = 1, kDosKindDevice = 2;
constexpr uint16_t kDosFileWritten = 1, kDosFileSystem = 2;
constexpr uint16_t kDosFileTimeSet = 4;  // the time was set (5701h): writes keep it
constexpr uint8_t kDosDevChain = 0, kDosDevNul = 1, kDosDevCon = 2, kDosDevConErr = 3,
                  kDosDevAux = 4, kDosDevPrn = 5, kDosDevLpt1 = 6, kDosDevLpt2 = 7,
                  kDosDevCom1 = 8, kDosDevCom2 = 9;

// A find in progress: the directory it walks (the DTA names the slot).
struct DosFindSlot {
  Le32 serial;     // the DTA's copy must match
  uint8_t drive;
  uint8_t used;
  char dir[68];    // canonical directory
  uint8_t reserved[2];
};
static_assert(sizeof(DosFindSlot) == 76);

struct DosKernel {
  char magic[4];        // "DOSK" once booted
  uint8_t cur_drive;    // 0 = A:
  uint8_t break_flag;   // Ctrl-Break checking (3301h)
  uint8_t verify;
  uint8_t exit_type;    // of the last child: 0 normal, 3 resident
  Le16 exit_code;       // of the last child (4Dh)
  Le16 cur_psp;         // the running program's PSP
  Le16 dta_off;         // the running program's transfer area
  Le16 dta_seg;
  uint8_t not_ready[26];  // 1: the drive answers "not ready"
  Le32 free_override_kb[26];  // host drives: free space reported, KB + 1 (0 = the host's)
  char cwd[26][68];
  DosOpenFile sft[kDosSftSize];
  DosFindSlot finds[kDosFindSlots];
  Le32 find_serial;
  Le16 master_env;      // segment of the environment given to programs started from outside
  uint8_t crit_pending;  // a critical error met a handler of another program image
  uint8_t crit_ah, crit_al, crit_code;  // its registers, replayed to that handler
  uint8_t break_pending;  // Ctrl-Break was pressed (INT 1Bh): INT 23h at the next check
  uint8_t end_type;       // how the last program ended: 0 normally, 1 Ctrl-C, 3 resident
};

// The kernel record; faults when DOS has not been booted on this machine.
DosKernel& DosK();
// The system file table entry of index i (0..kDosSftSize-1).
DosOpenFile* DosSft(int i);
