// The machine directory and a process's attachment to it.
//
// Machine-state area (FE0000h, 128 KB) layout:
//   +0     StateDir: magic "NKMS", count, next free offset, 96 entries of
//          {name[12], offset, size}
//   +0x800 the named records, 16-byte aligned, in the order first asked for
// Invariants:
//   1. A record's offset and size never change once allocated, so every
//      program of the machine finds it at the same address.
//   2. The area is zeroed only by MachineCreate and MachineReset.
//
// Process states: detached -> MachineAttach -> attached -> (MachineExec:
// devices detach, execve) | (MachineSpawn: devices detach, child runs,
// devices re-attach) | MachineDetach -> detached.
#include "platform/machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/internal.h"
#include "platform/machine/le.h"

namespace fs = std::filesystem;

namespace {

// A directory entry for one named record. The name is zero-padded to 12 bytes and has no
// terminator when it uses all 12; the offset counts from the start of the state area, not from the
// start of the arena.
struct StateEntry {
  char name[12];
  Le32 offset;
  Le32 size;
};
// Twelve header bytes and 96 entries of 20 bytes make 1932, which fits below the first record at
// 0x800 (2048). The layout is shared by programs that attach at different times, so the fields are
// fixed-width and little-endian.
struct StateDir {
  char magic[4];
  Le16 count;
  Le16 pad;
  Le32 next;
  StateEntry e[96];
};
static_assert(sizeof(StateDir) <= 0x800);
constexpr uint32_t kStateData = 0x800;

struct DriverEntry {
  char name[12];
  Le16 seg;
  Le16 paras;
};
// Allocation table of the driver area, itself kept as the state record DRVAREA. That record is
// zero when first allocated, which already means no drivers and no paragraphs used.
struct DriverDir {
  Le16 count;
  Le16 next_para;  // paragraphs used from C000:0000
  DriverEntry e[32];
};

// Kept in the arena because an exec replaces the process: a plain variable could not count across
// the programs of a chain.
struct ChainRec {
  Le32 depth;  // programs started since the last input
};

struct BootStep {
  int order;
  const char* name;
  void (*fn)();
};

// Absolute path without a trailing slash while attached, empty when detached.
std::string g_dir;
std::string g_program = "HOST";
IniFile g_ini;
bool g_attached = false;
// A function-local static is built on first use, so a registration made by another file's static
// initializer works whatever order the initializers run in. The other registries below follow the
// same pattern.
std::vector<DeviceModel>& Devices() {
  static std::vector<DeviceModel> d;
  return d;
}
std::vector<BootStep>& BootSteps() {
  static std::vector<BootStep> b;
  return b;
}
// Descriptors of the trace logs by file name, opened on first use by MachineTrace.
std::map<std::string, int> g_log_fds;

void CloseLogs() {
  for (auto& [name, fd] : g_log_fds) close(fd);
  g_log_fds.clear();
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Attaches the processor first, then the core devices, then the registered ones in registration
// order. With `resume` the process image is the one that ran before, so CpuResume keeps its
// callbacks instead of starting a new attachment.
void DevicesAttach(bool resume = false) {
  if (resume)
    CpuResume();
  else
    CpuAttach();
  // What programs that are gone left in the vector table goes first.
  CpuPruneAncestry();
  CpuSweepVectors(false);
  PicAttach();
  PitAttach();
  for (const DeviceModel& d : Devices())
    if (d.attach) d.attach();
}

// Exact reverse of DevicesAttach, so a device can still use the PIC, the PIT and devices
// registered earlier while it detaches.
void DevicesDetach() {
  auto& devs = Devices();
  for (auto it = devs.rbegin(); it != devs.rend(); ++it)
    if (it->detach) it->detach();
  PitDetach();
  PicDetach();
}

// `ok` reports whether the file could be opened; an existing empty file gives true and an empty
// string.
std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream f(path, std::ios::binary);
  *ok = bool(f);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct ClockSet {
  ClockMode mode = ClockMode::kVirtual;
  uint64_t watchdog_us = 0;     // machine time without progress
  uint64_t wall_watchdog_ms = 0;  // wall time without progress (virtual clock)
};

constexpr int64_t kWatchdogMax = 1000000000;

// Reads the clock settings of machine.ini and the environment variables
// that override them; false with a message on a bad value.
bool ClockSettings(const IniFile& ini, ClockSet* c, std::string* err) {
  std::string m = IniGet(ini, "machine", "clock", "virtual");
  const IniEntry* e = IniFind(ini, "machine", "clock");
  // With the override in force, `e` is dropped so that an error names NK_CLOCK instead of a line
  // of machine.ini that was not used.
  if (const char* env = getenv("NK_CLOCK")) m = env, e = nullptr;
  if (m == "virtual") {
    c->mode = ClockMode::kVirtual;
  } else if (m == "realtime") {
    c->mode = ClockMode::kRealtime;
  } else {
    *err = (e ? IniWhere(ini, *e) : "NK_CLOCK: ") + "[machine] clock must be virtual or realtime, not '" + m + "'";
    return false;
  }
  int64_t w = 0, wall = 0;
  if (!IniGetIntIn(ini, "machine", "watchdog", 3600, 0, kWatchdogMax, &w, err)) return false;
  if (!IniGetIntIn(ini, "machine", "wall_watchdog", 60, 0, kWatchdogMax, &wall, err)) return false;
  // atoll gives 0 for text that is not a number, and 0 turns the watchdog off. The default of 3600
  // seconds becomes 3,600,000,000 microseconds, hence the 64-bit arithmetic.
  if (const char* env = getenv("NK_WATCHDOG")) w = atoll(env);
  if (const char* env = getenv("NK_WALL_WATCHDOG")) wall = atoll(env);
  c->watchdog_us = w > 0 ? uint64_t(w) * 1000000 : 0;
  // Wall time is limited under the virtual clock only; in realtime mode the setting is read and
  // checked but yields 0.
  c->wall_watchdog_ms = wall > 0 && c->mode == ClockMode::kVirtual ? uint64_t(wall) * 1000 : 0;
  return true;
}

// Runs the clock parser for its errors and throws the values away; AttachDir parses again to get
// them. The chain limit is checked here too, so MachineChainStep can ignore the error text later.
bool MachineSettingsCheck(const IniFile& ini, std::string* err) {
  ClockSet c;
  int64_t n;
  return ClockSettings(ini, &c, err) && IniGetIntIn(ini, "machine", "chain_limit", 200, 0, kWatchdogMax, &n, err);
}

struct SettingsCheck {
  const char* name;
  bool (*check)(const IniFile&, std::string*);
};
std::vector<SettingsCheck>& Checks() {
  // The machine's own check is in the list from the start, so it runs before the registered ones
  // and its name cannot be taken by another.
  static std::vector<SettingsCheck> c{{"machine", MachineSettingsCheck}};
  return c;
}

std::vector<void (*)()>& ExitHooks() {
  static std::vector<void (*)()> h;
  return h;
}

// The program ends: its exit functions run (each once, the latest first),
// and the timer goes back to the BIOS's rate unless it stays resident.
bool g_resident = false;
// Read by AttachDir, so it has to be set before the attach for the signal handlers to be installed
// there.
bool g_watched = false;  // a program of the machine (HostedMain)
void ProgramEnds() {
  auto& hooks = ExitHooks();
  while (!hooks.empty()) {
    void (*fn)() = hooks.back();
    // Removed before the call: if the function faults, Fault comes back into ProgramEnds and goes
    // on with the remaining ones instead of calling this one again.
    hooks.pop_back();
    fn();
  }
  if (!g_resident && g_attached) PitRestoreBiosRate();
}

// LockTake compares directories as text, so one spelling is needed. From /home, "./machine/"
// becomes "/home/machine/" and then "/home/machine".
std::string AbsDir(const std::string& dir) {
  std::error_code ec;
  std::string d = fs::absolute(dir, ec).lexically_normal().string();
  if (!d.empty() && d.back() == '/') d.pop_back();
  return d;
}

// Settings are checked before the lock is taken, and the lock is held before the arena is mapped,
// so a refused start changes nothing in the machine. After the mapping succeeds the order is
// generation, process table, clock, devices, signals.
int AttachDir(const std::string& dir) {
  std::string err;
  g_dir = AbsDir(dir);
  if (!fs::exists(g_dir + "/ram.bin")) {
    fprintf(stderr, "nk: no machine in %s (make one with: nkmachine create %s)\n", g_dir.c_str(), g_dir.c_str());
    g_dir.clear();
    return kExitNoMachine;
  }
  ClockSet clock;
  if (!IniLoad(g_dir + "/machine.ini", &g_ini, &err) || !MachineCheckSettings(g_ini, &err) ||
      !ClockSettings(g_ini, &clock, &err)) {
    fprintf(stderr, "nk: %s\n", err.c_str());
    g_dir.clear();
    g_ini = IniFile{};
    return kExitNoMachine;
  }
  int rc = LockTake(g_dir);
  if (rc != 0) {
    g_dir.clear();
    g_ini = IniFile{};
    return rc;
  }
  rc = ArenaAttach((g_dir + "/ram.bin").c_str());
  if (rc != 0) {
    fprintf(stderr, "nk: cannot map %s/ram.bin: %s\n", g_dir.c_str(), strerror(-rc));
    LockRelease();
    g_dir.clear();
    return kExitNoMachine;
  }
  // A program started from this one with no directory of its own finds the same machine through
  // MachineAttach. The path is absolute, so a change of working directory does not matter.
  setenv("NK_MACHINE", g_dir.c_str(), 1);
  // Set before the steps below, because MachineTrace drops text while detached and a fault during
  // device attach should reach faults.log.
  g_attached = true;
  g_resident = false;
  // The slot holds a counter that stays in the arena between programs: an attach that finds 7
  // stores 8 and enters the process table as generation 8.
  uint32_t gen = MachineStateSlot("PROCGEN", 4);
  Poke32(gen, Peek32(gen) + 1);
  ProcsAdd(Peek32(gen));
  ClockAttach(clock.mode, clock.watchdog_us);
  MachineSetRunning();
  if (MachineChainStart()) {
    // A new chain: nothing of an earlier one runs any more.
    ArenaAt<ChainRec>(MachineStateSlot("CHAIN", sizeof(ChainRec)))->depth = 0u;
  }
  DevicesAttach();
  // After the PIT is attached, so that a new chain starts at the BIOS rate and not at one left by
  // an earlier chain.
  if (MachineChainStart()) PitRestoreBiosRate();
  if (g_watched) SignalsAttach(g_program, clock.wall_watchdog_ms);
  ClockRestartPacing();
  return 0;
}

// Ends the process through std::exit and never returns; the callers therefore leave va_end out and
// need no code after a fault. The message is cut at 1023 characters.
[[noreturn]] void Fault(int code, const char* fmt, va_list ap) {
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, ap);
  fprintf(stderr, "nk: machine fault: %s\n", buf);
  fflush(stderr);
  if (g_attached) MachineTrace("faults.log", buf);
  // The program's own exit functions still run (the executive puts its
  // vectors back); a fault inside one ends the rest.
  static bool in_fault = false;
  if (!in_fault) {
    in_fault = true;
    ProgramEnds();
  }
  CloseLogs();
  std::exit(code);
}

}  // namespace

