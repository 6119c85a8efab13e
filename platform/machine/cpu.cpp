// Vectors, thunks and the interrupt flag. See cpu.h.
//
// Thunk pools (linear):
//   F0000-F7FFF  persistent thunks, 8 bytes each, found by id (ThunkPersistent)
//   F8000-F9FFF  local thunks of the programs, slot = (addr - F8000h) / 8
// Invariants:
//   1. A local thunk record carries the generation of the process that made
//      it; CallFar runs it only when that is this process's generation and
//      the slot is live in this process's table.
//   2. Persistent records are never rewritten once placed.
//   3. A local thunk of a program that waits for a spawned child (its
//      generation is on the "ANCESTRY" stack) is never run in the child: a
//      call goes on to its chain vector ("THUNKCHN"), or is a fault when it
//      has none.
#include "platform/machine/cpu.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"

namespace {

constexpr uint32_t kPersistentPool = 0xF0000;
constexpr uint32_t kPersistentSlots = 0x8000 / kThunkSize;
constexpr uint32_t kLocalPool = 0xF8000;
constexpr uint32_t kLocalSlots = 0x2000 / kThunkSize;
constexpr uint8_t kThunkOp = 0xF1;

struct Handler {
  const char* name;
  ThunkFn fn;
};

struct Local {
  ThunkFn fn = nullptr;
  void* ctx = nullptr;
};

struct ThunkState {
  Le16 persistent_count;
  Le16 local_cursor;
};
static_assert(sizeof(ThunkState) == 4);

std::unordered_map<ThunkId, Handler>& Handlers() {
  static std::unordered_map<ThunkId, Handler> h;
  return h;
}
std::vector<Local> g_locals(kLocalSlots);
bool g_if = true;
int g_irq_depth = 0;
constexpr int kMaxNesting = 8;
uint8_t g_serving[kMaxNesting] = {};

ThunkState* State() { return ArenaAt<ThunkState>(MachineStateSlot("THUNKS", sizeof(ThunkState))); }

// The vectors local thunks pass on to, by slot.
uint32_t ChainAt(uint32_t slot) { return MachineStateSlot("THUNKCHN", kLocalSlots * 4) + slot * 4; }

// Generations of the programs waiting for their spawned children.
struct Ancestry {
  Le16 depth;
  Le16 pad;
  Le32 generation[16];
};
Ancestry* Ancestors() { return ArenaAt<Ancestry>(MachineStateSlot("ANCESTRY", sizeof(Ancestry))); }

bool IsAncestor(uint32_t generation) {
  const Ancestry* a = Ancestors();
  for (uint16_t i = 0; i < a->depth && i < 16; ++i)
    if (uint32_t(a->generation[i]) == generation) return true;
  return false;
}

// The generation of this process image, taken when it attached: a spawned
// child counts the machine's generation on, but this image stays the same.
uint32_t g_generation = 0;
uint32_t Generation() { return g_generation; }

// The last call of the machine, for the watchdog (read from its signal
// handler: plain words, written in one store each).
volatile uint64_t g_calls = 0;
volatile uint32_t g_last_call = 0;  // INT: 1nnnAAh (n vector, AA AH); port: 2pppph

// The boot table, kept in the machine ("BOOTVEC").
uint32_t BootVectors() { return MachineStateSlot("BOOTVEC", 1024); }

// The local thunk record behind a vector, or null.
const ThunkRec* LocalRec(FarPtr p) {
  uint32_t at = Linear(p);
  if (at < kLocalPool || at >= kLocalPool + kLocalSlots * kThunkSize || (at - kLocalPool) % kThunkSize) return nullptr;
  const ThunkRec* r = ArenaAt<ThunkRec>(at);
  return r->op == kThunkOp && r->magic == 'L' ? r : nullptr;
}

}  // namespace

void RegisterHandler(ThunkId id, const char* name, ThunkFn fn) { Handlers()[id] = Handler{name, fn}; }

const char* HandlerName(ThunkId id) {
  auto it = Handlers().find(id);
  return it == Handlers().end() ? "unknown" : it->second.name;
}

void ThunkPlace(uint32_t at, ThunkId id) {
  ThunkRec* r = ArenaAt<ThunkRec>(at);
  r->op = kThunkOp;
  r->magic = 'P';
  r->id = id;
  r->generation = 0u;
}

FarPtr ThunkPersistent(ThunkId id) {
  ThunkState* st = State();
  uint16_t n = st->persistent_count;
  for (uint32_t i = 0; i < n; ++i) {
    const ThunkRec* r = ArenaAt<ThunkRec>(kPersistentPool + i * kThunkSize);
    if (r->magic == 'P' && r->id == id) return FarInSegment(kPersistentPool + i * kThunkSize, 0xF000);
  }
  if (n >= kPersistentSlots) MachineFault("no room for another persistent thunk (%u placed)", n);
  uint32_t at = kPersistentPool + n * kThunkSize;
  ThunkPlace(at, id);
  st->persistent_count = uint16_t(n + 1);
  return FarInSegment(at, 0xF000);
}

