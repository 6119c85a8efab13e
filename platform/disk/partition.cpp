/*
 * Lays out, writes and reads the partition tables of a disk image: the master boot record and the
 * chain of extended boot records (EBRs) behind it. Writing goes through the requests once, places
 * each partition after the last and builds all sectors in memory before the first one reaches the
 * image. Lookup walks the same structures from the disk on each call, so no state is kept between
 * calls. The geometry guess works backwards, from the end address of a partition to heads and
 * sectors. Both sides must agree on which sector each stored start is relative to.
 */
#include "platform/disk/partition.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

// One table sector as it is built before being written.
struct TableSector {
  std::vector<uint8_t> bytes;
  // Begins as a valid table with four empty entries. The signature sits at 1FEh even in a
  // 1024-byte sector, where ReadTable looks for it as well.
  explicit TableSector(uint16_t size) : bytes(size, 0) {
    bytes[0x1FE] = 0x55;
    bytes[0x1FF] = 0xAA;
  }
  PartEntry* entry(int i) { return reinterpret_cast<PartEntry*>(&bytes[kPartTableOffset + 16 * i]); }
};

// abs_first gives the CHS fields, which are absolute, while stored_first goes into the entry as it
// is: equal to abs_first for a primary, relative for logical drives and links. count must be at
// least 1, or the end address would lie before the start.
void FillEntry(const DiskGeometry& g, PartEntry* e, uint8_t type, uint32_t abs_first, uint32_t count,
               uint32_t stored_first) {
  std::memset(e, 0, sizeof(*e));
  e->type = type;
  ChsPack(g, abs_first, e->chs_start);
  ChsPack(g, abs_first + count - 1, e->chs_end);
  e->first = stored_first;
  e->count = count;
}

// False for a failed read and for a missing signature alike.
bool ReadTable(const DiskImage& img, uint32_t lba, std::vector<uint8_t>* out) {
  out->assign(img.geo.sector_size, 0);
  if (DiskImageRead(img, lba, 1, out->data()) != 0) return false;
  return (*out)[0x1FE] == 0x55 && (*out)[0x1FF] == 0xAA;
}

// Copies the entry out, since its place in the sector need not be aligned for 32-bit fields.
PartEntry EntryAt(const std::vector<uint8_t>& t, int i) {
  PartEntry e;
  std::memcpy(&e, &t[kPartTableOffset + 16 * i], sizeof(e));
  return e;
}

}  // namespace

