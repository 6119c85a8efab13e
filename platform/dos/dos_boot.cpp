// Boot step, device model and registration of the hosted DOS.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_int21.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"

namespace {

// Sets up DOS inside the machine and ties each host program that attaches to it. DosRegister
// enters the handlers, the device and the boot step; DosBoot then builds the kernel record,
// memory, environment, vectors, drives and directories. The kernel record lies in machine memory,
// while the two flags here belong to the host program, so a program that attaches to a booted
// machine must mount the drives for itself. Detaching undoes this unless an exec is in progress.
bool g_mounted = false;
bool g_faults_applied = false;  // [faults] armed for this program

// Looks for the mark that DosBoot writes into the kernel record.
bool Booted() {
  uint32_t lin = MachineStateSlot("dos.kernel", sizeof(DosKernel));
  return std::memcmp(ArenaAt<DosKernel>(lin)->magic, "DOSK", 4) == 0;
}

void CritFail(Regs& r, void*) { r.set_al(kDosCritFail); }
void Int22(Regs&, void*) {}

// Ctrl-C of the host terminal, at a yield point.
void HostBreak() {
  // Without a current PSP there is no program to interrupt, and DosBreak may end the running one.
  if (DosCurrentPsp() != 0) DosBreak();
}
// Absolute disk access before a disk layer hooks 25h/26h: the drive cannot
// be reached (carry, AX 8002h: drive not ready).
void Int25(Regs& r, void*) {
  r.ax = 0x8002;
  r.set_carry(true);
}

// The order matters: the kernel record is cleared before it is filled, memory is set up before the
// environment is allocated from it, and the drives are mounted before directories are made on
// them.
void DosBoot() {
  uint32_t lin = MachineStateSlot("dos.kernel", sizeof(DosKernel));
  ArenaFill(lin, 0, sizeof(DosKernel));
  DosKernel* k = ArenaAt<DosKernel>(lin);
  // From here on Booted answers true, though the rest of the boot is still to come.
  std::memcpy(k->magic, "DOSK", 4);
  k->cur_drive = 2;  // C:
  k->break_flag = 0;
  DosDeviceBoot();
  DosSftBoot();
  DosMemoryInit();
  DosConfig c = DosReadConfig();
  uint16_t env;
  if (DosMakeEnv(DosMasterEnvStrings(c), "", kDosOwnerDos, &env) != 0)
    MachineFault("no DOS memory for the master environment");
  k->master_env = env;
  SetVector(0x20, ThunkPersistent(kThunkDosInt20));
  SetVector(0x21, ThunkPersistent(kThunkDosInt21));
  SetVector(0x22, ThunkPersistent(kThunkDosInt22));
  SetVector(0x23, ThunkPersistent(kThunkDosInt23));
  SetVector(0x24, ThunkPersistent(kThunkDosCritFail));
  // The handler behind this vector only sets break_pending; INT 23h follows at the next break
  // check.
  SetVector(0x1B, ThunkPersistent(kThunkDosInt1B));
  // Absolute disk access belongs to the disk layer; these answer until it
  // claims the vectors (whichever boots first).
  for (uint8_t v : {uint8_t(0x25), uint8_t(0x26)})
    if (GetVector(v) == ThunkPersistent(kThunkBiosIret))
      SetVector(v, ThunkPersistent(v == 0x25 ? kThunkDosInt25 : kThunkDosInt26));
  std::string error;
  if (!DosMountDrives(&error)) MachineFault("%s", error.c_str());
  // Keeps a later attach in this program from mounting the drives again.
  g_mounted = true;
  for (char ch : IniGet(MachineIni(), "dos", "not_ready", "")) {
    // Letters of either case count and other characters are skipped: "a,B" marks drives 0 and 1.
    int d = std::toupper(uint8_t(ch)) - 'A';
    if (d >= 0 && d < 26) k->not_ready[d] = 1;
  }
  // free_X = bytes: the free space a host drive reports (tests of low disk).
  for (uint8_t d = 0; d < 26; ++d) {
    int64_t bytes = 0;
    std::string err;
    std::string key = std::string("free_") + char('a' + d);
    // A missing key or 0 leaves the drive's own figure. Values above 32 bits are cut to the
    // largest that fits.
    if (IniGetInt(MachineIni(), "dos", key, 0, &bytes, &err) && bytes > 0)
      DosSetFreeSpaceOverride(d, uint32_t(bytes > 0xFFFFFFFFll ? 0xFFFFFFFFll : bytes));
  }
  // The system directory and the temporary directory exist from the start.
  for (const std::string& d : {c.system_dir, c.tmp}) {
    std::string partial;
    for (size_t i = 0; i <= d.size(); ++i) {
      // Makes each level in turn, since DosMkdir creates only one: "C:\NK\BIN" gives "C:\NK" at i
      // = 5 and the whole path at the end. The test i > 2 passes over the root's backslash.
      if (i == d.size() || (d[i] == '\\' && i > 2)) {
        partial = d.substr(0, i);
        if (!DosIsDir(partial.c_str())) DosMkdir(partial.c_str());
      }
    }
  }
  // Comes last because the stubs are put in the system directory, which the loop above has just
  // ensured.
  DosInstallStubs(c);
}

void DosAttach() {
  if (!Booted()) return;  // the machine is being created: boot comes next
  std::string error;
  if (!g_mounted) {
    if (!DosMountDrives(&error)) MachineFault("%s", error.c_str());
    g_mounted = true;
  }
  DosProcessAttach();
  // Armed once per program, so a repeated attach does not start the faults afresh.
  if (!g_faults_applied) DosApplyFaultSettings();
  g_faults_applied = true;
}

void DosDetach() {
  // The process is ended while the drives are still mounted. During an exec nothing is torn down,
  // neither process nor drives.
  if (g_mounted && Booted() && !DosExecInProgress()) DosProcessEnd(false);
  if (!DosExecInProgress()) {
    DosUnmountDrives();
    g_mounted = false;
    g_faults_applied = false;
  }
}

}  // namespace

