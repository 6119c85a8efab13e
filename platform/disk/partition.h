// Partition tables: the master boot record and the chain of extended boot
// records of a disk image.
//
// Layout of a table sector (MBR or EBR): four 16-byte entries at 1BEh, the
// signature 55h AAh at 1FEh.
//
//   offset size  field
//   0      1     boot indicator (80h active)
//   1      3     start head, sector | cylinder bits 8-9 << 6, cylinder low
//   4      1     type: 0 empty, 4 FAT16 < 32 MB, 5 extended, 6 FAT16,
//                0Eh FAT16 (LBA), 17h hidden, 1 FAT12
//   5      3     end head, sector/cylinder bits, cylinder low
//   8      4     first sector (MBR: absolute; EBR entry 1: relative to the
//                EBR; EBR entry 2: relative to the extended partition)
//   12     4     sector count
//
// Partitions are laid out on whole cylinders: the first primary partition
// and every logical drive begin one track into their first cylinder, every
// other partition on a cylinder boundary; all end at the end of a cylinder.
// So the heads and sectors per track of the disk can be read back from any
// entry's end field (PartitionGuessGeometry).
//
// Partition numbers (PartitionFind): 0 the whole disk, 1-4 the primary
// slots, 5 and up the logical drives of the extended partition in chain
// order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/disk_image.h"
#include "platform/machine/le.h"

struct PartEntry {
  uint8_t boot;
  uint8_t chs_start[3];
  uint8_t type;
  uint8_t chs_end[3];
  Le32 first;
  Le32 count;
};
static_assert(sizeof(PartEntry) == 16);

constexpr uint32_t kPartTableOffset = 0x1BE;
constexpr uint8_t kPartEmpty = 0x00;
constexpr uint8_t kPartFat12 = 0x01;
constexpr uint8_t kPartFat16Small = 0x04;
constexpr uint8_t kPartExtended = 0x05;
constexpr uint8_t kPartFat16 = 0x06;
constexpr uint8_t kPartFat16Lba = 0x0E;
constexpr uint8_t kPartHidden = 0x17;

struct PartitionRequest {
  uint8_t type = kPartFat16;
  uint32_t sectors = 0;   // wanted size; rounded up to whole cylinders
  bool logical = false;   // a logical drive inside the extended partition
};

struct PartitionInfo {
  uint8_t type = 0;
  uint32_t first = 0;     // absolute sector on the disk
  uint32_t count = 0;
};

// Writes the MBR (and EBRs) for the requests: primaries fill slots 1-4 in
// order (type 0 leaves a slot empty), logical drives go into the one
// extended partition, which must come before them and is sized to hold
// them when its own size is 0. 0, or -1 with `error`.
int PartitionWriteTable(const DiskImage& img, const std::vector<PartitionRequest>& requests,
                        std::vector<PartitionInfo>* made, std::string* error);
// The partition `number` (see above). 0, or -1 when there is none.
int PartitionFind(const DiskImage& img, int number, PartitionInfo* out);
// The geometry of an image with a partition table: heads and sectors per
// track from the first used MBR entry's end field, the sector size from the
// boot sector of that partition (512 when it has none, and then
// *size_known is false), the cylinders from the file size. False when the
// disk has no table.
bool PartitionGuessGeometry(const std::string& path, DiskGeometry* out, bool* size_known = nullptr);
