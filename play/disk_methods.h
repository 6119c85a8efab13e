// The method sets under the disk layer, chosen when a program is linked.
//
// The AT and SCSI hooks: the AT-bus drivers, or (in a program without them)
// refusing hooks (nk_play_hooks_none) whose every call is fatal 310. The
// ABIOS method (nk_play_abios), or a refusing stand-in (nk_play_abios_none)
// in a program that has only the AT-bus drivers.
//
// Every method signals the end of a request with DiskComplete
// (disk_layer.h) and never leaves a busy bit set for a request it did not
// start.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

// Six words, one a SCSI adapter 0-5: non-zero for one in use.
struct DiskAdapterTable {
  uint16_t in_use[6];
};

// The hooks of the AT-bus drivers.
bool DiskHooksServe(char method);  // 'm' and 'o'-'t' in the AT-bus set
int DiskAtInstall();
void DiskAtUninstall();
// 0 started (the driver clears the busy word at the end), else failed.
int DiskAtRead(uint16_t unit, int32_t first, uint16_t count, FarPtr buffer);
int DiskAtWrite(uint16_t unit, int32_t first, uint16_t count, FarPtr buffer);
int DiskScsiInit(const DiskAdapterTable& adapters);
int DiskScsiShutdown(const DiskAdapterTable& adapters);
int DiskScsiIssue10(uint8_t operation, uint16_t slot, uint16_t adapter, uint16_t target, int32_t first, uint16_t count,
                    uint16_t block_size, uint32_t buffer);

// The ABIOS fixed-disk method.
bool DiskAbiosInSet();
// Builds the ABIOS tables and reads the unit parameters: 1 present, 0 absent.
int DiskAbiosInit();
void DiskAbiosHook();
void DiskAbiosUnhook();
// Starts a read or write of `count` blocks of `unit` at the buffer's
// physical address. 0 when the request runs (its interrupt ends it) or has
// already ended well; -1 for an absent method or a unit at or above the
// unit count; otherwise the failure (1, 2, 4, 6, 8 or 0Ch). On every
// result but a running request the busy word is clear again, with the
// failure in the error word.
int DiskAbiosRead(uint16_t unit, int32_t first, uint16_t count, uint32_t buffer);
int DiskAbiosWrite(uint16_t unit, int32_t first, uint16_t count, uint32_t buffer);
// Ends a request that did not end within the layer's wait (the request's
// time-out routine).
void DiskAbiosAbort();
