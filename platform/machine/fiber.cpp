// Fibers on the program's one thread (see fiber.h).
//
// A made fiber's memory, from low to high addresses:
//   [map, lo)   guard area, no access (kGuardBytes)
//   [lo, hi)    the stack, filled with kFiberFill when made
// The main fiber has no map; lo and hi are the bounds of the program's own
// stack as the thread library reports them.
//
// Invariants:
//   1. g_current is the fiber whose stack the processor runs on.
//   2. Every live made fiber is in g_fibers, so a guard fault finds it.
//   3. The machine state (CpuFiberState) of a fiber that does not run is in
//      its record; the running fiber's is in the processor model.
#include "platform/machine/fiber.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <vector>

#include "platform/machine/internal.h"
#include "platform/machine/machine.h"

#if defined(__SANITIZE_ADDRESS__)
#define NK_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NK_FIBER_ASAN 1
#endif
#endif
#ifdef NK_FIBER_ASAN
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define NK_NO_ASAN __attribute__((no_sanitize_address))
#else
#define NK_NO_ASAN
#endif

struct Fiber {
  ucontext_t ctx;
  uint8_t* map = nullptr;  // null for the main fiber
  size_t map_size = 0;
  uintptr_t lo = 0, hi = 0;
  uintptr_t saved_sp = 0;
  FiberEntry entry = nullptr;
  void* arg = nullptr;
  CpuFiberState cpu;
  std::vector<uint8_t> kept;   // the per-fiber variables while switched out
  void* fake_stack = nullptr;  // the sanitizer's, while switched out
};

namespace {

#ifdef NK_FIBER_ASAN
constexpr size_t kStackFloor = 1024 * 1024;
#else
constexpr size_t kStackFloor = 256 * 1024;
#endif
constexpr size_t kGuardBytes = 64 * 1024;
constexpr size_t kSignalStackBytes = 1024 * 1024;

struct Kept {
  void* var;
  size_t size;
};
std::vector<Kept>& KeptVars() {
  static std::vector<Kept> k;
  return k;
}

void SaveKept(Fiber* f) {
  f->kept.clear();
  for (const Kept& k : KeptVars()) {
    const uint8_t* p = static_cast<const uint8_t*>(k.var);
    f->kept.insert(f->kept.end(), p, p + k.size);
  }
}

void LoadKept(const Fiber* f) {
  size_t at = 0;
  for (const Kept& k : KeptVars()) {
    uint8_t* p = static_cast<uint8_t*>(k.var);
    for (size_t i = 0; i < k.size; ++i, ++at) p[i] = at < f->kept.size() ? f->kept[at] : 0;
  }
}

Fiber* g_main = nullptr;
Fiber* g_current = nullptr;
Fiber* g_previous = nullptr;  // the fiber the last switch came from
std::vector<Fiber*> g_fibers;
FiberGuardHandler g_guard = nullptr;
bool g_fault_handler = false;
struct sigaction g_old_segv, g_old_bus;

size_t PageSize() { return size_t(sysconf(_SC_PAGESIZE)); }
size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void MakeMain() {
  if (g_main) return;
  g_main = new Fiber;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      g_main->lo = uintptr_t(addr);
      g_main->hi = uintptr_t(addr) + size;
    }
    pthread_attr_destroy(&attr);
  }
  g_current = g_main;
}

// Runs on the fiber switched to, right after the switch.
void Arrived() {
#ifdef NK_FIBER_ASAN
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(g_current->fake_stack, &bottom, &size);
  g_current->fake_stack = nullptr;
  // The sanitizer's own view of the stack we came from is the best one.
  if (g_previous && !g_previous->map && bottom && size) {
    g_previous->lo = uintptr_t(bottom);
    g_previous->hi = uintptr_t(bottom) + size;
  }
#endif
}

void Trampoline() {
  Arrived();
  Fiber* f = g_current;
  f->entry(f->arg);
  MachineFault("a fiber's entry routine returned");
}

// The C library's own switch. Under the address sanitizer its wrapper of
// swapcontext only warns and clears stack shadows the fiber annotations
// below keep exactly, so the library's function is called directly.
int SwapContext(ucontext_t* from, const ucontext_t* to) {
#ifdef NK_FIBER_ASAN
  using Fn = int (*)(ucontext_t*, const ucontext_t*);
  static Fn fn = [] {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* f = libc ? dlsym(libc, "swapcontext") : nullptr;
    return f ? reinterpret_cast<Fn>(f) : static_cast<Fn>(swapcontext);
  }();
  return fn(from, to);
#else
  return swapcontext(from, to);
#endif
}

void Switch(Fiber* to, bool final) {
  Fiber* from = g_current;
  from->cpu = CpuSaveFiber();
  SaveKept(from);
  from->saved_sp = uintptr_t(__builtin_frame_address(0));
  g_previous = from;
  g_current = to;
  CpuRestoreFiber(to->cpu);
  LoadKept(to);
#ifdef NK_FIBER_ASAN
  __sanitizer_start_switch_fiber(final ? nullptr : &from->fake_stack, reinterpret_cast<const void*>(to->lo),
                                 to->hi - to->lo);
#else
  (void)final;
#endif
  SwapContext(&from->ctx, &to->ctx);
  Arrived();
}

