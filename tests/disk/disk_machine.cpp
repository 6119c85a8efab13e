/*
 * Builds configuration text by laying disk and drive settings over the default, and prepares a
 * disk of the attached machine by partitioning and then formatting it through the machine's own
 * image.
 */
#include "tests/disk/disk_machine.h"

#include <gtest/gtest.h>

#include "platform/machine/ini.h"

std::string DiskIniText(const std::vector<std::pair<std::string, std::string>>& disks,
                        const std::vector<std::pair<std::string, std::string>>& drives) {
  std::string text = TestMachine::DefaultIniText();
  for (const auto& [k, v] : disks) text = IniTextSet(text, "disks", k, v);
  for (const auto& [k, v] : drives) text = IniTextSet(text, "dos", k, v);
  return text;
}

PartitionInfo FormatWholeDisk(const std::string& disk, uint8_t cluster) {
  DiskUnit* d = DiskByName(disk);
  EXPECT_NE(d, nullptr) << disk;
  if (!d) return PartitionInfo{};
  std::vector<PartitionInfo> made;
  std::string error;
  // The first track is left out of the partition: with 60/16/63 that is 60480 - 63 = 60417
  // sectors.
  uint32_t sectors = GeometrySectors(d->img.geo) - d->img.geo.sectors;
  EXPECT_EQ(PartitionWriteTable(d->img, {{kPartFat16, sectors, false}}, &made, &error), 0) << error;
  FatFormatOptions opt;
  opt.sectors_per_cluster = cluster;
  EXPECT_EQ(FatFormat(d->img, made[0], opt, &error), 0) << error;
  return made[0];
}
