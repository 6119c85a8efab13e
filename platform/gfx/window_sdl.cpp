// The window backend on SDL2 (see window.h).
//
// Invariants:
//   1. The window is served from the clock's yield hook: at most one
//      picture every 16 ms of wall time, events polled at every hook call
//      that is at least 5 ms after the last.
//   2. While the window is open the input script's end never ends a
//      program: a person is the input (InputSetLive).
#include "platform/gfx/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/vga.h"
#include "platform/input/input.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kMonitorW = 640, kMonitorH = 480, kGap = 16;

// A non-null g_window is what "open" means here: Hook, GfxWindowOpen and WindowAttach all test it.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_vga_tex = nullptr;
SDL_Texture* g_mon_tex = nullptr;
// Size of g_vga_tex, 0 while there is none. Present compares it to decide on a new texture, and
// ToVga scales the mouse by it.
int g_tex_w = 0, g_tex_h = 0;
GfxMonitorFn g_monitor = nullptr;
uint64_t g_frames = 0;
uint16_t g_buttons = 0;
std::chrono::steady_clock::time_point g_last_frame, g_last_poll;

// One host key and the make code it sends; grey marks the keys the PC keyboard sends after an E0h
// prefix.
struct ScanMap {
  SDL_Scancode sdl;
  uint8_t scan;
  bool grey;
};

// A make code can appear twice, told apart by grey: 48h is keypad 8 without it and the Up arrow
// with it. Each SDL scancode has one row, and a key without a row sends nothing to the machine.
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

// NK_DISPLAY, when set, hides the ini value. "window" skips the checks of display, clock and
// script; a word other than "window" or "auto" means headless.
bool WantWindow() {
  const char* env = getenv("NK_DISPLAY");
  std::string mode = env ? env : IniGet(MachineIni(), "gfx", "display", "auto");
  if (mode == "window") return true;
  if (mode != "auto") return false;
  bool display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  return display && ClockGetMode() == ClockMode::kRealtime && !getenv("NK_SCRIPT");
}

void Present() {
  int w, h;
  VgaRenderSize(&w, &h);
  // An SDL texture keeps the size it was created with, so a VGA mode of another size needs a new
  // one. The first call after attaching comes here too, since the stored size is 0.
  if (w != g_tex_w || h != g_tex_h) {
    if (g_vga_tex) SDL_DestroyTexture(g_vga_tex);
    g_vga_tex = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    g_tex_w = w;
    g_tex_h = h;
  }
  std::vector<uint32_t> rgb(size_t(w) * h);
  GfxRenderScreen(rgb.data(), &w, &h, true);
  SDL_UpdateTexture(g_vga_tex, nullptr, rgb.data(), w * 4);
  std::vector<uint32_t> mon(size_t(kMonitorW) * kMonitorH, 0);
  // A source that returns false may have drawn part of a picture, so the buffer is blacked again.
  // With no source set it is still black from its construction.
  if (g_monitor && !g_monitor(mon.data(), kMonitorW, kMonitorH)) std::fill(mon.begin(), mon.end(), 0);
  SDL_UpdateTexture(g_mon_tex, nullptr, mon.data(), kMonitorW * 4);
  SDL_SetRenderDrawColor(g_renderer, 40, 40, 40, 255);
  SDL_RenderClear(g_renderer);
  // The VGA picture is stretched to 640 x 480 whatever its mode. The monitor starts at x = 656,
  // and the 16 pixels between show the grey of the clear.
  SDL_Rect left{0, 0, 640, 480}, right{640 + kGap, 0, kMonitorW, kMonitorH};
  SDL_RenderCopy(g_renderer, g_vga_tex, nullptr, &left);
  SDL_RenderCopy(g_renderer, g_mon_tex, nullptr, &right);
  SDL_RenderPresent(g_renderer);
  ++g_frames;
}

// A window position to VGA pixels (the VGA picture is scaled into 640 x 480).
void ToVga(int wx, int wy, int* x, int* y) {
  // Falls back to 640 x 480 while no picture has set the size. In a 640 x 350 mode, window y 240
  // becomes 240 * 350 / 480 = 175; the clamps keep positions beyond the edges inside the picture.
  int w = g_tex_w ? g_tex_w : 640, h = g_tex_h ? g_tex_h : 480;
  *x = std::clamp(wx * w / 640, 0, w - 1);
  *y = std::clamp(wy * h / 480, 0, h - 1);
}

