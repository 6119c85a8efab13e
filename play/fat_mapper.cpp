// The FAT16 volume mapper (see fat_mapper.h).
//
// Invariants:
//   1. Nothing read from disk sizes a loop or indexes a buffer before it is
//      checked: sector sizes are 512 or 1024, the FAT fits its 8 pages,
//      cluster numbers lie in 2..clusters, and every walk (partition chain,
//      directory chain, cluster chain) is bounded by what it can visit.
//   2. fat_page is the FAT page physical page 3 shows, or -1.
#include "play/fat_mapper.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "play/disk_layer.h"
#include "play/play_stop.h"
#include "play/sys_sectors.h"
#include "ui/ems_services.h"
#include "ui/sys_services.h"

namespace {

// Turns a drive letter and a path into the list of disk sectors that hold the file. FatMount comes
// first: it checks the boot sector, finds the volume through the partition table and copies the
// FAT into expanded memory. FatFindPath then walks the directories to the file's first sector, and
// FatBuildExtents follows its cluster chain from there. Sector reads and writes pass through the
// caller's one host buffer, so each read overwrites what the last one left there. FAT entries are
// seen through physical page 3, with FatMapPage switching pages.
constexpr uint32_t kPiece = 16384;
constexpr uint16_t kPartEntry1 = 0x1BE, kPartEntry2 = 0x1CE;
constexpr uint8_t kTypeEmpty = 0x00, kTypeExtended = 0x05, kTypeHidden = 0x17;
constexpr uint32_t kFat12Limit = 4087;
constexpr uint32_t kFirstReserved = 0xFFF7;  // bad cluster; FFF8h and above end a chain

uint16_t RealDosIo(uint8_t drive, bool write, uint32_t first, uint16_t count, uint16_t sector_size, FarPtr buf) {
  return SysDosSectors(drive, write, first, count, sector_size, buf);
}

const FatSectorIo kRealIo = {SysBiosReadSector, RealDosIo, SysFileSize};
const FatSectorIo* g_io = &kRealIo;

uint8_t* Host(const FatVolumeRec* v, uint32_t len) { return ArenaPtr(v->host_buffer, len); }

// One partition entry of the sector in the host buffer.
struct Entry {
  uint8_t type;
  uint8_t head, sector_cyl, cyl;
  uint32_t lba, count;
};

// Returns the fields by value, so an entry stays usable after the next table sector has
// overwritten the host buffer.
Entry EntryAt(const uint8_t* table, uint16_t off) {
  const uint8_t* e = table + off;
  return Entry{e[4], e[1], e[2], e[3], Get32(e + 8), Get32(e + 12)};
}

// The absolute sector of an entry's CHS start, or -1 (sector field 0).
int64_t ChsSector(const Entry& e, uint16_t heads, uint16_t spt) {
  // The top two bits of the sector byte are bits 8 and 9 of the cylinder. With sector_cyl C1h and
  // cyl FFh the sector is 1 and the cylinder FFh + 300h = 1023. Sectors count from 1, hence the
  // final - 1: cylinder 0, head 1, sector 1 with 63 sectors a track is absolute sector 63.
  uint32_t sector = e.sector_cyl & 0x3F;
  uint32_t cyl = e.cyl | (uint32_t(e.sector_cyl & 0xC0) << 2);
  if (sector == 0) return -1;
  return int64_t(cyl) * heads * spt + int64_t(e.head) * spt + sector - 1;
}

// Reads the physical disk's sector at CHS of `e` into the host buffer.
bool ReadTableSector(FatVolumeRec* v, char method, uint8_t unit, const Entry* e, uint32_t lba) {
  // SCSI methods address the sector by `lba` and ignore `e`; the others hand the entry's raw CHS
  // bytes to the BIOS and ignore `lba`. Callers must therefore pass both for the same sector. The
  // SCSI read also needs bytes_per_sector, which FatMount sets before it calls FindVolume.
  if (IsScsiMethod(method)) {
    if (DiskRead(0, v->drive, int32_t(lba), 1, v->bytes_per_sector, Linear(v->host_buffer)) != 0) {
      DiskWait();
      return false;
    }
    bool ok = DiskWait() == 0;
    DiskClose();
    return ok;
  }
  // Without an entry this is cylinder 0, head 0, sector 1: the disk's first sector, the same one
  // as lba 0.
  uint8_t head = e ? e->head : 0, sector_cyl = e ? e->sector_cyl : 1, cyl = e ? e->cyl : 0;
  return g_io->bios_read(uint8_t(0x80 + unit), head, sector_cyl, cyl, v->host_buffer) == 0;
}

bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The start and size of the volume from the partition table (steps 4-8).
bool FindVolume(FatVolumeRec* v, char method, uint8_t unit, uint8_t partition, uint16_t heads, uint16_t spt,
                uint32_t total, uint32_t* start, uint32_t* size) {
  if (!ReadTableSector(v, method, unit, nullptr, 0)) return false;
  const uint8_t* t = Host(v, 512);
  Entry e1 = EntryAt(t, kPartEntry1), e2 = EntryAt(t, kPartEntry2);
  // A first entry of type 17h is passed over and the second one judged in its place. If the chosen
  // entry is empty, the whole disk is taken as the volume, starting at sector 0 with the boot
  // sector's total.
  if (e1.type == kTypeHidden) e1 = e2;
  if (e1.type == kTypeEmpty) {
    *start = 0;
    *size = total;
    return true;
  }
  // The sector in hand: its own absolute sector, and the base its entry 2
  // is relative to (0 in the MBR, the extended partition in an EBR).
  uint32_t here = 0, ext_base = 0;
  // Starts with sector 0, so a link back to the MBR counts as a loop too.
  std::vector<uint32_t> seen{0};
  auto follow = [&](const Entry& e, uint32_t base) -> bool {
    int64_t at = ChsSector(e, heads, spt);
    // The CHS start and the relative sector must name the same place. With the extended partition
    // at 100800 and a link whose lba is 50400, the CHS fields must give 151200. `here` changes
    // only after the new sector has been read, so it matches what the host buffer holds.
    if (at < 0 || uint64_t(at) != uint64_t(base) + e.lba) return false;
    for (uint32_t s : seen)
      if (s == uint32_t(at)) return false;  // the chain loops
    seen.push_back(uint32_t(at));
    if (!ReadTableSector(v, method, unit, &e, uint32_t(at))) return false;
    here = uint32_t(at);
    return true;
  };
  // When the extended partition comes first, it is entered before counting, so partition 0 is then
  // its first logical volume.
  if (e1.type == kTypeExtended) {
    if (!follow(e1, 0)) return false;
    ext_base = here;
  }
  // Each round moves one link along entry 2. The link out of the MBR is absolute and fixes
  // ext_base; later links are relative to that base and not to the sector that holds them.
  for (int i = 0; i < partition; ++i) {
    Entry next = EntryAt(Host(v, 512), kPartEntry2);
    if (next.type != kTypeExtended) return false;
    bool from_mbr = here == 0;
    if (!follow(next, from_mbr ? 0 : ext_base)) return false;
    if (from_mbr) ext_base = here;
  }
  // Unlike a link, the volume's own entry is relative to the sector it stands in. In a table
  // sector at 100800 an lba of 63 means a start at 100863, and the CHS fields must agree.
  Entry vol = EntryAt(Host(v, 512), kPartEntry1);
  if (here == 0 && vol.type == kTypeHidden) vol = EntryAt(Host(v, 512), kPartEntry2);
  int64_t at = ChsSector(vol, heads, spt);
  if (vol.type == kTypeEmpty || vol.type == kTypeExtended || at < 0 || uint64_t(at) != uint64_t(here) + vol.lba)
    return false;
  *start = uint32_t(at);
  *size = vol.count;
  return true;
}

// A chain entry that continues a chain: 2..clusters.
bool ValidCluster(const FatVolumeRec* v, uint32_t c) { return c >= 2 && c <= v->clusters; }

}  // namespace

