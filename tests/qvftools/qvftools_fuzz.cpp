// Fuzz target over the QVF utilities' readers of outside data: Tressil's
// passes, Runkel's copy or old-layout conversion, and Pelmor's show, set and
// edit-list write of one damaged file. All run as in the programs (the same
// entry points) on a machine of the target's own; they must end with an
// exit code, leave no file open and no new file behind a failed copy or
// write.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvftools/pelmor/pelmor.h"
#include "qvftools/runkel/runkel.h"
#include "qvftools/tressil/tressil.h"
#include "tests/support/test_machine.h"

extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace {

std::string g_dir;
int g_null = -1, g_out = -1, g_err = -1;

void RemoveMachine() {
  MachineDetach();
  std::error_code ec;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
}

void Setup() {
  if (!g_dir.empty()) return;
  HostedRegisterAll();
  char tmpl[] = "/tmp/nk-qvt-fuzz-XXXXXX";
  const char* d = mkdtemp(tmpl);
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "drivers", "audres", "yes");
  if (!d || MachineCreate(d, ini) != 0 || MachineAttach(d, "FUZZ") != 0) std::abort();
  g_dir = d;
  std::atexit(RemoveMachine);
  for (const char* v : {"VERR", "VMSG", "VQF", "VROOT", "VETC"}) StdEnvSetForTest(v, nullptr);
  // Standard output is a file, so the examiner never waits at its pause.
  uint16_t h = 0;
  if (DosCreate("C:\\FUZZ.OUT", 0, &h) != 0 || DosForceDup(h, 1) != 0) std::abort();
  DosClose(h);
  // The programs' reports go nowhere; sanitizer reports keep the old stderr.
  g_null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  g_out = dup(1);
  g_err = dup(2);
  if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(g_err)));
}

bool Store(const uint8_t* data, size_t size) {
  uint16_t h = 0;
  if (DosCreate("C:\\FUZZ.QVF", 0, &h) != 0) return false;
  for (size_t at = 0; at < size;) {
    uint16_t n = uint16_t(std::min<size_t>(size - at, 0x8000)), done = 0;
    if (DosWrite(h, data + at, n, &done) != 0 || done != n) break;
    at += n;
  }
  DosClose(h);
  return true;
}

int Run(int (*program)(int, char**), std::initializer_list<const char*> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  StdErrResetForTest();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(g_null, 1);
  dup2(g_null, 2);
  int rc = program(int(argv.size() - 1), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(g_out, 1);
  dup2(g_err, 2);
  if (StdOpenCount() != 0) std::abort();  // a file left open
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 0x40000 || !Store(data, size)) return 0;
  int rc = Run(TressilMain, {"TRESSIL", "C:\\FUZZ"});
  if (rc < 0 || rc > 3) std::abort();
  Run(TressilMain, {"TRESSIL", "-d", "-b16", "C:\\FUZZ"});
  DosDelete("C:\\FUZZ2.QVF");
  rc = Run(RunkelMain, {"RUNKEL", "C:\\FUZZ", "C:\\FUZZ2"});
  uint16_t attr = 0;
  bool made = DosGetAttr("C:\\FUZZ2.QVF", &attr) == 0, temp = DosGetAttr("C:\\FUZZ2.$$$", &attr) == 0;
  if (temp || made != (rc == 0)) std::abort();  // a new file exactly after a good copy
  if (made) Run(TressilMain, {"TRESSIL", "-v", "C:\\FUZZ2"});
  // The editor's commands over it, from a script on standard input.
  static const char kScript[] =
      "show c:\\fuzz.qvf\nshow c:\\fuzz.qvf(S 0, 0-3)\nshow c:\\fuzz.qvf(S 1, 1-2) F\n"
      "show c:\\fuzz.qvf(S 0)->QflStrmType\ncopy c:\\fuzz.qvf(S 0) c:\\fuzz3(S 0)\n"
      "copy c:\\fuzz.qvf(S 1) c:\\fuzz3(S 1)\nwrite c:\\fuzz3\nset c:\\fuzz.qvf->QflFileFrmsPerSec = 25\n";
  uint16_t in = 0, saved = 0, done = 0;
  DosDelete("C:\\FUZZ3.QVF");
  if (DosCreate("C:\\FUZZ.TXT", 0, &in) != 0 || DosWrite(in, kScript, sizeof kScript - 1, &done) != 0) std::abort();
  DosClose(in);
  if (DosOpen("C:\\FUZZ.TXT", 0, &in) != 0 || DosDup(0, &saved) != 0 || DosForceDup(in, 0) != 0) std::abort();
  DosClose(in);
  rc = Run(PelmorMain, {"PELMOR"});
  DosForceDup(saved, 0);
  DosClose(saved);
  if (rc != 0 && rc != 1) std::abort();
  if (DosGetAttr("C:\\FUZZ3.$$$", &attr) == 0) std::abort();  // a failed write leaves nothing
  return 0;
}
