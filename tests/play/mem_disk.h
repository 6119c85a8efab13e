// An in-memory disk that the FAT mapper reads through its sector services
// (FatSetSectorIo), for the table of damaged volumes and the fuzz target:
// the partition table through the BIOS service, the volume of drive D:
// through the DOS one. Built once with the platform's image tools: a 20 MB
// disk of 512-byte sectors whose volume (2 KB clusters) holds FILE.BIN on
// clusters 10-19 and 30-39 and SUB\INNER.BIN on 50-53; either a primary
// partition (mapper partition number 0) or the second of two logical drives
// (number 1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "play/fat_mapper.h"
#include "play/sys_header.h"

struct MemDisk {
  std::vector<uint8_t> bytes;
  uint32_t volume = 0;     // first sector of the D: volume
  uint32_t ebr = 0;        // first EBR (0 without an extended partition)
  uint8_t partition = 0;   // the mapper's partition number
  uint32_t reads = 0;      // sector-service calls since the last Use
  // Volume layout (from the formatted boot sector).
  uint32_t reserved = 0, root = 0, data = 0, spc = 0;
  uint8_t* Sector(uint32_t lba) { return &bytes[size_t(lba) * 512]; }
  // FAT entry c of the first FAT copy.
  uint8_t* FatEntry(uint32_t c) { return Sector(volume + reserved) + 2 * c; }
};

// The sound disk of that shape (built on first use); callers copy it.
const MemDisk& MemDiskMake(bool extended);
// Serves `d` to the mapper and resets its read count.
void MemDiskUse(MemDisk* d);
// A volume record for FatMount on the attached machine: its FAT pages and
// buffer allocated by MemVolumeInit, and the header naming D: for `d`'s
// partition made the disk layer's by MemVolumeReset before each mount.
struct MemVolume {
  FatVolumeRec v;
  SysHeader h{};
};
void MemVolumeInit(MemVolume* m);
FatVolumeRec* MemVolumeReset(MemVolume* m, const MemDisk& d);
