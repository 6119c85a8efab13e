// The "image" drive kind of the hosted DOS: a drive letter is a FAT16
// partition of a disk of [disks].
//
//   [dos]
//   drive_d = image:disk0:1      ; disk name (or its image file), partition
// Partition 0 is the whole disk, 1-4 the primary entries, 5 on the logical
// drives of the extended partition.
//
// An open file keeps in its system file table entry (the kind's 24 bytes):
//   offset size field
//   0      4    volume sector of its directory entry
//   4      2    entry within that sector
//   6      2    first cluster when the chain cursor was taken
//   8      4    cursor: cluster number (0-based) within the file ...
//   12     2    ... and the cluster that holds it
//   14     1    1: the file's cluster chain is damaged (FatChainCheck)
// Position and size are the entry's own pos and size fields. The directory
// entry is read again on every call, so handles of several programs see
// one file.
//
// Invariants:
//   1. Every call writes through (fat16.h invariant 1): after it returns the
//      FAT and directories on the image are consistent, so release and
//      close have nothing left to write.
#include <cstring>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/le.h"

namespace {

struct Drive {
  bool configured = false;
  bool mounted = false;
  DiskUnit* disk = nullptr;
  int partition = 0;
  FatVolume vol;
};
Drive g_drives[26];

// Mounts the volume on first use, so that a drive can name a disk that is
// partitioned and formatted after the machine booted. False while the
// partition holds no FAT16 volume.
bool TryMount(uint8_t drive) {
  Drive& dr = g_drives[drive];
  if (dr.mounted) return true;
  if (!dr.configured) return false;
  PartitionInfo p;
  std::string why;
  if (PartitionFind(dr.disk->img, dr.partition, &p) != 0 || FatMount(&dr.disk->img, p, &dr.vol, &why) != 0)
    return false;
  dr.mounted = true;
  return true;
}

void Now(uint16_t* time, uint16_t* date) { DosStampNow(time, date); }

void ToDos(const FatDirEntry& e, DosDirEntry* out) {
  std::memcpy(out->name11, e.name, 11);
  if (uint8_t(out->name11[0]) == 0x05) out->name11[0] = char(0xE5);
  out->attr = e.attr;
  out->time = e.time;
  out->date = e.date;
  out->size = (e.attr & kAttrDirectory) ? 0 : uint32_t(e.size);
}

// The drive's volume, or null (answered with 15h, not ready) while its
// partition holds no FAT16 volume.
FatVolume* Vol(uint8_t drive) { return drive < 26 && TryMount(drive) ? &g_drives[drive].vol : nullptr; }
FatVolume* VolOf(DosOpenFile* f) { return Vol(f->drive); }

// The open file as the FAT code wants it, refreshed from its directory entry.
int Load(DosOpenFile* f, FatFile* ff) {
  FatVolume* vol = VolOf(f);
  if (!vol) return 6;
  *ff = FatFile{};
  ff->ref.sector = Get32(f->data);
  ff->ref.index = Get16(f->data + 4);
  FatDirEntry e;
  if (int rc = FatReadEntry(vol, ff->ref, &e)) return rc;
  ff->first = e.cluster;
  ff->size = e.size;
  ff->attr = e.attr;
  ff->damaged = f->data[14] != 0;
  if (Get16(f->data + 6) == ff->first && ff->first != 0) {
    uint16_t c = Get16(f->data + 12);
    if (c >= 2 && c < vol->end_cluster && FatGetEntry(vol, c) != 0) {
      ff->cursor_index = Get32(f->data + 8);
      ff->cursor_cluster = c;
    }
  }
  f->size = ff->size;
  return 0;
}

void Store(DosOpenFile* f, const FatFile& ff) {
  Put32(f->data, ff.ref.sector);
  Put16(f->data + 4, ff.ref.index);
  Put16(f->data + 6, ff.first);
  Put32(f->data + 8, ff.cursor_index);
  Put16(f->data + 12, ff.cursor_cluster);
  f->data[14] = ff.damaged ? 1 : 0;
  f->size = ff.size;
  f->attr = ff.attr;
}

bool Mount(uint8_t drive, const std::string& where, std::string* error) {
  size_t colon = where.rfind(':');
  std::string name = colon == std::string::npos ? where : where.substr(0, colon);
  int part = colon == std::string::npos ? 0 : std::atoi(where.c_str() + colon + 1);
  if (colon != std::string::npos &&
      (colon + 1 == where.size() || where.find_first_not_of("0123456789", colon + 1) != std::string::npos)) {
    *error = "image drive '" + where + "': the partition must be a number";
    return false;
  }
  // The DOS mounts its drives before the disk layer's boot step runs.
  DiskCreateMissingImages();
  DiskUnit* d = DiskByName(name);
  if (!d) d = DiskByImageFile(name);
  if (!d) {
    *error = "image drive '" + where + "': no disk '" + name + "' in [disks]";
    return false;
  }
  Drive& dr = g_drives[drive];
  dr = Drive();
  dr.configured = true;
  dr.disk = d;
  dr.partition = part;
  TryMount(drive);
  return true;
}

void Unmount(uint8_t drive) { g_drives[drive] = Drive(); }

int List(uint8_t drive, const std::string& dir, std::vector<DosDirEntry>* out) {
  out->clear();
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  FatFind find;
  FatDirEntry e;
  int rc = FatFindFirst(vol, DosCanonJoin(dir, "*.*"), 0x3F, &find, &e);
  if (rc == 3) return 3;
  while (rc == 0) {
    DosDirEntry de;
    ToDos(e, &de);
    out->push_back(de);
    rc = FatFindNext(vol, &find, &e);
  }
  return 0;
}

int Stat(uint8_t drive, const std::string& path, DosDirEntry* out) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 2;
  if (l.is_root && path == "\\") {
    *out = DosDirEntry{};
    std::memset(out->name11, ' ', 11);
    out->attr = kDosAttrDir;
    return 0;
  }
  ToDos(l.entry, out);
  return 0;
}

