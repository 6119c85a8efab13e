// The disk layer: reads and writes by absolute sector through the access
// method of each drive, several requests in flight, completion signalled
// by interrupts through the disk-busy word.
//
// Methods (the drive's letter in the header, 256h + drive): 'a' the ABIOS
// fixed-disk service, 'm' the AT task-file driver, 'o'-'t' SCSI adapters
// 0-5. Which of them a program can serve is fixed when it is linked: the
// ABIOS method or its refusing stand-in (nk_play_abios / nk_play_abios_none)
// and the AT and SCSI hooks or the refusing hooks (disk_methods.h).
//
// Definitions:
//   busy word   bit n set while SCSI slot n's request runs; 00FFh while an
//               'a' or 'm' request runs. Set by the layer, cleared by the
//               method's completion (DiskComplete), polled by DiskWait.
//   error word  the same layout: the bits of requests that failed, set by
//               the completion paths and by a request that started
//               nothing; DiskWait returns and clears them, DiskSlotFailed
//               reads one slot's bit for a scheduler that does not wait.
//   current     the method started (0 none); switched lazily: a request
//               on a drive of another method closes the current one first.
//
// Invariants:
//   1. The busy word never stays set on a path that started nothing (unit
//      out of range, absent or refused method, failed start): such a path
//      clears its bits and sets them in the error word.
//   2. A request never overwrites one in flight: a busy SCSI slot, a SCSI
//      slot above 3, or an 'a'/'m' request while anything runs is fatal
//      330.
//   3. While a method is started an exit hook is armed, so a program that
//      ends or execs closes it first and no disk vector points into an
//      ended program.
#pragma once
#include <cstdint>

#include "play/sys_header.h"

constexpr uint16_t kDiskBusyWhole = 0x00FF;  // an 'a' or 'm' request
constexpr int kDiskScsiSlots = 4;
constexpr uint8_t kScsiRead10 = 0x28, kScsiWrite10 = 0x2A, kScsiWriteBypass = 0x2B, kScsiErase10 = 0x2C;
constexpr uint16_t kDiskSlotMask = 0x000F;  // the slot in the first argument
constexpr uint16_t kDiskBypassBits = 0x00F0;  // DiskWrite: erase-bypass write
constexpr uint64_t kDiskWaitLimitUs = 10000000;  // 10 s of machine time

// segment x 16 + offset.
constexpr uint32_t SysLinearAddr(uint16_t offset, uint16_t segment) { return uint32_t(segment) * 16 + offset; }

// The header whose drive tables the layer reads (kept by the caller).
void DiskUseHeader(const SysHeader* header);
const SysHeader* DiskHeaderInUse();

// Starts a read of `count` sectors of drive `drive` (0 = A:) from sector
// `first` into the DOS memory at linear address `buffer`, and returns at
// once: 0 started, -1 nothing started (its bits are in the error word). A
// method letter none of the known ones, or one this program's method set
// cannot serve, is fatal 310.
int DiskRead(uint16_t slot, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer);
// The same, writing; the SCSI operation is 2Ah, or 2Bh when any of bits 4-7
// of `slot_and_flag` is set (the slot is bits 0-3).
int DiskWrite(uint16_t slot_and_flag, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer);
// ERASE(10) on a SCSI drive; nothing (0) on others.
int DiskErase(uint16_t slot, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer);
// Waits until the busy word is 0 and returns the error word's bits, which
// it clears (0: every request since the last wait succeeded). A request
// that has not ended after kDiskWaitLimitUs of machine time is ended by
// its method and counts as failed.
uint16_t DiskWait();
// DiskWait, then ends the current method; current = 0.
void DiskClose();

char DiskCurrentMethod();
uint16_t DiskBusy();
uint16_t DiskErrors();
// True when the request of `slot` failed since the flag was last cleared;
// DiskClearFailed clears it.
bool DiskSlotFailed(uint16_t slot);
void DiskClearFailed(uint16_t slot);

// For the methods' completion paths (interrupt time): clears `bits` in the
// busy word and, for a failed request, sets them in the error word.
void DiskComplete(uint16_t bits, bool failed);
// True when this program's method set can serve the letter.
bool DiskMethodServed(char method);
