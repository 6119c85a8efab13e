// The two screens and the single-monitor screen that composes them (see
// screens.h).
#include "platform/gfx/screens.h"

#include <algorithm>

#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/vga.h"
#include "platform/machine/machine.h"

namespace {

// While no source is installed, both callbacks are null and the sizes are 0, and the functions
// below test for exactly these values.
GfxMonitorSource g_source;

// The VGA screen with the board's picture keyed in where a pixel has the
// key colour (graphics display only: a text screen has no key).
void Compose(std::vector<uint32_t>* rgb, int* w, int* h) {
  GfxBitmap* bm = GfxScreenBitmap();
  VgaRenderSize(w, h);
  rgb->assign(size_t(*w) * size_t(*h), 0);
  VgaRender(rgb->data());
  // A text screen is finished here, so the monitor is not rendered for it.
  if (!VgaGraphics()) return;
  std::vector<uint32_t> mon;
  int mw, mh;
  GfxRenderMonitor(&mon, &mw, &mh);
  // Each key pixel takes the nearest monitor pixel, rounded down. With 640 columns over 512, x =
  // 639 reads column 639 * 512 / 640 = 511, so the index stays inside the picture.
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x)
      if (gfx::GetPixel(bm, x, y) == kGfxSingleKey)
        (*rgb)[size_t(y) * size_t(*w) + size_t(x)] = mon[size_t(y * mh / *h) * size_t(mw) + size_t(x * mw / *w)];
}

}  // namespace

void GfxSetMonitorSource(const GfxMonitorSource& source) { g_source = source; }

bool GfxSingleMonitor() { return g_source.single && g_source.single(); }

void GfxRenderMonitor(std::vector<uint32_t>* rgb, int* width, int* height) {
  *width = g_source.width > 0 ? g_source.width : 512;
  *height = g_source.height > 0 ? g_source.height : 480;
  rgb->assign(size_t(*width) * size_t(*height), 0);
  // A source that returns false may already have written some pixels, so the buffer is blackened
  // again.
  if (g_source.render && MachineAttached() && !g_source.render(rgb->data(), *width, *height))
    std::fill(rgb->begin(), rgb->end(), 0);
}

void GfxRenderSingleScreen(std::vector<uint32_t>* rgb, int* width, int* height, bool pointer) {
  Compose(rgb, width, height);
  if (pointer) gfx::DrawPointer(rgb->data(), *width, *height);
}

int GfxWriteSingleSnapshot(const std::string& path) {
  std::vector<uint32_t> rgb;
  int w, h;
  GfxRenderSingleScreen(&rgb, &w, &h, false);
  return gfx::WritePng(path, rgb.data(), w, h);
}

void GfxRenderWindowPicture(std::vector<uint32_t>* rgb, int* width, int* height, int* pane_w, int* pane_h,
                            int gap) {
  if (GfxSingleMonitor()) {
    GfxRenderSingleScreen(rgb, width, height, true);
    *pane_w = *width;
    *pane_h = *height;
    return;
  }
  int vw, vh, mw, mh;
  // The size is needed first, because the vector must be allocated before GfxRenderScreen fills
  // it.
  VgaRenderSize(&vw, &vh);
  std::vector<uint32_t> vga(size_t(vw) * size_t(vh)), mon;
  GfxRenderScreen(vga.data(), &vw, &vh, true);
  GfxRenderMonitor(&mon, &mw, &mh);
  *width = vw + gap + mw;
  *height = std::max(vh, mh);
  *pane_w = vw;
  *pane_h = vh;
  // The ground stays visible in the gap and under the shorter picture. A 640 x 480 screen, a gap
  // of 16 and a 512 x 480 monitor give 1168 x 480, with the monitor starting at column 656.
  rgb->assign(size_t(*width) * size_t(*height), 0x282828);
  for (int y = 0; y < vh; ++y) std::copy_n(&vga[size_t(y) * size_t(vw)], vw, &(*rgb)[size_t(y) * size_t(*width)]);
  for (int y = 0; y < mh; ++y)
    std::copy_n(&mon[size_t(y) * size_t(mw)], mw, &(*rgb)[size_t(y) * size_t(*width) + size_t(vw + gap)]);
}
