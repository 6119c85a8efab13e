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

// Turns linear addresses into host pointers into one mapped file. The peeks, pokes and block calls
// reach memory through ArenaPtr, which tests attachment, then bounds, then holes. The remap calls
// swap what lies behind part of the mapping while its host addresses stay put, and update the hole
// table ArenaPtr consults. ArenaAttach must come first; ArenaDetach clears the pointer, descriptor
// and hole table for the next attach.
uint8_t* g_base = nullptr;
// Stays open after mmap because ArenaRestore maps from it again.
int g_fd = -1;

// Holes in 4 KB units, and the range that holds every hole (a superset once
// holes are filled again), so that most accesses pass with two compares.
constexpr uint32_t kHoleUnit = 4096;
bool g_hole[kArenaSize / kHoleUnit];
int g_holes = 0;
uint32_t g_hole_lo = 0, g_hole_hi = 0;

void MarkHoles(uint32_t lin, uint32_t len, bool hole) {
  // The first hole sets both bounds; a low bound left at 0 would never rise, since the code below
  // only lowers it.
  if (hole && g_holes == 0) g_hole_lo = g_hole_hi = lin;
  for (uint32_t u = lin / kHoleUnit; u < (lin + len + kHoleUnit - 1) / kHoleUnit; ++u) {
    // Skipping units already in the wanted state keeps g_holes exact when a range is marked twice.
    if (g_hole[u] == hole) continue;
    g_hole[u] = hole;
    g_holes += hole ? 1 : -1;
  }
  if (hole) {
    if (lin < g_hole_lo) g_hole_lo = lin;
    if (lin + len > g_hole_hi) g_hole_hi = lin + len;
  } else if (g_holes == 0) {
    g_hole_lo = g_hole_hi = 0;
  }
}

void CheckHoles(uint32_t lin, uint32_t len) {
  if (g_holes == 0 || len == 0 || lin >= g_hole_hi || lin + len <= g_hole_lo) return;
  uint32_t from = lin > g_hole_lo ? lin : g_hole_lo;
  uint32_t to = lin + len < g_hole_hi ? lin + len : g_hole_hi;
  // With a hole at D0000h, a 2-byte access at CFFFFh gives from D0000h and to D0001h, so unit D0h
  // is tested and the fault names D0000h.
  for (uint32_t u = from / kHoleUnit; u * kHoleUnit < to; ++u)
    if (g_hole[u])
      MachineFault("memory access of %u bytes at %06Xh reaches %06Xh, where nothing is mapped", len, lin,
                   u * kHoleUnit > lin ? u * kHoleUnit : lin);
}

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
  // A shorter file grows with zero bytes and a longer one is cut, so the whole mapping has file
  // behind it.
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
  MarkHoles(0, kArenaSize, false);
}

bool ArenaValid(uint32_t lin, uint32_t len) {
  // Subtracting avoids wrap-around: for lin FFFFF0h and len FFFFFFFFh, lin + len would wrap to
  // FFFFEFh and seem to fit.
  return lin <= kArenaSize && len <= kArenaSize - lin;
}

uint8_t* ArenaPtr(uint32_t lin, uint32_t len) {
  if (!g_base) MachineFault("memory access at %06Xh with no machine attached", lin);
  if (!ArenaValid(lin, len))
    MachineFault("memory access of %u bytes at %06Xh is outside the 16 MB address space", len, lin);
  CheckHoles(lin, len);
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
  // A zero length returns before ArenaPtr, so it never faults, whatever the address.
  if (len) std::memcpy(dst, ArenaPtr(lin, len), len);
}
void ArenaWrite(uint32_t lin, const void* src, uint32_t len) {
  if (len) std::memcpy(ArenaPtr(lin, len), src, len);
}
void ArenaFill(uint32_t lin, uint8_t v, uint32_t len) {
  if (len) std::memset(ArenaPtr(lin, len), v, len);
}

namespace {

// The host address of a range about to be remapped (holes allowed).
uint8_t* RemapTarget(uint32_t lin, uint32_t len, uint64_t file_off) {
  if (!g_base || !ArenaValid(lin, len)) return nullptr;
  long page = sysconf(_SC_PAGESIZE);
  // mmap replaces whole host pages only. The last test refuses hosts whose page is larger than a
  // hole unit: with 16 KB pages every remap gives -EINVAL.
  if (lin % page || len % page || file_off % page || kHoleUnit % page) return nullptr;
  return g_base + lin;
}

}  // namespace

int ArenaRemap(uint32_t lin, uint32_t len, int fd, uint64_t file_off) {
  if (!g_base || !ArenaValid(lin, len)) ArenaPtr(lin, len);  // the fault names the range
  uint8_t* at = RemapTarget(lin, len, file_off);
  if (!at) return -EINVAL;
  // MAP_FIXED replaces the old pages at the same host address, so g_base and pointers into the
  // range stay usable.
  void* p = mmap(at, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, off_t(file_off));
  if (p == MAP_FAILED) return -errno;
  MarkHoles(lin, len, false);
  return 0;
}

int ArenaRemapHole(uint32_t lin, uint32_t len) {
  if (!g_base || !ArenaValid(lin, len)) ArenaPtr(lin, len);
  uint8_t* at = RemapTarget(lin, len, 0);
  if (!at || lin % kHoleUnit || len % kHoleUnit) return -EINVAL;
  // PROT_NONE keeps the host addresses reserved and makes a stale pointer fault; the bytes in
  // ram.bin stay untouched for ArenaRestore.
  void* p = mmap(at, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (p == MAP_FAILED) return -errno;
  MarkHoles(lin, len, true);
  return 0;
}

// ArenaAttach maps the file from offset 0, so a linear address is also its file offset.
int ArenaRestore(uint32_t lin, uint32_t len) { return ArenaRemap(lin, len, g_fd, lin); }
