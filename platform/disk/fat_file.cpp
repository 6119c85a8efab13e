// FAT16 files: open, create, read, write, truncate, times, and files with
// explicitly placed clusters. See fat16.h for the invariants: a write first
// links the clusters it needs (each marked end-of-chain before it is
// linked), then writes the data, then the directory entry with the new
// size, all before it returns.
#include <algorithm>
#include <cstring>

#include "platform/disk/fat16.h"

namespace {

// The cluster holding byte `index` x cluster size of the file, growing the
// chain when `grow` is set. 0 with the cluster; -1 past the chain (or the
// volume is full when growing); a DOS error on a write failure.
int ClusterAt(FatVolume* vol, FatFile* f, uint32_t index, bool grow, uint16_t* out) {
  if (f->first == 0) {
    if (!grow) return -1;
    uint16_t c;
    if (FatAllocCluster(vol, &c) != 0) return -1;
    f->first = c;
    f->cursor_index = 0;
    f->cursor_cluster = c;
    // Record the first cluster at once so that it is never lost.
    FatDirEntry e;
    if (int rc = FatReadEntry(vol, f->ref, &e)) return rc;
    e.cluster = c;
    if (int rc = FatWriteEntry(vol, f->ref, e)) return rc;
  }
  if (f->cursor_cluster == 0 || index < f->cursor_index) {
    f->cursor_index = 0;
    f->cursor_cluster = f->first;
  }
  while (f->cursor_index < index) {
    uint16_t next = FatGetEntry(vol, f->cursor_cluster);
    if (FatIsEnd(next) || next < 2 || next >= vol->end_cluster) {
      if (!grow) return -1;
      uint16_t c;
      if (FatAllocCluster(vol, &c) != 0) return -1;
      if (int rc = FatSetEntry(vol, f->cursor_cluster, c)) return rc;
      next = c;
    }
    f->cursor_cluster = next;
    ++f->cursor_index;
  }
  *out = f->cursor_cluster;
  return 0;
}

int StoreSize(FatVolume* vol, FatFile* f) {
  FatDirEntry e;
  if (int rc = FatReadEntry(vol, f->ref, &e)) return rc;
  e.cluster = f->first;
  e.size = f->size;
  e.attr = uint8_t(e.attr | kAttrArchive);
  f->attr = e.attr;
  return FatWriteEntry(vol, f->ref, e);
}

// Writes `count` bytes (or zeros when buf is null) at pos without touching
// the size. Stops early when the volume is full.
int PutBytes(FatVolume* vol, FatFile* f, uint32_t pos, const uint8_t* buf, uint32_t count, uint32_t* done) {
  const uint32_t cs = FatClusterBytes(vol);
  std::vector<uint8_t> zeros;
  *done = 0;
  while (*done < count) {
    uint32_t at = pos + *done;
    uint16_t c;
    int rc = ClusterAt(vol, f, at / cs, true, &c);
    if (rc == -1) return 0;  // volume full: a short count
    if (rc) return rc;
    uint32_t off = at % cs;
    uint32_t n = std::min(cs - off, count - *done);
    const uint8_t* src = buf ? buf + *done : nullptr;
    if (!src) {
      zeros.assign(n, 0);
      src = zeros.data();
    }
    if (int wr = FatWriteData(vol, c, off, src, n)) return wr;
    *done += n;
  }
  return 0;
}

}  // namespace

int FatOpen(FatVolume* vol, const std::string& path, FatFile* f) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 2;
  if (l.is_root || (l.entry.attr & (kAttrDirectory | kAttrLabel))) return 5;
  *f = FatFile{};
  f->ref = l.ref;
  f->first = l.entry.cluster;
  f->size = l.entry.size;
  f->attr = l.entry.attr;
  return 0;
}

int FatCreate(FatVolume* vol, const std::string& path, uint8_t attr, uint16_t time, uint16_t date,
              bool must_be_new, FatFile* f) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (l.name[0] == '.' || l.is_root) return 5;
  if (l.found) {
    if (must_be_new) return 0x50;
    if (l.entry.attr & (kAttrDirectory | kAttrLabel | kAttrReadOnly)) return 5;
    FatDirEntry e = l.entry;
    uint16_t old = e.cluster;
    e.cluster = 0;
    e.size = 0;
    e.attr = uint8_t((attr & 0x27) | kAttrArchive);
    e.time = time;
    e.date = date;
    if (int rc = FatWriteEntry(vol, l.ref, e)) return rc;
    if (int rc = FatFreeChain(vol, old)) return rc;
    *f = FatFile{};
    f->ref = l.ref;
    f->attr = e.attr;
    return 0;
  }
  FatEntryRef slot;
  if (int rc = FatDirFreeSlot(vol, l.parent, &slot)) return rc;
  FatDirEntry e{};
  std::memcpy(e.name, l.name, 11);
  e.attr = uint8_t((attr & 0x27) | kAttrArchive);
  e.time = time;
  e.date = date;
  if (int rc = FatWriteEntry(vol, slot, e)) return rc;
  *f = FatFile{};
  f->ref = slot;
  f->attr = e.attr;
  return 0;
}

