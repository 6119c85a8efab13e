/*
 * Keeps the table of configured disks and answers which disk sits at each controller position.
 * DiskLoadTable fills it from the machine's [disks] section, on first use or on request, and the
 * lookups then return pointers into it. A disk whose image does not exist yet is listed but stays
 * hidden from the lookups until DiskCreateMissingImages has made the file. The same code models
 * transfer times, matches injected faults, which live in machine memory instead of the table, and
 * moves sectors between an image and the arena.
 */
#include "platform/disk/disk_units.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

// The at, scsi and abios arrays hold indexes into disks, with -1 for an empty place. One disk may
// be named by several places, which then share one DiskUnit and its descriptor.
struct Table {
  DiskUnit disks[kDiskMax];
  int count = 0;
  int at[2] = {-1, -1};
  int scsi[kScsiAdapters][kScsiTargets];
  int abios[kAbiosUnits];
  int scsi_irq[kScsiAdapters] = {11, 12, 15, 10, 9, 14};
  uint64_t latency_us = 1500;
  uint64_t kb_per_second = 2000;
  bool trace = false;
  Table() {
    for (auto& a : scsi)
      for (int& t : a) t = -1;
    for (int& u : abios) u = -1;
  }
};

Table g_table;
bool g_loaded = false;

// A load error stops at MachineFault. DiskLoadTable sets g_loaded before it parses, so a failed
// load is not tried again here until DiskForgetTable clears the flag.
void EnsureLoaded() {
  if (g_loaded) return;
  std::string error = DiskLoadTable();
  if (!error.empty()) MachineFault("%s", error.c_str());
}

// One injected fault, kept in the machine.
struct FaultRec {
  uint8_t used;
  uint8_t kind;
  uint8_t disk;
  uint8_t reserved;
  Le32 first;
  Le32 count;
  // Hits left: 0 means spent, FFFFh means without limit.
  Le16 times;
  Le16 code;
};
static_assert(sizeof(FaultRec) == 16);
constexpr int kFaultSlots = 8;

// The slot is found by name and size, so DiskFaultClear must ask for it with the same two values.
FaultRec* Faults() {
  return ArenaAt<FaultRec>(MachineStateSlot("disk.faults", sizeof(FaultRec) * kFaultSlots));
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Splits at the first comma, so an image file name cannot contain one.
bool ParseDisk(const std::string& value, std::string* file, DiskGeometry* g) {
  size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  *file = Trim(value.substr(0, comma));
  return !file->empty() && GeometryParse(Trim(value.substr(comma + 1)), g);
}

// DiskByImageFile compares the resulting strings, so both the table and the search must build
// their paths here.
std::string ImagePath(const std::string& file) { return file[0] == '/' ? file : MachinePath(file); }

void CloseAll() {
  // Descriptors must be closed before the table is overwritten, which would lose them. DiskUnit
  // pointers handed out earlier then point at blank or reloaded entries.
  for (int i = 0; i < g_table.count; ++i) DiskImageClose(&g_table.disks[i].img);
  g_table = Table();
}

}  // namespace

void DiskForgetTable() {
  CloseAll();
  g_loaded = false;
}

