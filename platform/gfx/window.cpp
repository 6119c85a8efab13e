// The program's side of the display window (window.h, window_shared.h):
// starting or taking over the window process, the pictures it is given and
// the input it sends back.
//
// States of a program: headless -> WindowAttach -> serving (the yield hook
// writes pictures and takes input) -> WindowDetach -> headless. While
// serving, the user's closing ends the program with code 0; a window
// process that has gone away leaves the program headless ("window lost").
#include "platform/gfx/window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/screens.h"
#include "platform/gfx/window_shared.h"
#include "platform/input/input.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kGap = 16;
using Clock = std::chrono::steady_clock;

WindowShared* g_sh = nullptr;
uint32_t* g_pixels = nullptr;
bool g_serving = false;
pid_t g_owned_window = 0;  // the window process this process started (its owner)
Clock::time_point g_last_frame, g_last_poll;

uint32_t Load(const uint32_t& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
void Store(uint32_t& v, uint32_t x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

bool WantWindow() {
  if (MachineProgramName() == "BOOT") return false;  // the boot of a machine shows nothing
  const char* env = getenv("NK_DISPLAY");
  std::string mode = env ? env : IniGet(MachineIni(), "gfx", "display", "auto");
  if (mode == "window") return true;
  if (mode != "auto") return false;
  bool display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  return display && ClockGetMode() == ClockMode::kRealtime && !getenv("NK_SCRIPT");
}

bool MapShared() {
  int fd = open(MachinePath("window.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  void* p = MAP_FAILED;
  if (ftruncate(fd, kWindowFileSize) == 0)
    p = mmap(nullptr, kWindowFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return false;
  g_sh = static_cast<WindowShared*>(p);
  g_pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + kWindowHeader);
  return true;
}

void Unmap() {
  if (g_sh) munmap(g_sh, kWindowFileSize);
  g_sh = nullptr;
  g_pixels = nullptr;
}

// True while process `pid` runs (not ended, not a zombie nobody reaped).
bool Running(pid_t pid) {
  int status;
  if (waitpid(pid, &status, WNOHANG) == pid) return false;  // a child of ours, and it ended
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The window process is there and its window open.
bool WindowAlive() {
  if (!g_sh || g_sh->magic != kWindowMagic || g_sh->version != kWindowVersion) return false;
  if (Load(g_sh->state) != kWindowOpen || g_sh->window_pid <= 0) return false;
  return Running(g_sh->window_pid);
}

void Present() {
  std::vector<uint32_t> rgb;
  int w, h, pw, ph;
  GfxRenderWindowPicture(&rgb, &w, &h, &pw, &ph, kGap);
  if (w > kWindowMaxW || h > kWindowMaxH) return;
  uint32_t seq = g_sh->seq | 1;
  Store(g_sh->seq, seq);
  memcpy(g_pixels, rgb.data(), rgb.size() * 4);
  g_sh->width = uint32_t(w);
  g_sh->height = uint32_t(h);
  g_sh->pane_w = uint32_t(pw);
  g_sh->pane_h = uint32_t(ph);
  g_sh->clock_us = ClockNow();
  strncpy(g_sh->program, MachineProgramName().c_str(), sizeof g_sh->program - 1);
  Store(g_sh->seq, seq + 1);
}

// The end of the program that started the window closes it: the window
// process is asked to end and given a moment to write its last trace line.
// (A program killed by a signal leaves that to the window process, which
// sees its parent go.)
void CloseAtExit() {
  if (g_owned_window <= 0) return;
  kill(g_owned_window, SIGTERM);
  auto until = Clock::now() + std::chrono::seconds(2);
  int status;
  while (waitpid(g_owned_window, &status, WNOHANG) == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g_owned_window = 0;
}

// Starts the window process for this machine; true once its window is open.
bool StartWindow() {
  memset(static_cast<void*>(g_sh), 0, sizeof(WindowShared));
  g_sh->magic = kWindowMagic;
  g_sh->version = kWindowVersion;
  g_sh->owner_pid = getpid();
  Present();  // the first picture gives the window its size
  std::string bin = MachineHostBinDir() + "/nkwindow";
  std::string dir = MachineDir();
  std::string log = MachinePath("state/window.log");
  pid_t pid = fork();
  if (pid == 0) {
    // Nothing of the program's reaches the window process: standard input
    // and output are /dev/null, its messages go to state/window.log.
    int null = open("/dev/null", O_RDWR);
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err >= 0 ? err : null, 2);
    close_range(3, ~0u, 0);
    execl(bin.c_str(), "nkwindow", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    MachineTrace("display.log", std::string("no window: ") + strerror(errno));
    return false;
  }
  g_sh->window_pid = pid;
  auto until = Clock::now() + std::chrono::seconds(10);
  int status;
  while (Load(g_sh->state) == kWindowStarting && Clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (Load(g_sh->state) == kWindowOpen) {
    g_owned_window = pid;
    return true;
  }
  std::string why = Load(g_sh->state) == kWindowFailed ? std::string(g_sh->error, strnlen(g_sh->error, sizeof g_sh->error))
                                                        : "the window process " + bin + " did not start";
  MachineTrace("display.log", "no window: " + why);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  return false;
}

void StopServing() {
  g_serving = false;
  InputSetLive(false);
  Unmap();
}

// Input from the window, in the order it came. Motions are taken together:
// only the last of a run with the same buttons is sent.
void TakeInput() {
  uint32_t head = Load(g_sh->in_head), tail = g_sh->in_tail;
  for (; tail != head; ++tail) {
    const WindowEvent& e = g_sh->ring[tail % kWindowRing];
    switch (e.kind) {
      case kWindowKey: KbdSendScan(e.scan, e.grey != 0, e.make != 0); break;
      case kWindowMouse: {
        const WindowEvent& next = g_sh->ring[(tail + 1) % kWindowRing];
        if (tail + 1 != head && next.kind == kWindowMouse && next.buttons == e.buttons) break;
        MouseSendPacket(e.x, e.y, e.buttons);
        break;
      }
      case kWindowPrintScreen: GfxSnapshot("window-" + std::to_string(ClockNow())); break;
      default: break;
    }
  }
  Store(g_sh->in_tail, tail);
}

void Poll() {
  if (!WindowAlive()) {
    if (g_sh && Load(g_sh->state) == kWindowClosed) {
      MachineTrace("display.log", "window closed by the user");
      WindowDetach();
      MachineDetach();
      std::exit(0);
    }
    MachineTrace("display.log", "window lost");
    StopServing();
    return;
  }
  TakeInput();
}

void Hook() {
  if (!g_serving) return;
  auto now = Clock::now();
  if (now - g_last_poll >= std::chrono::milliseconds(5)) {
    g_last_poll = now;
    Poll();
    if (!g_serving) return;
  }
  if (now - g_last_frame >= std::chrono::milliseconds(16)) {
    g_last_frame = now;
    Present();
  }
}

}  // namespace

bool GfxWindowOpen() { return g_serving; }

void WindowAttach() {
  if (g_serving || !WantWindow()) return;
  if (!MapShared()) {
    MachineTrace("display.log", "no window: cannot map " + MachinePath("window.bin"));
    return;
  }
  bool taken = WindowAlive();
  if (!taken && !StartWindow()) {
    Unmap();
    return;
  }
  // An exec'd program is still the process that started the window.
  if (g_owned_window <= 0 && g_sh->owner_pid == getpid()) g_owned_window = g_sh->window_pid;
  static bool at_exit = false;
  if (g_owned_window > 0 && !at_exit) at_exit = atexit(CloseAtExit) == 0;
  g_serving = true;
  InputSetLive(true);
  ClockSetMode(ClockMode::kRealtime);
  ClockAddYieldHook(Hook);
  g_last_frame = g_last_poll = Clock::now();
  Present();
  MachineTrace("display.log", taken ? "window taken over"
                                    : "window opened " + std::to_string(g_sh->width) + "x" +
                                          std::to_string(g_sh->height));
}

void WindowDetach() {
  if (!g_serving) return;
  if (WindowAlive()) Present();
  StopServing();
}
