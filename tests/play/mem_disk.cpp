/*
 * Builds a small FAT16 disk with the image tools in a temporary file, loads it into memory and
 * serves its sectors to the FAT mapper through a table of callbacks. The callbacks work on the
 * disk last given to MemDiskUse, so that call must precede any mount and the disk must outlive its
 * use. MemVolumeInit allocates the mount resources once; MemVolumeReset then prepares a clean
 * record for each mount.
 */
#include "tests/play/mem_disk.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/disk/disk_image.h"
#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "play/disk_layer.h"
#include "play/sys_header.h"
#include "ui/ems_services.h"

namespace {

MemDisk* g_disk = nullptr;
constexpr uint16_t kHeads = 16, kSpt = 63;

uint8_t BiosRead(uint8_t drive, uint8_t head, uint8_t sector_cyl, uint8_t cyl, FarPtr buf) {
  ++g_disk->reads;
  // The top two bits of sector_cyl are cylinder bits 8 and 9. With sector_cyl 0x41 and cyl 5, the
  // sector is 1 and the cylinder 0x100 + 5 = 261.
  uint32_t sector = sector_cyl & 0x3F, c = cyl | (uint32_t(sector_cyl & 0xC0) << 2);
  if (drive != 0x80 || sector == 0 || head >= kHeads || sector > kSpt) return 0x04;
  // Sectors count from 1, so sector 0 is refused above; cylinder 0, head 1, sector 1 gives LBA 63.
  uint64_t lba = (uint64_t(c) * kHeads + head) * kSpt + sector - 1;
  if ((lba + 1) * 512 > g_disk->bytes.size()) return 0x04;
  std::memcpy(ArenaPtr(buf, 512), g_disk->Sector(uint32_t(lba)), 512);
  return 0;
}

uint16_t DosIo(uint8_t drive, bool write, uint32_t first, uint16_t count, uint16_t, FarPtr buf) {
  ++g_disk->reads;
  // The sum is 64-bit, so a huge sector number from a damaged volume fails the range check instead
  // of wrapping. Refused calls still count as reads.
  uint64_t end = (uint64_t(g_disk->volume) + first + count) * 512;
  if (drive != 3 || end > g_disk->bytes.size()) return 0x0408;
  uint8_t* p = ArenaPtr(buf, uint32_t(count) * 512);
  uint8_t* d = g_disk->Sector(g_disk->volume + first);
  if (write)
    std::memcpy(d, p, size_t(count) * 512);
  else
    std::memcpy(p, d, size_t(count) * 512);
  return 0;
}

int32_t FileSize(const char* path) { return std::strstr(path, "MISSING") ? -1 : 1000; }

const FatSectorIo kIo = {BiosRead, DosIo, FileSize};

bool Build(bool extended, MemDisk* out) {
  char path[] = "/tmp/nk-memdisk-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  DiskGeometry geo{40, kHeads, kSpt, 512};
  DiskImage img;
  std::string error;
  std::vector<PartitionInfo> made;
  std::vector<PartitionRequest> parts;
  if (extended)
    parts = {{kPartExtended, 0, false}, {kPartFat16, 16000, true}, {kPartFat16, 18000, true}};
  else
    parts = {{kPartFat16, 34000, false}};
  bool ok = DiskImageCreate(path, geo) == 0 && DiskImageOpen(path, geo, true, &img) == 0 &&
            PartitionWriteTable(img, parts, &made, &error) == 0;
  // The volume under test is the last partition made: the only primary one, or the second logical
  // drive.
  PartitionInfo vol_part = ok ? made.back() : PartitionInfo{};
  FatFormatOptions opt;
  opt.sectors_per_cluster = 4;
  FatVolume vol;
  ok = ok && FatFormat(img, vol_part, opt, &error) == 0 && FatMount(&img, vol_part, &vol, &error) == 0;
  // Two separate runs of ten clusters give the file a break in its chain. At 2048 bytes a cluster,
  // the file ends 10 bytes short of its last cluster.
  std::vector<uint16_t> clusters;
  for (uint16_t c = 10; c < 20; ++c) clusters.push_back(c);
  for (uint16_t c = 30; c < 40; ++c) clusters.push_back(c);
  ok = ok && FatPlaceFile(&vol, "\\FILE.BIN", std::vector<uint8_t>(20 * 2048 - 10, 0x11), clusters, &error) == 0;
  ok = ok && FatMkdir(&vol, "\\SUB", 0, 0x21) == 0;
  ok = ok && FatPlaceFile(&vol, "\\SUB\\INNER.BIN", std::vector<uint8_t>(4 * 2048, 0x22), {50, 51, 52, 53},
                          &error) == 0;
  DiskImageClose(&img);
  if (ok) {
    out->bytes.resize(GeometrySectors(geo) * 512);
    FILE* f = fopen(path, "rb");
    ok = f && fread(out->bytes.data(), 1, out->bytes.size(), f) == out->bytes.size();
    if (f) fclose(f);
  }
  unlink(path);
  if (!ok) return false;
  out->volume = vol_part.first;
  out->partition = extended ? 1 : 0;
  out->ebr = extended ? made[0].first : 0;
  // Boot sector fields: 13 sectors per cluster, 14 reserved sectors, 16 FAT copies, 17 root
  // entries, 22 sectors per FAT. Root and data are relative to the volume start; 512 root entries
  // of 32 bytes would take 32 sectors.
  const uint8_t* b = out->Sector(out->volume);
  out->reserved = Get16(b + 14);
  out->spc = b[13];
  out->root = out->reserved + b[16] * Get16(b + 22);
  out->data = out->root + Get16(b + 17) * 32 / 512;
  return true;
}

}  // namespace

const MemDisk& MemDiskMake(bool extended) {
  static MemDisk built[2];
  static bool made[2] = {};
  if (!made[extended]) {
    if (!Build(extended, &built[extended])) std::abort();
    made[extended] = true;
  }
  return built[extended];
}

void MemDiskUse(MemDisk* d) {
  g_disk = d;
  d->reads = 0;
  FatSetSectorIo(&kIo);
}

void MemVolumeInit(MemVolume* m) {
  m->v.fat_handle = EmsAlloc(kFatPages);
  m->v.fat_frame = EmsPagePtr(3);
  uint16_t seg = 0, largest = 0;
  // 0x900 paragraphs are 36864 bytes.
  if (m->v.fat_handle < 0 || DosAllocMem(0x900, DosCurrentPsp(), &seg, &largest) != 0) std::abort();
  m->v.host_buffer = MakeFar(seg, 0);
}

FatVolumeRec* MemVolumeReset(MemVolume* m, const MemDisk& d) {
  // A fresh record drops all state of the previous mount, while the allocated pages and buffer
  // carry over so that repeated mounts do not allocate again.
  FatVolumeRec fresh;
  fresh.fat_handle = m->v.fat_handle;
  fresh.fat_frame = m->v.fat_frame;
  fresh.host_buffer = m->v.host_buffer;
  m->v = fresh;
  m->h.SetByte(kShDriveMethod + 3, uint8_t(kMethodAbios));
  m->h.SetByte(kShDriveUnit + 3, 0);
  m->h.SetByte(kShDrivePartition + 3, d.partition);
  DiskUseHeader(&m->h);
  return &m->v;
}