// A request that is refused leaves the image unchanged, because writing starts after the whole
// layout is known. made is then partly filled and must not be used.
int PartitionWriteTable(const DiskImage& img, const std::vector<PartitionRequest>& requests,
                        std::vector<PartitionInfo>* made, std::string* error) {
  const DiskGeometry& g = img.geo;
  const uint32_t per_cyl = uint32_t(g.heads) * g.sectors;
  const uint32_t disk = GeometrySectors(g);
  // With 16 heads and 63 sectors a cylinder has 1008 sectors, so 2063 becomes 3024; a multiple of
  // 1008 stays as it is.
  auto round_up = [&](uint64_t lba) { return uint64_t((lba + per_cyl - 1) / per_cyl) * per_cyl; };
  TableSector mbr(g.sector_size);
  // Each EBR with its absolute sector, in chain order.
  std::vector<std::pair<uint32_t, TableSector>> ebrs;
  uint64_t next = 0;  // next free sector, on a cylinder boundary
  int slot = 0;
  int ext_slot = -1;
  // ext_end 0 means the extended partition has no fixed size and grows with its logical drives.
  uint64_t ext_start = 0, ext_end = 0;
  made->clear();
  for (const PartitionRequest& s : requests) {
    if (!s.logical && ext_slot >= 0 && ext_end == 0) {
      // A primary after a growing extended partition closes it.
      ext_end = next;
    }
    if (!s.logical) {
      if (slot >= 4) {
        *error = "more than four primary partitions";
        return -1;
      }
      if (s.type == kPartEmpty) {
        // An empty request uses up a slot, so "0:0 6:10M" makes the partition number 2.
        ++slot;
        continue;
      }
      // The first partition leaves the first track to the master boot record; the others start on
      // a cylinder boundary.
      uint64_t first = next == 0 ? g.sectors : next;
      if (s.type == kPartExtended) {
        if (ext_slot >= 0) {
          *error = "only one extended partition";
          return -1;
        }
        ext_slot = slot++;
        ext_start = first;
        // A fixed size reserves the space at once, and next moves behind it. With size 0 next
        // moves later, drive by drive.
        ext_end = s.sectors ? round_up(first + s.sectors) : 0;
        if (ext_end > disk) {
          *error = "extended partition does not fit on the disk";
          return -1;
        }
        if (ext_end) next = ext_end;
        continue;
      }
      // The partition gets the rest of its last cylinder: 2000 sectors from 63 end at 3024, a
      // count of 2961.
      uint64_t end = round_up(first + s.sectors);
      if (s.sectors == 0 || end > disk) {
        *error = "partition does not fit on the disk";
        return -1;
      }
      FillEntry(g, mbr.entry(slot), s.type, uint32_t(first), uint32_t(end - first), uint32_t(first));
      made->push_back(PartitionInfo{s.type, uint32_t(first), uint32_t(end - first)});
      next = end;
      ++slot;
      continue;
    }
    if (ext_slot < 0) {
      *error = "a logical drive needs an extended partition before it";
      return -1;
    }
    if (s.type == kPartEmpty || s.type == kPartExtended || s.sectors == 0) {
      *error = "bad logical drive";
      return -1;
    }
    // The first EBR opens the extended partition; each later one starts
    // where the previous drive ended (a cylinder boundary).
    uint64_t ebr = ext_start;
    if (!ebrs.empty()) {
      PartEntry* prev = ebrs.back().second.entry(0);
      // The previous drive's start is relative to its own EBR. With the EBR at 3024, start 63 and
      // count 1953, the next EBR is at 5040.
      ebr = ebrs.back().first + prev->first + prev->count;
    }
    uint64_t first = ebr + g.sectors;
    uint64_t end = round_up(first + s.sectors);
    uint64_t limit = ext_end ? ext_end : disk;
    if (end > limit) {
      *error = "logical drive does not fit";
      return -1;
    }
    TableSector t(g.sector_size);
    FillEntry(g, t.entry(0), s.type, uint32_t(first), uint32_t(end - first), uint32_t(first - ebr));
    ebrs.push_back({uint32_t(ebr), std::move(t)});
    made->push_back(PartitionInfo{s.type, uint32_t(first), uint32_t(end - first)});
    if (!ext_end) next = end;
  }
  if (ext_slot >= 0) {
    if (!ext_end) ext_end = next;
    if (ext_end <= ext_start) {
      *error = "an extended partition needs a size or logical drives";
      return -1;
    }
    FillEntry(g, mbr.entry(ext_slot), kPartExtended, uint32_t(ext_start), uint32_t(ext_end - ext_start),
              uint32_t(ext_start));
    // Links are filled in last, as each needs the extent of the drive after it. Their start is
    // relative to the extended partition, not to the EBR that holds them: from 3024, an EBR at
    // 5040 is stored as 2016. The last EBR keeps an empty second entry, which ends the chain.
    for (size_t i = 0; i + 1 < ebrs.size(); ++i) {
      uint32_t nb = ebrs[i + 1].first;
      PartEntry* nd = ebrs[i + 1].second.entry(0);
      uint32_t nend = nb + nd->first + nd->count;
      FillEntry(g, ebrs[i].second.entry(1), kPartExtended, nb, nend - nb, uint32_t(nb - ext_start));
    }
  }
  if (DiskImageWrite(img, 0, 1, mbr.bytes.data()) != 0) {
    *error = "cannot write the master boot record";
    return -1;
  }
  if (ext_slot >= 0 && ebrs.empty()) {
    // An empty extended partition still has a valid (empty) first EBR.
    TableSector t(g.sector_size);
    if (DiskImageWrite(img, uint32_t(ext_start), 1, t.bytes.data()) != 0) {
      *error = "cannot write an extended boot record";
      return -1;
    }
  }
  for (auto& e : ebrs) {
    if (DiskImageWrite(img, e.first, 1, e.second.bytes.data()) != 0) {
      *error = "cannot write an extended boot record";
      return -1;
    }
  }
  return 0;
}

