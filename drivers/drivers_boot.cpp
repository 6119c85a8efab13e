// Installing the resident drivers when a machine is created or reset: the
// boot step runs `vidres` and `audres` as DOS programs, so that their
// start-up runs for real and every later program finds them.
//
// machine.ini [drivers]:
//   vidres = OPTIONS   run vidres with these options ("" none); "no" (the
//                      default) leaves it out
//   audres = yes|no    run audres (default no)
// A driver that refuses to install is reported in state/boot.log; the
// machine boots on without it.
#include <sstream>
#include <string>
#include <vector>

#include "drivers/drivers.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kBootOrder = 900;  // after DOS, the disks, EMS and the board

void RunDriver(const std::string& program, const std::string& options) {
  std::vector<std::string> argv{program};
  std::istringstream in(options);
  for (std::string a; in >> a;) argv.push_back(a);
  int rc = DosSpawn(kDosExecWait, DosReadConfig().system_dir + "\\" + program + ".EXE", argv);
  if (rc != 0) MachineTrace("boot.log", program + " not installed: exit code " + std::to_string(rc));
}

void DriversBoot() {
  const IniFile& ini = MachineIni();
  std::string vid = IniGet(ini, "drivers", "vidres", "no");
  bool aud = false;
  std::string err;
  if (!IniGetBool(ini, "drivers", "audres", false, &aud, &err)) MachineFault("%s", err.c_str());
  if (vid == "no" && !aud) return;
  // Boot runs without a program: the drivers' parent is a boot PSP.
  DosKernel& k = DosK();
  uint16_t boot_psp = 0;
  if (DosNewPsp("C:\\BOOT", {}, "", 0, nullptr, &boot_psp) != 0) return;
  uint16_t saved = k.cur_psp;
  k.cur_psp = boot_psp;
  if (vid != "no") RunDriver("VIDRES", vid);
  if (aud) RunDriver("AUDRES", "");
  DosCloseAll();
  k.cur_psp = saved;
  DosDiscardPsp(boot_psp);
}

}  // namespace

void DriversBootRegister() { RegisterBootStep(kBootOrder, "resident drivers", DriversBoot); }