// SDL's bits run left, middle, right, so they are translated one by one, not copied: a state of 5
// is left and right held together.
uint16_t Buttons(uint32_t sdl_state) {
  return uint16_t(((sdl_state & SDL_BUTTON_LMASK) ? kMouseLeft : 0) | ((sdl_state & SDL_BUTTON_RMASK) ? kMouseRight : 0) |
                  ((sdl_state & SDL_BUTTON_MMASK) ? kMouseMiddle : 0));
}

// Empties the SDL queue in one call, in the order the events came. A quit event does not return:
// it ends the program with code 0.
void Poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        MachineTrace("display.log", "window closed by the user");
        // The window goes first, while the machine is still attached, because WindowDetach draws a
        // last picture and writes a trace line.
        WindowDetach();
        MachineDetach();
        std::exit(0);
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.repeat) break;  // the keyboard repeats held keys itself
        // Both press and release stop here, so the machine never sees this key.
        if (e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
          // A picture on demand: state/window-<machine time>.png.
          if (e.type == SDL_KEYDOWN) GfxSnapshot("window-" + std::to_string(ClockNow()));
          break;
        }
        for (const ScanMap& m : kScan)
          if (m.sdl == e.key.keysym.scancode) KbdSendScan(m.scan, m.grey, e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        if (wx >= 640) break;  // over the monitor picture
        int x, y;
        ToVga(wx, wy, &x, &y);
        // A button event names only the button that changed, while the packet carries all that are
        // held, so the full state is asked for.
        g_buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
        MouseSendPacket(x, y, g_buttons);
        break;
      }
      default: break;
    }
  }
}

void Hook() {
  // Detaching does not take the hook off the clock, so calls after it must end here.
  if (!g_window) return;
  auto now = std::chrono::steady_clock::now();
  if (now - g_last_poll >= std::chrono::milliseconds(5)) {
    g_last_poll = now;
    Poll();
  }
  if (now - g_last_frame >= std::chrono::milliseconds(16)) {
    // Takes the present time instead of adding 16 ms to the old one, so a long gap between hook
    // calls is followed by one picture, not a burst to catch up.
    g_last_frame = now;
    Present();
  }
}

}  // namespace

// May be set before or after the window opens, as Present looks at it for each picture; null
// leaves the monitor pane black.
void GfxSetMonitorSource(GfxMonitorFn fn) { g_monitor = fn; }
bool GfxWindowOpen() { return g_window != nullptr; }

void WindowAttach() {
  if (g_window || !WantWindow()) return;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    MachineTrace("display.log", std::string("no window: ") + SDL_GetError());
    return;
  }
  std::string title = "Norrik - " + MachineProgramName();
  g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640 + kGap + kMonitorW,
                              480, 0);
  if (g_window) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_window || !g_renderer) {
    // The error text is read before WindowDetach, whose own SDL calls could replace it.
    MachineTrace("display.log", std::string("no window: ") + SDL_GetError());
    WindowDetach();
    return;
  }
  // The monitor's size never changes, so its texture is made once here; the VGA texture is left to
  // the first Present.
  g_mon_tex = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kMonitorW, kMonitorH);
  // The picture already contains the machine's pointer, so the host's would be a second one.
  SDL_ShowCursor(SDL_DISABLE);
  g_frames = 0;
  g_last_frame = g_last_poll = std::chrono::steady_clock::now();
  InputSetLive(true);
  ClockAddYieldHook(Hook);
  Present();
  MachineTrace("display.log", "window opened " + std::to_string(640 + kGap + kMonitorW) + "x480");
}

// Also clears up after a half-finished attach: with a window but no renderer it skips the last
// picture and destroys only what exists.
void WindowDetach() {
  if (!g_window && !g_renderer) return;
  if (g_window && g_renderer) Present();
  MachineTrace("display.log", "window closed after " + std::to_string(g_frames) + " frames");
  // Textures belong to their renderer and are freed with it, so they must be destroyed before it,
  // and the renderer before its window.
  if (g_vga_tex) SDL_DestroyTexture(g_vga_tex);
  if (g_mon_tex) SDL_DestroyTexture(g_mon_tex);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_vga_tex = g_mon_tex = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
  // Without this, a later attach in the same VGA mode would find the size unchanged and draw with
  // a null texture.
  g_tex_w = g_tex_h = 0;
  InputSetLive(false);
  SDL_Quit();
}