FarPtr ThunkLocal(ThunkFn fn, void* ctx) {
  ThunkState* st = State();
  uint16_t start = st->local_cursor;
  for (uint32_t k = 0; k < kLocalSlots; ++k) {
    uint32_t slot = (start + k) % kLocalSlots;
    if (g_locals[slot].fn) continue;
    g_locals[slot] = Local{fn, ctx};
    st->local_cursor = uint16_t((slot + 1) % kLocalSlots);
    uint32_t at = kLocalPool + slot * kThunkSize;
    ThunkRec* r = ArenaAt<ThunkRec>(at);
    r->op = kThunkOp;
    r->magic = 'L';
    r->id = uint16_t(slot);
    r->generation = Generation();
    PokeFar(ChainAt(slot), FarPtr{});
    return FarInSegment(at, 0xF800);
  }
  MachineFault("no room for another callback in this program (%u in use)", kLocalSlots);
}

FarPtr ThunkLocalHook(uint8_t n, ThunkFn fn, void* ctx, FarPtr* previous) {
  FarPtr old = GetVector(n);
  FarPtr t = ThunkLocal(fn, ctx);
  ThunkSetChain(t, old);
  SetVector(n, t);
  if (previous) *previous = old;
  return t;
}

void ThunkSetChain(FarPtr local, FarPtr chain) {
  uint32_t at = Linear(local);
  if (at < kLocalPool || at >= kLocalPool + kLocalSlots * kThunkSize) return;
  PokeFar(ChainAt((at - kLocalPool) / kThunkSize), chain);
}

void ThunkFreeLocal(FarPtr p) {
  uint32_t at = Linear(p);
  if (at < kLocalPool || at >= kLocalPool + kLocalSlots * kThunkSize) return;
  uint32_t slot = (at - kLocalPool) / kThunkSize;
  g_locals[slot] = Local{};
  ArenaAt<ThunkRec>(kLocalPool + slot * kThunkSize)->generation = 0u;
}

bool ThunkCallable(FarPtr p) {
  uint32_t at = Linear(p);
  if (!ArenaValid(at, kThunkSize)) return false;
  const ThunkRec* r = ArenaAt<ThunkRec>(at);
  if (r->op != kThunkOp) return false;
  if (r->magic == 'P') return Handlers().count(r->id) != 0;
  if (r->magic == 'L')
    return r->generation == Generation() && r->id < kLocalSlots && g_locals[r->id].fn != nullptr;
  return false;
}

void CallFar(FarPtr p, Regs& r) {
  uint32_t at = Linear(p);
  if (!ArenaValid(at, kThunkSize)) MachineFault("call to %04X:%04X, outside memory", p.seg, p.off);
  const ThunkRec* rec = ArenaAt<ThunkRec>(at);
  if (rec->op != kThunkOp || (rec->magic != 'P' && rec->magic != 'L'))
    MachineFault("call to %04X:%04X, which holds no code", p.seg, p.off);
  if (rec->magic == 'P') {
    auto it = Handlers().find(rec->id);
    if (it == Handlers().end())
      MachineFault("call to %04X:%04X: handler %04Xh is not part of %s", p.seg, p.off, uint16_t(rec->id),
                   MachineProgramName().c_str());
    it->second.fn(r, nullptr);
    return;
  }
  uint16_t slot = rec->id;
  if (slot < kLocalSlots && rec->generation != Generation() && IsAncestor(rec->generation)) {
    FarPtr chain = PeekFar(ChainAt(slot));
    if (chain.IsNull())
      MachineFault("call to %04X:%04X: a callback of the program waiting for this one (not called)", p.seg,
                   p.off);
    CallFar(chain, r);
    return;
  }
  if (rec->generation != Generation() || slot >= kLocalSlots || !g_locals[slot].fn)
    MachineFault("call to %04X:%04X: stale callback left by an earlier program (not called)", p.seg, p.off);
  Local l = g_locals[slot];
  l.fn(r, l.ctx);
}

FarPtr GetVector(uint8_t n) { return PeekFar(uint32_t(n) * 4); }
void SetVector(uint8_t n, FarPtr p) { PokeFar(uint32_t(n) * 4, p); }

void Int86(uint8_t n, Regs& r) {
  g_last_call = 0x1000000u | (uint32_t(n) << 8) | r.ah();
  g_calls = g_calls + 1;
  FarPtr v = GetVector(n);
  if (v.IsNull()) MachineFault("INT %02Xh has no handler", n);
  CallFar(v, r);
}

void Cli() { g_if = false; }

