// The display backends: headless (the default: pictures only as snapshots)
// or a window for people, showing the VGA screen and, beside it, the
// board's video monitor, and feeding keyboard and mouse into the machine.
//
// The backend is chosen when a program attaches: NK_DISPLAY (window or
// headless), else [gfx] display in machine.ini (auto, window, headless).
// auto opens the window only when there is a display ($DISPLAY or
// $WAYLAND_DISPLAY), the clock runs in realtime mode and no input script is
// set, so tests stay headless.
#pragma once
#include <cstdint>

// Where the window's second picture comes from: fills width x height
// 0x00RRGGBB pixels and returns true, or false for a black picture. The
// board installs its scan-out here; until then the monitor is black.
using GfxMonitorFn = bool (*)(uint32_t* rgb, int width, int height);
void GfxSetMonitorSource(GfxMonitorFn fn);

// True while this program shows the window.
bool GfxWindowOpen();

void WindowAttach();
void WindowDetach();