// Works in two passes: the first reads settings and disks and sets places aside, the second
// resolves those places by disk name. A place may therefore stand above its disk in the file. On
// an error the text is returned and the entries read so far remain in the table.
std::string DiskLoadTable() {
  CloseAll();
  g_loaded = true;
  const IniFile& ini = MachineIni();
  std::string error;
  int64_t v;
  if (!IniGetInt(ini, "disks", "latency_us", 1500, &v, &error)) return error;
  g_table.latency_us = uint64_t(v);
  if (!IniGetInt(ini, "disks", "kb_per_second", 2000, &v, &error)) return error;
  // A rate of zero or less falls back to 2000, which keeps DiskStreamTime from dividing by zero.
  g_table.kb_per_second = v > 0 ? uint64_t(v) : 2000;
  bool trace = false;
  if (!IniGetBool(ini, "disks", "trace", false, &trace, &error)) return error;
  g_table.trace = trace;
  std::vector<const IniEntry*> places;
  for (const IniEntry* e : IniSection(ini, "disks")) {
    if (e->key == "latency_us" || e->key == "kb_per_second" || e->key == "trace") continue;
    unsigned adapter = 0;
    char tail = 0;
    // sscanf stops after the q and accepts forms such as scsi01.irq; rebuilding the key from the
    // number and comparing it admits only the exact spelling.
    if (std::sscanf(e->key.c_str(), "scsi%u.ir%c", &adapter, &tail) == 2 && tail == 'q' &&
        e->key == "scsi" + std::to_string(adapter) + ".irq") {
      int64_t irq = 0;
      if (adapter >= kScsiAdapters || !IniGetInt(ini, "disks", e->key, 0, &irq, &error) || irq < 9 || irq > 15)
        return ini.path + ":" + std::to_string(e->line) + ": " + e->key + " must be an interrupt line 9-15 of adapter 0-5";
      g_table.scsi_irq[adapter] = int(irq);
      continue;
    }
    // A comma tells a disk definition (file, geometry) from a place, whose value is just a disk
    // name.
    if (e->value.find(',') == std::string::npos) {
      places.push_back(e);
      continue;
    }
    std::string file;
    DiskGeometry g;
    if (!ParseDisk(e->value, &file, &g))
      return ini.path + ":" + std::to_string(e->line) + ": a disk is 'image file, C/H/S[/bytes per sector]'";
    if (g_table.count >= kDiskMax) return ini.path + ":" + std::to_string(e->line) + ": too many disks";
    DiskUnit& d = g_table.disks[g_table.count];
    d.name = e->key;
    int rc = DiskImageOpen(ImagePath(file), g, true, &d.img);
    if (rc == -ENOENT) {
      // Not made yet: the boot step creates it.
      d.img.path = ImagePath(file);
      d.img.geo = g;
    } else if (rc != 0) {
      return ini.path + ":" + std::to_string(e->line) + ": cannot open " + file +
             (rc == -EINVAL ? ": the image is smaller than its geometry" : "");
    }
    // Counted only once the entry is complete; a disk still without a file is counted too, with
    // its descriptor at -1.
    ++g_table.count;
  }
  for (const IniEntry* e : places) {
    std::string name = Trim(e->value);
    if (name.empty()) continue;
    int idx = -1;
    for (int i = 0; i < g_table.count; ++i)
      if (g_table.disks[i].name == name) idx = i;
    std::string where = ini.path + ":" + std::to_string(e->line) + ": ";
    if (idx < 0) return where + "no disk named '" + name + "'";
    unsigned a = 0, t = 0;
    char tail = 0;
    // A result of 1 means the number matched and nothing followed it; at0x would give 2 and fall
    // through to the error.
    if (std::sscanf(e->key.c_str(), "at%u%c", &a, &tail) == 1 && a < 2) {
      // The task-file controller moves 256 words a sector.
      if (g_table.disks[idx].img.geo.sector_size != 512) return where + "an AT drive has 512-byte sectors";
      g_table.at[a] = idx;
    } else if (std::sscanf(e->key.c_str(), "scsi%u.%u%c", &a, &t, &tail) == 2 && a < kScsiAdapters &&
               t < kScsiTargets) {
      g_table.scsi[a][t] = idx;
    } else if (std::sscanf(e->key.c_str(), "abios%u%c", &a, &tail) == 1 && a < kAbiosUnits) {
      g_table.abios[a] = idx;
    } else {
      return where + "unknown disk place '" + e->key + "' (at0, at1, scsiA.T, abiosN)";
    }
  }
  return "";
}

void DiskCreateMissingImages() {
  EnsureLoaded();
  for (int i = 0; i < g_table.count; ++i) {
    DiskUnit& d = g_table.disks[i];
    if (d.img.fd >= 0) continue;
    // Creating truncates the file, so this is reached only for entries without an open descriptor.
    // The path and geometry passed to the open are the image's own fields, and assigning them to
    // themselves changes nothing.
    if (DiskImageCreate(d.img.path, d.img.geo) != 0 || DiskImageOpen(d.img.path, d.img.geo, true, &d.img) != 0)
      MachineFault("cannot create the disk image %s", d.img.path.c_str());
  }
}

DiskUnit* DiskByName(const std::string& name) {
  EnsureLoaded();
  for (int i = 0; i < g_table.count; ++i)
    if (g_table.disks[i].name == name && g_table.disks[i].img.fd >= 0) return &g_table.disks[i];
  return nullptr;
}

DiskUnit* DiskByImageFile(const std::string& file) {
  EnsureLoaded();
  if (file.empty()) return nullptr;
  std::string path = ImagePath(file);
  for (int i = 0; i < g_table.count; ++i)
    if (g_table.disks[i].img.path == path && g_table.disks[i].img.fd >= 0) return &g_table.disks[i];
  return nullptr;
}

namespace {
// The position lookups all end here, so an empty place (-1) and a disk whose image is not open
// both give null.
DiskUnit* ByIndex(int i) {
  EnsureLoaded();
  return i >= 0 && i < g_table.count && g_table.disks[i].img.fd >= 0 ? &g_table.disks[i] : nullptr;
}
}  // namespace

DiskUnit* DiskAt(int unit) {
  EnsureLoaded();
  return unit >= 0 && unit < 2 ? ByIndex(g_table.at[unit]) : nullptr;
}
DiskUnit* DiskScsi(int adapter, int target) {
  EnsureLoaded();
  if (adapter < 0 || adapter >= kScsiAdapters || target < 0 || target >= kScsiTargets) return nullptr;
  return ByIndex(g_table.scsi[adapter][target]);
}
DiskUnit* DiskAbios(int unit) {
  EnsureLoaded();
  return unit >= 0 && unit < kAbiosUnits ? ByIndex(g_table.abios[unit]) : nullptr;
}
DiskUnit* DiskBios(uint8_t drive) {
  if (drive < 0x80 || drive > 0x81) return nullptr;
  int n = drive - 0x80;
  // For 80h and 81h a disk on the AT controller takes precedence over the ABIOS unit of the same
  // number.
  return DiskAt(n) ? DiskAt(n) : DiskAbios(n);
}
int DiskScsiIrq(int adapter) {
  EnsureLoaded();
  return adapter >= 0 && adapter < kScsiAdapters ? g_table.scsi_irq[adapter] : 11;
}

