// FAT16 directories: 8.3 names, entry look-up, path resolution, search
// with wildcards, and the procedures that change directories (delete,
// rename, mkdir, rmdir, attributes). See fat16.h for the invariants; each
// change below writes the entry that makes it visible last (mkdir) or
// first (delete, rmdir cut the entry before freeing clusters).
#include <cctype>
#include <cstring>

#include "platform/disk/fat16.h"

namespace {

constexpr uint8_t kDeleted = 0xE5;

// Walks the entries of one directory in order, a sector at a time.
struct DirCursor {
  FatVolume* vol;
  uint16_t dir;
  std::vector<uint16_t> chain;  // subdirectory clusters
  std::vector<uint8_t> sec;
  uint32_t sec_no = 0xFFFFFFFF;

  DirCursor(FatVolume* v, uint16_t d) : vol(v), dir(d) {
    if (d != 0) chain = FatChain(v, d);
    sec.resize(v->bps);
  }
  uint32_t per_sector() const { return vol->bps / 32u; }
  // Where entry n lives; false past the directory's storage.
  bool Ref(uint32_t n, FatEntryRef* ref) const {
    uint32_t s = n / per_sector();
    if (dir == 0) {
      if (n >= vol->root_entries) return false;
      ref->sector = vol->first_root + s;
    } else {
      uint32_t c = s / vol->spc;
      if (c >= chain.size()) return false;
      ref->sector = FatClusterToSector(vol, chain[c]) + s % vol->spc;
    }
    ref->index = uint16_t(n % per_sector());
    return true;
  }
  // 1 with the entry, 0 past the storage, -1 on a read error.
  int Get(uint32_t n, FatDirEntry* e, FatEntryRef* ref) {
    if (!Ref(n, ref)) return 0;
    if (ref->sector != sec_no) {
      if (FatReadSectors(vol, ref->sector, 1, sec.data()) != 0) return -1;
      sec_no = ref->sector;
    }
    std::memcpy(e, &sec[ref->index * 32u], 32);
    return 1;
  }
};

bool IsNameChar(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]| ", c) == nullptr;
}

// The directory form of a search pattern; '*' fills its field with '?'.
bool MakePattern(const std::string& comp, char out[11]) {
  std::memset(out, ' ', 11);
  std::string c = comp.empty() ? "*.*" : comp;
  size_t dot = c.find('.');
  std::string name = c.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : c.substr(dot + 1);
  if (ext.find('.') != std::string::npos) return false;
  auto fill = [](const std::string& part, char* field, size_t width) {
    size_t i = 0;
    for (char ch : part) {
      if (ch == '*') {
        while (i < width) field[i++] = '?';
        return true;
      }
      if (i >= width) return false;
      field[i++] = char(std::toupper(static_cast<unsigned char>(ch)));
    }
    return true;
  };
  return fill(name, out, 8) && fill(ext, out + 8, 3);
}

bool Matches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Finds a name in a directory (labels and deleted entries skipped).
// 1 found, 0 not there, -1 error.
int FindInDir(FatVolume* vol, uint16_t dir, const char name[11], FatDirEntry* e, FatEntryRef* ref) {
  DirCursor cur(vol, dir);
  for (uint32_t n = 0;; ++n) {
    int rc = cur.Get(n, e, ref);
    if (rc <= 0) return rc;
    uint8_t first = uint8_t(e->name[0]);
    if (first == 0) return 0;
    if (first == kDeleted || (e->attr & kAttrLabel)) continue;
    if (std::memcmp(e->name, name, 11) == 0) return 1;
  }
}

// A free entry of the directory, growing a subdirectory by a cluster when
// it is full. 0, 5 when the root is full, or a disk error.
int FreeSlot(FatVolume* vol, uint16_t dir, FatEntryRef* ref) {
  DirCursor cur(vol, dir);
  FatDirEntry e;
  for (uint32_t n = 0;; ++n) {
    int rc = cur.Get(n, &e, ref);
    if (rc < 0) return 0x1E;
    if (rc == 0) break;
    uint8_t first = uint8_t(e.name[0]);
    if (first == 0 || first == kDeleted) return 0;
  }
  if (dir == 0) return 5;
  uint16_t c;
  if (FatAllocCluster(vol, &c) != 0) return 5;
  std::vector<uint8_t> zero(FatClusterBytes(vol), 0);
  if (int rc = FatWriteData(vol, c, 0, zero.data(), uint32_t(zero.size()))) return rc;
  if (int rc = FatSetEntry(vol, cur.chain.back(), c)) return rc;
  ref->sector = FatClusterToSector(vol, c);
  ref->index = 0;
  return 0;
}