void FatSetSectorIo(const FatSectorIo* io) { g_io = io ? io : &kRealIo; }

int FatDosSectorIo(FatVolumeRec* v, bool write, uint32_t first, uint16_t count, FarPtr buf) {
  // bytes_per_sector is still 0 while FatMount reads the boot sector, so that first read goes out
  // as 512 bytes.
  uint16_t size = v->bytes_per_sector ? v->bytes_per_sector : 512;
  return g_io->dos_io(v->drive, write, first, count, size, buf) == 0 ? 0 : -1;
}

int FatReadSectors(FatVolumeRec* v, uint32_t first, uint16_t count, FarPtr buf) {
  return FatDosSectorIo(v, false, first, count, buf);
}

int FatWriteSectors(FatVolumeRec* v, uint32_t first, uint16_t count, FarPtr buf) {
  return FatDosSectorIo(v, true, first, count, buf);
}

int FatMount(FatVolumeRec* v, char drive_letter) {
  DiskClose();
  int letter = toupper(uint8_t(drive_letter));
  const SysHeader* h = DiskHeaderInUse();
  if (letter < 'A' || letter > 'Z' || !h || v->fat_handle < 0 || v->host_buffer.IsNull()) return -1;
  v->drive = uint8_t(letter - 'A');
  // Forgets the page and sector size of an earlier mount of this record. A stale fat_page would
  // let FatMapPage skip a mapping that is needed.
  v->fat_page = -1;
  v->bytes_per_sector = 0;
  char method = h->DriveMethod(v->drive);
  uint8_t unit = h->DriveUnit(v->drive), partition = h->DrivePartition(v->drive);
  if (!DiskMethodServed(method)) return -1;
  // The boot sector (volume sector 0).
  if (FatReadSectors(v, 0, 1, v->host_buffer) != 0) return -1;
  const uint8_t* b = Host(v, 64);
  // The fields are copied into locals because FindVolume reads table sectors over the boot sector
  // in the same host buffer.
  uint16_t bps = Get16(b + 11), reserved = Get16(b + 14), roots = Get16(b + 17), total16 = Get16(b + 19);
  uint16_t spf = Get16(b + 22), spt = Get16(b + 24), heads = Get16(b + 26);
  uint8_t spc = b[13], fats = b[16];
  uint32_t total32 = Get32(b + 32);
  // These checks protect the arithmetic below: spc and bps become divisors, and the limit on the
  // FAT's size keeps it within its 8 pages.
  if ((bps != 512 && bps != 1024) || !PowerOfTwo(spc) || spc > 128 || (fats != 1 && fats != 2) || spf == 0 ||
      roots == 0 || uint32_t(spf) * bps > kFatMaxBytes)
    return -1;
  v->bytes_per_sector = bps;
  v->sectors_per_cluster = spc;
  v->sectors_per_fat = spf;
  v->reserved = reserved;
  v->fats = fats;
  v->entries_per_sector = uint16_t(bps / 32);
  // With 2 FATs of 200 sectors and 1 reserved sector the root starts at 401. 512 root entries at
  // 16 a sector fill 32 sectors, so the data starts at 433. The root's size is rounded up to whole
  // sectors.
  v->root_sector = uint32_t(fats) * spf + reserved;
  v->data_sector = v->root_sector + (uint32_t(roots) + v->entries_per_sector - 1) / v->entries_per_sector;
  if (total16 != 0 && total16 / spc >= 1 && total16 / spc <= kFat12Limit) return -1;  // FAT12
  uint32_t start = 0, size = 0;
  if (!FindVolume(v, method, unit, partition, heads, spt, total16 ? total16 : total32, &start, &size)) return -1;
  // Keeps the subtraction below from wrapping and leaves at least one data sector.
  if (size <= v->data_sector) return -1;
  v->volume_start = start;
  v->data_sectors = size - v->data_sector;
  // Numbering starts at 2, so this is the highest number and not the count: 80000 data sectors at
  // 8 a cluster make 10000 clusters, numbered 2 to 10001.
  v->clusters = v->data_sectors / spc + 1;
  uint32_t fat_entries = uint32_t(spf) * bps / 2;
  // Every valid cluster number must have an entry in the FAT and lie below the reserved values, or
  // ValidCluster would accept numbers that have no entry.
  if (v->clusters >= fat_entries || v->clusters >= kFirstReserved) return -1;
  if (FatLoadTable(v) != 0) return -1;
  return FatMapPage(v, 0) ? 0 : -1;
}

