/*
 * A boot step copies the host's help directory into the configured DOS system directory, between
 * InstallBegin and InstallEnd.
 */
#include "standins/help_install.h"

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "standins/install.h"

namespace {

void HelpFilesBoot() {
  std::string system = DosReadConfig().system_dir;
  InstallBegin();
  InstallHostDir(MachineDataDir() + "/help", system);
  InstallEnd();
}

}  // namespace

void HelpInstallRegister() { RegisterBootStep(425, "standin.help-files", HelpFilesBoot); }
