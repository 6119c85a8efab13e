// FAT16 volume format, mount, sector I/O and the allocation table.
// See fat16.h for the definitions and invariants.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/disk/fat16.h"

namespace {

// The FAT's size and the cluster count depend on each other, so this starts at one sector and
// raises fs until the FAT can hold its clusters. A larger FAT only shrinks the data area, so the
// second pass settles it. Example: total 65536, reserved 1, root 32, two FATs, spc 4, bps 512: fs
// 1 gives 16375 clusters needing 64 sectors; fs 64 gives 16343, which still need 64, so 64 is
// returned with *clusters 16343.
uint32_t FatSectorsFor(uint32_t total, uint32_t reserved, uint32_t root_sectors, uint32_t fats,
                       uint32_t spc, uint32_t bps, bool fat12, uint32_t* clusters) {
  uint32_t fs = 1;
  for (int i = 0; i < 64; ++i) {
    uint32_t meta = reserved + root_sectors + fats * fs;
    // The test keeps the unsigned subtraction from wrapping when the metadata alone exceeds the
    // volume; the count is then 0.
    uint32_t data = total > meta ? total - meta : 0;
    *clusters = data / spc;
    // Entries 0 and 1 belong to no cluster, hence the + 2. FAT12 packs two entries into three
    // bytes, rounded up: 5 clusters make 7 entries, or 11 bytes.
    uint64_t bytes = fat12 ? (uint64_t(*clusters + 2) * 3 + 1) / 2 : uint64_t(*clusters + 2) * 2;
    uint32_t need = uint32_t((bytes + bps - 1) / bps);
    if (need <= fs) break;
    fs = need;
  }
  return fs;
}

// Writes `len` bytes at byte `at` of the volume through, keeping the FAT
// cache and the cached sector valid when nothing else wrote since they were
// read (the cached sector takes the new bytes it overlaps).
int VolumeWriteBytes(FatVolume* vol, uint64_t at, uint64_t len, const void* buf) {
  const uint64_t gen = DiskWriteGeneration();
  // Freshness has to be judged before the write, since the write itself may move the generation
  // and would make both caches look stale.
  const bool fat_fresh = vol->fat_generation == gen;
  const bool sector_fresh = vol->cached_generation == gen;
  int rc = DiskImageWriteBytes(*vol->img, vol->base + at, len, buf);
  if (fat_fresh) vol->fat_generation = DiskWriteGeneration();
  const uint64_t cached_at = uint64_t(vol->cached_sector) * vol->bps;
  // After a failed write the cached sector keeps its old generation, because its contents on the
  // image are no longer known.
  if (rc == 0 && sector_fresh) {
    vol->cached_generation = DiskWriteGeneration();
    // Both ranges are half open. With bps 512 and sector 10 cached (bytes 5120 to 5632), a write
    // of 200 bytes at 5000 copies 80 bytes, from offset 120 of buf to the start of the cached
    // sector.
    if (at < cached_at + vol->bps && cached_at < at + len) {
      uint64_t from = std::max(at, cached_at), to = std::min(at + len, cached_at + vol->bps);
      std::memcpy(&vol->cached[from - cached_at], static_cast<const uint8_t*>(buf) + (from - at), to - from);
    }
  }
  return rc == 0 ? 0 : 0x1D;
}

int VolumeWrite(FatVolume* vol, uint32_t first, uint32_t count, const void* buf) {
  return VolumeWriteBytes(vol, uint64_t(first) * vol->bps, uint64_t(count) * vol->bps, buf);
}

int LoadFat(FatVolume* vol) {
  std::vector<uint8_t> raw(size_t(vol->fat_sectors) * vol->bps);
  // Taken before the read, so that a write arriving during it leaves the cache marked stale rather
  // than wrongly fresh.
  uint64_t gen = DiskWriteGeneration();
  if (DiskImageReadBytes(*vol->img, vol->base + uint64_t(vol->reserved) * vol->bps, raw.size(), raw.data()) != 0)
    return 0x1E;
  vol->fat.resize(raw.size() / 2);
  for (size_t i = 0; i < vol->fat.size(); ++i) vol->fat[i] = Get16(&raw[2 * i]);
  vol->fat_generation = gen;
  return 0;
}

// False when the FAT cannot be read (then nothing may use the cache).
bool EnsureFat(FatVolume* vol) {
  if (vol->fat_generation != DiskWriteGeneration() || vol->fat.empty()) LoadFat(vol);
  // True means that vol->fat can be indexed by any cluster number below end_cluster; callers index
  // it directly on that promise.
  return vol->fat.size() >= vol->end_cluster;
}

// Writes the given sectors of the FAT (sorted, each once) from the cache
// into every copy, the first copy whole before the next; runs of adjacent
// sectors go in one write. After a failure the cache is read again, so it
// never claims what the image does not hold.
int WriteFatSectors(FatVolume* vol, const uint32_t* sectors, size_t count) {
  std::vector<uint8_t> bytes;
  for (uint32_t k = 0; k < vol->fats; ++k) {
    for (size_t i = 0; i < count;) {
      size_t j = i + 1;
      while (j < count && sectors[j] == sectors[j - 1] + 1) ++j;
      // Sectors 3, 4, 7 become the runs 3..4 and 7, so two copies of the FAT take four writes.
      const uint32_t first = sectors[i], run = uint32_t(j - i);
      bytes.resize(size_t(run) * vol->bps);
      const uint16_t* words = &vol->fat[size_t(first) * vol->bps / 2];
      for (size_t w = 0; w < bytes.size() / 2; ++w) Put16(&bytes[2 * w], words[w]);
      if (int rc = VolumeWrite(vol, vol->reserved + k * vol->fat_sectors + first, run, bytes.data())) {
        // VolumeWrite may just have marked the cache fresh again, so the mark is cleared here; the
        // next EnsureFat then drops the entries changed only in memory.
        vol->fat_generation = 0;
        return rc;
      }
      i = j;
    }
  }
  return 0;
}

}  // namespace

