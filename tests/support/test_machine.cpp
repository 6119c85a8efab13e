/*
 * Creates throwaway machines under /tmp and removes them again. A TestMachine owns one directory
 * for its lifetime, and Run starts host programs on it as child processes. Fuzz targets instead
 * share one machine for the whole process, made on the first call and removed at exit. Set-up
 * failures are reported to GoogleTest in the first case and abort the process in the second.
 */
#include "tests/support/test_machine.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"

namespace fs = std::filesystem;

std::string TestMachine::DefaultIniText() {
  std::ifstream f(MachineDataDir() + "/machine.ini", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  // Tests start without the resident board drivers unless they ask for
  // them: most need a bare board, and the drivers' start-up costs time.
  std::string text = IniTextSet(ss.str(), "machine", "clock", "virtual");
  text = IniTextSet(text, "drivers", "vidres", "no");
  text = IniTextSet(text, "drivers", "audres", "no");
  // Nor with the default job's media disk: tests give their own disks.
  text = IniTextRemove(text, "disks", "disk0");
  text = IniTextRemove(text, "disks", "abios0");
  text = IniTextRemove(text, "dos", "drive_d");
  return IniTextSet(text, "media", "demo", "no");
}

// Each failure returns early with attached_ still false, so the destructor detaches only what was
// attached.
TestMachine::TestMachine(const std::string& ini_text, bool attach) {
  HostedRegisterAll();
  char tmpl[] = "/tmp/nk-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  // Set before MachineCreate, so that the destructor also removes the directory of a machine that
  // could not be created.
  dir_ = d;
  std::string text = ini_text.empty() ? DefaultIniText() : ini_text;
  if (MachineCreate(dir_, text) != 0) {
    ADD_FAILURE() << "cannot create a machine in " << dir_;
    return;
  }
  if (attach) {
    if (MachineAttach(dir_, "TEST") != 0) {
      ADD_FAILURE() << "cannot attach to " << dir_;
      return;
    }
    attached_ = true;
  }
}

TestMachine::~TestMachine() {
  if (attached_) MachineDetach();
  if (!dir_.empty() && !getenv("NK_KEEP_TEST_MACHINE")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string TestMachine::Read(const std::string& rel) const {
  std::ifstream f(Path(rel), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int TestMachine::Run(const std::string& program, const std::string& args, std::string* out) const {
  // The program gets the machine through NK_MACHINE; arguments are split on
  // blanks (tests pass simple ones). No shell is involved.
  std::vector<std::string> argv{MachineHostBinDir() + "/" + program};
  std::istringstream in(args);
  for (std::string a; in >> a;) argv.push_back(a);
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Both streams go into the one pipe, so `out` holds them in the order they were written.
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    setenv("NK_MACHINE", dir_.c_str(), 1);
    std::vector<char*> v;
    for (auto& s : argv) v.push_back(s.data());
    v.push_back(nullptr);
    execv(v[0], v.data());
    // Reached only when execv fails. _exit skips the exit handlers inherited from the parent,
    // among them RemoveFuzzMachine, which would delete a machine still in use.
    _exit(127);
  }
  // With this end left open, the read loop would not end when the child does.
  close(pipefd[1]);
  std::string text;
  std::array<char, 4096> buf;
  ssize_t n;
  while ((n = read(pipefd[0], buf.data(), buf.size())) > 0) text.append(buf.data(), size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  // A signal is told apart from an ordinary exit as shells do it: SIGSEGV, 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TestDosPut(const char* path, const uint8_t* data, size_t size) {
  uint16_t h, done;
  if (DosCreate(path, 0, &h) != 0) std::abort();
  for (size_t at = 0; at < size; at += 32768) {
    // DosWrite takes a 16-bit count, so larger data goes in pieces: 70000 bytes are written as
    // 32768, 32768 and 4464.
    uint16_t n = uint16_t(size - at < 32768 ? size - at : 32768);
    DosWrite(h, data + at, n, &done);
  }
  DosClose(h);
}

namespace {
std::string g_fuzz_dir;
void RemoveFuzzMachine() {
  MachineDetach();
  std::error_code ec;
  if (!g_fuzz_dir.empty()) fs::remove_all(g_fuzz_dir, ec);
}
}  // namespace

const std::string& FuzzMachineAttach(const char* name) {
  // Later calls return the same machine, and their `name` has no effect.
  if (!g_fuzz_dir.empty()) return g_fuzz_dir;
  HostedRegisterAll();
  char tmpl[] = "/tmp/nk-fuzz-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d || MachineCreate(d, TestMachine::DefaultIniText()) != 0 || MachineAttach(d, name) != 0) std::abort();
  g_fuzz_dir = d;
  std::atexit(RemoveFuzzMachine);
  return g_fuzz_dir;
}
