// The AT task-file method: reads and writes of the first two AT hard disks
// through the controller's task-file registers, driven by IRQ 14 (the hooks
// DiskAtInstall, DiskAtUninstall, DiskAtRead and DiskAtWrite of
// play/disk_methods.h). While installed the driver serves BIOS INT 13h
// reads and writes of drives 80h and 81h itself, asynchronously; every
// other request goes on to the BIOS.
//
// Controller: 1F0h data (16-bit), 1F1h-1F6h the task file, 1F7h status and
// command, 3F6h device control (write) and the status without
// acknowledging the interrupt (read). The design notes are at the top of
// at_driver.cpp.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/disk_methods.h"

// Status bits.
constexpr uint8_t kAtBusy = 0x80, kAtReady = 0x40, kAtWriteFault = 0x20, kAtSeekComplete = 0x10,
                  kAtDataRequest = 0x08, kAtError = 0x01;
// Controller commands.
constexpr uint8_t kAtCmdRead = 0x20, kAtCmdWrite = 0x30;
constexpr int kAtMaxSectors = 128;
constexpr uint32_t kAtSectorSize = 512;

// The BIOS fixed-disk parameter table of a drive (vector 41h for drive 0,
// 46h for drive 1), as the driver reads it.
//
// OFFSET SIZE DESCRIPTION
//      0    2 cylinders
//      2    1 heads
//      5    2 write-precompensation cylinder
//      8    1 control byte
//     14    1 sectors per track
struct AtDiskParams {
  uint16_t heads = 0;
  uint16_t precomp = 0;
  uint8_t control = 0;
  uint8_t sectors = 0;
};
// The table of drive 0 or 1; false when its vector points nowhere useful.
bool AtReadDiskParams(int drive, AtDiskParams* p);

// Cylinder, head and sector (1-based) of block `block` by the table:
// false for a block the 10-bit cylinder, the 4-bit head or the 6-bit sector
// of an INT 13h request cannot name (or a table without heads or sectors).
struct AtChs {
  uint16_t cylinder;
  uint8_t head;
  uint8_t sector;
};
bool AtBlockToChs(const AtDiskParams& p, int32_t block, AtChs* chs);

// One request of the disk entry, decoded from INT 13h's registers.
struct AtRequest {
  int drive;  // 0 or 1
  bool write;
  AtChs chs;
  uint8_t count;
  FarPtr buffer;
};
// Starts the transfer: programs the controller and (for a write) sends the
// first sector, then returns; IRQ 14 does the rest. True when it started;
// false when it was refused or stopped with nothing running (a count of 0,
// above 128, or 128 into a buffer whose normalised offset is not 0; a
// sector or head out of range; a transfer already running; the controller
// busy past its bound, reporting a write fault, not ready or not seeking;
// no data request for a write). `*status` is the last status byte.
bool AtStartTransfer(const AtRequest& q, uint8_t* status);

// What the driver holds, for tests.
bool AtInstalled();
uint8_t AtLastStatus();
int AtSectorsRemaining();
// The task-file image of the last request: 1F1h-1F7h.
const uint8_t* AtTaskFile();