// Reads the first FAT copy piece by piece, one EMS page a piece, through the host buffer. 200
// sectors of 512 bytes are 102400 bytes: six full pages, then 4096 bytes (8 sectors) on page 6.
// FatMount's limit of 128 KB keeps the page number below 8.
int FatLoadTable(FatVolumeRec* v) {
  uint32_t bytes = uint32_t(v->sectors_per_fat) * v->bytes_per_sector;
  uint16_t per_piece = uint16_t(kPiece / v->bytes_per_sector);
  uint32_t sector = v->reserved;
  for (int32_t page = 0; bytes > 0; ++page) {
    uint32_t piece = bytes < kPiece ? bytes : kPiece;
    uint16_t sectors = uint16_t((piece + v->bytes_per_sector - 1) / v->bytes_per_sector);
    if (sectors > per_piece) sectors = per_piece;
    if (FatReadSectors(v, sector, sectors, v->host_buffer) != 0 || !FatMapPage(v, page)) return -1;
    std::memcpy(ArenaPtr(v->fat_frame, kPiece), Host(v, piece), piece);
    sector += sectors;
    bytes -= piece;
  }
  return 0;
}

// Writes the pages back in the order FatLoadTable filled them, once for each FAT copy. A failed
// write ends the whole save, and the copy it broke off is not counted, so any result below `fats`
// means an incomplete save.
int FatSaveTable(FatVolumeRec* v) {
  uint32_t bytes_total = uint32_t(v->sectors_per_fat) * v->bytes_per_sector;
  int written = 0;
  for (int copy = 0; copy < v->fats; ++copy) {
    uint32_t sector = v->reserved + uint32_t(copy) * v->sectors_per_fat, bytes = bytes_total;
    for (int32_t page = 0; bytes > 0; ++page) {
      uint32_t piece = bytes < kPiece ? bytes : kPiece;
      uint16_t sectors = uint16_t(piece / v->bytes_per_sector);
      if (!FatMapPage(v, page)) PlayStop(kFatalFatWrite);
      std::memcpy(Host(v, piece), ArenaPtr(v->fat_frame, kPiece), piece);
      if (FatWriteSectors(v, sector, sectors, v->host_buffer) != 0) return written;
      sector += sectors;
      bytes -= piece;
    }
    ++written;
  }
  return written;
}

