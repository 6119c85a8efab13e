/*
 * Copies host files onto the DOS drive during boot, under a DOS process of its own. InstallBegin
 * creates that process and makes it current; InstallHostDir then makes the target directory and
 * passes each file to InstallHostFile. InstallEnd closes the handles and restores the previous
 * process, so copying belongs between the two.
 */
#include "standins/install.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"

namespace {

uint16_t g_psp = 0;
uint16_t g_saved = 0;

// The board libraries find their message files in \V\ETC (VROOT's default).
void BoardLibraryDataBoot() {
  InstallBegin();
  InstallHostDir(MachineDataDir() + "/msg", "C:\\V\\ETC");
  InstallEnd();
}

}  // namespace

void InstallBegin() {
  // Calls do not nest: a second begin does nothing, and the first InstallEnd ends the session.
  if (g_psp) return;
  uint16_t seg;
  if (DosNewPsp("C:\\BOOT", {}, "", 0, nullptr, &seg) != 0) MachineFault("no DOS memory to install files with");
  g_saved = DosK().cur_psp;
  DosK().cur_psp = seg;
  g_psp = seg;
}

void InstallEnd() {
  if (!g_psp) return;
  DosCloseAll();
  DosK().cur_psp = g_saved;
  DosDiscardPsp(g_psp);
  g_psp = 0;
}

int InstallHostFile(const std::string& host_path, const std::string& dos_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return 2;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint16_t h, done;
  int rc = DosCreate(dos_path.c_str(), 0, &h);
  if (rc) return rc;
  // A DOS write takes a 16-bit count, so 70,000 bytes go as 32,768, 32,768 and 4,464.
  for (size_t at = 0; at < bytes.size() && rc == 0; at += 32768) {
    uint16_t n = uint16_t(std::min<size_t>(32768, bytes.size() - at));
    rc = DosWrite(h, bytes.data() + at, n, &done);
    if (rc == 0 && done != n) rc = 0x1D;
  }
  int rc2 = DosClose(h);
  // A file that could not be written whole (the disk is full) is not left.
  if (rc || rc2) DosDelete(dos_path.c_str());
  return rc ? rc : rc2;
}

void InstallDir(const std::string& dos_path) {
  // Starting at 3 skips the root: "C:\V\ETC" makes "C:\V", then "C:\V\ETC".
  for (size_t i = 3; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || dos_path[i] == '\\') {
      std::string part = dos_path.substr(0, i);
      if (!DosIsDir(part.c_str())) DosMkdir(part.c_str());
    }
  }
}

int InstallHostDir(const std::string& host_dir, const std::string& dos_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  // With the error code given, a missing host directory yields no files instead of an exception.
  for (const auto& e : fs::directory_iterator(host_dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  InstallDir(dos_dir);
  int n = 0;
  for (const fs::path& f : files) {
    int rc = InstallHostFile(f.string(), dos_dir + "\\" + f.filename().string());
    if (rc == 0)
      ++n;
    else
      fprintf(stderr, "nk: cannot install %s (DOS error %d)\n", f.string().c_str(), rc);
  }
  return n;
}

void StandinInstallRegister() { RegisterBootStep(410, "standin.boardlib-data", BoardLibraryDataBoot); }
