// The video monitor (monitor.h): the scan-out of the shown screen at every
// display field, its frame trace, its pictures.
//
// Definitions:
//   scan time of field f   the middle of the field, after the field's
//                          interrupt has applied a pending show.
//   show                   a write of the shown screen's parameters
//                          (214-216, 218, 219): the picture is recorded at
//                          that moment too (once the words written at the
//                          same machine time are all in).
//   output on              board control port bits 7 and 0 are 1 and 0
//                          (the video driver's "output on"); otherwise the
//                          monitor is dark.
//
// Invariant: while a program is attached, exactly one field event of a
// present board is pending, and at most one show event; the trace gets a
// line only when the picture differs from the last one traced by this
// program.
#include "platform/board/monitor.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/board/board_crc.h"
#include "platform/board/board_state.h"
#include "platform/board/codec.h"
#include "platform/board/dp.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

EventId g_event[kBoardMax] = {}, g_show[kBoardMax] = {};
bool g_scheduled[kBoardMax] = {}, g_show_pending[kBoardMax] = {};
std::string g_last[kBoardMax];

uint16_t Param(int n, int w) { return Get16(BoardRegFile(n) + kRegTrue + 3 * kBoardPageSize + 2 * uint32_t(w)); }

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The video driver's YVU-to-RGB rule.
uint32_t Rgb(int y, int v, int u) {
  int r = Clamp((299 * (y - 192) + 410 * v) >> 8);
  int g = Clamp((299 * (y + 116) - 101 * u - 209 * v) >> 8);
  int b = Clamp((299 * (y - 238) + 518 * u) >> 8);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct Shown {
  int w, h;  // scanned size: 512 x 480, or 256 x 240 for a pitch below 512
  const uint8_t* luma;
  const uint8_t* chroma;  // null when the chroma lies outside the DRAM
  uint32_t pitch;
};

bool OutputOn(int n) { return (BoardControlPort(n) & 0x81) == 0x80; }

bool ShownScreen(int n, MonitorFrame* f, Shown* s) {
  if (!BoardPresent(n) || !OutputOn(n)) return false;
  f->luma = (uint32_t(Param(n, kMonitorParamLuma + 1)) << 16 | Param(n, kMonitorParamLuma)) & kBoardAddressMask;
  f->chroma = (uint32_t(Param(n, kMonitorParamChroma + 1)) << 16 | Param(n, kMonitorParamChroma)) & kBoardAddressMask;
  f->pitch = Param(n, kMonitorParamPitch);
  if (f->luma == 0 || f->pitch < kMonitorWidth / 2) return false;
  s->w = f->pitch < kMonitorWidth ? kMonitorWidth / 2 : kMonitorWidth;
  s->h = s->w == kMonitorWidth ? kMonitorHeight : kMonitorHeight / 2;
  uint32_t size = BoardRecOf(n)->dram_size;
  if (uint64_t(f->luma) + uint64_t(f->pitch) * uint32_t(s->h - 1) + uint32_t(s->w) > size) return false;
  s->luma = BoardDram(n) + f->luma;
  s->pitch = f->pitch;
  s->chroma = uint64_t(f->chroma) + 256u * uint32_t(s->h / 4 - 1) + 256 <= size ? BoardDram(n) + f->chroma : nullptr;
  return true;
}

uint32_t PixelRgb(const Shown& s, int x, int y) {
  int Y = s.luma[size_t(y) * s.pitch + size_t(x)];
  int V = 128, U = 128;
  if (s.chroma) {
    const uint8_t* c = s.chroma + 256 * (y / 4) + x / 4;
    V = c[0];
    U = c[0x80];
  }
  return Rgb(Y, V, U);
}

std::string TraceLine(const MonitorFrame& f) {
  char head[128];
  std::snprintf(head, sizeof head, "screen %06X chroma %06X pitch %u crc %08X tag ", unsigned(f.luma),
                unsigned(f.chroma), unsigned(f.pitch), unsigned(f.crc));
  std::string line = head;
  line += f.tagged ? std::to_string(f.reel) + ":" + std::to_string(f.frame) : "-";
  for (const auto& t : f.texts) line += " text \"" + t + "\"";
  return line;
}

// Traces what the monitor shows now when it differs from the last line.
void Record(int n) {
  std::string line;
  MonitorFrame f;
  if (!OutputOn(n))
    line = "output off";
  else if (MonitorScan(n, &f))
    line = TraceLine(f);
  if (line == g_last[n]) return;
  g_last[n] = line;
  if (!line.empty()) MachineTrace("monitor.log", "field " + std::to_string(BoardFieldCount(n)) + " " + line);
}

void Schedule(int n, uint32_t field);

void Event(void* ctx) {
  int n = int(reinterpret_cast<intptr_t>(ctx));
  g_scheduled[n] = false;
  if (!BoardPresent(n)) return;
  uint32_t field = BoardFieldCount(n);
  Record(n);
  Schedule(n, field + 1);
}

void ShowEvent(void* ctx) {
  int n = int(reinterpret_cast<intptr_t>(ctx));
  g_show_pending[n] = false;
  if (BoardPresent(n)) Record(n);
}

uint64_t ScanTime(int n, uint32_t field) { return (BoardFieldTime(n, field) + BoardFieldTime(n, field + 1)) / 2; }

void Schedule(int n, uint32_t field) {
  while (ScanTime(n, field) <= ClockNow()) ++field;
  g_event[n] = ClockSchedule(ScanTime(n, field), Event, reinterpret_cast<void*>(intptr_t(n)), "board monitor");
  g_scheduled[n] = true;
}

bool RenderShown(int n, std::vector<uint32_t>* rgb) {
  MonitorFrame f;
  Shown s;
  if (!ShownScreen(n, &f, &s)) return false;
  rgb->resize(size_t(kMonitorWidth) * kMonitorHeight);
  for (int y = 0; y < kMonitorHeight; ++y)
    for (int x = 0; x < kMonitorWidth; ++x)
      (*rgb)[size_t(y) * kMonitorWidth + size_t(x)] = PixelRgb(s, x * s.w / kMonitorWidth, y * s.h / kMonitorHeight);
  return true;
}

}  // namespace

