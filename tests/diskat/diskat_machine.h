// The AT-bus test machine: two AT drives and SCSI adapters 0, 2 and 5 with
// targets 0 and 3, 512- and 1024-byte sectors, every sector stamped with
// its number; the disk layer over the AT-bus method set with a header
// that names drives on every method.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "play/disk_layer.h"
#include "play/sys_header.h"
#include "tests/disk/disk_machine.h"

// Drives of the header (0 = A:).
enum AtBusDrive : int {
  kDriveAt0 = 3,      // D: 'm' unit 0, disk0 100/4/17
  kDriveAt1 = 4,      // E: 'm' unit 1, disk1 30/4/17
  kDriveScsi0t0 = 5,  // F: 'o' target 0, disk2, 512-byte sectors
  kDriveScsi0t3 = 6,  // G: 'o' target 3, disk3, 1024-byte sectors
  kDriveScsi2t0 = 7,  // H: 'q' target 0, disk4, 1024-byte sectors
  kDriveScsi5t3 = 8,  // I: 't' target 3, disk5, 512-byte sectors
  kDriveNoTarget = 9, // J: 'o' target 5: no disk there
};

// [disks] of the machine; `extra` entries are added (or replace).
std::string AtBusIniText(const std::vector<std::pair<std::string, std::string>>& extra = {});
// A header naming the drives above, adapters 0, 2 and 5 in use.
SysHeader AtBusHeader();

// Stamps every sector of `disk` (of the attached machine): each 32-bit
// word of sector s holds s.
void StampDisk(const std::string& disk);
// The first sector of `count` at `buffer` (sectors of `size` bytes) whose
// stamp is not `first` + its index, or -1 when all match.
int FirstBadSector(uint32_t buffer, int32_t first, int count, uint32_t size);

// A DOS memory block for transfers: 132 KB, at a paragraph boundary.
uint32_t TransferBuffer();

// How often `what` occurs in `log` (lines of state/disk.log).
int CountTraceLines(const std::string& log, const std::string& what);