bool DirEmpty(FatVolume* vol, uint16_t dir) {
  DirCursor cur(vol, dir);
  FatDirEntry e;
  FatEntryRef ref;
  for (uint32_t n = 0;; ++n) {
    if (cur.Get(n, &e, &ref) <= 0) return true;
    uint8_t first = uint8_t(e.name[0]);
    if (first == 0) return true;
    if (first == kDeleted || e.attr == 0x0F) continue;
    if (std::memcmp(e.name, ".          ", 11) == 0 || std::memcmp(e.name, "..         ", 11) == 0) continue;
    return false;
  }
}

// The parent of a subdirectory through its ".." entry (0 for the root).
uint16_t ParentOf(FatVolume* vol, uint16_t dir) {
  FatDirEntry e;
  FatEntryRef ref;
  char dotdot[11];
  std::memcpy(dotdot, "..         ", 11);
  if (FindInDir(vol, dir, dotdot, &e, &ref) != 1) return 0;
  return e.cluster;
}

// Long-name pieces (attribute 0Fh) that other systems keep in front of an
// entry describe its old name once the entry is renamed, moved or deleted:
// they are marked deleted with it, so that the directory stays clean.
int DropLongName(FatVolume* vol, uint16_t dir, const FatEntryRef& ref) {
  DirCursor cur(vol, dir);
  FatDirEntry e;
  FatEntryRef at;
  uint32_t n = 0;
  for (;; ++n) {
    int rc = cur.Get(n, &e, &at);
    if (rc <= 0) return 0;
    if (at.sector == ref.sector && at.index == ref.index) break;
  }
  while (n-- > 0) {
    if (cur.Get(n, &e, &at) <= 0 || e.attr != 0x0F || uint8_t(e.name[0]) == kDeleted) break;
    e.name[0] = char(kDeleted);
    if (int rc = FatWriteEntry(vol, at, e)) return rc;
    cur.sec_no = 0xFFFFFFFF;  // the sector changed under the cursor
  }
  return 0;
}

}  // namespace

bool FatMakeName83(const std::string& component, char out[11]) {
  std::memset(out, ' ', 11);
  if (component == "." || component == "..") {
    std::memcpy(out, component.data(), component.size());
    return true;
  }
  size_t dot = component.find('.');
  std::string name = component.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(name[i]);
    if (!IsNameChar(ch)) return false;
    out[i] = char(std::toupper(ch));
  }
  for (size_t i = 0; i < ext.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(ext[i]);
    if (!IsNameChar(ch)) return false;
    out[8 + i] = char(std::toupper(ch));
  }
  if (uint8_t(out[0]) == kDeleted) out[0] = 0x05;
  return true;
}

std::string FatName83ToText(const char name[11]) {
  std::string base(name, 8), ext(name + 8, 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (!base.empty() && base[0] == 0x05) base[0] = char(kDeleted);
  return ext.empty() ? base : base + "." + ext;
}

int FatReadEntry(FatVolume* vol, const FatEntryRef& ref, FatDirEntry* out) {
  std::vector<uint8_t> sec(vol->bps);
  if (int rc = FatReadSectors(vol, ref.sector, 1, sec.data())) return rc;
  std::memcpy(out, &sec[ref.index * 32u], 32);
  return 0;
}

int FatWriteEntry(FatVolume* vol, const FatEntryRef& ref, const FatDirEntry& e) {
  std::vector<uint8_t> sec(vol->bps);
  if (FatReadSectors(vol, ref.sector, 1, sec.data()) != 0) return 0x1D;
  std::memcpy(&sec[ref.index * 32u], &e, 32);
  return FatWriteSectors(vol, ref.sector, 1, sec.data());
}

int FatResolve(FatVolume* vol, const std::string& path, FatLookup* out) {
  *out = FatLookup{};
  std::vector<std::string> parts = SplitPath(path);
  uint16_t dir = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    char name[11];
    if (!FatMakeName83(parts[i], name)) return 3;
    bool last = i + 1 == parts.size();
    if (dir == 0 && (parts[i] == "." || parts[i] == "..")) {
      if (last) {
        out->is_root = out->found = true;
        out->entry.attr = kAttrDirectory;
      }
      continue;
    }
    FatDirEntry e;
    FatEntryRef ref;
    int rc = FindInDir(vol, dir, name, &e, &ref);
    if (rc < 0) return 3;
    if (last) {
      out->parent = dir;
      std::memcpy(out->name, name, 11);
      out->found = rc == 1;
      if (rc == 1) {
        out->entry = e;
        out->ref = ref;
        // ".." of a first-level directory names the root.
        if ((e.attr & kAttrDirectory) && e.cluster == 0) out->is_root = true;
      }
      return 0;
    }
    if (rc == 0 || !(e.attr & kAttrDirectory)) return 3;
    dir = e.cluster;
  }
  out->is_root = out->found = true;
  out->entry.attr = kAttrDirectory;
  return 0;
}

