// The real-mode address space of the machine: 16 MB of "ram.bin", mapped
// shared into every process attached to the machine.
//
// Layout (linear addresses):
//   000000-0003FF  interrupt vector table (256 far pointers)
//   000400-0004FF  BIOS data area
//   000500-0005FF  hosted DOS kernel data (owned by platform/dos)
//   000600-09FFFF  conventional memory, MCB chain (owned by platform/dos)
//   0A0000-0BFFFF  VGA memory (reached through the VGA device's accessors)
//   0C0000-0C7FFF  drivers installed at boot (EMS, VRAM): their device
//                  headers and data, placed with MachineDriverSegment
//   0C8000-0DFFFF  board memory windows
//   0E0000-0EFFFF  EMS page frame (four 16 KB pages)
//   0F0000-0FFFFF  ROM area: persistent thunks and BIOS tables
//   100000-FDFFFF  extended memory (physically addressed buffers)
//   FE0000-FFFFFF  machine state: device records that outlive one program
//
// Invariants:
//   1. Every access goes through ArenaPtr / Peek / Poke, which check bounds;
//      a bad address is a machine fault, never a host overrun.
//   2. Host pointers are never stored in the arena; far pointers and linear
//      addresses are.
//   3. A range remapped with ArenaRemap really aliases its backing file: a
//      pointer into it sees the newly mapped bytes after the next remap.
//   4. A hole (ArenaRemapHole) has nothing behind it: an accessor touching it
//      is a machine fault, as outside the address space, and a host pointer
//      kept into it faults on use.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kArenaSize = 16u * 1024 * 1024;
constexpr uint32_t kBdaBase = 0x400;
constexpr uint32_t kDosKernelBase = 0x500;
constexpr uint32_t kConventionalTop = 0xA0000;
constexpr uint32_t kVgaBase = 0xA0000;
constexpr uint32_t kDriverAreaBase = 0xC0000;
constexpr uint32_t kDriverAreaSize = 0x8000;
constexpr uint32_t kBoardWindowBase = 0xC8000;
constexpr uint32_t kEmsFrameBase = 0xE0000;
constexpr uint32_t kRomBase = 0xF0000;
constexpr uint32_t kExtendedBase = 0x100000;
constexpr uint32_t kMachineStateBase = 0xFE0000;
constexpr uint32_t kMachineStateSize = 0x20000;

// A far pointer as it is stored: offset first, then segment.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  bool IsNull() const { return off == 0 && seg == 0; }
  friend bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
};
static_assert(sizeof(FarPtr) == 4);

inline FarPtr MakeFar(uint16_t seg, uint16_t off) { return FarPtr{off, seg}; }
inline uint32_t Linear(FarPtr p) { return uint32_t(p.seg) * 16u + p.off; }
// The normal form: offset 0-15.
inline FarPtr Normalise(FarPtr p) {
  uint32_t lin = Linear(p);
  return FarPtr{uint16_t(lin & 15), uint16_t(lin >> 4)};
}
// A linear address below 1 MB + 64 KB as a normalised far pointer.
FarPtr FarFromLinear(uint32_t lin);
// A far pointer to `lin` with the given segment (offset = lin - seg*16).
FarPtr FarInSegment(uint32_t lin, uint16_t seg);

// True once ArenaAttach has mapped the machine's memory.
bool ArenaAttached();
// Maps `path` (created and sized on first use) as the arena. 0 or -errno.
int ArenaAttach(const char* path);
void ArenaDetach();

// Host pointer to `len` bytes at `lin`; faults when the range leaves the
// arena. The pointer is valid until the range is remapped.
uint8_t* ArenaPtr(uint32_t lin, uint32_t len);
inline uint8_t* ArenaPtr(FarPtr p, uint32_t len) { return ArenaPtr(Linear(p), len); }
// True when [lin, lin+len) lies inside the arena.
bool ArenaValid(uint32_t lin, uint32_t len);

uint8_t Peek8(uint32_t lin);
uint16_t Peek16(uint32_t lin);
uint32_t Peek32(uint32_t lin);
FarPtr PeekFar(uint32_t lin);
void Poke8(uint32_t lin, uint8_t v);
void Poke16(uint32_t lin, uint16_t v);
void Poke32(uint32_t lin, uint32_t v);
void PokeFar(uint32_t lin, FarPtr p);
void ArenaRead(uint32_t lin, void* dst, uint32_t len);
void ArenaWrite(uint32_t lin, const void* src, uint32_t len);
void ArenaFill(uint32_t lin, uint8_t v, uint32_t len);

// A packed record (alignment 1) at `lin`, bounds-checked for its size.
template <class T>
T* ArenaAt(uint32_t lin) {
  static_assert(alignof(T) == 1, "arena records are made of Le16/Le32 fields");
  return reinterpret_cast<T*>(ArenaPtr(lin, sizeof(T)));
}

// Maps `len` bytes of the file `fd` at `file_off` over the arena range at
// `lin` (host-page aligned), so that the range aliases the file.
// 0 or -errno. ArenaRestore puts the arena's own bytes back.
int ArenaRemap(uint32_t lin, uint32_t len, int fd, uint64_t file_off);
int ArenaRestore(uint32_t lin, uint32_t len);
// Makes the host-page aligned range a hole (invariant 4) until the next
// ArenaRemap or ArenaRestore over it. 0 or -errno.
int ArenaRemapHole(uint32_t lin, uint32_t len);