bool FatMapPage(FatVolumeRec* v, int32_t page) {
  // The cached number holds only while nothing else maps physical page 3. Code that does so must
  // set fat_page to -1 before the next FAT access. A failed mapping clears it here, so the next
  // call maps again.
  if (v->fat_page == page) return true;
  if (page < 0 || page >= kFatPages || EmsMap(v->fat_handle, 3, uint16_t(page)) != 0) {
    v->fat_page = -1;
    return false;
  }
  v->fat_page = page;
  return true;
}

int32_t FatGetEntry(FatVolumeRec* v, uint32_t cluster) {
  // Page and offset come from the cluster number: cluster 10000 is entry 1808 of page 1, at byte
  // 3616. An entry is at most FFFFh, so -1 cannot be mistaken for one. The number is not compared
  // with `clusters`; callers do that.
  if (cluster > 0xFFFF || !FatMapPage(v, int32_t(cluster / kFatEntriesPerPage))) return -1;
  return Get16(ArenaPtr(v->fat_frame, kPiece) + 2 * (cluster % kFatEntriesPerPage));
}

// Changes the copy in expanded memory alone; the disk keeps the old entry until FatSaveTable runs.
int FatSetEntry(FatVolumeRec* v, uint32_t cluster, uint16_t value) {
  if (cluster > 0xFFFF || !FatMapPage(v, int32_t(cluster / kFatEntriesPerPage))) return -1;
  Put16(ArenaPtr(v->fat_frame, kPiece) + 2 * (cluster % kFatEntriesPerPage), value);
  return 0;
}

int32_t FatClusterToSector(const FatVolumeRec* v, uint32_t cluster) {
  // Cluster 2 is the first in the data area. With data_sector 433 and 8 sectors a cluster, cluster
  // 5 starts at 3 x 8 + 433 = 457, and FatSectorToCluster gives 5 for each of 457 to 464.
  return int32_t((int64_t(cluster) - 2) * v->sectors_per_cluster + v->data_sector);
}

// `sector` must not lie below data_sector, or the unsigned subtraction wraps.
uint32_t FatSectorToCluster(const FatVolumeRec* v, uint32_t sector) {
  return (sector - v->data_sector) / v->sectors_per_cluster + 2;
}