// Every option is checked before the first write, so a rejected format leaves the partition as it
// was. The data area is not cleared.
int FatFormat(const DiskImage& img, const PartitionInfo& part, const FatFormatOptions& opt,
              std::string* error) {
  const uint32_t bps = opt.volume_sector_size ? opt.volume_sector_size : img.geo.sector_size;
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) {
    *error = "bad volume sector size";
    return -1;
  }
  if (bps < img.geo.sector_size || bps % img.geo.sector_size) {
    *error = "volume sectors must be a multiple of the disk's sectors";
    return -1;
  }
  // Rounds down: 1001 disk sectors of 512 bytes hold 500 volume sectors of 1024.
  const uint32_t total = uint32_t(uint64_t(part.count) * img.geo.sector_size / bps);
  const uint32_t reserved = 1, fats = 2;
  if (opt.root_entries == 0 || (opt.root_entries * 32u) % bps) {
    *error = "root entries must fill whole sectors";
    return -1;
  }
  const uint32_t root_sectors = opt.root_entries * 32u / bps;
  uint32_t spc = opt.sectors_per_cluster, clusters = 0, fs = 0;
  // The cluster count alone decides between FAT12 and FAT16, so the two ranges must not overlap.
  // FatMount applies the same lower limit and refuses a volume made with fat12 set.
  const uint32_t lo = opt.fat12 ? 1 : kFat16MinClusters;
  const uint32_t hi = opt.fat12 ? kFat16MinClusters - 1 : kFat16MaxClusters;
  if (spc == 0) {
    // Picks the smallest cluster size whose count does not exceed the limit. The count can still
    // fall below lo on a small volume, which the range check after this block catches.
    for (uint32_t s = 1; s <= 128; s <<= 1) {
      fs = FatSectorsFor(total, reserved, root_sectors, fats, s, bps, opt.fat12, &clusters);
      if (clusters <= hi) {
        spc = s;
        break;
      }
    }
    if (spc == 0) {
      *error = "the volume is too large for FAT16";
      return -1;
    }
  } else {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused.
    if (spc > 128 || (spc & (spc - 1))) {
      *error = "sectors per cluster must be a power of two up to 128";
      return -1;
    }
    fs = FatSectorsFor(total, reserved, root_sectors, fats, spc, bps, opt.fat12, &clusters);
  }
  if (clusters < lo || clusters > hi) {
    *error = "the cluster size gives " + std::to_string(clusters) + " clusters, which is not a " +
             (opt.fat12 ? "FAT12" : "FAT16") + " volume";
    return -1;
  }
  const uint64_t base = uint64_t(part.first) * img.geo.sector_size;
  // Clear the reserved, FAT and root areas.
  std::vector<uint8_t> zero(size_t(reserved + fats * fs + root_sectors) * bps, 0);
  // Zeros mean free clusters and an empty root directory. This range includes the boot sector, so
  // it has to be written before the real one; if formatting stops in between, FatMount finds no
  // signature.
  if (DiskImageWriteBytes(img, base, zero.size(), zero.data()) != 0) {
    *error = "cannot write the volume";
    return -1;
  }
  std::vector<uint8_t> boot(bps, 0);
  FatBootSector* b = reinterpret_cast<FatBootSector*>(boot.data());
  // The short jump goes 0x3C = 60 bytes past its own two, to offset 62, where the boot code is
  // copied below. The two must move together.
  b->jump[0] = 0xEB;
  b->jump[1] = 0x3C;
  b->jump[2] = 0x90;
  std::memcpy(b->oem, "NORRIK  ", 8);
  b->bytes_per_sector = uint16_t(bps);
  b->sectors_per_cluster = uint8_t(spc);
  b->reserved = uint16_t(reserved);
  b->fats = uint8_t(fats);
  b->root_entries = opt.root_entries;
  // Just one of the two totals is set: 65535 sectors go in total16, 65536 in total32 with total16
  // left 0. FatMount reads total32 when total16 is 0.
  b->total16 = uint16_t(total < 65536 ? total : 0);
  b->media = 0xF8;
  b->fat_sectors = uint16_t(fs);
  b->sectors_per_track = img.geo.sectors;
  b->heads = img.geo.heads;
  b->hidden = part.first;
  b->total32 = total < 65536 ? 0 : total;
  b->drive = 0x80;
  b->signature = 0x29;
  b->serial = opt.serial;
  char label[11];
  // The label is a fixed field padded with spaces, without a terminator; characters after the
  // eleventh are dropped.
  std::memset(label, ' ', 11);
  std::memcpy(label, opt.label.data(), opt.label.size() < 11 ? opt.label.size() : 11);
  std::memcpy(b->label, label, 11);
  std::memcpy(b->fs_type, opt.fat12 ? "FAT12   " : "FAT16   ", 8);
  // A boot program that only says so, then waits.
  static const uint8_t kBootCode[] = {0xFA, 0xF4, 0xEB, 0xFD};  // cli; hlt; jmp $-1
  std::memcpy(&boot[62], kBootCode, sizeof(kBootCode));
  // The signature stays at 510 even in larger sectors, since FatMount reads just the first 512
  // bytes.
  boot[510] = 0x55;
  boot[511] = 0xAA;
  if (DiskImageWriteBytes(img, base, bps, boot.data()) != 0) {
    *error = "cannot write the boot sector";
    return -1;
  }
  // Fills the two reserved entries, the low byte repeating the media byte. They take four bytes in
  // FAT16 but three in FAT12, where the fourth already belongs to cluster 2.
  uint8_t head[4] = {0xF8, 0xFF, 0xFF, opt.fat12 ? uint8_t(0x00) : uint8_t(0xFF)};
  for (uint32_t k = 0; k < fats; ++k) {
    if (DiskImageWriteBytes(img, base + uint64_t(reserved + k * fs) * bps, opt.fat12 ? 3 : 4, head) != 0) {
      *error = "cannot write the FAT";
      return -1;
    }
  }
  if (opt.label != "NO NAME" && !opt.label.empty()) {
    FatDirEntry e{};
    std::memcpy(e.name, label, 11);
    e.attr = kAttrLabel;
    if (DiskImageWriteBytes(img, base + uint64_t(reserved + fats * fs) * bps, sizeof(e), &e) != 0) {
      *error = "cannot write the root directory";
      return -1;
    }
  }
  return 0;
}