DosConfig DosReadConfig() {
  DosConfig c;
  const IniFile& ini = MachineIni();
  // Read first because the defaults of path and comspec build on it: with system set to D:\X
  // alone, comspec becomes D:\X\COMMAND.COM.
  c.system_dir = IniGet(ini, "dos", "system", c.system_dir);
  c.path = IniGet(ini, "dos", "path", c.system_dir);
  c.tmp = IniGet(ini, "dos", "tmp", c.tmp);
  c.comspec = IniGet(ini, "dos", "comspec", c.system_dir + "\\COMMAND.COM");
  for (const IniEntry* e : IniSection(ini, "dos")) {
    // The key needs at least one character after "env."; "env.lang" with value en gives "LANG=en",
    // the value keeping its case.
    if (e->key.rfind("env.", 0) != 0 || e->key.size() <= 4) continue;
    std::string name = e->key.substr(4);
    for (char& ch : name) ch = char(std::toupper(uint8_t(ch)));
    c.extra_env.push_back(name + "=" + e->value);
  }
  return c;
}

std::vector<std::string> DosMasterEnvStrings(const DosConfig& c) {
  std::vector<std::string> env = {"COMSPEC=" + c.comspec, "PATH=" + c.path,
                                  "METAPATH=" + c.system_dir, "TMP=" + c.tmp};
  for (const std::string& s : c.extra_env) env.push_back(s);
  return env;
}

// Only enters things in the machine's tables; DOS itself is built when the boot step runs. INT 25h
// and 26h share a handler, as both just report a drive that is not ready.
void DosRegister() {
  RegisterHandler(kThunkDosInt21, "dos.int21", DosInt21);
  RegisterHandler(kThunkDosInt20, "dos.int20", DosInt20);
  RegisterHandler(kThunkDosCritFail, "dos.int24-fail", CritFail);
  RegisterHandler(kThunkDosInt25, "dos.int25-stub", Int25);
  RegisterHandler(kThunkDosInt26, "dos.int26-stub", Int25);
  RegisterHandler(kThunkDosInt23, "dos.int23", DosInt23);
  RegisterHandler(kThunkDosInt22, "dos.int22", Int22);
  RegisterHandler(kThunkDosInt1B, "dos.int1b", DosInt1B);
  RegisterSettingsCheck("dos", DosSettingsCheck);
  MachineSetBreakHook(HostBreak);
  RegisterDevice(DeviceModel{"dos", DosAttach, DosDetach});
  RegisterBootStep(kDosBootOrder, "dos", DosBoot);
}