int FatFindFirst(FatVolume* vol, const std::string& pattern_path, uint8_t attr, FatFind* find,
                 FatDirEntry* out) {
  std::string dir_path = pattern_path, last;
  size_t cut = pattern_path.find_last_of("\\/");
  if (cut == std::string::npos) {
    dir_path.clear();
    last = pattern_path;
  } else {
    dir_path = pattern_path.substr(0, cut);
    last = pattern_path.substr(cut + 1);
  }
  FatLookup dir;
  if (FatResolve(vol, dir_path, &dir) != 0 || !dir.found || !(dir.entry.attr & kAttrDirectory)) return 3;
  *find = FatFind{};
  find->dir = dir.is_root ? 0 : uint16_t(dir.entry.cluster);
  find->attr = attr;
  if (!MakePattern(last, find->pattern)) return 2;
  int rc = FatFindNext(vol, find, out);
  return rc == 0x12 ? 2 : rc;
}

int FatFindNext(FatVolume* vol, FatFind* find, FatDirEntry* out) {
  DirCursor cur(vol, find->dir);
  FatEntryRef ref;
  for (;; ++find->next) {
    int rc = cur.Get(find->next, out, &ref);
    if (rc <= 0) return 0x12;
    uint8_t first = uint8_t(out->name[0]);
    if (first == 0) return 0x12;
    if (first == kDeleted) continue;
    if (out->attr == 0x0F) continue;  // long-name pieces
    if (out->attr & kAttrLabel) {
      if (!(find->attr & kAttrLabel)) continue;
    } else {
      if (find->attr == kAttrLabel) continue;
      if (out->attr & ~find->attr & (kAttrHidden | kAttrSystem | kAttrDirectory)) continue;
    }
    if (!Matches(find->pattern, out->name)) continue;
    ++find->next;
    return 0;
  }
}

int FatDelete(FatVolume* vol, const std::string& path) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 2;
  if (l.is_root || (l.entry.attr & (kAttrDirectory | kAttrLabel | kAttrReadOnly))) return 5;
  FatDirEntry e = l.entry;
  e.name[0] = char(kDeleted);
  if (int rc = FatWriteEntry(vol, l.ref, e)) return rc;
  if (int rc = DropLongName(vol, l.parent, l.ref)) return rc;
  return FatFreeChain(vol, l.entry.cluster);
}

int FatRename(FatVolume* vol, const std::string& from, const std::string& to) {
  FatLookup src, dst;
  if (int rc = FatResolve(vol, from, &src)) return rc;
  if (!src.found) return 2;
  if (src.is_root || (src.entry.attr & kAttrLabel)) return 5;
  if (int rc = FatResolve(vol, to, &dst)) return rc;
  if (dst.is_root || dst.name[0] == '.') return 5;
  if (dst.found) return 5;
  bool is_dir = src.entry.attr & kAttrDirectory;
  if (is_dir && dst.parent != src.parent) {
    // A directory may not move into its own subtree.
    for (uint16_t d = dst.parent, guard = 0; d != 0 && guard < 1024; ++guard) {
      if (d == src.entry.cluster) return 5;
      d = ParentOf(vol, d);
    }
  }
  FatDirEntry e = src.entry;
  std::memcpy(e.name, dst.name, 11);
  if (dst.parent == src.parent) {
    if (int rc = FatWriteEntry(vol, src.ref, e)) return rc;
    return DropLongName(vol, src.parent, src.ref);
  }
  // Into another directory: the slot is found (the directory grown) first,
  // then the old entry goes before the new one is written, so that a
  // program killed in between leaves a chain no entry names (lost
  // clusters), never two entries on one chain.
  FatEntryRef slot;
  if (int rc = FreeSlot(vol, dst.parent, &slot)) return rc;
  FatDirEntry old = src.entry;
  old.name[0] = char(kDeleted);
  if (int rc = FatWriteEntry(vol, src.ref, old)) return rc;
  if (int rc = DropLongName(vol, src.parent, src.ref)) return rc;
  if (int rc = FatWriteEntry(vol, slot, e)) return rc;
  if (is_dir) {
    FatDirEntry dd;
    FatEntryRef ddref;
    char dotdot[11];
    std::memcpy(dotdot, "..         ", 11);
    if (FindInDir(vol, e.cluster, dotdot, &dd, &ddref) == 1) {
      dd.cluster = dst.parent;
      if (int rc = FatWriteEntry(vol, ddref, dd)) return rc;
    }
  }
  return 0;
}

