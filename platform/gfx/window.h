// The display window (platform/gfx/window_shared.h has the protocol): the
// VGA screen with the pointer and the board's video monitor on the host's
// display, feeding keyboard and mouse into the machine. Headless (no
// window, pictures only as snapshots) is the default.
//
// The backend is chosen when a program attaches: NK_DISPLAY (window or
// headless), else [gfx] display in machine.ini (auto, window, headless).
// auto opens the window only when there is a display ($DISPLAY or
// $WAYLAND_DISPLAY), the clock runs in realtime mode and no input script is
// set, so tests stay headless.
//
// Invariants:
//   1. One window for the whole machine: the first program that wants it
//      starts the window process; every later program of the chain (exec
//      or spawn) takes it over, and it closes when the program that started
//      it ends.
//   2. While a program shows the window it runs on the realtime clock, and
//      the input script's end never ends it: a person is the input
//      (InputSetLive).
//   3. The program serves the window from the clock's yield hook: at most
//      one picture every 16 ms of wall time, input taken at every hook call
//      at least 5 ms after the last.
#pragma once

// True while this program shows the window.
bool GfxWindowOpen();

void WindowAttach();
void WindowDetach();
