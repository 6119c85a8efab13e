// nkwindow: the display window of a machine on the host's display (SDL2).
// Started by the first program of a chain that shows the window (see
// platform/gfx/window.h and window_shared.h); not a program of the machine.
//   nkwindow MACHINE-DIR
//
// It shows the pictures the serving program writes into window.bin and
// sends the keyboard and the mouse back through the file's input ring. It
// ends when the program that started it ends (its parent process: an exec
// keeps the process), on SIGTERM or SIGINT, or when the user closes the
// window; then it appends "window closed after N frames" to the machine's
// state/display.log.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx/window_shared.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct ScanMap {
  SDL_Scancode sdl;
  uint8_t scan;
  bool grey;
};

const ScanMap kScan[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false}, {SDL_SCANCODE_1, 0x02, false}, {SDL_SCANCODE_2, 0x03, false},
    {SDL_SCANCODE_3, 0x04, false}, {SDL_SCANCODE_4, 0x05, false}, {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false}, {SDL_SCANCODE_7, 0x08, false}, {SDL_SCANCODE_8, 0x09, false},
    {SDL_SCANCODE_9, 0x0A, false}, {SDL_SCANCODE_0, 0x0B, false}, {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false}, {SDL_SCANCODE_BACKSPACE, 0x0E, false}, {SDL_SCANCODE_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 0x10, false}, {SDL_SCANCODE_W, 0x11, false}, {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false}, {SDL_SCANCODE_T, 0x14, false}, {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_U, 0x16, false}, {SDL_SCANCODE_I, 0x17, false}, {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false}, {SDL_SCANCODE_A, 0x1E, false}, {SDL_SCANCODE_S, 0x1F, false},
    {SDL_SCANCODE_D, 0x20, false}, {SDL_SCANCODE_F, 0x21, false}, {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false}, {SDL_SCANCODE_J, 0x24, false}, {SDL_SCANCODE_K, 0x25, false},
    {SDL_SCANCODE_L, 0x26, false}, {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false}, {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false}, {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false}, {SDL_SCANCODE_C, 0x2E, false}, {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_B, 0x30, false}, {SDL_SCANCODE_N, 0x31, false}, {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false}, {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 0x36, false}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 0x38, false}, {SDL_SCANCODE_SPACE, 0x39, false}, {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false}, {SDL_SCANCODE_F2, 0x3C, false}, {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false}, {SDL_SCANCODE_F5, 0x3F, false}, {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false}, {SDL_SCANCODE_F8, 0x42, false}, {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false}, {SDL_SCANCODE_KP_7, 0x47, false}, {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false}, {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_KP_4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x4C, false}, {SDL_SCANCODE_KP_6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x4F, false}, {SDL_SCANCODE_KP_2, 0x50, false}, {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_0, 0x52, false}, {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_F11, 0x57, false},
    {SDL_SCANCODE_F12, 0x58, false}, {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_RALT, 0x38, true}, {SDL_SCANCODE_HOME, 0x47, true},
    {SDL_SCANCODE_UP, 0x48, true}, {SDL_SCANCODE_PAGEUP, 0x49, true}, {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true}, {SDL_SCANCODE_END, 0x4F, true}, {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true}, {SDL_SCANCODE_INSERT, 0x52, true}, {SDL_SCANCODE_DELETE, 0x53, true},
};

WindowShared* g_sh = nullptr;
const uint32_t* g_pixels = nullptr;

uint32_t Load(const uint32_t& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
void Store(uint32_t& v, uint32_t x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

void Send(const WindowEvent& e) {
  uint32_t head = g_sh->in_head;
  if (head - Load(g_sh->in_tail) >= kWindowRing) return;  // full: the event is lost
  g_sh->ring[head % kWindowRing] = e;
  Store(g_sh->in_head, head + 1);
}

uint16_t Buttons(uint32_t sdl) {
  return uint16_t(((sdl & SDL_BUTTON_LMASK) ? kWindowLeft : 0) | ((sdl & SDL_BUTTON_RMASK) ? kWindowRight : 0) |
                  ((sdl & SDL_BUTTON_MMASK) ? kWindowMiddle : 0));
}

// The buttons as the events tell them, one change at a time (SDL's own
// state is already past every event it has queued: a quick click would
// read as released when its press is handled).
uint16_t g_held = 0;

void NoteButtons(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    g_held = Buttons(e.motion.state);
    return;
  }
  uint16_t bit = Buttons(SDL_BUTTON(e.button.button));
  g_held = uint16_t(e.type == SDL_MOUSEBUTTONDOWN ? (g_held | bit) : (g_held & ~bit));
}

// One event of the window: false when the user closed it.
bool Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;  // the machine's keyboard repeats held keys itself
      if (e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
        if (e.type == SDL_KEYDOWN) Send(WindowEvent{kWindowPrintScreen, 0, 0, 0, 0, 0, 0, 0});
        break;
      }
      for (const ScanMap& m : kScan)
        if (m.sdl == e.key.keysym.scancode)
          Send(WindowEvent{kWindowKey, m.scan, uint8_t(m.grey), uint8_t(e.type == SDL_KEYDOWN), 0, 0, 0, 0});
      break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      NoteButtons(e);
      int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      // Only the VGA screen's pane feeds the mouse; the monitor shows.
      if (x < 0 || y < 0 || uint32_t(x) >= g_sh->pane_w || uint32_t(y) >= g_sh->pane_h) break;
      Send(WindowEvent{kWindowMouse, 0, 0, 0, int16_t(x), int16_t(y), g_held, 0});
      break;
    }
    default: break;
  }
  return true;
}

