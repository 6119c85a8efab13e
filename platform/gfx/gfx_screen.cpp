// Pictures of the screen: RGB with the pointer overlay, PNG snapshots.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/vga.h"
#include "platform/machine/machine.h"

namespace {

// The pointer: an arrow 12 x 16, '#' black outline, '.' white.
const char* const kArrow[16] = {
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ", "#....#      ",
    "#.....#     ", "#......#    ", "#.......#   ", "#........#  ", "#.....##### ", "#..#..#     ",
    "#.# #..#    ", "##  #..#    ", "#    #..#   ", "      ##    ",
};

}  // namespace

namespace gfx {

// The arrow's top-left cell lies on the pointer position. The picture must have width pixels a row
// with no padding.
void DrawPointer(uint32_t* rgb, int width, int height) {
  int sx, sy;
  if (!VgaGraphics() || !GfxCursorDrawn(&sx, &sy)) return;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 12; ++x) {
      char c = kArrow[y][x];
      int px = sx + x, py = sy + y;
      // Clipped cell by cell, so an arrow partly off the picture still shows the rest.
      if (c == ' ' || px < 0 || py < 0 || px >= width || py >= height) continue;
      rgb[py * width + px] = c == '#' ? 0x000000 : 0xFFFFFF;
    }
}

int WritePng(const std::string& path, const uint32_t* rgb, int w, int h) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error in a later call by jumping back to this setjmp, so a failed write also
  // ends here with -1. What had reached the file stays on disk.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixels are 0xRRGGBB and the top byte is ignored: 0x123456 is stored as 0x12, 0x34, 0x56.
      uint32_t p = rgb[size_t(y) * w + x];
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk on closing, so a failed fclose counts as a failed write.
  return fclose(f) == 0 ? 0 : -1;
}

}  // namespace gfx

// rgb must already have room for the size VgaRenderSize reports, because the size is handed back
// but no capacity is taken.
void GfxRenderScreen(uint32_t* rgb, int* width, int* height, bool pointer) {
  GfxScreenBitmap();
  VgaRenderSize(width, height);
  VgaRender(rgb);
  if (pointer) gfx::DrawPointer(rgb, *width, *height);
}

int GfxWriteSnapshot(const std::string& path) {
  int w = 0, h = 0;
  VgaRenderSize(&w, &h);
  // The size is asked for first so that the buffer exists before rendering fills it.
  std::vector<uint32_t> rgb(size_t(w) * h);
  GfxRenderScreen(rgb.data(), &w, &h, false);
  return gfx::WritePng(path, rgb.data(), w, h);
}

// Without a machine this is a failure, not a skipped step. Otherwise success and failure are both
// traced, under the relative path.
int GfxSnapshot(const std::string& name) {
  if (!MachineAttached()) return -1;
  std::string rel = "state/" + name + ".png";
  int rc = GfxWriteSnapshot(MachinePath(rel));
  MachineTrace("snapshots.log", (rc == 0 ? "snapshot " : "snapshot failed ") + rel);
  return rc;
}
