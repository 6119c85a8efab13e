// A machine is a directory (NK_MACHINE, default ./machine) holding what
// outlives one program: machine.ini, ram.bin, ems.bin, board*.bin, disk
// images, the drives' host directories and state/ (clock, traces, logs).
//
// A process attaches to the machine at start (MachineAttach), which maps the
// arena, starts the clock where the last program left it, and attaches every
// registered device model; it detaches at exit. Programs hand control to one
// another with MachineExec (a real execve: the caller is replaced) or
// MachineSpawn (the caller waits for the child and resumes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/ini.h"

// Exit codes the platform itself uses.
constexpr int kExitFault = 120;       // machine fault (bad address, stale thunk, ...)
constexpr int kExitWatchdog = 121;    // a wait that could never end
constexpr int kExitScriptEnd = 122;   // the input script ran out while a program waited
constexpr int kExitChainDepth = 123;  // runaway exec chain
constexpr int kExitNoMachine = 124;   // no machine to attach to

// The machine's directory (absolute), "" before attach.
const std::string& MachineDir();
// A path inside the machine directory.
std::string MachinePath(const std::string& rel);
// machine.ini of the attached machine.
const IniFile& MachineIni();
// The name this program goes by in traces (upper case, no extension).
const std::string& MachineProgramName();
void MachineSetProgramName(const std::string& name);

// A person or a script gave input: the exec-chain limit counts the programs
// started since the last input, so only a runaway chain is stopped.
void MachineNoteInput();

// Attaches this process to the machine in `dir` ("" = NK_MACHINE, then
// ./machine). Returns 0, or prints why and returns kExitNoMachine.
int MachineAttach(const std::string& dir, const std::string& program);
void MachineDetach();
bool MachineAttached();

// Creates a machine directory with the default configuration, runs the boot
// steps (BIOS tables, DOS, drivers) and leaves it detached. 0 or an error
// printed to stderr and returned non-zero. `ini_text` replaces the default
// machine.ini when not empty.
int MachineCreate(const std::string& dir, const std::string& ini_text);
// Clears memory and state of an existing machine and boots it again, keeping
// machine.ini, drives and disk images.
int MachineReset(const std::string& dir);

// Device models and boot steps register themselves (see platform/hosted).
struct DeviceModel {
  const char* name;
  void (*attach)();   // process start, and after a spawned child returned
  void (*detach)();   // process end and before exec/spawn (may be null)
};
void RegisterDevice(const DeviceModel& d);
// Boot steps run in `order` when a machine is created or reset, with the
// arena attached and zeroed.
void RegisterBootStep(int order, const char* name, void (*fn)());

// A named record in the machine-state area of the arena, allocated on first
// use and found again by every later program. Returns its linear address;
// `size` must be the same every time. Faults when the area is full.
uint32_t MachineStateSlot(const char* name, uint32_t size);

// A named block of the boot-time driver area (C000:0000-C7FF:000F) for a
// driver's device header and resident data; paragraph aligned, offset 0 of
// the returned segment is the start of the block. Found again by name in
// every later program; faults when the area is full.
uint16_t MachineDriverSegment(const char* name, uint32_t size);

// A machine fault: prints "nk: machine fault: ..." to stderr, appends it to
// state/faults.log, and exits with kExitFault (or the given code).
[[noreturn]] void MachineFault(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void MachineFaultCode(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Appends one line to state/<log> (created on first use), prefixed with the
// machine time in microseconds and the program name:
//   "<time> <PROGRAM> <text>"
void MachineTrace(const char* log, const std::string& text);

// Replaces this process with `host_path` on the same machine: devices
// detach, the clock is saved, and the exec depth is checked against the
// limit. Returns only on failure, with -errno.
int MachineExec(const std::string& host_path, const std::vector<std::string>& argv);
// Runs `host_path` as a child on the same machine and waits; returns its exit
// code (or -errno when it could not start). Devices re-attach afterwards.
int MachineSpawn(const std::string& host_path, const std::vector<std::string>& argv);
// The directory of the host binaries (NK_BIN, or the build's bin directory).
std::string MachineHostBinDir();
// The directory of the installation data (NK_DATA, or the source's data/).
std::string MachineDataDir();
