// Compares a snapshot with what the X server shows: the screen of a virtual
// X server kept as an XWD file (Xvfb -fbdir), read at the window's place.
//   nk_xwd_compare SCREEN.xwd SNAPSHOT.png X Y
// Prints "match WxH" (exit 0) or the first pixel that differs (exit 1).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_read.h"

namespace {

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The screen of an XWD file of 32-bit ZPixmap pixels, as 0x00RRGGBB.
struct Screen {
  uint32_t width = 0, height = 0, line = 0, offset = 0, rmask = 0, gmask = 0, bmask = 0;
  bool msb_first = false;
  std::vector<uint8_t> bytes;
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &bytes[offset + size_t(y) * line + size_t(x) * 4];
    uint32_t v = msb_first ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                           : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    auto part = [v](uint32_t mask) { return mask ? (v & mask) / (mask & ~(mask << 1)) : 0; };
    return part(rmask) << 16 | part(gmask) << 8 | part(bmask);
  }
};

bool ReadXwd(const std::string& path, Screen* s, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  s->bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (s->bytes.size() < 100) return *why = "too short", false;
  uint32_t header = Be32(s->bytes, 0), format = Be32(s->bytes, 8), bpp = Be32(s->bytes, 44), ncolors = Be32(s->bytes, 76);
  if (Be32(s->bytes, 4) != 7 || format != 2 || bpp != 32) return *why = "not a 32-bit ZPixmap XWD file", false;
  s->width = Be32(s->bytes, 16);
  s->height = Be32(s->bytes, 20);
  s->msb_first = Be32(s->bytes, 28) == 1;
  s->line = Be32(s->bytes, 48);
  s->rmask = Be32(s->bytes, 56);
  s->gmask = Be32(s->bytes, 60);
  s->bmask = Be32(s->bytes, 64);
  s->offset = header + ncolors * 12;
  if (s->bytes.size() < s->offset + size_t(s->line) * s->height) return *why = "pixels missing", false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: nk_xwd_compare SCREEN.xwd SNAPSHOT.png X Y\n");
    return 2;
  }
  Screen screen;
  std::string why;
  if (!ReadXwd(argv[1], &screen, &why)) {
    fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 2;
  }
  Png png;
  if (!ReadPng(argv[2], &png)) {
    fprintf(stderr, "%s: not a PNG\n", argv[2]);
    return 2;
  }
  int x0 = atoi(argv[3]), y0 = atoi(argv[4]);
  if (x0 < 0 || y0 < 0 || uint32_t(x0 + png.width) > screen.width || uint32_t(y0 + png.height) > screen.height) {
    fprintf(stderr, "the snapshot does not fit the screen at %d,%d\n", x0, y0);
    return 2;
  }
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      uint32_t shown = screen.At(uint32_t(x0 + x), uint32_t(y0 + y)), want = png.At(x, y);
      if (shown != want) {
        printf("mismatch at %d,%d: window %06X, snapshot %06X\n", x, y, shown, want);
        return 1;
      }
    }
  printf("match %dx%d\n", png.width, png.height);
  return 0;
}