const std::string& MachineDir() { return g_dir; }
std::string MachinePath(const std::string& rel) { return g_dir + "/" + rel; }
const IniFile& MachineIni() { return g_ini; }
const std::string& MachineProgramName() { return g_program; }
void MachineSetProgramName(const std::string& name) { g_program = Upper(name); }
bool MachineAttached() { return g_attached; }

// Does nothing when already attached, even if another directory is given. An empty `dir` means
// NK_MACHINE, and failing that "machine" in the working directory.
int MachineAttach(const std::string& dir, const std::string& program) {
  if (g_attached) return 0;
  if (!program.empty()) MachineSetProgramName(program);
  std::string d = dir;
  if (d.empty()) {
    const char* env = getenv("NK_MACHINE");
    d = env && *env ? env : "machine";
  }
  return AttachDir(d);
}

// Exit functions run while devices still work. The vector sweep and the process table need the
// arena, so it is unmapped after them, and the lock goes last so that no other chain gets in while
// records are changing.
void MachineDetach() {
  if (!g_attached) return;
  ProgramEnds();
  DevicesDetach();
  // The program is gone: no vector may point into it.
  CpuSweepVectors(true);
  ProcsRemove(CpuGeneration());
  if (g_watched) SignalsDetach();
  ClockDetach();
  CloseLogs();
  ArenaDetach();
  LockRelease();
  g_attached = false;
  g_dir.clear();
  g_ini = IniFile{};
}