// Number 0 needs no table. For 1-4 the number is the slot, so gaps count; from 5 on it is the
// position in the EBR chain.
int PartitionFind(const DiskImage& img, int number, PartitionInfo* out) {
  if (number == 0) {
    *out = PartitionInfo{0, 0, GeometrySectors(img.geo)};
    return 0;
  }
  std::vector<uint8_t> mbr;
  if (!ReadTable(img, 0, &mbr)) return -1;
  if (number >= 1 && number <= 4) {
    PartEntry e = EntryAt(mbr, number - 1);
    if (e.type == kPartEmpty || e.count == 0) return -1;
    *out = PartitionInfo{e.type, e.first, e.count};
    return 0;
  }
  if (number < 5) return -1;
  uint32_t ext = 0;
  bool found = false;
  for (int i = 0; i < 4; ++i) {
    PartEntry e = EntryAt(mbr, i);
    // 0Fh is the LBA variant of the extended type; it is accepted here though never written above.
    if (e.type == kPartExtended || e.type == 0x0F) {
      ext = e.first;
      found = true;
      break;
    }
  }
  if (!found) return -1;
  uint32_t ebr = ext;
  // The guard ends the walk after 256 EBRs, so a chain that loops back on itself cannot hang it.
  for (int n = 5, guard = 0; guard < 256; ++n, ++guard) {
    std::vector<uint8_t> t;
    if (!ReadTable(img, ebr, &t)) return -1;
    PartEntry drive = EntryAt(t, 0);
    if (n == number) {
      if (drive.type == kPartEmpty) return -1;
      *out = PartitionInfo{drive.type, ebr + drive.first, drive.count};
      return 0;
    }
    PartEntry link = EntryAt(t, 1);
    if (link.type != kPartExtended && link.type != 0x0F) return -1;
    // Added to ext, whereas the drive's own start above is added to ebr.
    ebr = ext + link.first;
  }
  return -1;
}

// Decides by the first used entry. size_known may be null.
bool PartitionGuessGeometry(const std::string& path, DiskGeometry* out, bool* size_known) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  DiskImage img;
  // Open with a one-sector geometry just to read sector 0.
  if (DiskImageOpen(path, DiskGeometry{1, 1, 1, 512}, false, &img) != 0) return false;
  std::vector<uint8_t> mbr;
  bool ok = ReadTable(img, 0, &mbr);
  DiskImageClose(&img);
  if (!ok) return false;
  for (int i = 0; i < 4; ++i) {
    PartEntry e = EntryAt(mbr, i);
    if (e.type == kPartEmpty) continue;
    // Relies on the partition ending at the end of a cylinder, where head and sector have their
    // highest values: head 15, sector 63 means 16 heads and 63 sectors. The upper two bits of the
    // sector byte belong to the cylinder. Head 255 wraps to 0 and is refused.
    uint8_t heads = uint8_t(e.chs_end[0] + 1);
    uint8_t sectors = uint8_t(e.chs_end[1] & 0x3F);
    if (heads == 0 || sectors == 0) return false;
    // The sector size: the one at which the partition starts with a boot
    // sector saying so (512 when it is not formatted yet).
    uint16_t size = 512;
    if (size_known) *size_known = false;
    for (uint16_t ss : {uint16_t(1024), uint16_t(512)}) {
      uint8_t boot[512];
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) return false;
      bool got = std::fseek(f, long(uint64_t(e.first) * ss), SEEK_SET) == 0 && std::fread(boot, 1, 512, f) == 512;
      std::fclose(f);
      // Offset 11 of a FAT boot sector holds its bytes per sector. It must match the size used to
      // find the sector, so a chance signature is not enough.
      if (got && boot[510] == 0x55 && boot[511] == 0xAA && Get16(boot + 11) == ss) {
        size = ss;
        if (size_known) *size_known = true;
        break;
      }
    }
    uint64_t per_cyl = uint64_t(heads) * sectors * size;
    // The cylinder count comes from the file size, as the partition may cover just part of the
    // disk.
    uint64_t cyls = uint64_t(st.st_size) / per_cyl;
    if (cyls == 0 || cyls > kMaxCylinders) return false;
    *out = DiskGeometry{uint16_t(cyls), heads, sectors, size};
    return true;
  }
  return false;
}
