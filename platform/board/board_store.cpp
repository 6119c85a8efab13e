// Board configuration, the board's machine record and its two files.
//
// Definitions:
//   booted board   a board whose record says present: its files exist and
//                  its configuration is the one read when the machine was
//                  created or reset (later edits of machine.ini take effect
//                  at the next reset, like every other device).
//
// Invariants:
//   1. In an attached program a booted board has both files open and mapped
//      (BoardDram, BoardRegFile); an absent board has neither.
//   2. Host pointers to the mappings stay in this process; the arena holds
//      only page numbers and board addresses.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/board/board_state.h"
#include "platform/machine/machine.h"

namespace {

// Turns the ini sections into checked configurations and keeps, per board, the descriptors and
// mappings this process holds. Boot copies a configuration into the machine record and opens the
// files with create set; a later attach opens them from the record alone, so the record must be
// filled in before BoardFilesOpen. A mapped DRAM file is what makes a board present, and the
// configuration and size queries and the allocator test for that first.
struct Files {
  int dram_fd = -1;
  int reg_fd = -1;
  uint8_t* dram = nullptr;
  // Kept beside the mapping so that munmap gets the length mmap was given, whatever the record
  // says by then.
  uint32_t dram_size = 0;
  uint8_t* reg = nullptr;
};
Files g_files[kBoardMax];

std::string Section(int n) { return "board" + std::to_string(n); }

int64_t GetInt(const std::string& sec, const char* key, int64_t def) {
  std::string error;
  int64_t v = def;
  if (!IniGetInt(MachineIni(), sec, key, def, &v, &error)) MachineFault("%s", error.c_str());
  return v;
}

bool GetBool(const std::string& sec, const char* key, bool def) {
  std::string error;
  bool v = def;
  if (!IniGetBool(MachineIni(), sec, key, def, &v, &error)) MachineFault("%s", error.c_str());
  return v;
}

[[noreturn]] void BadValue(const std::string& sec, const char* key, long long v, const char* rule) {
  MachineFault("machine.ini: [%s] %s = %lld: %s", sec.c_str(), key, v, rule);
}

// With create the file is cut to nothing and then extended, so it reads as zeros; without it the
// file must exist and keeps its contents.
int OpenFile(const std::string& path, uint32_t size, bool create) {
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) MachineFault("cannot open %s: %s", path.c_str(), strerror(errno));
  if (create && ftruncate(fd, size) != 0) MachineFault("cannot size %s: %s", path.c_str(), strerror(errno));
  // A mapping reaching past the end of the file would succeed and fault only when touched, so the
  // length is checked here.
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < off_t(size))
    MachineFault("%s is shorter than the board's %u bytes (reset the machine)", path.c_str(), size);
  return fd;
}

uint8_t* MapFile(int fd, uint32_t size, const std::string& path) {
  // MAP_SHARED lets stores reach the file, and with it the window slots mapped from the same
  // descriptor.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) MachineFault("cannot map %s: %s", path.c_str(), strerror(errno));
  return static_cast<uint8_t*>(p);
}

}  // namespace

BoardConfig BoardReadConfig(int n) {
  BoardConfig c;
  std::string sec = Section(n);
  bool listed = IniHasSection(MachineIni(), sec);
  // Board 0 exists unless disabled; the others also need a section of their own. The checks below
  // run for an absent board too, so a bad value in a disabled section still faults.
  c.present = GetBool(sec, "enabled", n == 0 || listed) && (n == 0 || listed);
  int64_t dram = GetInt(sec, "dram", 4 << 20);
  // Window slots map whole 8K pages, hence the step. 15M ends at F00000h, below the register pages
  // that start at F80000h.
  if (dram < 256 * 1024 || dram > 15 * 1024 * 1024 || dram % kBoardPageSize != 0)
    BadValue(sec, "dram", dram, "must be 256K to 15M in steps of 8K (2M and 4M are the usual sizes)");
  c.dram_bytes = uint32_t(dram);
  // The defaults are 60h, 5Ch, 58h and 54h for boards 0 to 3, far enough apart for three vectors
  // each.
  int64_t b = GetInt(sec, "interrupt", 0x60 - 4 * n);
  // FDh is the highest base whose B+2 is still a vector, FFh.
  if (b < 0x20 || b > 0xFD) BadValue(sec, "interrupt", b, "must be 20h to FDh (the board uses B, B+1 and B+2)");
  c.base_int = uint8_t(b);
  // Default ports keep clear of the serial, printer, disk and SCSI ports.
  static const uint16_t kDefaultPort[kBoardMax] = {0x2A0, 0x260, 0x2E0, 0x1A0};
  int64_t port = GetInt(sec, "port", kDefaultPort[n]);
  if (port < 0x100 || port > 0x3C0 || port % 4 != 0)
    BadValue(sec, "port", port, "must be 100h to 3C0h, a multiple of 4");
  c.port = uint16_t(port);
  int64_t irq = GetInt(sec, "irq", 10);
  if (irq != 10 && irq != 11) BadValue(sec, "irq", irq, "must be 10 or 11");
  c.irq = int(irq);
  int64_t fps = GetInt(sec, "fps", 30);
  if (fps != 30 && fps != 25) BadValue(sec, "fps", fps, "must be 30 or 25");
  c.fps = int(fps);
  std::string monitor = IniGet(MachineIni(), sec, "monitor", "dual");
  if (monitor != "dual" && monitor != "single")
    MachineFault("machine.ini: [%s] monitor = %s: must be dual or single", sec.c_str(), monitor.c_str());
  c.single_monitor = monitor == "single";
  c.display_block = GetBool(sec, "display_block", true);
  return c;
}