void MachineEndResident() { g_resident = true; }

void MachineWatchThisProgram() { g_watched = true; }

void MachineAtExit(void (*fn)()) { ExitHooks().push_back(fn); }

void RegisterSettingsCheck(const char* name, bool (*check)(const IniFile&, std::string*)) {
  for (const SettingsCheck& c : Checks())
    if (strcmp(c.name, name) == 0) return;
  Checks().push_back(SettingsCheck{name, check});
}

bool MachineCheckSettings(const IniFile& ini, std::string* error) {
  for (const SettingsCheck& c : Checks())
    if (!c.check(ini, error)) return false;
  return true;
}

// Counts one more program start. With a limit of 200 the 200th start passes and is stored; the
// next gives 201, faults and reports 200. A limit of 0 turns the check off.
void MachineChainStep() {
  if (!g_attached) return;
  ChainRec* chain = ArenaAt<ChainRec>(MachineStateSlot("CHAIN", sizeof(ChainRec)));
  int64_t limit = 200;
  std::string err;
  IniGetInt(g_ini, "machine", "chain_limit", 200, &limit, &err);
  uint32_t depth = uint32_t(chain->depth) + 1;
  if (limit > 0 && depth > uint64_t(limit))
    MachineFaultCode(kExitChainDepth, "%u programs started one another with no input in between; the chain is stopped",
                     depth - 1);
  chain->depth = depth;
}

