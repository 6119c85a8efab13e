// A test machine with disks: [disks] entries and image drives in [dos].
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/disk_units.h"
#include "tests/disk/disk_tools.h"
#include "tests/support/test_machine.h"

// machine.ini text: the default one with `disks` ({key, value} of [disks])
// and `drives` ({letter key like "drive_d", value} of [dos]) set.
std::string DiskIniText(const std::vector<std::pair<std::string, std::string>>& disks,
                        const std::vector<std::pair<std::string, std::string>>& drives = {});

// Partitions a disk of the attached machine with one FAT16 primary
// partition over the whole disk (less the first track) and formats it.
PartitionInfo FormatWholeDisk(const std::string& disk, uint8_t cluster = 0);

// Waits (in machine time) until `done()` holds; fails the test after
// `limit` waits.
template <class F>
bool WaitFor(F done, int limit = 100000);

#include "platform/machine/clock.h"
template <class F>
bool WaitFor(F done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    HostYield();
  }
  return done();
}
