// Programs of a test machine run in the background (several at once, or one
// the test signals or kills), with what they print kept.
#pragma once
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/machine/machine.h"

class ProgramRun {
 public:
  // Starts build/bin/PROGRAM with `args` on the machine `dir`; extra host
  // environment variables as "NAME=value". Standard input is /dev/null
  // unless `stdin_fd` is given.
  ProgramRun(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}, int stdin_fd = -1) {
    std::vector<std::string> argv{MachineHostBinDir() + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    int p[2];
    if (pipe(p) != 0) return;
    out_fd_ = p[0];
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // its own process group, like a job of a shell
      dup2(p[1], 1);
      dup2(p[1], 2);
      close(p[0]);
      close(p[1]);
      if (stdin_fd >= 0) {
        dup2(stdin_fd, 0);
      } else {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
      }
      setenv("NK_MACHINE", dir.c_str(), 1);
      // A test's own machine lock is not this program's.
      unsetenv("NK_MACHINE_LOCK");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> v;
      for (auto& s : argv) v.push_back(s.data());
      v.push_back(nullptr);
      execv(v[0], v.data());
      _exit(127);
    }
    close(p[1]);
  }
  ~ProgramRun() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_fd_ >= 0) close(out_fd_);
  }
  pid_t pid() const { return pid_; }
  void Signal(int sig) { kill(pid_, sig); }
  // To every process of the run, as a terminal sends Ctrl-C.
  void SignalGroup(int sig) { kill(-pid_, sig); }
  // Waits for the end: the exit code (128 + signal when killed).
  int Wait() {
    Drain();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    done_ = true;
    Drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& out() const { return out_; }

 private:
  void Drain() {
    char buf[4096];
    ssize_t n;
    while ((n = read(out_fd_, buf, sizeof buf)) > 0) out_.append(buf, size_t(n));
  }
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool done_ = false;
  std::string out_;
};

inline bool HostFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Waits (wall time, at most `seconds`) until `path` exists.
inline bool WaitForHostFile(const std::string& path, int seconds = 30) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!HostFileExists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
