// window.bin of the machine directory: shared memory between the program
// that shows the display window and the window process (nkwindow) that owns
// it on the host's display. One window process serves the whole chain of
// programs: an exec'd or spawned program maps the file and takes over.
//
//   offset  size      what
//   0       4096      WindowShared (below)
//   4096    W x H x 4 the picture: 0x00RRGGBB pixels, rows top to bottom
//
// The file lives only while a window is shown and never leaves the host:
// its words are in the host's order and the counters are read and written
// with atomic operations. Protocol:
//   - the picture: the program makes `seq` odd, writes the pixels, the size
//     and the pane, then makes `seq` even; the window process copies a
//     picture whose `seq` is even and the same before and after the copy.
//   - input: the window process writes ring[in_head % kWindowRing] and then
//     advances in_head; the program takes entries up to in_head and then
//     advances in_tail. A full ring drops the event.
//   - life: the program that starts the window process (its owner) fills
//     the header with state kWindowStarting; the window process answers
//     kWindowOpen or kWindowFailed (with `error`). The user's closing sets
//     kWindowClosed. The window process ends when its owner's process ends
//     (an exec keeps the process) or on SIGTERM, sets kWindowEnded (unless
//     closed by the user) and appends "window closed after N frames" to
//     state/display.log.
#pragma once
#include <cstdint>

constexpr uint32_t kWindowMagic = 0x4E574B4E;  // "NKWN"
constexpr uint32_t kWindowVersion = 1;
constexpr int kWindowMaxW = 2048, kWindowMaxH = 1024;
constexpr uint32_t kWindowHeader = 4096;
constexpr uint32_t kWindowFileSize = kWindowHeader + uint32_t(kWindowMaxW) * kWindowMaxH * 4;
constexpr uint32_t kWindowRing = 256;

enum WindowState : uint32_t {
  kWindowStarting = 0,
  kWindowOpen = 1,
  kWindowFailed = 2,
  kWindowClosed = 3,  // by the user
  kWindowEnded = 4,   // the window process has ended otherwise
};

enum WindowEventKind : uint8_t { kWindowKey = 1, kWindowMouse = 2, kWindowPrintScreen = 3 };

// Mouse buttons as the machine's mouse reports them.
constexpr uint16_t kWindowLeft = 1, kWindowRight = 2, kWindowMiddle = 4;

struct WindowEvent {
  uint8_t kind;
  uint8_t scan;     // key: the make code without its E0h prefix
  uint8_t grey;     // key: 1 for a grey key (sent after E0h)
  uint8_t make;     // key: 1 pressed, 0 released
  int16_t x, y;     // mouse: pixels of the VGA pane
  uint16_t buttons; // mouse: held
  uint16_t pad;
};
static_assert(sizeof(WindowEvent) == 12);

struct WindowShared {
  uint32_t magic;
  uint32_t version;
  int32_t window_pid;      // the window process
  int32_t owner_pid;       // the program that started it
  uint32_t state;          // WindowState
  uint32_t frames;         // pictures the window has shown
  uint32_t seq;            // picture sequence (odd while being written)
  uint32_t width, height;  // the picture
  uint32_t pane_w, pane_h; // the VGA screen's pane at (0, 0): where the mouse acts
  uint32_t in_head, in_tail;
  uint32_t pad;
  uint64_t clock_us;       // machine time of the last picture
  char program[16];        // the program that wrote it
  char error[128];         // why the window could not open
  WindowEvent ring[kWindowRing];
};
static_assert(sizeof(WindowShared) <= kWindowHeader);