int FatReplace(FatVolume* vol, const std::string& from, const std::string& to) {
  FatLookup src, dst;
  if (int rc = FatResolve(vol, from, &src)) return rc;
  if (!src.found) return 2;
  if (src.is_root || (src.entry.attr & (kAttrDirectory | kAttrLabel))) return 5;
  if (int rc = FatResolve(vol, to, &dst)) return rc;
  if (!dst.found) return FatRename(vol, from, to);
  if (dst.is_root || (dst.entry.attr & (kAttrDirectory | kAttrLabel | kAttrReadOnly))) return 5;
  if (dst.ref.sector == src.ref.sector && dst.ref.index == src.ref.index) return 0;
  // The old name's entry takes the new file (keeping the old name); the new
  // file's own entry goes. In one sector both change in one write; else the
  // new file's entry goes first, so that until the switch the old file
  // keeps the name and the new one is at worst lost clusters.
  FatDirEntry fresh = src.entry;
  std::memcpy(fresh.name, dst.entry.name, 11);
  FatDirEntry gone = src.entry;
  gone.name[0] = char(kDeleted);
  if (src.ref.sector == dst.ref.sector) {
    std::vector<uint8_t> sec(vol->bps);
    if (FatReadSectors(vol, src.ref.sector, 1, sec.data()) != 0) return 0x1D;
    std::memcpy(&sec[src.ref.index * 32u], &gone, 32);
    std::memcpy(&sec[dst.ref.index * 32u], &fresh, 32);
    if (int rc = FatWriteSectors(vol, src.ref.sector, 1, sec.data())) return rc;
  } else {
    if (int rc = FatWriteEntry(vol, src.ref, gone)) return rc;
    if (int rc = FatWriteEntry(vol, dst.ref, fresh)) return rc;
  }
  if (int rc = DropLongName(vol, src.parent, src.ref)) return rc;
  return dst.entry.cluster != 0 ? FatFreeChain(vol, dst.entry.cluster) : 0;
}

int FatGetAttr(FatVolume* vol, const std::string& path, uint8_t* attr) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 2;
  *attr = l.entry.attr;
  return 0;
}

int FatSetAttr(FatVolume* vol, const std::string& path, uint8_t attr) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 2;
  if (l.is_root || (attr & (kAttrDirectory | kAttrLabel)) != (l.entry.attr & (kAttrDirectory | kAttrLabel)))
    return 5;
  FatDirEntry e = l.entry;
  e.attr = attr;
  return FatWriteEntry(vol, l.ref, e);
}

int FatMkdir(FatVolume* vol, const std::string& path, uint16_t time, uint16_t date) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (l.found || l.name[0] == '.') return 5;
  FatEntryRef slot;
  if (int rc = FreeSlot(vol, l.parent, &slot)) return rc;
  uint16_t c;
  if (FatAllocCluster(vol, &c) != 0) return 5;
  std::vector<uint8_t> block(FatClusterBytes(vol), 0);
  FatDirEntry dot{};
  std::memcpy(dot.name, ".          ", 11);
  dot.attr = kAttrDirectory;
  dot.time = time;
  dot.date = date;
  dot.cluster = c;
  FatDirEntry dotdot = dot;
  std::memcpy(dotdot.name, "..         ", 11);
  dotdot.cluster = l.parent;
  std::memcpy(&block[0], &dot, 32);
  std::memcpy(&block[32], &dotdot, 32);
  if (int rc = FatWriteData(vol, c, 0, block.data(), uint32_t(block.size()))) {
    FatSetEntry(vol, c, 0);
    return rc;
  }
  FatDirEntry e = dot;
  std::memcpy(e.name, l.name, 11);
  return FatWriteEntry(vol, slot, e);
}

int FatRmdir(FatVolume* vol, const std::string& path) {
  FatLookup l;
  if (int rc = FatResolve(vol, path, &l)) return rc;
  if (!l.found) return 3;
  if (l.is_root || !(l.entry.attr & kAttrDirectory) || l.name[0] == '.') return 5;
  if (!DirEmpty(vol, l.entry.cluster)) return 5;
  FatDirEntry e = l.entry;
  e.name[0] = char(kDeleted);
  if (int rc = FatWriteEntry(vol, l.ref, e)) return rc;
  if (int rc = DropLongName(vol, l.parent, l.ref)) return rc;
  return FatFreeChain(vol, l.entry.cluster);
}

int FatIsDirectory(FatVolume* vol, const std::string& path) {
  FatLookup l;
  if (FatResolve(vol, path, &l) != 0 || !l.found || !(l.entry.attr & kAttrDirectory)) return 3;
  return 0;
}

// Used by fat_file.cpp.
int FatDirFreeSlot(FatVolume* vol, uint16_t dir, FatEntryRef* ref) { return FreeSlot(vol, dir, ref); }