int Open(uint8_t drive, const std::string& path, uint8_t access, DosOpenFile* f) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  uint8_t mode = access & 7;
  if (mode > 2) return 0x0C;
  FatFile ff;
  if (int rc = FatOpen(vol, path, &ff)) return rc;
  if (mode != 0 && (ff.attr & kAttrReadOnly)) return 5;
  Store(f, ff);
  f->pos = 0;
  return 0;
}

int Create(uint8_t drive, const std::string& path, uint16_t attr, bool exclusive, DosOpenFile* f) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  if (attr & (kDosAttrDir | kDosAttrVolume)) return 5;
  uint16_t time, date;
  Now(&time, &date);
  FatFile ff;
  if (int rc = FatCreate(vol, path, uint8_t(attr), time, date, exclusive, &ff)) return rc;
  Store(f, ff);
  f->pos = 0;
  return 0;
}

int Read(DosOpenFile* f, void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  FatFile ff;
  if (int rc = Load(f, &ff)) return rc;
  uint32_t n = 0;
  int rc = FatRead(VolOf(f), &ff, f->pos, buf, count, &n);
  f->pos = f->pos + n;
  *done = uint16_t(n);
  Store(f, ff);
  return rc;
}

int Write(DosOpenFile* f, const void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  FatFile ff;
  if (int rc = Load(f, &ff)) return rc;
  FatVolume* vol = VolOf(f);
  // The entry takes the new size and the time of the change in one write.
  ff.stamp = true;
  Now(&ff.stamp_time, &ff.stamp_date);
  int rc;
  if (count == 0) {
    rc = FatTruncate(vol, &ff, f->pos);
  } else {
    uint32_t n = 0;
    rc = FatWrite(vol, &ff, f->pos, buf, count, &n);
    f->pos = f->pos + n;
    *done = uint16_t(n);
  }
  Store(f, ff);
  return rc;
}

int Seek(DosOpenFile* f, int32_t offset, uint8_t whence, uint32_t* pos) {
  FatFile ff;
  if (int rc = Load(f, &ff)) return rc;
  int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(uint32_t(f->pos)) : int64_t(ff.size);
  int64_t at = whence == 0 ? int64_t(uint32_t(offset)) : base + offset;
  if (at < 0) return 0x19;
  f->pos = uint32_t(at);
  *pos = f->pos;
  return 0;
}

void Release(DosOpenFile*) {}
int Close(DosOpenFile*) { return 0; }

int GetTime(DosOpenFile* f, uint16_t* time, uint16_t* date) {
  FatFile ff;
  if (int rc = Load(f, &ff)) return rc;
  return FatGetFileTime(VolOf(f), &ff, time, date);
}

int SetTime(DosOpenFile* f, uint16_t time, uint16_t date) {
  FatFile ff;
  if (int rc = Load(f, &ff)) return rc;
  return FatSetFileTime(VolOf(f), &ff, time, date);
}

int Remove(uint8_t drive, const std::string& path) {
  FatVolume* vol = Vol(drive);
  return vol ? FatDelete(vol, path) : 0x15;
}

int Rename(uint8_t drive, const std::string& from, const std::string& to) {
  FatVolume* vol = Vol(drive);
  return vol ? FatRename(vol, from, to) : 0x15;
}

int Replace(uint8_t drive, const std::string& from, const std::string& to) {
  FatVolume* vol = Vol(drive);
  return vol ? FatReplace(vol, from, to) : 0x15;
}

int SetAttr(uint8_t drive, const std::string& path, uint16_t attr) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  uint8_t old;
  if (int rc = FatGetAttr(vol, path, &old)) return rc;
  // The directory and label bits are not the caller's to change.
  if ((attr & (kDosAttrDir | kDosAttrVolume)) != (old & (kDosAttrDir | kDosAttrVolume))) return 5;
  return FatSetAttr(vol, path, uint8_t(attr));
}

int Mkdir(uint8_t drive, const std::string& path) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  uint16_t time, date;
  Now(&time, &date);
  return FatMkdir(vol, path, time, date);
}

int Rmdir(uint8_t drive, const std::string& path) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  int rc = FatRmdir(vol, path);
  return rc == 2 ? 3 : rc;
}

int FreeSpace(uint8_t drive, DosFreeSpaceInfo* out) {
  FatVolume* vol = Vol(drive);
  if (!vol) return 0x15;
  out->bytes_per_sector = vol->bps;
  out->sectors_per_cluster = vol->spc;
  out->free_clusters = uint16_t(FatFreeClusters(vol));
  out->total_clusters = uint16_t(vol->end_cluster - 2);
  return 0;
}

const DosDriveOps kImageDriveOps = {
    "image", Mount,  Unmount, List,    Stat,    Open,   Create, Read,  Write, Seek,
    Release, Close,  GetTime, SetTime, Remove,  Rename, SetAttr, Mkdir, Rmdir, FreeSpace,
    Replace,
};

}  // namespace

FatVolume* DiskDriveVolume(uint8_t drive) { return Vol(drive); }

DiskUnit* DiskDriveImage(uint8_t drive, int* partition) {
  if (drive >= 26 || !g_drives[drive].configured) return nullptr;
  if (partition) *partition = g_drives[drive].partition;
  return g_drives[drive].disk;
}

void ImageDriveRegister() { DosRegisterDriveKind(&kImageDriveOps); }