BoardRec* BoardRecOf(int n) {
  static const char* kNames[kBoardMax] = {"BOARD0", "BOARD1", "BOARD2", "BOARD3"};
  return ArenaAt<BoardRec>(MachineStateSlot(kNames[n], sizeof(BoardRec)));
}

// The range test must come before g_files is indexed.
bool BoardPresent(int n) { return n >= 0 && n < kBoardMax && ArenaAttached() && g_files[n].dram != nullptr; }

BoardConfig BoardGetConfig(int n) {
  BoardConfig c;
  if (!BoardPresent(n)) return c;
  const BoardRec* r = BoardRecOf(n);
  c.present = true;
  c.dram_bytes = r->dram_size;
  c.base_int = uint8_t(r->base_int);
  c.port = r->port;
  c.irq = r->irq;
  c.fps = r->fps;
  c.single_monitor = r->single_monitor != 0;
  c.display_block = r->display_block != 0;
  return c;
}

BoardTransferPorts BoardPorts(int n) {
  uint16_t p = BoardGetConfig(n).port;
  return BoardTransferPorts{uint16_t(p + kPortChannel[1]), uint16_t(p + kPortChannel[0]),
                            uint16_t(p + kPortChannel[3])};
}

uint16_t BoardDriverSegment(int n) { return BoardPresent(n) ? uint16_t(BoardRecOf(n)->driver_segment) : uint16_t(0); }

int BoardDramFd(int n) { return g_files[n].dram_fd; }
int BoardRegFd(int n) { return g_files[n].reg_fd; }
uint8_t* BoardRegFile(int n) { return g_files[n].reg; }
uint8_t* BoardDram(int n) { return g_files[n].dram; }

bool BoardFilesOpen(int n, bool create) {
  BoardFilesClose(n);
  const BoardRec* r = BoardRecOf(n);
  // The record decides here, because BoardPresent stays false until f.dram is set below.
  if (!r->present) return false;
  Files& f = g_files[n];
  std::string base = MachinePath("board" + std::to_string(n));
  f.dram_size = r->dram_size;
  f.dram_fd = OpenFile(base + ".bin", f.dram_size, create);
  f.reg_fd = OpenFile(base + ".reg", kRegFileSize, create);
  f.dram = MapFile(f.dram_fd, f.dram_size, base + ".bin");
  f.reg = MapFile(f.reg_fd, kRegFileSize, base + ".reg");
  return true;
}

// Each member is tested, so this may run on a board that was never opened, or twice.
void BoardFilesClose(int n) {
  Files& f = g_files[n];
  if (f.dram) munmap(f.dram, f.dram_size);
  if (f.reg) munmap(f.reg, kRegFileSize);
  if (f.dram_fd >= 0) close(f.dram_fd);
  if (f.reg_fd >= 0) close(f.reg_fd);
  f = Files{};
}

uint32_t BoardTotal(int n) { return BoardPresent(n) ? uint32_t(BoardRecOf(n)->dram_size) : 0u; }
uint32_t BoardAvailable(int n) { return BoardPresent(n) ? uint32_t(BoardRecOf(n)->alloc_floor) : 0u; }

// Hands out DRAM from the top down, zeroed; on failure *addr is left untouched.
bool BoardAllocate(int n, uint32_t bytes, uint32_t* addr) {
  if (!BoardPresent(n) || bytes == 0) return false;
  BoardRec* r = BoardRecOf(n);
  // Rounding in 64 bits keeps a huge request from wrapping to 0: FFFFFFF8h becomes 100000000h and
  // is refused. With the floor at 400000h, 100 bytes round to 112 and the block starts at 3FFF90h.
  uint64_t rounded = (uint64_t(bytes) + 15) & ~uint64_t(15);
  if (rounded > r->alloc_floor) return false;
  uint32_t at = uint32_t(r->alloc_floor - rounded);
  std::memset(BoardDram(n) + at, 0, size_t(rounded));
  r->alloc_floor = at;
  *addr = at;
  return true;
}