void PassOn(int sig, siginfo_t* si, void* uc) {
  struct sigaction& old = sig == SIGSEGV ? g_old_segv : g_old_bus;
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
    old.sa_sigaction(sig, si, uc);
    return;
  }
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
    return;
  }
  // Returning re-runs the faulting access, which now ends the program.
  signal(sig, SIG_DFL);
}

}  // namespace

uintptr_t SignalCodeAddress(void* uc) {
#if defined(__x86_64__)
  return uintptr_t(static_cast<ucontext_t*>(uc)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(static_cast<ucontext_t*>(uc)->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

namespace {

void OnFault(int sig, siginfo_t* si, void* uc) {
  uintptr_t a = uintptr_t(si->si_addr);
  for (Fiber* f : g_fibers) {
    if (a >= uintptr_t(f->map) && a < f->lo) {
      if (g_guard) g_guard(f, a, SignalCodeAddress(uc));
      break;
    }
  }
  PassOn(sig, si, uc);
}

void InstallFaultHandler() {
  if (g_fault_handler) return;
  g_fault_handler = true;
  stack_t ss{};
  void* m = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m != MAP_FAILED) {
    ss.ss_sp = m;
    ss.ss_size = kSignalStackBytes;
    sigaltstack(&ss, nullptr);
  }
  struct sigaction sa{};
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, &g_old_segv);
  sigaction(SIGBUS, &sa, &g_old_bus);
}

}  // namespace

Fiber* FiberMain() {
  MakeMain();
  return g_main;
}

Fiber* FiberCurrent() {
  MakeMain();
  return g_current;
}

Fiber* FiberCreate(size_t bytes, FiberEntry entry, void* arg) {
  MakeMain();
  InstallFaultHandler();
  size_t page = PageSize();
  size_t stack = RoundUp(bytes < kStackFloor ? kStackFloor : bytes, page);
  size_t total = stack + kGuardBytes;
  void* m = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  if (mprotect(m, kGuardBytes, PROT_NONE) != 0) {
    munmap(m, total);
    return nullptr;
  }
  Fiber* f = new Fiber;
  f->map = static_cast<uint8_t*>(m);
  f->map_size = total;
  f->lo = uintptr_t(m) + kGuardBytes;
  f->hi = uintptr_t(m) + total;
  f->entry = entry;
  f->arg = arg;
  f->cpu = CpuFiberState{};
#ifdef NK_FIBER_ASAN
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(f->lo), stack);
#endif
  for (uintptr_t p = f->lo; p < f->hi; p += sizeof(uint64_t))
    *reinterpret_cast<uint64_t*>(p) = 0x5A5A5A5A5A5A5A5Aull;
  getcontext(&f->ctx);
  f->ctx.uc_stack.ss_sp = reinterpret_cast<void*>(f->lo);
  f->ctx.uc_stack.ss_size = stack;
  f->ctx.uc_link = nullptr;
  makecontext(&f->ctx, Trampoline, 0);
  g_fibers.push_back(f);
  return f;
}

void FiberDelete(Fiber* f) {
  if (!f || f == g_main || f == g_current) return;
  for (size_t i = 0; i < g_fibers.size(); ++i)
    if (g_fibers[i] == f) g_fibers.erase(g_fibers.begin() + long(i));
#ifdef NK_FIBER_ASAN
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(f->lo), f->hi - f->lo);
#endif
  munmap(f->map, f->map_size);
  delete f;
}

void FiberKeepPerFiber(void* var, size_t size) {
  for (const Kept& k : KeptVars())
    if (k.var == var) return;
  KeptVars().push_back(Kept{var, size});
}

void FiberSwitch(Fiber* to) {
  MakeMain();
  if (!to || to == g_current) return;
  Switch(to, false);
}

void FiberExitTo(Fiber* to) {
  MakeMain();
  if (!to || to == g_current) MachineFault("a fiber ended by switching to itself");
  Switch(to, true);
  MachineFault("an ended fiber was switched to");
}

uintptr_t FiberStackLow(const Fiber* f) { return f->lo; }
uintptr_t FiberStackHigh(const Fiber* f) { return f->hi; }

uintptr_t FiberSavedSp(const Fiber* f) {
  if (f == g_current) return uintptr_t(__builtin_frame_address(0));
  return f->saved_sp;
}

NK_NO_ASAN void FiberReadStack(const Fiber* f, uintptr_t at, void* out, size_t n) {
  auto* o = static_cast<volatile uint8_t*>(out);
  for (size_t i = 0; i < n; ++i) {
    uintptr_t p = at + i;
    o[i] = p >= f->lo && p < f->hi ? *reinterpret_cast<const volatile uint8_t*>(p) : 0;
  }
}

NK_NO_ASAN size_t FiberUnusedFrom(const Fiber* f, uintptr_t from) {
  if (from < f->lo) from = f->lo;
  uintptr_t p = from;
  while (p < f->hi && *reinterpret_cast<const volatile uint8_t*>(p) == kFiberFill) ++p;
  return p - from;
}

NK_NO_ASAN void FiberFillStack(uintptr_t lo, uintptr_t hi) {
  for (uintptr_t p = lo; p < hi; ++p) *reinterpret_cast<volatile uint8_t*>(p) = kFiberFill;
}

void FiberSetGuardHandler(FiberGuardHandler fn) {
  g_guard = fn;
  InstallFaultHandler();
}
