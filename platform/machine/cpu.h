// The processor as the hosted programs see it: a register block for software
// interrupts and far calls, the interrupt vector table, thunks (arena
// addresses that run native handlers), and the emulated interrupt flag.
//
// Thunks. A thunk is an 8-byte record in the arena (ThunkRec). Calling or
// interrupting to its address runs a handler:
//   - persistent: the record names a stable handler id (ThunkId); every
//     program that links the handler's code resolves it through the handler
//     table (RegisterHandler). BIOS, DOS, EMS and resident drivers use these.
//   - local: the record names a slot of this process's local table and the
//     process generation that made it; after an exec the generation differs,
//     and a call to it is reported as stale and never made.
// The bytes in front of a thunk (driver headers, signatures) are ordinary
// arena bytes.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"

constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagZero = 0x0040;
constexpr uint16_t kFlagInterrupt = 0x0200;

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  bool carry() const { return flags & kFlagCarry; }
  void set_carry(bool c) { flags = uint16_t(c ? (flags | kFlagCarry) : (flags & ~kFlagCarry)); }
  bool zero() const { return flags & kFlagZero; }
  void set_zero(bool z) { flags = uint16_t(z ? (flags | kFlagZero) : (flags & ~kFlagZero)); }
  FarPtr dsdx() const { return MakeFar(ds, dx); }
  FarPtr esdi() const { return MakeFar(es, di); }
  FarPtr dssi() const { return MakeFar(ds, si); }
  FarPtr esbx() const { return MakeFar(es, bx); }
};

using ThunkFn = void (*)(Regs& r, void* ctx);

// Stable handler ids. Ranges are owned by the layer that names them:
//   0x0100-0x01FF BIOS, 0x0200-0x02FF DOS, 0x0300-0x03FF EMS,
//   0x0400-0x04FF disk controllers and BIOS disk, 0x0500-0x05FF graphics
//   and input, 0x0600-0x06FF board and VRAM driver, 0x0700-0x07FF resident
//   drivers, 0x0800-0x08FF stand-ins, 0x7F00-0x7FFF tests.
using ThunkId = uint16_t;

// The 8-byte thunk record in the arena.
struct ThunkRec {
  uint8_t op;          // F1h: never a valid start of real code
  uint8_t magic;       // 'P' persistent, 'L' local
  Le16 id;             // handler id, or local slot
  Le32 generation;     // 0 for persistent thunks
};
static_assert(sizeof(ThunkRec) == 8);
constexpr uint32_t kThunkSize = sizeof(ThunkRec);

// Registers the code of a persistent handler in this program. A program
// links the handlers it can call; a thunk whose id is not registered here is
// reported as a machine fault when called.
void RegisterHandler(ThunkId id, const char* name, ThunkFn fn);
const char* HandlerName(ThunkId id);

// Writes a persistent thunk record at `at` (the caller owns the memory).
void ThunkPlace(uint32_t at, ThunkId id);
// The machine's one thunk for `id` in the ROM area, placed on first use.
FarPtr ThunkPersistent(ThunkId id);
// A per-process thunk calling fn(regs, ctx); valid until this process image
// ends (exec or exit).
FarPtr ThunkLocal(ThunkFn fn, void* ctx);
// Hooks vector n with a per-process thunk that remembers the vector it
// replaced (returned in *previous, for the handler to chain to). While this
// program waits for a spawned child, the child's calls through the hook go
// straight on to the remembered vector: the waiting program's code cannot
// run in the child, but the vector chain stays whole, as on the PC.
FarPtr ThunkLocalHook(uint8_t n, ThunkFn fn, void* ctx, FarPtr* previous);
// The vector a local thunk passes on to in a child (null: none).
void ThunkSetChain(FarPtr local, FarPtr chain);
// Frees a local thunk (its record becomes stale at once).
void ThunkFreeLocal(FarPtr p);
// True when `p` is the address of a thunk record that can be called now.
bool ThunkCallable(FarPtr p);

// Calls the thunk at `p` with the register block (a far call or the body of
// an interrupt). A stale local thunk, an unregistered handler or an address
// that is not a thunk is a machine fault with a message naming the address.
void CallFar(FarPtr p, Regs& r);

// The interrupt vector table.
FarPtr GetVector(uint8_t n);
void SetVector(uint8_t n, FarPtr p);

// Software INT n: dispatches through the vector table, so hooked and chained
// vectors run as on the PC. Handlers run with the interrupt flag as it was
// (DOS and BIOS services enable interrupts on entry).
void Int86(uint8_t n, Regs& r);

// The emulated interrupt flag. Sti delivers interrupts that became due.
void Cli();
void Sti();
bool InterruptsEnabled();
uint16_t PushF();        // the flags word with IF in bit 9
void PopF(uint16_t flags);

// Delivers pending hardware interrupts when the flag is set: each runs the
// vector of its IRQ with the flag clear, then the flag is restored. Called at
// yield points; device models never call handlers directly.
void DeliverInterrupts();
// The hardware interrupts being served now (on the running fiber): how many
// are nested, the vector served at each level (0 the outermost; -1 outside),
// and whether `vec` is served at any level. A handler learns from it what it
// interrupted, as on the PC it would from the interrupted stack.
int InterruptDepth();
int InterruptServing(int level);
bool InterruptServingVector(uint8_t vec);
