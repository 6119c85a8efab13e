// Fuzz target over the FAT mapper on damaged disks: FatMount, FatFindPath
// and FatBuildExtents on a sound in-memory disk (primary or logical drive)
// patched by the input. Every outcome must be a result: no crash, no read
// outside a buffer, no endless walk.
//
// Input: byte 0 bit 0 picks the disk (0 primary, 1 logical drive), bits
// 1-3 the mapper's partition number; then records {region, offset (16
// bits), length, bytes}: region 0 the MBR, 1 the first EBR, 2 the boot
// sector, 3 the FAT, 4 the root directory, 5 the EBR before the volume.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"
#include "play/fat_mapper.h"
#include "tests/play/mem_disk.h"
#include "tests/support/test_machine.h"

namespace {

std::string g_dir;
MemVolume g_volume;


void Setup() {
  if (!g_dir.empty()) return;
  g_dir = FuzzMachineAttach("FUZZ");
  MemVolumeInit(&g_volume);
}

uint32_t RegionSector(MemDisk& d, int region) {
  switch (region % 6) {
    case 0: return 0;
    case 1: return d.ebr;
    case 2: return d.volume;
    case 3: return d.volume + d.reserved;
    case 4: return d.volume + d.root;
    default: return d.volume >= 63 ? d.volume - 63 : 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  // One working copy a shape; the bytes patched are put back afterwards.
  static MemDisk disks[2] = {MemDiskMake(false), MemDiskMake(true)};
  MemDisk& d = disks[data[0] & 1];
  const MemDisk& sound = MemDiskMake(data[0] & 1);
  std::vector<std::pair<size_t, size_t>> patched;
  d.partition = uint8_t((data[0] >> 1) & 7);
  for (size_t at = 1; at + 4 <= size;) {
    int region = data[at];
    uint32_t off = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
    size_t len = data[at + 3];
    at += 4;
    if (len > size - at) len = size - at;
    size_t base = size_t(RegionSector(d, region)) * 512 + off;
    for (size_t i = 0; i < len && base + i < d.bytes.size(); ++i) d.bytes[base + i] = data[at + i];
    patched.push_back({base, len});
    at += len;
  }
  MemDiskUse(&d);
  FatVolumeRec* v = MemVolumeReset(&g_volume, d);
  if (FatMount(v, 'D') == 0) {
    for (const char* path : {"D:\\FILE.BIN", "D:\\SUB\\INNER.BIN", "D:\\SUB\\..\\FILE.BIN"}) {
      int32_t first = FatFindPath(v, path);
      if (first >= 0) FatBuildExtents(v, first, v->host_buffer);
    }
  }
  FatSetSectorIo(nullptr);
  // What the mapper wrote (nothing it should) and the patches go back.
  for (auto [base, len] : patched)
    for (size_t i = 0; i < len && base + i < d.bytes.size(); ++i) d.bytes[base + i] = sound.bytes[base + i];
  return 0;
}
