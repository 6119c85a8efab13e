/*
 * Builds the machine text, the drive header and the stamped disks that the AT-bus tests share,
 * with helpers for checking buffers and logs. The header's drives match the disks in the text,
 * except one that names an absent target. StampDisk writes through the image, not the drivers, so
 * FirstBadSector checks a driver against independent data.
 */
#include "tests/diskat/diskat_machine.h"

#include <gtest/gtest.h>

#include "platform/disk/disk_units.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/arena.h"
#include "platform/machine/le.h"

std::string AtBusIniText(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> disks = {
      {"disk0", "disk0.img, 100/4/17"},      {"disk1", "disk1.img, 30/4/17"},
      {"disk2", "disk2.img, 20/4/32"},       {"disk3", "disk3.img, 20/4/32/1024"},
      {"disk4", "disk4.img, 20/4/32/1024"},  {"disk5", "disk5.img, 20/4/32"},
      {"at0", "disk0"},                      {"at1", "disk1"},
      {"scsi0.0", "disk2"},                  {"scsi0.3", "disk3"},
      {"scsi2.0", "disk4"},                  {"scsi5.3", "disk5"},
      {"trace", "yes"},
  };
  for (const auto& e : extra) disks.push_back(e);
  return DiskIniText(disks);
}

// All drives start at kMethodNone, so only those named below can be used. Adapter entries are
// words, so adapter 2 lies at +4.
SysHeader AtBusHeader() {
  SysHeader h{};
  for (int d = 0; d < kSysDrives; ++d) h.SetByte(uint16_t(kShDriveMethod + d), uint8_t(kMethodNone));
  auto drive = [&](int d, char method, uint8_t unit) {
    h.SetByte(uint16_t(kShDriveMethod + d), uint8_t(method));
    h.SetByte(uint16_t(kShDriveUnit + d), unit);
  };
  drive(kDriveAt0, 'm', 0);
  drive(kDriveAt1, 'm', 1);
  drive(kDriveScsi0t0, 'o', 0);
  drive(kDriveScsi0t3, 'o', 3);
  drive(kDriveScsi2t0, 'q', 0);
  drive(kDriveScsi5t3, 't', 3);
  drive(kDriveNoTarget, 'o', 5);
  for (int a : {0, 2, 5}) h.SetWord(uint16_t(kShScsiAdapters + 2 * a), 1);
  return h;
}

void StampDisk(const std::string& disk) {
  DiskUnit* d = DiskByName(disk);
  ASSERT_NE(d, nullptr) << disk;
  uint32_t size = d->img.geo.sector_size, sectors = GeometrySectors(d->img.geo);
  std::vector<uint8_t> buf(size * 64);
  for (uint32_t s = 0; s < sectors; s += 64) {
    // The last batch may be short: 6800 sectors are 106 batches of 64 and one of 16.
    uint32_t n = sectors - s < 64 ? sectors - s : 64;
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t w = 0; w < size; w += 4) Put32(&buf[i * size + w], s + i);
    ASSERT_EQ(DiskImageWrite(d->img, s, n, buf.data()), 0);
  }
}

int FirstBadSector(uint32_t buffer, int32_t first, int count, uint32_t size) {
  for (int i = 0; i < count; ++i)
    for (uint32_t w = 0; w < size; w += 4)
      if (Peek32(buffer + uint32_t(i) * size + w) != uint32_t(first + i)) return i;
  return -1;
}

uint32_t TransferBuffer() {
  uint16_t seg = 0, largest = 0;
  // 2100h paragraphs are 132 KB. EXPECT is used because ASSERT cannot return from a function with
  // a value.
  EXPECT_EQ(DosAllocMem(0x2100, DosCurrentPsp(), &seg, &largest), 0);
  return uint32_t(seg) * 16;
}

int CountTraceLines(const std::string& log, const std::string& what) {
  int n = 0;
  // Searching resumes one character on, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}