int FatRead(FatVolume* vol, FatFile* f, uint32_t pos, void* buf, uint32_t count, uint32_t* done) {
  *done = 0;
  if (pos >= f->size) return 0;
  count = std::min(count, f->size - pos);
  const uint32_t cs = FatClusterBytes(vol);
  uint8_t* out = static_cast<uint8_t*>(buf);
  while (*done < count) {
    uint32_t at = pos + *done;
    uint16_t c;
    if (ClusterAt(vol, f, at / cs, false, &c) != 0) return 0x1E;  // chain shorter than the size
    uint32_t off = at % cs;
    uint32_t n = std::min(cs - off, count - *done);
    if (int rc = FatReadData(vol, c, off, out + *done, n)) return rc;
    *done += n;
  }
  return 0;
}

int FatWrite(FatVolume* vol, FatFile* f, uint32_t pos, const void* buf, uint32_t count, uint32_t* done) {
  *done = 0;
  if (count == 0) return 0;
  if (uint64_t(pos) + count > 0xFFFFFFFFull) count = 0xFFFFFFFFu - pos;
  if (pos > f->size) {
    // The gap between the end and the write position reads as zeros.
    uint32_t gap_done = 0;
    int rc = PutBytes(vol, f, f->size, nullptr, pos - f->size, &gap_done);
    if (rc) return rc;
    if (gap_done < pos - f->size) {
      f->size += gap_done;
      return StoreSize(vol, f);
    }
  }
  int rc = PutBytes(vol, f, pos, static_cast<const uint8_t*>(buf), count, done);
  uint32_t end = pos + *done;
  if (end > f->size || pos > f->size) f->size = std::max(end, f->size);
  int src = StoreSize(vol, f);
  return rc ? rc : src;
}

int FatTruncate(FatVolume* vol, FatFile* f, uint32_t size) {
  if (size == f->size) return StoreSize(vol, f);
  if (size > f->size) {
    uint32_t done = 0;
    int rc = PutBytes(vol, f, f->size, nullptr, size - f->size, &done);
    f->size += done;
    int src = StoreSize(vol, f);
    if (rc) return rc;
    return src;
  }
  const uint32_t cs = FatClusterBytes(vol);
  uint32_t keep = (size + cs - 1) / cs;
  f->size = size;
  if (keep == 0) {
    uint16_t old = f->first;
    f->first = 0;
    f->cursor_cluster = 0;
    f->cursor_index = 0;
    if (int rc = StoreSize(vol, f)) return rc;
    return FatFreeChain(vol, old);
  }
  if (int rc = StoreSize(vol, f)) return rc;
  uint16_t last;
  if (ClusterAt(vol, f, keep - 1, false, &last) != 0) return 0;
  uint16_t rest = FatGetEntry(vol, last);
  if (FatIsEnd(rest) || rest < 2) return 0;
  if (int rc = FatSetEntry(vol, last, kFatEndOfChain)) return rc;
  return FatFreeChain(vol, rest);
}

int FatSetFileTime(FatVolume* vol, FatFile* f, uint16_t time, uint16_t date) {
  FatDirEntry e;
  if (int rc = FatReadEntry(vol, f->ref, &e)) return rc;
  e.time = time;
  e.date = date;
  return FatWriteEntry(vol, f->ref, e);
}

int FatGetFileTime(FatVolume* vol, FatFile* f, uint16_t* time, uint16_t* date) {
  FatDirEntry e;
  if (int rc = FatReadEntry(vol, f->ref, &e)) return rc;
  *time = e.time;
  *date = e.date;
  return 0;
}

int FatPlaceFile(FatVolume* vol, const std::string& path, const std::vector<uint8_t>& data,
                 const std::vector<uint16_t>& clusters, std::string* error) {
  const uint32_t cs = FatClusterBytes(vol);
  size_t need = (data.size() + cs - 1) / cs;
  if (clusters.size() != need) {
    *error = "the file needs " + std::to_string(need) + " clusters, " + std::to_string(clusters.size()) +
             " were given";
    return -1;
  }
  for (size_t i = 0; i < clusters.size(); ++i) {
    uint16_t c = clusters[i];
    if (c < 2 || c >= vol->end_cluster || FatGetEntry(vol, c) != 0 ||
        std::count(clusters.begin(), clusters.end(), c) != 1) {
      *error = "cluster " + std::to_string(c) + " is not free";
      return -1;
    }
  }
  FatFile f;
  if (int rc = FatCreate(vol, path, 0, FatDosTime(12, 0, 0), FatDosDate(1996, 1, 1), true, &f)) {
    *error = rc == 0x50 ? "the file exists" : "cannot create the file (DOS error " + std::to_string(rc) + ")";
    return -1;
  }
  // Data first, then the chain from its end, then the entry.
  for (size_t i = 0; i < clusters.size(); ++i) {
    std::vector<uint8_t> block(cs, 0);
    size_t n = std::min<size_t>(cs, data.size() - i * cs);
    std::memcpy(block.data(), data.data() + i * cs, n);
    if (FatWriteData(vol, clusters[i], 0, block.data(), cs) != 0) {
      *error = "cannot write the data";
      return -1;
    }
  }
  for (size_t i = clusters.size(); i-- > 0;) {
    uint16_t next = i + 1 < clusters.size() ? clusters[i + 1] : kFatEndOfChain;
    if (FatSetEntry(vol, clusters[i], next) != 0) {
      *error = "cannot write the FAT";
      return -1;
    }
  }
  f.first = clusters.empty() ? 0 : clusters[0];
  f.size = uint32_t(data.size());
  if (StoreSize(vol, &f) != 0) {
    *error = "cannot write the directory";
    return -1;
  }
  return 0;
}