// Keeps the img pointer in the volume, so the image must outlive it. *vol is left alone until the
// boot sector has passed all its checks.
int FatMount(DiskImage* img, const PartitionInfo& part, FatVolume* vol, std::string* error) {
  std::vector<uint8_t> boot(512);
  const uint64_t base = uint64_t(part.first) * img->geo.sector_size;
  if (DiskImageReadBytes(*img, base, 512, boot.data()) != 0) {
    *error = "cannot read the boot sector";
    return -1;
  }
  const FatBootSector* b = reinterpret_cast<const FatBootSector*>(boot.data());
  uint32_t bps = b->bytes_per_sector;
  uint32_t spc = b->sectors_per_cluster;
  if ((bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || spc == 0 || (spc & (spc - 1)) ||
      b->fats == 0 || b->reserved == 0 || b->fat_sectors == 0 || boot[510] != 0x55 || boot[511] != 0xAA) {
    *error = "no FAT boot sector";
    return -1;
  }
  uint32_t total = b->total16 ? uint32_t(b->total16) : uint32_t(b->total32);
  uint64_t part_bytes = uint64_t(part.count) * img->geo.sector_size;
  uint32_t root_sectors = (uint32_t(b->root_entries) * 32 + bps - 1) / bps;
  uint32_t first_root = b->reserved + uint32_t(b->fats) * b->fat_sectors;
  uint32_t first_data = first_root + root_sectors;
  // The second test also protects the subtraction that yields the cluster count.
  if (uint64_t(total) * bps > part_bytes || total <= first_data) {
    *error = "the boot sector does not fit the partition";
    return -1;
  }
  uint32_t clusters = (total - first_data) / spc;
  if (clusters < kFat16MinClusters) {
    *error = "FAT12 volumes are not supported";
    return -1;
  }
  // Each cluster needs a two-byte entry, plus the two reserved ones: 16343 clusters need 32690
  // bytes. This is what lets the loaded FAT cover every number below end_cluster.
  if (clusters > kFat16MaxClusters || uint64_t(clusters + 2) * 2 > uint64_t(b->fat_sectors) * bps) {
    *error = "the FAT is too small for the volume";
    return -1;
  }
  *vol = FatVolume{};
  vol->img = img;
  vol->base = base;
  vol->sectors = total;
  vol->bps = uint16_t(bps);
  vol->spc = uint8_t(spc);
  vol->reserved = b->reserved;
  vol->fats = b->fats;
  vol->root_entries = b->root_entries;
  vol->fat_sectors = b->fat_sectors;
  vol->first_root = first_root;
  vol->first_data = first_data;
  // One past the last valid number: 16343 clusters are numbered 2 to 16344, so this is 16345.
  vol->end_cluster = clusters + 2;
  if (LoadFat(vol) != 0) {
    *error = "cannot read the FAT";
    return -1;
  }
  return 0;
}

int FatReadSectors(FatVolume* vol, uint32_t first, uint32_t count, void* buf) {
  // Written as a subtraction because first + count could overflow 32 bits.
  if (first > vol->sectors || count > vol->sectors - first) return 0x1E;
  // One sector at a time is a directory entry's: the last one read is kept.
  const uint64_t gen = DiskWriteGeneration();
  if (count == 1 && first == vol->cached_sector && vol->cached_generation == gen) {
    std::memcpy(buf, vol->cached.data(), vol->bps);
    return 0;
  }
  int rc = DiskImageReadBytes(*vol->img, vol->base + uint64_t(first) * vol->bps, uint64_t(count) * vol->bps, buf);
  if (rc != 0) return 0x1E;
  if (count == 1) {
    vol->cached.assign(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + vol->bps);
    vol->cached_sector = first;
    vol->cached_generation = gen;
  }
  return 0;
}

int FatWriteSectors(FatVolume* vol, uint32_t first, uint32_t count, const void* buf) {
  if (first > vol->sectors || count > vol->sectors - first) return 0x1D;
  return VolumeWrite(vol, first, count, buf);
}

// Numbering starts at 2, so cluster 2 lies at first_data; with first_data 161 and spc 4, cluster 5
// starts at sector 173. Smaller numbers would wrap and must be excluded by the caller.
uint32_t FatClusterToSector(const FatVolume* vol, uint16_t cluster) {
  return vol->first_data + uint32_t(cluster - 2) * vol->spc;
}

// There is no separate error code: an unreadable FAT and a number beyond the table both come back
// as kFatBad.
uint16_t FatGetEntry(FatVolume* vol, uint16_t cluster) {
  if (!EnsureFat(vol)) return kFatBad;
  return cluster < vol->fat.size() ? vol->fat[cluster] : kFatBad;
}

// Changes one entry and writes its whole sector to every FAT copy: cluster 300 with bps 512 is in
// FAT sector 1. The old value is overwritten, so a caller cutting a chain must fetch the rest
// first, as FatTruncate does.
int FatSetEntry(FatVolume* vol, uint16_t cluster, uint16_t value) {
  if (!EnsureFat(vol)) return 0x1E;
  if (cluster < 2 || cluster >= vol->end_cluster) return 0x1D;
  vol->fat[cluster] = value;
  uint32_t sector = uint32_t(cluster) * 2 / vol->bps;
  return WriteFatSectors(vol, &sector, 1);
}

bool FatIsEnd(uint16_t value) { return value >= 0xFFF8; }

// An unreadable FAT also gives 0, the same answer as a full volume.
uint32_t FatFreeClusters(FatVolume* vol) {
  if (!EnsureFat(vol)) return 0;
  uint32_t n = 0;
  for (uint32_t c = 2; c < vol->end_cluster; ++c)
    if (vol->fat[c] == 0) ++n;
  return n;
}

std::vector<uint16_t> FatChain(FatVolume* vol, uint16_t first) {
  std::vector<uint16_t> out;
  uint16_t c = first;
  // The length limit ends the walk on a chain that loops back on itself; the result then holds
  // repeated clusters. A link outside the valid range ends it too.
  while (c >= 2 && c < vol->end_cluster && out.size() < vol->end_cluster) {
    out.push_back(c);
    uint16_t next = FatGetEntry(vol, c);
    if (FatIsEnd(next) || next == 0) break;
    c = next;
  }
  return out;
}

// Collects the whole chain first, since zeroing an entry destroys the link to the next. FatCreate
// and FatTruncate call this after the directory entry is stored, so a failure here leaves unused
// clusters marked as taken, not a file pointing at free ones. A first cluster of 0 frees nothing
// and succeeds.
int FatFreeChain(FatVolume* vol, uint16_t first) {
  std::vector<uint32_t> sectors;
  std::vector<uint16_t> chain = FatChain(vol, first);
  if (!EnsureFat(vol)) return 0x1E;
  for (uint16_t c : chain) {
    vol->fat[c] = 0;
    sectors.push_back(uint32_t(c) * 2 / vol->bps);
  }
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  return WriteFatSectors(vol, sectors.data(), sectors.size());
}

std::vector<FatExtent> FatExtents(FatVolume* vol, uint16_t first_cluster) {
  std::vector<FatExtent> out;
  std::vector<uint16_t> chain = FatChain(vol, first_cluster);
  for (size_t i = 0; i < chain.size(); ++i) {
    uint32_t s = FatClusterToSector(vol, chain[i]);
    // With first_data 161 and spc 4, the chain 5, 6, 7, 10 gives two extents: 12 sectors at 173
    // and 4 at 193.
    if (i > 0 && chain[i] == chain[i - 1] + 1)
      out.back().count += vol->spc;
    else
      out.push_back(FatExtent{s, vol->spc});
  }
  return out;
}

// Seconds are stored halved, so odd ones are lost: 13:45:31 gives 28079 and reads back as
// 13:45:30.
uint16_t FatDosTime(int hour, int minute, int second) {
  return uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

// The year counts from 1980 in seven bits, so 1980 to 2107 fit; nothing is checked. 1 January 1996
// gives 8192 + 32 + 1 = 8225.
uint16_t FatDosDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

uint32_t FatClusterBytes(const FatVolume* vol) { return uint32_t(vol->spc) * vol->bps; }

// The range may run on into the clusters that follow by number, up to the end of the volume,
// without consulting the FAT. MoveRuns relies on this and checks first that the chain links those
// clusters in order.
int FatReadData(FatVolume* vol, uint16_t cluster, uint32_t offset, void* buf, uint32_t len) {
  if (cluster < 2 || cluster >= vol->end_cluster ||
      uint64_t(offset) + len > uint64_t(vol->end_cluster - cluster) * FatClusterBytes(vol))
    return 0x1E;
  uint64_t at = vol->base + uint64_t(FatClusterToSector(vol, cluster)) * vol->bps + offset;
  return DiskImageReadBytes(*vol->img, at, len, buf) == 0 ? 0 : 0x1E;
}

int FatWriteData(FatVolume* vol, uint16_t cluster, uint32_t offset, const void* buf, uint32_t len) {
  if (cluster < 2 || cluster >= vol->end_cluster ||
      uint64_t(offset) + len > uint64_t(vol->end_cluster - cluster) * FatClusterBytes(vol))
    return 0x1D;
  // The offset is relative to the volume here, because VolumeWriteBytes adds the base itself.
  return VolumeWriteBytes(vol, uint64_t(FatClusterToSector(vol, cluster)) * vol->bps + offset, len, buf);
}

// The cluster comes back already marked as the end of a chain, so the caller must record it
// somewhere or it stays taken. A full volume and an I/O error both give -1.
int FatAllocCluster(FatVolume* vol, uint16_t* out) {
  std::vector<uint16_t> got;
  if (FatExtendChain(vol, 0, 1, &got) != 0 || got.empty()) return -1;
  *out = got[0];
  return 0;
}

// Takes up to count free clusters and hangs them on tail, or starts a new chain when tail is 0. A
// full volume is no error: out is just shorter, which Reserve turns into a short write. tail must
// be the last of its chain, as its entry is overwritten.
int FatExtendChain(FatVolume* vol, uint16_t tail, uint32_t count, std::vector<uint16_t>* out) {
  out->clear();
  if (!EnsureFat(vol)) return 0x1E;
  if (count == 0) return 0;
  if (tail != 0 && (tail < 2 || tail >= vol->end_cluster)) return 0x1D;
  const uint32_t n = vol->end_cluster - 2;
  uint32_t start = vol->alloc_hint >= 2 && vol->alloc_hint < vol->end_cluster ? vol->alloc_hint : 2;
  for (uint32_t i = 0; i < n && out->size() < count; ++i) {
    // Searches from the hint and wraps once round: with end_cluster 10 and start 8 the order is 8,
    // 9, 2, 3 and so on to 7.
    uint32_t c = 2 + (start - 2 + i) % n;
    if (vol->fat[c] == 0) out->push_back(uint16_t(c));
  }
  if (out->empty()) return 0;
  // The new clusters, chained among themselves and ended, go first; the
  // sector that links them to the tail goes last (alone, or with new
  // clusters that share it: one sector is written whole).
  for (size_t i = 0; i < out->size(); ++i) vol->fat[(*out)[i]] = i + 1 < out->size() ? (*out)[i + 1] : kFatEndOfChain;
  // UINT32_MAX matches no FAT sector, so without a tail none is held back.
  const uint32_t link = tail ? uint32_t(tail) * 2 / vol->bps : UINT32_MAX;
  std::vector<uint32_t> sectors;
  for (uint16_t c : *out) {
    uint32_t s = uint32_t(c) * 2 / vol->bps;
    if (s != link && (sectors.empty() || sectors.back() != s)) sectors.push_back(s);
  }
  // The search may wrap and return to a sector seen earlier, so comparing with the last one is not
  // enough; WriteFatSectors needs them sorted and unique.
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  uint16_t last = out->back();
  vol->alloc_hint = uint16_t(last + 1u < vol->end_cluster ? last + 1u : 2u);
  // Failing here leaves the tail unlinked, so the existing file still ends where it did.
  if (int rc = WriteFatSectors(vol, sectors.data(), sectors.size())) return rc;
  if (!tail) return 0;
  vol->fat[tail] = (*out)[0];
  return WriteFatSectors(vol, &link, 1);
}