// The first registration of a name wins and a repeat is ignored. The order of registration is also
// the attach order.
void RegisterDevice(const DeviceModel& d) {
  for (const DeviceModel& x : Devices())
    if (strcmp(x.name, d.name) == 0) return;
  Devices().push_back(d);
}

void RegisterBootStep(int order, const char* name, void (*fn)()) {
  for (const BootStep& b : BootSteps())
    if (strcmp(b.name, name) == 0) return;
  BootSteps().push_back(BootStep{order, name, fn});
}

namespace {

// Runs the boot steps in order on a freshly zeroed, attached arena.
int Boot() {
  auto steps = BootSteps();
  // Steps with equal order keep their registration order. Sorting is done on a copy, so the
  // registry itself stays as it was.
  std::stable_sort(steps.begin(), steps.end(), [](const BootStep& a, const BootStep& b) { return a.order < b.order; });
  for (const BootStep& b : steps) b.fn();
  return 0;
}

// Boots the machine in `dir` anew: takes the machine (a chain that runs on
// it refuses the boot), zeroes ram.bin and its state directory, runs the
// boot steps and detaches.
int AttachForBoot(const std::string& dir, bool wipe_state) {
  std::string d = AbsDir(dir);
  // Created if absent because LockTake needs an existing ram.bin. The contents are left alone
  // until the lock is held.
  int fd = open((d + "/ram.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "nk: cannot create %s/ram.bin: %s\n", d.c_str(), strerror(errno));
    return 1;
  }
  int rc = LockTake(d);
  if (rc != 0) {
    close(fd);
    return rc;
  }
  // Boot needs an arena whose state area is valid before devices attach.
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, kArenaSize) != 0) {
    fprintf(stderr, "nk: cannot create %s/ram.bin: %s\n", d.c_str(), strerror(errno));
    close(fd);
    LockRelease();
    return 1;
  }
  // The lock stays: LockTake holds it through a descriptor of its own, and closing this separate
  // one does not release it.
  close(fd);
  if (wipe_state) {
    std::error_code ec;
    fs::remove_all(d + "/state", ec);
    fs::create_directories(d + "/state", ec);
  }
  if (ArenaAttach((d + "/ram.bin").c_str()) != 0) {
    LockRelease();
    return 1;
  }
  // AttachDir asks for records at once, and MachineStateSlot faults without the magic, so the
  // header is written in a short attachment of its own. The count is already 0 from the
  // truncation.
  StateDir* sd = ArenaAt<StateDir>(kMachineStateBase);
  memcpy(sd->magic, "NKMS", 4);
  sd->next = kStateData;
  ArenaDetach();
  std::string caller = g_program;
  g_program = "BOOT";
  // LockTake sees the same directory already locked and returns 0, so the lock taken above covers
  // the whole boot.
  rc = AttachDir(d);
  if (rc == 0) {
    Boot();
    // Saved after the boot steps have filled the table and before MachineDetach sweeps it.
    CpuSaveBootVectors();
    MachineDetach();
  } else {
    LockRelease();
  }
  g_program = caller;
  return rc;
}

}  // namespace