void Sti() {
  g_if = true;
  ClockPoll();
}

bool InterruptsEnabled() { return g_if; }

uint16_t PushF() { return uint16_t(0x0002 | (g_if ? kFlagInterrupt : 0)); }

void PopF(uint16_t flags) {
  bool was = g_if;
  g_if = (flags & kFlagInterrupt) != 0;
  if (g_if && !was) ClockPoll();
}

void DeliverInterrupts() {
  if (!MachineAttached()) return;
  if (g_if && g_irq_depth == 0) MachineTakeBreak();
  while (g_if && g_irq_depth < kMaxNesting) {
    int vec = PicAcknowledge();
    if (vec < 0) return;
    Regs r;
    g_if = false;
    g_serving[g_irq_depth] = uint8_t(vec);
    ++g_irq_depth;
    Int86(uint8_t(vec), r);
    --g_irq_depth;
    g_if = true;
  }
}

int InterruptDepth() { return g_irq_depth; }

int InterruptServing(int level) { return level >= 0 && level < g_irq_depth ? g_serving[level] : -1; }

bool InterruptServingVector(uint8_t vec) {
  for (int i = 0; i < g_irq_depth; ++i)
    if (g_serving[i] == vec) return true;
  return false;
}

CpuFiberState CpuSaveFiber() {
  CpuFiberState s;
  s.interrupts = g_if;
  s.depth = g_irq_depth;
  for (int i = 0; i < kMaxNesting; ++i) s.serving[i] = g_serving[i];
  s.delivering = ClockDelivering();
  return s;
}

void CpuRestoreFiber(const CpuFiberState& s) {
  g_if = s.interrupts;
  g_irq_depth = s.depth;
  for (int i = 0; i < kMaxNesting; ++i) g_serving[i] = s.serving[i];
  ClockSetDelivering(s.delivering);
}

// Process image state is reset when this process attaches (exec starts a
// fresh image anyway; tests attach several machines in one process).
void CpuAttach() {
  g_locals.assign(kLocalSlots, Local{});
  g_generation = Peek32(MachineStateSlot("PROCGEN", 4));
  g_if = true;
  g_irq_depth = 0;
}

void CpuSpawnBegin() {
  Ancestry* a = Ancestors();
  uint16_t d = a->depth;
  if (d >= 16) MachineFault("programs spawned %u deep", d);
  a->generation[d] = g_generation;
  a->depth = uint16_t(d + 1);
}

// Back from a spawned child (or a failed exec): the same image goes on, so
// its callbacks stay valid.
void CpuResume() {
  Ancestry* a = Ancestors();
  if (a->depth > 0 && uint32_t(a->generation[a->depth - 1]) == g_generation) a->depth = uint16_t(a->depth - 1);
  g_if = true;
  g_irq_depth = 0;
}

uint32_t CpuGeneration() { return g_generation; }

uint64_t MachineCallCount() { return g_calls; }

void MachineNotePort(uint16_t port) {
  g_last_call = 0x2000000u | port;
  g_calls = g_calls + 1;
}

void MachineWhere(char* out, size_t size) {
  uint32_t c = g_last_call;
  if (c >> 24 == 1)
    snprintf(out, size, "INT %02Xh AH=%02Xh", (c >> 8) & 0xFF, c & 0xFF);
  else if (c >> 24 == 2)
    snprintf(out, size, "port %04Xh", c & 0xFFFF);
  else
    snprintf(out, size, "none since it started");
}

void CpuSaveBootVectors() { ArenaWrite(BootVectors(), ArenaPtr(0, 1024), 1024); }

bool MachineVectorIsBootDefault(uint8_t n) { return GetVector(n) == PeekFar(BootVectors() + uint32_t(n) * 4); }

void CpuSweepVectors(bool ending) {
  for (int n = 0; n < 256; ++n) {
    FarPtr v = GetVector(uint8_t(n));
    bool changed = false;
    for (int depth = 0; depth < 16; ++depth) {
      const ThunkRec* r = LocalRec(v);
      if (!r) break;
      uint32_t gen = r->generation;
      bool mine = gen == Generation();
      if (mine ? !ending : MachineGenerationAlive(gen)) break;
      FarPtr chain = PeekFar(ChainAt((Linear(v) - kLocalPool) / kThunkSize));
      v = chain.IsNull() ? PeekFar(BootVectors() + uint32_t(n) * 4) : chain;
      changed = true;
    }
    if (changed) SetVector(uint8_t(n), v);
  }
}

void CpuPruneAncestry() {
  Ancestry* a = Ancestors();
  uint16_t kept = 0;
  for (uint16_t i = 0; i < a->depth && i < 16; ++i) {
    uint32_t g = a->generation[i];
    if (MachineGenerationAlive(g)) a->generation[kept++] = g;
  }
  a->depth = kept;
}
