/*
 * Registers a boot step that copies the host's ui directory and its .ISS font files into the
 * configured DOS system directory, bracketed by InstallBegin and InstallEnd.
 */
#include "ui/ui_install.h"

#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "standins/install.h"

namespace {

void UiDataBoot() {
  namespace fs = std::filesystem;
  std::string system = DosReadConfig().system_dir;
  InstallBegin();
  InstallHostDir(MachineDataDir() + "/ui", system);
  // With an error code, a missing fonts directory yields an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(MachineDataDir() + "/fonts", ec))
    if (e.is_regular_file() && e.path().extension() == ".ISS")
      InstallHostFile(e.path().string(), system + "\\" + e.path().filename().string());
  InstallEnd();
}

}  // namespace

void UiInstallRegister() { RegisterBootStep(420, "ui.data", UiDataBoot); }
