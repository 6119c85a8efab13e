// FAT16 volumes inside disk images: formatting, mounting, the allocation
// table, directories and files. The hosted DOS serves image drives through
// these procedures, and `nkdisk` builds test volumes with them.
//
// Definitions (all sector numbers are volume sectors of `bps` bytes,
// counted from the volume's boot sector):
//   first FAT     = reserved sectors
//   first root    = reserved + FATs x sectors per FAT
//   first data    = first root + root entries x 32 / bps
//   cluster c     = first data + (c - 2) x sectors per cluster, 2 <= c < end
//   end           = data sectors / sectors per cluster + 2
//   directory     named by its first cluster; 0 is the root directory.
//
// Invariants:
//   1. Every change is written through to the image before the procedure
//      returns, in an order that leaves at worst lost clusters (never a
//      cross-link or a directory entry pointing at a free cluster): a new
//      cluster is marked end-of-chain before it is linked, a chain is cut
//      from its entry before it is freed, and a file's size grows only
//      after its data and clusters are in place. A call writes each FAT
//      sector it changes once in each copy: when a chain grows, first the
//      sectors of the new clusters (already chained among themselves and
//      ended), then the one sector that links them to the chain's old end
//      (or the directory entry that names the first of them); a freed
//      chain goes a sector at a time.
//   2. All FAT copies hold the same bytes after every call.
//   3. The in-memory FAT copy of a FatVolume, and the one sector it keeps
//      of its last single-sector read, are read again whenever anything
//      else of this process wrote to an image (DiskWriteGeneration), or
//      another program may have (DiskBumpGeneration at attach).
//
// Results: 0, or a DOS error code (2 file not found, 3 path not found,
// 5 access denied, 0x12 no more files, 0x1D write fault, 0x1E read fault,
// 0x50 file exists); disk full is a short count with result 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/disk_image.h"
#include "platform/disk/partition.h"
#include "platform/machine/le.h"

// The boot sector's parameter block, as DOS formats it.
//   offset size field
//   0      3    jump EB 3C 90
//   3      8    maker name
//   11     2    bytes per sector
//   13     1    sectors per cluster
//   14     2    reserved sectors
//   16     1    number of FATs
//   17     2    root directory entries
//   19     2    total sectors (0 when above 65535)
//   21     1    media descriptor F8h
//   22     2    sectors per FAT
//   24     2    sectors per track
//   26     2    heads
//   28     4    hidden sectors (the volume's first sector on the disk)
//   32     4    total sectors (when the 16-bit field is 0)
//   36     1    drive number 80h
//   37     1    reserved
//   38     1    extended signature 29h
//   39     4    serial number
//   43     11   volume label
//   54     8    "FAT16   " or "FAT12   "
struct FatBootSector {
  uint8_t jump[3];
  char oem[8];
  Le16 bytes_per_sector;
  uint8_t sectors_per_cluster;
  Le16 reserved;
  uint8_t fats;
  Le16 root_entries;
  Le16 total16;
  uint8_t media;
  Le16 fat_sectors;
  Le16 sectors_per_track;
  Le16 heads;
  Le32 hidden;
  Le32 total32;
  uint8_t drive;
  uint8_t reserved1;
  uint8_t signature;
  Le32 serial;
  char label[11];
  char fs_type[8];
};
static_assert(sizeof(FatBootSector) == 62);

// A directory entry.
//   offset size field
//   0      11   name, blank-filled 8 + 3; byte 0 E5h deleted, 00h end
//   11     1    attribute: 01 read-only 02 hidden 04 system 08 label
//               10 directory 20 archive
//   12     10   reserved (zero)
//   22     2    time  (hours << 11 | minutes << 5 | seconds / 2)
//   24     2    date  ((year - 1980) << 9 | month << 5 | day)
//   26     2    first cluster (0 for an empty file)
//   28     4    size in bytes
struct FatDirEntry {
  char name[11];
  uint8_t attr;
  uint8_t reserved[10];
  Le16 time;
  Le16 date;
  Le16 cluster;
  Le32 size;
};
static_assert(sizeof(FatDirEntry) == 32);

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

constexpr uint16_t kFatEndOfChain = 0xFFFF;
constexpr uint16_t kFatBad = 0xFFF7;
constexpr uint32_t kFat16MinClusters = 4085;
constexpr uint32_t kFat16MaxClusters = 65524;

