// ems.bin: the expanded memory of a machine, shared by every program of it.
//
// Layout of ems.bin:
//   OFFSET   SIZE            DESCRIPTION
//   000000h  32              EmsFileHeader
//   000020h  255 x 16        EmsHandleRec, one per handle number
//   002000h  2 x 16384       page index: ems.bin page numbers, the runs of the
//                            open handles one after the other
//   010000h  pages x 16 KB   the pages themselves (a sparse file)
//
// The page index gives logical page L of handle H as page_index[first + L];
// freeing a handle closes the gap (later runs move down, `first` follows),
// so a handle's pages never move in the file and a frame mapping stays valid.
//
// Invariants (EmsStoreCheck):
//   1. The runs [first, first + pages) of the open handles are disjoint and
//      together cover [0, used) of the page index; used <= total pages.
//   2. Every entry in [0, used) names a page below total, and no page twice.
//   3. Names of open handles are unique, except the empty (all-zero) name.
//   4. Handle 0 is always open and has no pages; a closed handle record is
//      all zero.
//   5. Physically addressed handles have disjoint windows inside
//      [kEmsPhysicalBase, kEmsPhysicalEnd).
#pragma once
#include <cstdint>
#include <string>

#include "platform/ems/ems.h"
#include "platform/machine/le.h"

constexpr char kEmsFileMagic[8] = {'N', 'K', 'E', 'M', 'S', 'B', 'I', 'N'};
constexpr uint16_t kEmsFileVersion = 1;
constexpr uint32_t kEmsHandleTableOffset = 0x20;
constexpr uint32_t kEmsPageIndexOffset = 0x2000;
constexpr uint32_t kEmsDataOffset = 0x10000;

//   OFFSET SIZE DESCRIPTION
//   0      8    "NKEMSBIN"
//   8      2    format version (1)
//   10     2    total pages
//   12     2    handle records (255)
//   14     2    page-index entries in use
//   16     16   reserved, zero
struct EmsFileHeader {
  char magic[8];
  Le16 version;
  Le16 total_pages;
  Le16 handles;
  Le16 used;
  uint8_t reserved[16];
};
static_assert(sizeof(EmsFileHeader) == 32);

constexpr uint8_t kEmsHandlePhysical = 0x01;

//   OFFSET SIZE DESCRIPTION
//   0      1    1 when the handle is open
//   1      1    flags: bit 0 physically addressed
//   2      2    pages
//   4      2    first entry of its run in the page index
//   6      8    name, no terminator; all zero = no name
//   14     2    physically addressed: first 16 KB unit of its window above
//               kEmsPhysicalBase
struct EmsHandleRec {
  uint8_t open;
  uint8_t flags;
  Le16 pages;
  Le16 first;
  char name[kEmsNameSize];
  Le16 window;
};
static_assert(sizeof(EmsHandleRec) == 16);
static_assert(kEmsHandleTableOffset + kEmsMaxHandles * sizeof(EmsHandleRec) <= kEmsPageIndexOffset);
static_assert(kEmsPageIndexOffset + 2u * kEmsMaxPages <= kEmsDataOffset);

// Creates (or empties) ems.bin at `path` with `pages` free pages and only the
// system handle open. 0 or -errno.
int EmsStoreFormat(const std::string& path, uint16_t pages);
// Opens ems.bin for this process (closing any store opened before). 0, or
// -errno, or -EINVAL when the file is not an ems.bin of this version.
int EmsStoreOpen(const std::string& path);
void EmsStoreClose();
bool EmsStoreIsOpen();
// The file descriptor of the open store, for mapping its pages.
int EmsStoreFd();

// The record of an open handle, or null (bad number or closed handle).
const EmsHandleRec* EmsStoreHandle(uint16_t handle);
// Offset in ems.bin of logical page `logical` of an open handle; the caller
// has checked that the page exists.
uint64_t EmsStorePageOffset(uint16_t handle, uint16_t logical);
// Closes a handle (its pages go back to the free pool, handle 0 stays open
// with no pages). kEmsBadHandle for a handle that is not open.
uint8_t EmsStoreFree(uint16_t handle);
// Records the window of a physically addressed handle (first 16 KB unit
// above kEmsPhysicalBase), or clears it with `window` < 0.
void EmsStoreSetWindow(uint16_t handle, int window);

std::string EmsStoreCheck();
