// FAT16 files: open, create, read, write, truncate, times, and files with
// explicitly placed clusters. See fat16.h for the invariants: a write first
// links the clusters it needs in one change of the FAT (the new ones
// chained and ended before the link to them is written), then writes the
// data a run of adjacent clusters at a time, then the directory entry with
// the new size, all before it returns.
#include <algorithm>
#include <cstring>

#include "platform/disk/fat16.h"

namespace {

// The cluster holding byte `index` x cluster size of the file, walked from
// the cursor (or the start). 0 with the cluster; -1 past the chain.
int ClusterAt(FatVolume* vol, FatFile* f, uint32_t index, uint16_t* out) {
  if (f->first == 0) return -1;
  if (f->cursor_cluster == 0 || index < f->cursor_index) {
    f->cursor_index = 0;
    f->cursor_cluster = f->first;
  }
  while (f->cursor_index < index) {
    uint16_t next = FatGetEntry(vol, f->cursor_cluster);
    if (FatIsEnd(next) || next < 2 || next >= vol->end_cluster) return -1;
    f->cursor_cluster = next;
    ++f->cursor_index;
  }
  *out = f->cursor_cluster;
  return 0;
}

// Reads the file's directory entry, lets `change` alter it and writes it
// back: one read and one write of its sector.
template <class Change>
int UpdateEntry(FatVolume* vol, const FatFile& f, Change change) {
  std::vector<uint8_t> sec(vol->bps);
  if (int rc = FatReadSectors(vol, f.ref.sector, 1, sec.data())) return rc;
  FatDirEntry e;
  std::memcpy(&e, &sec[f.ref.index * 32u], 32);
  change(&e);
  std::memcpy(&sec[f.ref.index * 32u], &e, 32);
  return FatWriteSectors(vol, f.ref.sector, 1, sec.data());
}

int StoreSize(FatVolume* vol, FatFile* f) {
  return UpdateEntry(vol, *f, [f](FatDirEntry* e) {
    e->cluster = f->first;
    e->size = f->size;
    e->attr = uint8_t(e->attr | kAttrArchive);
    if (f->stamp) {
      e->time = f->stamp_time;
      e->date = f->stamp_date;
    }
    f->attr = e->attr;
  });
}

// Makes the chain reach cluster number `last` of the file, taking the
// clusters it lacks in one change of the FAT. *clusters: how many of the
// clusters 0..last the chain now has (fewer when the volume is full).
int Reserve(FatVolume* vol, FatFile* f, uint32_t last, uint32_t* clusters) {
  uint16_t tail = 0;
  uint32_t have = 0;
  if (f->first != 0) {
    if (f->cursor_cluster == 0 || last < f->cursor_index) {
      f->cursor_index = 0;
      f->cursor_cluster = f->first;
    }
    while (f->cursor_index < last) {
      uint16_t next = FatGetEntry(vol, f->cursor_cluster);
      if (FatIsEnd(next) || next < 2 || next >= vol->end_cluster) break;
      f->cursor_cluster = next;
      ++f->cursor_index;
    }
    have = f->cursor_index + 1;
    if (f->cursor_index == last) {
      *clusters = have;
      return 0;
    }
    tail = f->cursor_cluster;
  }
  std::vector<uint16_t> got;
  int rc = FatExtendChain(vol, tail, last + 1 - have, &got);
  *clusters = have + uint32_t(got.size());
  if (rc || got.empty() || tail != 0) return rc;
  f->first = got[0];
  f->cursor_index = 0;
  f->cursor_cluster = got[0];
  // Record the first cluster at once so that the new chain is never lost.
  return UpdateEntry(vol, *f, [f](FatDirEntry* e) { e->cluster = f->first; });
}

// Moves the bytes [pos, end) of the file, whose clusters all exist, between
// the volume and `buf` (writing zeros when a write has no buf), a run of
// adjacent clusters at a time. *done: the bytes moved.
int MoveRuns(FatVolume* vol, FatFile* f, bool write, uint32_t pos, uint64_t end, uint8_t* buf, uint32_t* done) {
  static const std::vector<uint8_t> zeros(65536, 0);
  const uint32_t cs = FatClusterBytes(vol);
  *done = 0;
  uint32_t index = pos / cs;
  uint16_t c;
  if (ClusterAt(vol, f, index, &c) != 0) return write ? 0x1D : 0x1E;
  uint64_t at = pos;
  while (at < end) {
    // Clusters that follow one another on the volume make one transfer.
    uint32_t run = 1;
    while (uint64_t(index + run) * cs < end && FatGetEntry(vol, uint16_t(c + run - 1)) == c + run) ++run;
    const uint64_t run_end = std::min<uint64_t>(end, uint64_t(index + run) * cs);
    uint32_t off = uint32_t(at - uint64_t(index) * cs);
    uint64_t left = run_end - at;
    while (left > 0) {
      uint32_t n = uint32_t(std::min<uint64_t>(left, buf ? 0x100000u : zeros.size()));
      uint8_t* p = buf ? buf + (at - pos) : const_cast<uint8_t*>(zeros.data());
      int rc = write ? FatWriteData(vol, c, off, p, n) : FatReadData(vol, c, off, p, n);
      if (rc) return rc;
      off += n;
      at += n;
      left -= n;
      *done = uint32_t(at - pos);
    }
    index += run - 1;
    c = uint16_t(c + run - 1);
    f->cursor_index = index;
    f->cursor_cluster = c;
    if (at < end) {
      if (ClusterAt(vol, f, index + 1, &c) != 0) return write ? 0x1D : 0x1E;
      ++index;
    }
  }
  return 0;
}

// Writes `count` bytes (or zeros when buf is null) at pos without touching
// the size: the chain first, then the data. Stops early when the volume is
// full.
int PutBytes(FatVolume* vol, FatFile* f, uint32_t pos, const uint8_t* buf, uint32_t count, uint32_t* done) {
  *done = 0;
  if (count == 0) return 0;
  const uint32_t cs = FatClusterBytes(vol);
  uint32_t clusters = 0;
  if (int rc = Reserve(vol, f, uint32_t((uint64_t(pos) + count - 1) / cs), &clusters)) return rc;
  uint64_t end = std::min<uint64_t>(uint64_t(pos) + count, uint64_t(clusters) * cs);
  if (end <= pos) return 0;  // volume full: a short count
  return MoveRuns(vol, f, true, pos, end, const_cast<uint8_t*>(buf), done);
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
  f->damaged = FatChainCheck(vol, f->first, f->size) != 0;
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
  if (f->damaged) return 0x1E;
  if (pos >= f->size || count == 0) return 0;
  count = std::min(count, f->size - pos);
  // A chain shorter than the size is a read fault.
  return MoveRuns(vol, f, false, pos, uint64_t(pos) + count, static_cast<uint8_t*>(buf), done);
}

int FatWrite(FatVolume* vol, FatFile* f, uint32_t pos, const void* buf, uint32_t count, uint32_t* done) {
  *done = 0;
  if (f->damaged) return 0x1D;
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
  if (ClusterAt(vol, f, keep - 1, &last) != 0) return 0;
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
