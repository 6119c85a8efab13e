// Disk images: a file of raw sectors, addressed by logical block (LBA) or by
// cylinder, head and sector through the disk's geometry.
//
// Definitions:
//   geometry  cylinders x heads x sectors per track, and the sector size
//             (512 or 1024 bytes); the image holds exactly that many sectors.
//   LBA       (cylinder x heads + head) x sectors per track + sector - 1.
//
// Invariants:
//   1. Every read and write goes straight to the image file (no cache), so
//      the FAT engine, the sector services and the controllers of every
//      process see the same bytes.
//   2. A transfer that leaves the image is refused whole; nothing is moved.
//   3. An image made by DiskImageCreate ends, after its last sector, in a
//      record of its geometry (DiskGeometryRecord), so that a tool given
//      only the file (nkdisk) knows its sector size. Sector I/O never
//      reaches the record; outside tools reading the disk ignore it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/le.h"

struct DiskGeometry {
  uint16_t cylinders = 0;
  uint8_t heads = 0;
  uint8_t sectors = 0;        // per track, 1-63
  uint16_t sector_size = 512; // 512 or 1024
};

// Largest geometry of the CHS world the system lives in.
constexpr uint16_t kMaxCylinders = 1024;
constexpr uint8_t kMaxHeads = 255;
constexpr uint8_t kMaxSectorsPerTrack = 63;

uint32_t GeometrySectors(const DiskGeometry& g);
// "" when usable, else why not.
std::string GeometryCheck(const DiskGeometry& g);
// Parses "C/H/S" or "C/H/S/SIZE".
bool GeometryParse(const std::string& text, DiskGeometry* out);

struct ChsAddress {
  uint16_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 1;  // 1-based
};
// False when lba lies beyond the geometry.
bool ChsFromLba(const DiskGeometry& g, uint32_t lba, ChsAddress* out);
// False for a sector 0, a head or sector beyond the geometry.
bool LbaFromChs(const DiskGeometry& g, const ChsAddress& chs, uint32_t* lba);
// The 3-byte CHS field of a partition entry: head, sector | cylinder bits 8-9
// in bits 6-7, cylinder low. Cylinders past 1023 are stored as 1023/max.
void ChsPack(const DiskGeometry& g, uint32_t lba, uint8_t out[3]);
// Decodes the 3-byte field into an LBA with the given heads and sectors.
uint32_t ChsUnpack(uint8_t heads, uint8_t sectors, const uint8_t in[3]);

// The record after the last sector.
//   offset size field
//   0      8    "NKDISKGM"
//   8      2    cylinders
//   10     1    heads
//   11     1    sectors per track
//   12     2    bytes per sector
//   14     2    zero
struct DiskGeometryRecord {
  char magic[8];
  Le16 cylinders;
  uint8_t heads;
  uint8_t sectors;
  Le16 sector_size;
  Le16 reserved;
};
static_assert(sizeof(DiskGeometryRecord) == 16);

// The geometry recorded at the end of the image file: false when the file
// does not end in a record, or in one that does not match its size.
bool DiskImageRecordedGeometry(const std::string& path, DiskGeometry* out);

struct DiskImage {
  int fd = -1;
  std::string path;
  DiskGeometry geo;
  bool writable = false;
};

// Creates (or replaces) a zero-filled image of the geometry, with its
// geometry record. 0 or -errno.
int DiskImageCreate(const std::string& path, const DiskGeometry& g);
// Opens an existing image. The image must be at least as large as the
// geometry. 0, or -errno (-EINVAL for a size that does not fit).
int DiskImageOpen(const std::string& path, const DiskGeometry& g, bool writable, DiskImage* out);
void DiskImageClose(DiskImage* img);
// Moves `count` sectors at `lba` between the image and `buf`.
// 0, -ERANGE beyond the end, -EROFS on a read-only image, or -errno.
int DiskImageRead(const DiskImage& img, uint32_t lba, uint32_t count, void* buf);
int DiskImageWrite(const DiskImage& img, uint32_t lba, uint32_t count, const void* buf);
// Byte-level access inside the image (for volumes whose sector size differs
// from the disk's). Same results.
int DiskImageReadBytes(const DiskImage& img, uint64_t off, uint64_t len, void* buf);
int DiskImageWriteBytes(const DiskImage& img, uint64_t off, uint64_t len, const void* buf);

// Fault injection for tests: the process ends at once (exit code
// kDiskCrashExit, nothing flushed) in place of the n-th next write, as a
// program killed between two writes would. 0 turns it off.
constexpr int kDiskCrashExit = 86;
void DiskImageCrashAfterWrites(uint64_t n);

// Counts writes made by this process through DiskImageWrite*, so that caches
// of what lies on an image (the FAT copy of a mounted volume) know when to
// read again.
uint64_t DiskWriteGeneration();
// Marks every cache stale (another program may have written).
void DiskBumpGeneration();