// Builds the 11 bytes as a directory entry stores them, padded with blanks and without a
// terminating zero: "readme.txt" becomes "README  TXT". An empty or overlong name, a long
// extension or a second dot is refused, not shortened.
bool FatMakeName83(const char* component, char out[11]) {
  std::memset(out, ' ', 11);
  size_t len = std::strlen(component);
  const char* dot = std::strchr(component, '.');
  // These two are stored with their dots, so they skip the split at the dot, which would see an
  // empty name.
  if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
    std::memcpy(out, component, len);
    return true;
  }
  size_t name = dot ? size_t(dot - component) : len, ext = dot ? len - name - 1 : 0;
  if (name == 0 || name > 8 || ext > 3 || (dot && std::strchr(dot + 1, '.'))) return false;
  for (size_t i = 0; i < name; ++i) out[i] = char(toupper(uint8_t(component[i])));
  for (size_t i = 0; i < ext; ++i) out[8 + i] = char(toupper(uint8_t(dot[1 + i])));
  return true;
}

// Steps to the directory's next sector: 0 moved, 1 at the end, -1 for a damaged chain. `*sector`
// changes only when the result is 0.
int FatReadDirCluster(FatVolumeRec* v, uint32_t* sector, bool root) {
  uint32_t next = *sector + 1;
  if (root) {
    if (next >= v->data_sector) return 1;  // the end of the root area
    *sector = next;
    return 0;
  }
  // The FAT is needed only at a cluster's end. With data_sector 433 and 8 sectors a cluster, 439
  // simply moves to 440, but 440 is the last sector of cluster 2, so that cluster's entry decides.
  if ((next - v->data_sector) % v->sectors_per_cluster != 0) {
    *sector = next;
    return 0;
  }
  int32_t entry = FatGetEntry(v, FatSectorToCluster(v, *sector));
  if (entry < 0) return -1;
  if (uint32_t(entry) >= 0xFFF8) return 1;  // the end of the chain
  // Free (0), reserved and bad-cluster entries fail here, since none of them lies in 2..clusters.
  if (!ValidCluster(v, uint32_t(entry))) return -1;
  *sector = uint32_t(FatClusterToSector(v, uint32_t(entry)));
  return 0;
}

int32_t FatFindInDir(FatVolumeRec* v, uint32_t dir_sector, bool root, const char* name, bool* is_dir) {
  char want[11];
  if (!FatMakeName83(name, want)) return -1;
  uint32_t sector = dir_sector;
  // A directory's chain visits a cluster at most once: a cluster seen again
  // is a loop.
  std::vector<bool> seen(v->clusters + 1);
  for (;;) {
    if (!root) {
      uint32_t c = FatSectorToCluster(v, sector);
      // Tested only at a cluster's first sector, because the other sectors of the same cluster
      // would look like a repeat. The root area lies outside the clusters and ends at data_sector.
      if ((sector - v->data_sector) % v->sectors_per_cluster == 0) {
        if (c > v->clusters || seen[c]) return -1;
        seen[c] = true;
      }
    }
    if (FatReadSectors(v, sector, 1, v->host_buffer) != 0) return -1;
    const uint8_t* s = Host(v, v->bytes_per_sector);
    for (uint16_t i = 0; i < v->entries_per_sector; ++i) {
      const uint8_t* e = s + 32u * i;
      if (std::memcmp(e, want, 11) != 0) continue;
      *is_dir = (e[11] & 0x10) != 0;
      // The first cluster can be 0, for an empty file or for a ".." that leads to the root;
      // FatWalkPath tells the two apart by is_dir.
      return Get16(e + 26);
    }
    int rc = FatReadDirCluster(v, &sector, root);
    if (rc != 0) return -1;
  }
}

int32_t FatWalkPath(FatVolumeRec* v, const char* path) {
  const char* p = path;
  if (p[0] && p[1] == ':') p += 2;
  uint32_t sector = v->root_sector;
  bool root = true, is_dir = true;
  int32_t cluster = -1;
  std::string part;
  // The closing zero acts as a separator, so the last component is looked up like the others.
  // Doubled separators give an empty part, which is skipped.
  for (const char* c = p;; ++c) {
    if (*c != '\\' && *c != '/' && *c != 0) {
      part += *c;
      continue;
    }
    if (!part.empty()) {
      if (!is_dir) return -1;  // a file in the middle of the path
      cluster = FatFindInDir(v, sector, root, part.c_str(), &is_dir);
      if (cluster < 0) return -1;
      if (cluster == 0 && is_dir) {  // ".." back to the root
        sector = v->root_sector;
        root = true;
      } else {
        if (!ValidCluster(v, uint32_t(cluster))) return -1;
        sector = uint32_t(FatClusterToSector(v, uint32_t(cluster)));
        root = false;
      }
      part.clear();
    }
    if (*c == 0) break;
  }
  // Refuses a path without components, where cluster is still -1, and one that ends on a
  // directory.
  if (cluster < 2 || is_dir) return -1;
  return int32_t(sector);
}

