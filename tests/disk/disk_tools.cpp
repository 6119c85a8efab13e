/*
 * Gives the disk tests their host-side tools: scratch directories, running programs, whole-file
 * access, repeatable test data and ready-made FAT16 images. Outside checkers see a partition
 * either as a file copied out of the image or as the image with a byte offset. Byte positions are
 * the partition's first sector times the sector size, worked out in 64 bits so that large images
 * do not overflow.
 */
#include "tests/disk/disk_tools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

// mkdtemp writes the final name into its argument, hence a local array and not a literal. Without
// a directory no test could go on, so failure aborts the process.
ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/nkdisk-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  if (d == nullptr) std::abort();
  dir_ = d;
}

// The error_code form keeps a failed removal from throwing out of a destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Output goes to a temporary file instead of a pipe, so a tool that prints a lot cannot block
// while this function waits for it to exit. Returns the exit code, or -1 if the tool could not be
// started or was ended by a signal.
int RunTool(const std::vector<std::string>& argv, std::string* out) {
  char tmpl[] = "/tmp/nkdisk-out-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both streams share one descriptor and so one file position, which keeps them in the order
  // written instead of overwriting each other.
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  env_store.push_back("MTOOLS_SKIP_CHECK=1");
  std::vector<char*> env;
  // Pointers are taken only once env_store is complete, because a push_back may move the strings.
  for (std::string& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  close(fd);
  if (out) {
    std::vector<uint8_t> bytes = ReadFile(tmpl);
    out->assign(bytes.begin(), bytes.end());
  }
  unlink(tmpl);
  if (rc != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// NK_BIN in the environment overrides the build directory compiled in.
std::string BuildBin(const std::string& program) {
  const char* bin = std::getenv("NK_BIN");
  return std::string(bin ? bin : NK_BINARY_DIR "/bin") + "/" + program;
}

// A missing, empty or only partly read file gives an empty vector alike, so callers cannot tell
// these apart from the result.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  off_t size = lseek(fd, 0, SEEK_END);
  out.resize(size_t(size > 0 ? size : 0));
  if (!out.empty() && pread(fd, out.data(), out.size(), 0) != ssize_t(out.size())) out.clear();
  close(fd);
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The same seed gives the same bytes, so tests can regenerate expected data. Arithmetic wraps at
// 32 bits by design, and bits 16 to 23 are used because the low bits of such a generator repeat
// after short cycles.
std::vector<uint8_t> PatternBytes(uint32_t seed, size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345;
    v[i] = uint8_t(x >> 16);
  }
  return v;
}

void ExtractPartition(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
                      const std::string& out) {
  int in = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_GE(to, 0);
  loff_t from = loff_t(p.first) * sector_size, at = 0;
  size_t left = size_t(p.count) * sector_size;
  while (left > 0) {
    // The call may copy less than asked and advances both offsets itself, so the loop only reduces
    // what is left. A result of 0, as when the image ends inside the partition, fails the test.
    ssize_t n = copy_file_range(in, &from, to, &at, left, 0);
    ASSERT_GT(n, 0);
    left -= size_t(n);
  }
  close(in);
  close(to);
}

void StorePartition(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
                    const std::string& in) {
  std::vector<uint8_t> part = ReadFile(in);
  // Opened for reading and writing without truncation, so the rest of the image survives. The
  // file's whole length is written, so it must not be longer than the partition.
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(std::streamoff(uint64_t(p.first) * sector_size));
  f.write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
}

// `report` must not be null, as its text is searched after a zero exit code. The check runs on a
// copy with -n, which leaves the image itself unchanged.
bool FsckClean(const std::string& image, const PartitionInfo& p, uint16_t sector_size,
               std::string* report) {
  std::string part = image + ".part";
  ExtractPartition(image, p, sector_size, part);
  int rc = RunTool({"fsck.fat", "-n", "-v", part}, report);
  unlink(part.c_str());
  // fsck.fat -n exits 0 when nothing needs repairing.
  return rc == 0 && report->find("Leaving filesystem unchanged") == std::string::npos &&
         report->find("Perform changes") == std::string::npos;
}

std::string MtoolsImage(const std::string& image, const PartitionInfo& p, uint16_t sector_size) {
  // mtools takes a byte offset after "@@": a partition at sector 63 with 512-byte sectors gives
  // "@@32256".
  return image + "@@" + std::to_string(uint64_t(p.first) * sector_size);
}

void MakeFat16Disk(const std::string& path, uint32_t mb, uint8_t cluster, TestDisk* out,
                   uint16_t sector_size) {
  out->path = path;
  uint32_t per_cyl = 16u * 63 * sector_size;
  // Rounds up to whole cylinders and adds one, which leaves room for the sectors ahead of the
  // partition. With 20 MB and 512-byte sectors, 20971520 / 516096 rounds up to 41, so the disk
  // gets 42 cylinders.
  out->geo = DiskGeometry{uint16_t((uint64_t(mb) * 1024 * 1024 + per_cyl - 1) / per_cyl + 1), 16, 63,
                          sector_size};
  ASSERT_EQ(DiskImageCreate(path, out->geo), 0);
  ASSERT_EQ(DiskImageOpen(path, out->geo, true, &out->img), 0);
  std::vector<PartitionInfo> made;
  std::string error;
  uint32_t sectors = uint32_t(uint64_t(mb) * 1024 * 1024 / sector_size);
  ASSERT_EQ(PartitionWriteTable(out->img, {{kPartFat16, sectors, false}}, &made, &error), 0) << error;
  out->part = made[0];
  FatFormatOptions opt;
  opt.sectors_per_cluster = cluster;
  ASSERT_EQ(FatFormat(out->img, out->part, opt, &error), 0) << error;
  // The image stays open and the volume mounted for the caller. A failed step returns early with
  // `out` only partly filled.
  ASSERT_EQ(FatMount(&out->img, out->part, &out->vol, &error), 0) << error;
}
