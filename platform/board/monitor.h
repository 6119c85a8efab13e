// The board's video monitor: every display field it scans out the screen
// that the video driver made visible, as the display processor's
// parameters describe it (first bitmap address in parameters 214/215, line
// pitch 216, second bitmap (chroma) address 218/219).
//
// Scan-out: 512 x 480 luma bytes from the first bitmap address at the
// pitch (256 x 240 for a pitch below 512; pictures are drawn 512 x 480); the chroma sample of pixel (x, y) is V at
// chroma + 256 (y / 4) + x / 4 and U 80h after it; pixels convert to RGB with the video driver's YVU-to-RGB rule.
//
// The picture is taken in the middle of every field and at the moment a
// show takes effect (the screen's parameters written). While the board's
// output is switched off (control port bit 7 clear or bit 0 set) the
// monitor is dark: nothing is shown.
//
// Frame trace, state/monitor.log: a line whenever the picture differs from
// the one before (its address, its checksum or its texts):
//   "field F screen LLLLLL chroma CCCCCC pitch P crc XXXXXXXX tag R:F text "T" ..."
//   "field F output off"
// crc is the CRC-32 of the scanned luma; tag the first test-material tag
// found (rows top to bottom, x a multiple of 4) or "-"; the texts are the
// display processor's text log of the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMonitorWidth = 512, kMonitorHeight = 480;
constexpr uint16_t kMonitorParamLuma = 214, kMonitorParamPitch = 216, kMonitorParamChroma = 218;

struct MonitorFrame {
  uint32_t field = 0;
  uint32_t luma = 0, chroma = 0, pitch = 0;
  uint32_t crc = 0;
  bool tagged = false;
  uint16_t reel = 0, frame = 0;
  std::vector<std::string> texts;
};

// What board n's monitor shows now; false when no screen is shown (no first
// bitmap address), it lies outside the DRAM, or the output is off.
bool MonitorScan(int n, MonitorFrame* out);
// The shown picture as width x height 0x00RRGGBB pixels (scaled); false
// when nothing is shown.
bool MonitorRender(int n, uint32_t* rgb, int width, int height);
// Board 0's picture for the display window's monitor pane.
bool MonitorWindowSource(uint32_t* rgb, int width, int height);
// Writes board 0's monitor picture (512 x 480) to state/NAME.png, traced in
// state/snapshots.log. 0 or -1.
int MonitorSnapshot(const std::string& name);
// Writes board n's monitor picture to a PNG file. 0 or -1.
int MonitorWritePng(int n, const std::string& path);

// Model hooks (sim_module.cpp): attach, detach, and every parameter word
// written through the bus.
void MonitorAttach(int n);
void MonitorDetach(int n);
void MonitorParamWritten(int n, uint16_t word);