// Plain pointer arithmetic: d must be null or point into g_table.disks.
int DiskIndex(const DiskUnit* d) { return d ? int(d - g_table.disks) : -1; }

// Matches by address, so a copy of a DiskImage is not found.
DiskUnit* DiskOfImage(const DiskImage* img) {
  EnsureLoaded();
  for (int i = 0; i < g_table.count; ++i)
    if (&g_table.disks[i].img == img) return &g_table.disks[i];
  return nullptr;
}

// Microseconds, rounded down: 512 bytes at 2000 KB per second take 512000000 / 2048000 = 250.
uint64_t DiskStreamTime(uint32_t bytes) {
  EnsureLoaded();
  return uint64_t(bytes) * 1000000 / (g_table.kb_per_second * 1024);
}

uint64_t DiskTransferTime(uint32_t bytes) { return g_table.latency_us + DiskStreamTime(bytes); }

int DiskFaultSet(const std::string& disk, DiskFaultKind kind, uint32_t first, uint32_t count, uint16_t times,
                 uint16_t code) {
  int idx = DiskIndex(DiskByName(disk));
  if (idx < 0) return -1;
  FaultRec* f = Faults();
  for (int i = 0; i < kFaultSlots; ++i) {
    // A fault that has run out of hits still occupies its slot until DiskFaultClear, and with all
    // eight taken the call returns -1.
    if (f[i].used) continue;
    f[i].used = 1;
    f[i].kind = kind;
    f[i].disk = uint8_t(idx);
    f[i].first = first;
    f[i].count = count;
    f[i].times = times;
    f[i].code = code;
    return 0;
  }
  return -1;
}

void DiskFaultClear() { ArenaFill(MachineStateSlot("disk.faults", sizeof(FaultRec) * kFaultSlots), 0, sizeof(FaultRec) * kFaultSlots); }

// Returns the first slot, in order, that overlaps the transfer, and uses up one of its hits, so
// call it once per attempted transfer. Read and write faults apply to their own direction, other
// kinds to both.
DiskFaultKind DiskFaultCheck(const DiskUnit* d, bool write, uint32_t lba, uint32_t count, uint16_t* code) {
  int idx = DiskIndex(d);
  FaultRec* f = Faults();
  for (int i = 0; i < kFaultSlots; ++i) {
    if (!f[i].used || f[i].disk != idx || f[i].times == 0) continue;
    // 64-bit, so that a range reaching the top of the sector numbers does not wrap. For a fault on
    // sectors 100-101, a transfer of 4 from 96 ends just before it and passes, while one of 5 hits
    // it.
    uint64_t first = f[i].first, end = first + uint32_t(f[i].count);
    if (lba >= end || uint64_t(lba) + (count ? count : 1) <= first) continue;
    DiskFaultKind k = DiskFaultKind(f[i].kind);
    if (k == kDiskFaultRead && write) continue;
    if (k == kDiskFaultWrite && !write) continue;
    if (f[i].times != 0xFFFF) f[i].times = uint16_t(f[i].times - 1);
    if (code) *code = f[i].code;
    return k;
  }
  return kDiskFaultNone;
}

int DiskDma(DiskUnit* d, bool write, uint32_t lba, uint32_t count, uint32_t phys) {
  uint32_t bytes = count * d->img.geo.sector_size;
  if (count == 0) return 0;
  // Testing lba first keeps the subtraction from wrapping.
  if (lba >= GeometrySectors(d->img.geo) || count > GeometrySectors(d->img.geo) - lba) return -1;
  if (!ArenaValid(phys, bytes)) return -1;
  uint16_t code = 0;
  // Comes after the range checks, so a refused transfer uses up no fault. A hit returns its
  // positive kind before any data moves, which callers can tell from the -1 of a bad range or
  // failed I/O.
  if (DiskFaultKind k = DiskFaultCheck(d, write, lba, count, &code)) return k;
  uint8_t* p = ArenaPtr(phys, bytes);
  int rc = write ? DiskImageWrite(d->img, lba, count, p) : DiskImageRead(d->img, lba, count, p);
  return rc == 0 ? 0 : -1;
}

void DiskTrace(const char* controller, int unit, bool write, uint32_t first, uint32_t count, unsigned result) {
  // Does not load the table; before a load the flag has its default, off.
  if (!g_table.trace) return;
  char line[128];
  snprintf(line, sizeof line, "%s unit=%d %s first=%u count=%u result=%X", controller, unit, write ? "write" : "read",
           first, count, result);
  MachineTrace("disk.log", line);
}
