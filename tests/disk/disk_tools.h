// Helpers of the disk tests: scratch directories, running outside tools
// (fsck.fat, mtools, nkdisk) without a shell, and building test volumes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/disk_image.h"
#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"

// A scratch directory removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Runs argv[0] (searched in PATH) with the arguments; returns the exit code
// and leaves stdout and stderr in *out. MTOOLS_SKIP_CHECK is set.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);
// The path of a program of this build (build/bin).
std::string BuildBin(const std::string& program);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);
// Deterministic bytes that differ for every (seed, position).
std::vector<uint8_t> PatternBytes(uint32_t seed, size_t n);

// Copies the partition's bytes into a file of its own (fsck.fat checks a
// whole device).
void ExtractPartition(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
                      const std::string& out);
void StorePartition(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
                    const std::string& in);
// fsck.fat -n on the partition: true when it reports nothing to repair;
// its output in *report.
bool FsckClean(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
               std::string* report);
// mtools' "-i image@@offset" for the partition.
std::string MtoolsImage(const std::string& image, const PartitionInfo& p, uint16_t sector_size);

// A disk with one FAT16 primary partition of `mb` megabytes, formatted.
struct TestDisk {
  std::string path;
  DiskGeometry geo;
  DiskImage img;
  PartitionInfo part;
  FatVolume vol;
};
void MakeFat16Disk(const std::string& path, uint32_t mb, uint8_t cluster, TestDisk* out,
                   uint16_t sector_size = 512);
