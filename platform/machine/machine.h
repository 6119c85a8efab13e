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
constexpr int kExitChainStop = 125;   // a program named in NK_STOP_AT was not started (tests)
constexpr int kExitMachineBusy = 126; // another program chain runs on the machine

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
// ./machine). Returns 0, or prints why and returns kExitNoMachine (no
// machine, or a bad machine.ini) or kExitMachineBusy.
//
// One program chain at a time: the first program of a chain (one started
// from outside, not by a program of the machine) takes the machine's lock,
// and every program it starts inherits it; while another chain holds it the
// attach is refused (or waits, see MachineSetBusyWait). The lock goes with
// the last process of its chain, killed or not; programs a killed chain
// left behind are reclaimed when the next program attaches.
int MachineAttach(const std::string& dir, const std::string& program);
void MachineDetach();
bool MachineAttached();
// How long a chain start waits for the machine when another chain holds it
// (seconds; 0, the default, refuses at once).
void MachineSetBusyWait(int seconds);
// True when this process started its chain (it took the lock itself).
bool MachineChainStart();
// This process is a program of the machine (HostedMain says so before it
// attaches): its host signals are taken (Ctrl-C, divide errors) and the
// wall-clock watchdog watches it. Tools and tests that attach themselves
// keep the host's defaults.
void MachineWatchThisProgram();

// Counts one more program of the exec chain against [machine] chain_limit
// (the programs started since the last input); past the limit the chain is
// stopped with kExitChainDepth. MachineExec counts itself; a command
// interpreter handing over from one batch file to another counts here.
void MachineChainStep();

// Program end. Functions registered here run once when the program ends:
// on return from its main, exit through DOS, a machine fault, and before an
// overlay exec replaces it (the program ends there too). Later ones run
// first. (platform/hosted offers them to programs as HostedAtExit.)
void MachineAtExit(void (*fn)());
// The program stays resident (DOS 31h): its end leaves the timer as it is.
void MachineEndResident();
// Ctrl-C from the host terminal (SIGINT) is taken at the next yield point
// with interrupts enabled and handed to this function (the DOS raises INT
// 23h there); without one the program ends as a machine fault.
void MachineSetBreakHook(void (*fn)());
// The host code address of the last divide error (for INT 0's handler to
// name where it happened), 0 before any.
uintptr_t MachineDivideAddress();
// Takes a pending Ctrl-C of the host terminal now (a yield point, or a
// check point of the DOS); forgets one that a child program took.
void MachineTakeBreak();
void MachineClearBreak();

// Settings checks: each module that reads a section of machine.ini
// registers one; all run when a machine is created and when a program
// attaches, so a bad value is reported with its file and line at once.
void RegisterSettingsCheck(const char* name, bool (*check)(const IniFile& ini, std::string* error));
bool MachineCheckSettings(const IniFile& ini, std::string* error);

// The host processes of the machine's programs: a program image is alive
// while its host process (pid and start time) exists. Used to reclaim what
// a killed program left in the machine.
struct HostProcess {
  uint32_t pid = 0;
  uint64_t start = 0;  // start time of the process (boot-relative)
};
HostProcess MachineThisProcess();
bool MachineProcessAlive(const HostProcess& p);
// True while the program image of `generation` runs (or waits for a child).
bool MachineGenerationAlive(uint32_t generation);

// Creates a machine directory with the default configuration, runs the boot
// steps (BIOS tables, DOS, drivers) and leaves it detached. 0 or an error
// printed to stderr and returned non-zero. `ini_text` replaces the default
// machine.ini when not empty. A directory that already holds a machine is
// refused unless `force` (then it is created anew, disk images and drive
// directories kept).
int MachineCreate(const std::string& dir, const std::string& ini_text, bool force = false);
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
