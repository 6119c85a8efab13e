// The arena: ram.bin mapped shared. See arena.h for the layout.
#include "platform/machine/arena.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

uint8_t* g_base = nullptr;
int g_fd = -1;

}  // namespace

FarPtr FarFromLinear(uint32_t lin) {
  if (lin >= 0x10FFF0) MachineFault("linear address %06Xh has no real-mode form", lin);
  return FarPtr{uint16_t(lin & 15), uint16_t(lin >> 4)};
}

FarPtr FarInSegment(uint32_t lin, uint16_t seg) {
  uint32_t base = uint32_t(seg) * 16u;
  if (lin < base || lin - base > 0xFFFF)
    MachineFault("linear address %06Xh is outside segment %04Xh", lin, seg);
  return FarPtr{uint16_t(lin - base), seg};
}

bool ArenaAttached() { return g_base != nullptr; }

int ArenaAttach(const char* path) {
  if (g_base) return 0;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size != off_t(kArenaSize) && ftruncate(fd, kArenaSize) != 0) {
    int e = errno;
    close(fd);
    return -e;
  }
  void* p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int e = errno;
    close(fd);
    return -e;
  }
  g_base = static_cast<uint8_t*>(p);
  g_fd = fd;
  return 0;
}

void ArenaDetach() {
  if (!g_base) return;
  munmap(g_base, kArenaSize);
  close(g_fd);
  g_base = nullptr;
  g_fd = -1;
}

bool ArenaValid(uint32_t lin, uint32_t len) {
  return lin <= kArenaSize && len <= kArenaSize - lin;
}

uint8_t* ArenaPtr(uint32_t lin, uint32_t len) {
  if (!g_base) MachineFault("memory access at %06Xh with no machine attached", lin);
  if (!ArenaValid(lin, len))
    MachineFault("memory access of %u bytes at %06Xh is outside the 16 MB address space", len, lin);
  return g_base + lin;
}

uint8_t Peek8(uint32_t lin) { return *ArenaPtr(lin, 1); }
uint16_t Peek16(uint32_t lin) { return Get16(ArenaPtr(lin, 2)); }
uint32_t Peek32(uint32_t lin) { return Get32(ArenaPtr(lin, 4)); }
FarPtr PeekFar(uint32_t lin) {
  const uint8_t* p = ArenaPtr(lin, 4);
  return FarPtr{Get16(p), Get16(p + 2)};
}
void Poke8(uint32_t lin, uint8_t v) { *ArenaPtr(lin, 1) = v; }
void Poke16(uint32_t lin, uint16_t v) { Put16(ArenaPtr(lin, 2), v); }
void Poke32(uint32_t lin, uint32_t v) { Put32(ArenaPtr(lin, 4), v); }
void PokeFar(uint32_t lin, FarPtr p) {
  uint8_t* b = ArenaPtr(lin, 4);
  Put16(b, p.off);
  Put16(b + 2, p.seg);
}
void ArenaRead(uint32_t lin, void* dst, uint32_t len) {
  if (len) std::memcpy(dst, ArenaPtr(lin, len), len);
}
void ArenaWrite(uint32_t lin, const void* src, uint32_t len) {
  if (len) std::memcpy(ArenaPtr(lin, len), src, len);
}
void ArenaFill(uint32_t lin, uint8_t v, uint32_t len) {
  if (len) std::memset(ArenaPtr(lin, len), v, len);
}

int ArenaRemap(uint32_t lin, uint32_t len, int fd, uint64_t file_off) {
  uint8_t* at = ArenaPtr(lin, len);
  long page = sysconf(_SC_PAGESIZE);
  if (lin % page || len % page || file_off % page) return -EINVAL;
  void* p = mmap(at, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, off_t(file_off));
  return p == MAP_FAILED ? -errno : 0;
}

int ArenaRestore(uint32_t lin, uint32_t len) { return ArenaRemap(lin, len, g_fd, lin); }