bool MonitorScan(int n, MonitorFrame* out) {
  MonitorFrame f;
  Shown s;
  if (!ShownScreen(n, &f, &s)) return false;
  f.field = BoardFieldCount(n);
  for (int y = 0; y < s.h; ++y) f.crc = BoardCrc32(s.luma + size_t(y) * s.pitch, size_t(s.w), f.crc);
  for (int y = 0; y < s.h && !f.tagged; ++y)
    for (int x = 0; x + 168 <= s.w && !f.tagged; x += 4)
      if (s.luma[size_t(y) * s.pitch + size_t(x)] >= 128)
        f.tagged = CodecReadTag(s.luma + size_t(y) * s.pitch + size_t(x), &f.reel, &f.frame);
  f.texts = DpTextLog(n, f.luma, f.pitch, uint32_t(s.w), uint32_t(s.h));
  *out = f;
  return true;
}

bool MonitorRender(int n, uint32_t* rgb, int width, int height) {
  MonitorFrame f;
  Shown s;
  if (width <= 0 || height <= 0 || !ShownScreen(n, &f, &s)) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb[size_t(y) * size_t(width) + size_t(x)] = PixelRgb(s, x * s.w / width, y * s.h / height);
  return true;
}

int MonitorWritePng(int n, const std::string& path) {
  std::vector<uint32_t> rgb(size_t(kMonitorWidth) * kMonitorHeight, 0);  // black when nothing is shown
  RenderShown(n, &rgb);
  // Kept in memory across the library's longjmp to the error branch.
  FILE* volatile f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kMonitorWidth, kMonitorHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(kMonitorWidth) * 3);
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < kMonitorWidth; ++x) {
      uint32_t p = rgb[size_t(y) * kMonitorWidth + size_t(x)];
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : -1;
}

bool MonitorWindowSource(uint32_t* rgb, int width, int height) { return MonitorRender(0, rgb, width, height); }

int MonitorSnapshot(const std::string& name) {
  if (!MachineAttached()) return -1;
  std::string rel = "state/" + name + ".png";
  int rc = MonitorWritePng(0, MachinePath(rel));
  MachineTrace("snapshots.log", (rc == 0 ? "monitor snapshot " : "monitor snapshot failed ") + rel);
  return rc;
}

void MonitorAttach(int n) {
  if (BoardPresent(n)) Schedule(n, BoardFieldCount(n));
}

void MonitorDetach(int n) {
  if (g_scheduled[n]) ClockCancel(g_event[n]);
  if (g_show_pending[n]) ClockCancel(g_show[n]);
  g_scheduled[n] = g_show_pending[n] = false;
  g_last[n].clear();
}

void MonitorParamWritten(int n, uint16_t word) {
  bool screen = word == kMonitorParamLuma || word == kMonitorParamLuma + 1 || word == kMonitorParamPitch ||
                word == kMonitorParamChroma || word == kMonitorParamChroma + 1;
  if (!screen || g_show_pending[n] || !BoardPresent(n)) return;
  g_show[n] = ClockSchedule(ClockNow(), ShowEvent, reinterpret_cast<void*>(intptr_t(n)), "board monitor show");
  g_show_pending[n] = true;
}