// Appends the closing line to state/display.log in the machine's trace
// form, at the machine time and under the name of the last picture.
void TraceClosed(const std::string& dir, uint32_t frames) {
  std::string line = std::to_string(g_sh->clock_us) + " " +
                     std::string(g_sh->program, strnlen(g_sh->program, sizeof g_sh->program)) +
                     " window closed after " + std::to_string(frames) + " frames\n";
  int fd = open((dir + "/state/display.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = write(fd, line.data(), line.size());
  (void)w;
  close(fd);
}

void Fail(const char* why) {
  snprintf(g_sh->error, sizeof g_sh->error, "%s: %s", why, SDL_GetError());
  Store(g_sh->state, kWindowFailed);
}

int Run(const std::string& dir) {
  pid_t owner = getppid();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // a signal is never "closed by the user"
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    Fail("cannot start the display");
    return 1;
  }
  int w = int(g_sh->width), h = int(g_sh->height);
  std::string name(g_sh->program, strnlen(g_sh->program, sizeof g_sh->program));
  SDL_Window* window = SDL_CreateWindow(("Norrik - " + name).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        w, h, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* tex = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h)
                              : nullptr;
  if (!tex) {
    Fail("cannot open the window");
    SDL_Quit();
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);  // the machine draws its own pointer
  g_sh->window_pid = getpid();
  Store(g_sh->state, kWindowOpen);
  uint32_t shown = 0, frames = 0;
  bool open = true;
  while (open && !g_stop && getppid() == owner) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 10)) {
      open = Handle(e);
      while (open && SDL_PollEvent(&e)) open = Handle(e);
    }
    uint32_t seq = Load(g_sh->seq);
    if (!open || seq == shown || (seq & 1)) continue;
    int pw = int(g_sh->width), ph = int(g_sh->height);
    if (pw <= 0 || ph <= 0 || pw > kWindowMaxW || ph > kWindowMaxH) continue;
    if (pw != w || ph != h) {
      w = pw;
      h = ph;
      SDL_SetWindowSize(window, w, h);
      SDL_DestroyTexture(tex);
      tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!tex) break;
    }
    SDL_UpdateTexture(tex, nullptr, g_pixels, w * 4);
    if (Load(g_sh->seq) != seq) continue;  // written meanwhile: the next turn takes it whole
    std::string now(g_sh->program, strnlen(g_sh->program, sizeof g_sh->program));
    if (now != name) {
      name = now;
      SDL_SetWindowTitle(window, ("Norrik - " + name).c_str());
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, tex, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    shown = seq;
    g_sh->frames = ++frames;
  }
  Store(g_sh->state, open ? kWindowEnded : kWindowClosed);
  if (tex) SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  TraceClosed(dir, frames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: nkwindow MACHINE-DIR (started by the machine's programs)\n");
    return 2;
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGHUP, OnSignal);
  std::string dir = argv[1];
  int fd = open((dir + "/window.bin").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    perror("nkwindow: window.bin");
    return 1;
  }
  void* p = mmap(nullptr, kWindowFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    perror("nkwindow: window.bin");
    return 1;
  }
  g_sh = static_cast<WindowShared*>(p);
  if (g_sh->magic != kWindowMagic || g_sh->version != kWindowVersion) {
    fprintf(stderr, "nkwindow: %s/window.bin is not a window of this version\n", dir.c_str());
    return 1;
  }
  g_pixels = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(p) + kWindowHeader);
  return Run(dir);
}
