// The machine lock: one program chain on a machine at a time.
//
// The lock is an flock(2) on the machine's ram.bin, taken by the first
// program of a chain. Its descriptor is left open across fork and execve
// and named to the chain's later programs in the host environment
// (NK_MACHINE_LOCK = "fd:device:inode"), so every program of the chain
// holds it and it is released only when the chain's last process ends,
// killed or not: a lock is never stale.
// Invariants:
//   1. While a process of a chain lives, no program outside it attaches.
//   2. A process taking the lock afresh is the only one of the machine: what
//      earlier chains left in the machine's records belongs to processes
//      that are gone.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/machine/internal.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kLockVar = "NK_MACHINE_LOCK";

int g_fd = -1;           // our descriptor of the lock (inherited or taken)
bool g_taken = false;    // we took it: we started the chain
int g_wait_seconds = 0;
std::string g_locked;     // the machine directory of g_fd

// The inherited descriptor when it names this machine's ram.bin.
int Inherited(const struct stat& want) {
  const char* v = std::getenv(kLockVar);
  if (!v) return -1;
  int fd = -1;
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(v, "%d:%llu:%llu", &fd, &dev, &ino) != 3 || fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != want.st_dev || st.st_ino != want.st_ino) return -1;
  if (dev != (unsigned long long)want.st_dev || ino != (unsigned long long)want.st_ino) return -1;
  return fd;
}

}  // namespace

void MachineSetBusyWait(int seconds) { g_wait_seconds = seconds < 0 ? 0 : seconds; }
bool MachineChainStart() { return g_taken; }

int LockTake(const std::string& dir) {
  if (g_fd >= 0 && g_locked == dir) return 0;
  if (g_fd >= 0) LockRelease();
  std::string path = dir + "/ram.bin";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return kExitNoMachine;
  int fd = Inherited(st);
  if (fd >= 0) {
    g_fd = fd;
    g_taken = false;
    g_locked = dir;
    return 0;
  }
  fd = open(path.c_str(), O_RDONLY);  // no O_CLOEXEC: the chain inherits it
  if (fd < 0) {
    std::fprintf(stderr, "nk: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return kExitNoMachine;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(g_wait_seconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      close(fd);
      std::fprintf(stderr,
                   "nk: the machine %s is in use by another program chain; start this one when it has "
                   "ended (or wait for it with nkmachine --wait)\n",
                   dir.c_str());
      return kExitMachineBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  g_fd = fd;
  g_taken = true;
  g_locked = dir;
  char v[96];
  std::snprintf(v, sizeof v, "%d:%llu:%llu", fd, (unsigned long long)st.st_dev, (unsigned long long)st.st_ino);
  setenv(kLockVar, v, 1);
  return 0;
}

void LockRelease() {
  // An inherited descriptor stays open: this process is part of its chain
  // until it ends.
  if (g_fd >= 0 && g_taken) {
    close(g_fd);
    unsetenv(kLockVar);
  }
  g_fd = -1;
  g_taken = false;
  g_locked.clear();
}
