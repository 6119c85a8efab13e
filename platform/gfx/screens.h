// The system's two screens: the VGA screen the kit draws on and the board's
// video monitor. With two monitors they stand side by side; in the
// single-monitor layout one screen shows both: the board's picture shows
// where a VGA pixel has colour 2 (kGfxSingleKey), the picture's columns
// spread over the VGA screen's width (512 over 640: 5/4) and its rows over
// the screen's height.
//
// The board installs its scan-out with GfxSetMonitorSource; until then the
// monitor is black and the layout is two monitors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kGfxSingleKey = 2;

struct GfxMonitorSource {
  // Fills width x height 0x00RRGGBB pixels; false when no picture is shown.
  bool (*render)(uint32_t* rgb, int width, int height) = nullptr;
  int width = 0, height = 0;  // the board's picture size
  bool (*single)() = nullptr; // true in the single-monitor layout
};
void GfxSetMonitorSource(const GfxMonitorSource& source);
bool GfxSingleMonitor();

// The monitor's picture at its own size (black when nothing is shown).
void GfxRenderMonitor(std::vector<uint32_t>* rgb, int* width, int* height);
// The single-monitor screen at the VGA screen's size, with the pointer drawn
// over it when `pointer`.
void GfxRenderSingleScreen(std::vector<uint32_t>* rgb, int* width, int* height, bool pointer);
// Writes the single-monitor screen (without the pointer) as a PNG. 0 or -1.
int GfxWriteSingleSnapshot(const std::string& path);

// What the display window shows: in the single-monitor layout the one
// screen; otherwise the VGA screen at the left and the monitor at its own
// size to the right, `gap` pixels apart, on a dark ground. The VGA screen
// (with the pointer) is the pane at (0, 0) of pane_w x pane_h pixels.
void GfxRenderWindowPicture(std::vector<uint32_t>* rgb, int* width, int* height, int* pane_w, int* pane_h,
                            int gap);
