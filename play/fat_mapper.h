// The FAT16 volume mapper: where the DOS volume of a drive letter starts on
// its physical disk, its whole FAT in expanded memory, a file's path walked
// through the directories, and the file's cluster chain as sector extents.
// Everything on disk is outside input: every field and every chain entry is
// checked before it is used, and every walk is bounded.
//
// The volume is read through the DOS absolute-sector services on the drive
// letter; only the partition table is read through the drive's own method
// (the BIOS for 'a' and 'm' drives, the disk layer's slot 0 for SCSI ones).
//
// Mount (FatMount) refuses (-1): a drive letter outside A-Z; a method this
// program cannot serve; a boot sector that cannot be read; bytes per
// sector other than 512 and 1024; sectors per cluster not a power of two
// up to 128; a FAT count other than 1 or 2; zero sectors per FAT or root
// entries; a FAT larger than 128 KB; a FAT12 volume (16-bit total non-zero
// and total / sectors per cluster in 1-4087); a partition chain that loops,
// follows an entry 2 that is not of type 5, or whose CHS start disagrees
// with its LBA field (an EBR's entries are relative to the EBR and to the
// extended partition); a volume smaller than its system area; more clusters
// than the FAT can hold or than FAT16 numbers.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/sys_header.h"

constexpr uint16_t kFatPages = 8;            // the caller's EMS handle for the FAT copy
constexpr uint32_t kFatEntriesPerPage = 8192;
constexpr uint32_t kFatMaxBytes = 131072;    // 65536 entries
constexpr int kMaxExtents = 4000;
constexpr uint32_t kFatHostBufferMin = 16384 * 2 + 16;  // pieces and extent lists

// The volume record (one a mount, owned by the caller).
struct FatVolumeRec {
  // Filled by the caller before FatMount.
  int16_t fat_handle = -1;  // 8 EMS pages for the FAT copy
  FarPtr fat_frame;         // physical page 3 of the page frame
  FarPtr host_buffer;       // DOS memory of at least kFatHostBufferMin bytes
  // Filled by FatMount.
  uint8_t drive = 0;  // 0 = A:
  uint16_t sectors_per_cluster = 0;
  uint16_t bytes_per_sector = 0;
  uint16_t sectors_per_fat = 0;
  uint16_t reserved = 0;  // the first FAT sector
  uint16_t fats = 0;
  uint32_t root_sector = 0;  // fats x sectors per FAT + reserved
  uint32_t data_sector = 0;  // root + root sectors
  uint16_t entries_per_sector = 0;
  uint32_t clusters = 0;  // the highest valid cluster: data sectors / spc + 1
  uint32_t volume_start = 0;  // first absolute sector on the physical disk
  uint32_t data_sectors = 0;
  int32_t fat_page = -1;  // FAT page shown at physical page 3 (cached)
};

// The header whose drive tables (256h, 270h, 28Ah) FatMount reads: the one
// the disk layer uses (DiskUseHeader).

// 0 mounted with the whole FAT loaded, or -1. Calls DiskClose first.
int FatMount(FatVolumeRec* v, char drive_letter);
// 0, or -1 (a page that cannot be mapped, a failed read).
int FatLoadTable(FatVolumeRec* v);
// Writes the EMS copy into every FAT copy of the volume; a page that cannot
// be mapped is fatal 13F. The number of copies written.
int FatSaveTable(FatVolumeRec* v);
// The first sector of the file's data (relative to the volume), or -1 when
// the file does not exist, is empty, or its path cannot be walked; the
// file's size in bytes through `size` when given.
int32_t FatFindPath(FatVolumeRec* v, const char* path, int32_t* size = nullptr);
// The file's extents from its first data sector into `out` ({count, first
// sector relative to the volume} records, then a zero count): the number
// of extents, or -1 for more than 4000 or a damaged chain.
int FatBuildExtents(FatVolumeRec* v, int32_t first_sector, FarPtr out);
// DOS absolute reads and writes of the volume's sectors: 0, or -1 / the
// DOS error.
int FatReadSectors(FatVolumeRec* v, uint32_t first, uint16_t count, FarPtr buf);
int FatWriteSectors(FatVolumeRec* v, uint32_t first, uint16_t count, FarPtr buf);

// The steps.
int FatDosSectorIo(FatVolumeRec* v, bool write, uint32_t first, uint16_t count, FarPtr buf);
int32_t FatWalkPath(FatVolumeRec* v, const char* path);
int32_t FatFindInDir(FatVolumeRec* v, uint32_t dir_sector, bool root, const char* name, bool* is_dir);
int FatReadDirCluster(FatVolumeRec* v, uint32_t* sector, bool root);
bool FatMakeName83(const char* component, char out[11]);
int32_t FatClusterToSector(const FatVolumeRec* v, uint32_t cluster);
uint32_t FatSectorToCluster(const FatVolumeRec* v, uint32_t sector);
int32_t FatGetEntry(FatVolumeRec* v, uint32_t cluster);  // -1 when its page cannot be shown
int FatSetEntry(FatVolumeRec* v, uint32_t cluster, uint16_t value);
bool FatMapPage(FatVolumeRec* v, int32_t page);

// The sector services the mapper reads through (sys_sectors.h by default).
// Tests and the fuzz target put an in-memory disk in their place.
struct FatSectorIo {
  uint8_t (*bios_read)(uint8_t drive, uint8_t head, uint8_t sector_cyl, uint8_t cyl, FarPtr buf);
  uint16_t (*dos_io)(uint8_t drive, bool write, uint32_t first, uint16_t count, uint16_t sector_size, FarPtr buf);
  int32_t (*file_size)(const char* path);  // -1 when the file does not exist
};
void FatSetSectorIo(const FatSectorIo* io);  // null: the real services