struct FatVolume {
  DiskImage* img = nullptr;
  uint64_t base = 0;          // byte offset of the boot sector in the image
  uint32_t sectors = 0;       // volume size in volume sectors
  uint16_t bps = 512;
  uint8_t spc = 1;
  uint16_t reserved = 1;
  uint8_t fats = 2;
  uint16_t root_entries = 512;
  uint16_t fat_sectors = 0;
  uint32_t first_root = 0;
  uint32_t first_data = 0;
  uint32_t end_cluster = 0;   // highest cluster + 1
  std::vector<uint16_t> fat;  // cached copy of the first FAT
  uint64_t fat_generation = 0;
  // The last single sector read (a directory sector), kept like the FAT.
  uint32_t cached_sector = 0xFFFFFFFF;
  uint64_t cached_generation = 0;
  std::vector<uint8_t> cached;
  uint16_t alloc_hint = 2;
};

struct FatFormatOptions {
  uint8_t sectors_per_cluster = 0;  // 0: smallest that gives FAT16
  bool fat12 = false;               // only for refusal tests
  uint16_t root_entries = 512;
  uint32_t serial = 0x4E4B0001;
  std::string label = "NO NAME";
  uint16_t volume_sector_size = 0;  // 0: the disk's
};

// Formats the partition as a FAT volume. 0, or -1 with `error`.
int FatFormat(const DiskImage& img, const PartitionInfo& part, const FatFormatOptions& opt,
              std::string* error);
// Mounts the FAT16 volume at the partition. 0, or -1 with `error` (no
// boot sector, FAT12, inconsistent parameters).
int FatMount(DiskImage* img, const PartitionInfo& part, FatVolume* vol, std::string* error);

// Sector I/O relative to the volume. 0 or a DOS error (0x1E/0x1D).
int FatReadSectors(FatVolume* vol, uint32_t first, uint32_t count, void* buf);
int FatWriteSectors(FatVolume* vol, uint32_t first, uint32_t count, const void* buf);
uint32_t FatClusterToSector(const FatVolume* vol, uint16_t cluster);
uint32_t FatClusterBytes(const FatVolume* vol);
// Bytes of the data area from `offset` into `cluster` (a transfer may go on
// into the clusters that follow it on the volume, not past the last one).
int FatReadData(FatVolume* vol, uint16_t cluster, uint32_t offset, void* buf, uint32_t len);
int FatWriteData(FatVolume* vol, uint16_t cluster, uint32_t offset, const void* buf, uint32_t len);
// Takes a free cluster (next fit from the last one taken) and marks it the
// end of a chain. 0, or -1 when the volume is full.
int FatAllocCluster(FatVolume* vol, uint16_t* out);
// Takes up to `count` free clusters (next fit), chains them in `out` order
// and ends the chain, then links them after `tail`, the last cluster of a
// chain (0: they start a new chain, which the caller records). Fewer than
// `count` (none at all) when the volume is full. 0 or a DOS error.
int FatExtendChain(FatVolume* vol, uint16_t tail, uint32_t count, std::vector<uint16_t>* out);

// FAT entries (cached copy reloaded as invariant 3 says).
uint16_t FatGetEntry(FatVolume* vol, uint16_t cluster);
int FatSetEntry(FatVolume* vol, uint16_t cluster, uint16_t value);
bool FatIsEnd(uint16_t value);
// Counts free clusters.
uint32_t FatFreeClusters(FatVolume* vol);
// Clusters of the chain starting at `first` (empty for 0); stops at a
// loop or a bad link.
std::vector<uint16_t> FatChain(FatVolume* vol, uint16_t first);
// Frees a chain, each FAT sector it touches written once a copy. 0 or a
// DOS error.
int FatFreeChain(FatVolume* vol, uint16_t first);

// The 11-byte directory form of one path component ("." and ".." kept);
// false for an empty name, a name longer than 8.3 or a bad character.
bool FatMakeName83(const std::string& component, char out[11]);
// "NAME.EXT" from the 11-byte form.
std::string FatName83ToText(const char name[11]);

// Where a directory entry lives.
struct FatEntryRef {
  uint32_t sector = 0;
  uint16_t index = 0;  // entry within the sector
};
// A free entry of directory `dir` (a full subdirectory grows by a
// cluster). 0, 5 when the root directory is full.
int FatDirFreeSlot(FatVolume* vol, uint16_t dir, FatEntryRef* ref);
int FatReadEntry(FatVolume* vol, const FatEntryRef& ref, FatDirEntry* out);
int FatWriteEntry(FatVolume* vol, const FatEntryRef& ref, const FatDirEntry& e);