int MachineCreate(const std::string& dir, const std::string& ini_text, bool force) {
  if (!force && fs::exists(dir + "/machine.ini")) {
    fprintf(stderr, "nk: %s already holds a machine (nkmachine create --force %s makes it anew)\n", dir.c_str(),
            dir.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(dir + "/state", ec);
  if (ec) {
    fprintf(stderr, "nk: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  std::string text = ini_text;
  if (text.empty()) {
    bool ok;
    text = ReadFile(MachineDataDir() + "/machine.ini", &ok);
    if (!ok) {
      fprintf(stderr, "nk: the default configuration %s/machine.ini is missing\n", MachineDataDir().c_str());
      return 1;
    }
  }
  IniFile probe;
  std::string err;
  if (!IniParse(text, dir + "/machine.ini", &probe, &err) || !MachineCheckSettings(probe, &err)) {
    fprintf(stderr, "nk: %s\n", err.c_str());
    return 1;
  }
  // The machine remembers where its host programs and data are, so that a
  // chain of programs started from anywhere finds them.
  if (!IniFind(probe, "host", "bin")) text = IniTextSet(text, "host", "bin", MachineHostBinDir());
  if (!IniFind(probe, "host", "data")) text = IniTextSet(text, "host", "data", MachineDataDir());
  // A machine that runs keeps its settings: the machine is taken first.
  std::string d = AbsDir(dir);
  // An empty ram.bin is enough for LockTake to find and lock; AttachForBoot gives it its size.
  int fd = open((d + "/ram.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  int rc = LockTake(d);
  if (rc != 0) return rc;
  // Written before the boot, since AttachDir loads the settings from this file.
  std::ofstream(d + "/machine.ini", std::ios::binary) << text;
  rc = AttachForBoot(d, true);
  LockRelease();
  return rc;
}

int MachineReset(const std::string& dir) {
  if (!fs::exists(dir + "/machine.ini")) {
    fprintf(stderr, "nk: no machine in %s\n", dir.c_str());
    return kExitNoMachine;
  }
  return AttachForBoot(dir, true);
}

// Finds or allocates a record and returns its arena address. Names are compared on their first 12
// bytes, so longer names that agree there share one record. Asking with another size is a fault,
// because programs would disagree about the layout.
uint32_t MachineStateSlot(const char* name, uint32_t size) {
  StateDir* sd = ArenaAt<StateDir>(kMachineStateBase);
  if (memcmp(sd->magic, "NKMS", 4) != 0) MachineFault("the machine state area is damaged (reset the machine)");
  char key[12] = {};
  memcpy(key, name, strnlen(name, sizeof key));
  uint16_t n = sd->count;
  for (uint16_t i = 0; i < n; ++i) {
    if (memcmp(sd->e[i].name, key, sizeof key) == 0) {
      if (uint32_t(sd->e[i].size) != size)
        MachineFault("machine record %s has %u bytes, asked for %u", name, uint32_t(sd->e[i].size), size);
      return kMachineStateBase + sd->e[i].offset;
    }
  }
  // Rounds up to 16: after a 4-byte record at 0x800 `next` is 0x804, and the following record
  // starts at 0x810.
  uint32_t off = (uint32_t(sd->next) + 15) & ~15u;
  if (n >= 96 || off + size > kMachineStateSize) MachineFault("no room for machine record %s", name);
  memcpy(sd->e[n].name, key, sizeof key);
  sd->e[n].offset = off;
  sd->e[n].size = size;
  sd->next = off + size;
  sd->count = uint16_t(n + 1);
  ArenaFill(kMachineStateBase + off, 0, size);
  return kMachineStateBase + off;
}

// Gives a driver a fixed segment in the driver area. A known name gets its earlier segment back
// whatever size is passed; a new one of 100 bytes takes 7 paragraphs after those in use.
uint16_t MachineDriverSegment(const char* name, uint32_t size) {
  DriverDir* dd = ArenaAt<DriverDir>(MachineStateSlot("DRVAREA", sizeof(DriverDir)));
  char key[12] = {};
  memcpy(key, name, strnlen(name, sizeof key));
  uint32_t paras = (size + 15) / 16;
  for (uint16_t i = 0; i < dd->count; ++i)
    if (memcmp(dd->e[i].name, key, sizeof key) == 0) return dd->e[i].seg;
  uint32_t next = dd->next_para;
  if (dd->count >= 32 || (next + paras) * 16 > kDriverAreaSize)
    MachineFault("no room for driver %s in the driver area", name);
  DriverEntry& e = dd->e[uint16_t(dd->count)];
  memcpy(e.name, key, sizeof key);
  e.seg = uint16_t(kDriverAreaBase / 16 + next);
  e.paras = uint16_t(paras);
  dd->next_para = uint16_t(next + paras);
  dd->count = uint16_t(dd->count + 1);
  return e.seg;
}

void MachineFault(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Fault(kExitFault, fmt, ap);
}

void MachineFaultCode(int code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Fault(code, fmt, ap);
}

void MachineTrace(const char* log, const std::string& text) {
  if (!g_attached) return;
  auto it = g_log_fds.find(log);
  int fd;
  if (it == g_log_fds.end()) {
    // Append mode puts the line at the current end even if another program wrote in between, and
    // O_CLOEXEC keeps the descriptor out of programs started later. A failed open drops the line
    // and is tried again next time.
    fd = open(MachinePath(std::string("state/") + log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    g_log_fds[log] = fd;
  } else {
    fd = it->second;
  }
  std::string line = std::to_string(ClockNow()) + " " + g_program + " " + text + "\n";
  ssize_t w = write(fd, line.data(), line.size());
  (void)w;
  MachineNoteProgress();
}

void MachineNoteInput() {
  if (!g_attached) return;
  ArenaAt<ChainRec>(MachineStateSlot("CHAIN", sizeof(ChainRec)))->depth = 0u;
  MachineNoteProgress();
}

namespace {

// The pointers refer to the caller's strings, which must outlive the result. The closing null is
// the end mark execv requires.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

void Resume() {
  // The child moved the clock and changed devices: start from the machine.
  ClockSet clock;
  std::string err;
  // A setting that no longer parses falls back to the virtual clock without watchdogs instead of
  // ending the program.
  if (!ClockSettings(g_ini, &clock, &err)) clock = ClockSet{};
  ClockDetach();
  ClockAttach(clock.mode, clock.watchdog_us);
  MachineSetRunning();
  DevicesAttach(true);
  ClockRestartPacing();
}

}  // namespace

// Replaces this program with another and returns only on failure, with a negative errno. The start
// is counted first and taken back if it does not happen.
int MachineExec(const std::string& host_path, const std::vector<std::string>& argv) {
  if (!g_attached) return -ENODEV;
  MachineChainStep();
  ChainRec* chain = ArenaAt<ChainRec>(MachineStateSlot("CHAIN", sizeof(ChainRec)));
  if (access(host_path.c_str(), X_OK) != 0) {
    chain->depth = uint32_t(chain->depth) - 1;
    return -errno;
  }
  fflush(stdout);
  fflush(stderr);
  // The program ends here: the next one finds none of its callbacks.
  ProgramEnds();
  DevicesDetach();
  CloseLogs();
  uint32_t gen = CpuGeneration();
  ProcsRemove(gen);
  if (g_watched) SignalsDetach();
  std::vector<char*> v = Argv(argv);
  // The lock is not released: its descriptor stays open across the exec, which keeps the machine
  // with this chain.
  execv(host_path.c_str(), v.data());
  // Saved at once, since the calls that restore the attachment may change errno.
  int e = errno;
  chain->depth = uint32_t(chain->depth) - 1;
  ProcsAdd(gen);
  Resume();
  if (g_watched) {
    ClockSet clock;
    std::string err;
    ClockSettings(g_ini, &clock, &err);
    SignalsAttach(g_program, clock.wall_watchdog_ms);
  }
  return -e;
}

// Runs a program as a child and waits for it. Returns its exit code, 128 plus the signal number if
// a signal ended it (137 for signal 9), or a negative errno if it could not be started. The exit
// functions do not run and the chain count is untouched.
int MachineSpawn(const std::string& host_path, const std::vector<std::string>& argv) {
  if (!g_attached) return -ENODEV;
  if (access(host_path.c_str(), X_OK) != 0) return -errno;
  // Puts this program's buffered output ahead of what the child prints.
  fflush(stdout);
  fflush(stderr);
  DevicesDetach();
  CloseLogs();
  CpuSpawnBegin();
  if (g_watched) SignalsSuspend(true);
  std::vector<char*> v = Argv(argv);
  pid_t pid = fork();
  if (pid == 0) {
    execv(host_path.c_str(), v.data());
    // _exit skips the atexit functions and stream buffers copied from the parent; the parent sees
    // a failed exec as exit code 127.
    _exit(127);
  }
  int status = 0;
  int rc;
  if (pid < 0) {
    rc = -errno;
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  Resume();
  if (g_watched) SignalsSuspend(false);
  return rc;
}

// NK_BIN wins, then the path stored in the attached machine's settings by MachineCreate, then the
// build directory. An empty value counts as not set at both steps.
std::string MachineHostBinDir() {
  if (const char* env = getenv("NK_BIN"); env && *env) return env;
  if (g_attached) {
    std::string b = IniGet(g_ini, "host", "bin", "");
    if (!b.empty()) return b;
  }
  return std::string(NK_BINARY_DIR) + "/bin";
}

std::string MachineDataDir() {
  if (const char* env = getenv("NK_DATA"); env && *env) return env;
  if (g_attached) {
    std::string d = IniGet(g_ini, "host", "data", "");
    if (!d.empty()) return d;
  }
  return std::string(NK_SOURCE_DIR) + "/data";
}