int32_t FatFindPath(FatVolumeRec* v, const char* path, int32_t* size_out) {
  if (!FatMapPage(v, 0)) return -1;
  std::string p;
  for (const char* c = path; *c; ++c) p += char(toupper(uint8_t(*c)));
  bool slash0 = !p.empty() && (p[0] == '\\' || p[0] == '/');
  bool has_drive = p.size() >= 2 && p[1] == ':';
  // A path that does not start at the root is completed with the current directory: "C:FILE.EXT"
  // with DATA current on C: becomes "C:\DATA\FILE.EXT".
  if (!(has_drive && p.size() >= 3 && (p[2] == '\\' || p[2] == '/')) && !slash0) {
    uint8_t drive = 0;
    std::string rest = p;
    if (has_drive) {
      drive = uint8_t(p[0] - 'A' + 1);
      rest = p.substr(2);
    }
    char dir[68] = {};
    Regs r;
    // DOS function 47h takes the drive in DL (0 the current one, 1 = A:) and a 64-byte buffer at
    // DS:SI. It returns the directory without drive letter or leading backslash, so both are added
    // below.
    r.ax = 0x4700;
    r.set_dl(drive);
    uint16_t seg = uint16_t(Linear(v->host_buffer) >> 4);
    r.ds = seg;
    r.si = uint16_t(Linear(v->host_buffer) & 15);
    Int86(0x21, r);
    if (r.carry()) return -1;
    ArenaRead(Linear(v->host_buffer), dir, 64);
    // Function 19h counts from 0 = A:, while `drive` counts from 1, hence the + 1.
    if (drive == 0) {
      Regs d;
      d.ax = 0x1900;
      Int86(0x21, d);
      drive = uint8_t(d.al() + 1);
    }
    std::string base = std::string(1, char('A' + drive - 1)) + ":\\" + dir;
    // In the root directory DOS returns an empty string and the base already ends in a backslash.
    if (base.back() != '\\') base += '\\';
    p = base + rest;
  }
  int32_t size = g_io->file_size(p.c_str());
  if (size <= 0) return -1;
  if (size_out) *size_out = size;
  return FatWalkPath(v, p.c_str());
}

// Joins neighbouring clusters into runs. With data_sector 433 and 8 sectors a cluster, the chain
// 5, 6, 7, 20, 21 gives {24, 457}, {16, 577} and {0, 0}. `out` may be the host buffer, because the
// FAT is read through the page frame; 4000 records and the end mark take 32008 bytes of it.
int FatBuildExtents(FatVolumeRec* v, int32_t first_sector, FarPtr out) {
  if (first_sector < int32_t(v->data_sector)) return -1;
  uint32_t c = FatSectorToCluster(v, uint32_t(first_sector));
  if (!ValidCluster(v, c)) return -1;
  uint32_t run_first = c, last = c;
  int runs = 0;
  auto emit = [&](uint32_t a, uint32_t b) -> bool {
    if (runs >= kMaxExtents) return false;
    uint32_t at = Linear(out) + 8u * uint32_t(runs);
    Poke32(at, (b - a + 1) * v->sectors_per_cluster);
    Poke32(at + 4, uint32_t(FatClusterToSector(v, a)));
    ++runs;
    return true;
  };
  // A sound chain visits every cluster at most once.
  for (uint32_t steps = 0;; ++steps) {
    if (steps > v->clusters) return -1;
    int32_t next = FatGetEntry(v, c);
    if (next < 0) return -1;
    if (uint32_t(next) >= 0xFFF8) break;
    if (!ValidCluster(v, uint32_t(next))) return -1;
    // A run is written only when the chain jumps, so the last one is still open at the end mark
    // and is emitted after the loop.
    if (uint32_t(next) != last + 1) {
      if (!emit(run_first, last)) return -1;
      run_first = uint32_t(next);
    }
    last = c = uint32_t(next);
  }
  if (!emit(run_first, last)) return -1;
  uint32_t end = Linear(out) + 8u * uint32_t(runs);
  Poke32(end, 0);
  Poke32(end + 4, 0);
  return runs;
}