// A path resolved up to its last component.
struct FatLookup {
  uint16_t parent = 0;       // directory holding the last component
  char name[11] = {};        // the last component, directory form
  bool found = false;
  bool is_root = false;      // the path names the root directory itself
  FatDirEntry entry{};
  FatEntryRef ref;
};
// Resolves a path inside the volume ("\DIR\FILE.EXT"; '/' also separates,
// the leading separator is optional). 0, 3 when a directory on the way is
// missing or the name is malformed.
int FatResolve(FatVolume* vol, const std::string& path, FatLookup* out);

// Directory search with DOS wildcards ('?' any character, '*' the rest of
// the name or extension).
struct FatFind {
  uint16_t dir = 0;
  uint32_t next = 0;         // next entry number to look at
  char pattern[11] = {};
  uint8_t attr = 0;
};
int FatFindFirst(FatVolume* vol, const std::string& pattern_path, uint8_t attr, FatFind* find,
                 FatDirEntry* out);
int FatFindNext(FatVolume* vol, FatFind* find, FatDirEntry* out);

// An open file.
struct FatFile {
  FatEntryRef ref;
  uint16_t first = 0;
  uint32_t size = 0;
  uint8_t attr = 0;
  // Cursor into the chain: cluster number `cursor_index` is `cursor_cluster`.
  uint32_t cursor_index = 0;
  uint16_t cursor_cluster = 0;
  // When set, every write and truncation stores this time and date in the
  // entry together with the size (one directory write).
  bool stamp = false;
  uint16_t stamp_time = 0;
  uint16_t stamp_date = 0;
  // The chain is not the file's (FatChainCheck): reads and writes fail.
  bool damaged = false;
};

// 0 when the chain from `first` holds exactly the clusters a file of `size`
// bytes needs and ends there; 0x1E when it loops, runs longer or shorter,
// or leaves the volume (what a read of such a file would give is not the
// file).
int FatChainCheck(FatVolume* vol, uint16_t first, uint32_t size);

int FatOpen(FatVolume* vol, const std::string& path, FatFile* f);
// Creates the file, or truncates an existing one (unless `must_be_new`,
// which gives 0x50). 5 for a directory or a read-only file.
int FatCreate(FatVolume* vol, const std::string& path, uint8_t attr, uint16_t time, uint16_t date,
              bool must_be_new, FatFile* f);
// Reads from `pos`; short at the end of the file; 0x1E for a damaged chain.
int FatRead(FatVolume* vol, FatFile* f, uint32_t pos, void* buf, uint32_t count, uint32_t* done);
// Writes at `pos`, growing the file (a gap is zero-filled); short when the
// volume is full.
int FatWrite(FatVolume* vol, FatFile* f, uint32_t pos, const void* buf, uint32_t count, uint32_t* done);
// Sets the size: frees clusters past it, or grows with zeros.
int FatTruncate(FatVolume* vol, FatFile* f, uint32_t size);
int FatSetFileTime(FatVolume* vol, FatFile* f, uint16_t time, uint16_t date);
int FatGetFileTime(FatVolume* vol, FatFile* f, uint16_t* time, uint16_t* date);

int FatDelete(FatVolume* vol, const std::string& path);
// Renames or moves a file or directory within the volume.
int FatRename(FatVolume* vol, const std::string& from, const std::string& to);
// Gives file `from` the name `to`, replacing the file of that name (a plain
// rename when there is none). The old name's entry is switched to the new
// file in one entry write before the old file's clusters are freed, so
// after every write of the sequence `to` names the old or the new file.
int FatReplace(FatVolume* vol, const std::string& from, const std::string& to);
int FatGetAttr(FatVolume* vol, const std::string& path, uint8_t* attr);
int FatSetAttr(FatVolume* vol, const std::string& path, uint8_t attr);
int FatMkdir(FatVolume* vol, const std::string& path, uint16_t time, uint16_t date);
int FatRmdir(FatVolume* vol, const std::string& path);
// 0 when the path names a directory (or the root), else 3.
int FatIsDirectory(FatVolume* vol, const std::string& path);

// Creates a file whose clusters are exactly `clusters` in that order (each
// free, as many as the data needs). 0, or -1 with `error`.
int FatPlaceFile(FatVolume* vol, const std::string& path, const std::vector<uint8_t>& data,
                 const std::vector<uint16_t>& clusters, std::string* error);
// The file's clusters as runs of sectors: {first volume sector, count}.
struct FatExtent {
  uint32_t first;
  uint32_t count;
};
std::vector<FatExtent> FatExtents(FatVolume* vol, uint16_t first_cluster);

// The DOS date and time words for a broken-down time.
uint16_t FatDosTime(int hour, int minute, int second);
uint16_t FatDosDate(int year, int month, int day);
