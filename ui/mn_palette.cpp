// The UI palette file "nkc.pal": 16 lines of three hexadecimal numbers,
// red, green and blue of display colours 0-15.
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "ui/mn_startup.h"

bool MnMetaPath(const char* name, char* out, int size) {
  const char* dir = DosGetEnv("METAPATH");
  int n;
  if (!dir || !*dir)
    n = snprintf(out, size_t(size), "%s", name);
  else if (dir[std::strlen(dir) - 1] == '\\')
    n = snprintf(out, size_t(size), "%s%s", dir, name);
  else
    n = snprintf(out, size_t(size), "%s\\%s", dir, name);
  return n >= 0 && n < size;
}

int16_t MnLoadPalette(int16_t) {
  char path[128];
  if (!MnMetaPath("nkc.pal", path, sizeof path)) return 0;
  DosFile* f = DosFopen(path, "r");
  if (!f) return 0;
  uint16_t rgb[16][3];
  int lines = 0;
  char line[128];
  while (lines < 16 && DosFgets(line, sizeof line, f)) {
    unsigned r, g, b;
    if (std::sscanf(line, "%x %x %x", &r, &g, &b) != 3) break;
    rgb[lines][0] = uint16_t(r), rgb[lines][1] = uint16_t(g), rgb[lines][2] = uint16_t(b);
    ++lines;
  }
  DosFclose(f);
  // A palette with fewer than 16 readable lines is not used at all.
  if (lines < 16) return 0;
  if (GfxWritePalette(0, 16, &rgb[0][0]) != 0) return -1;
  std::memcpy(MnScreenState().palette, rgb, sizeof rgb);
  return 1;
}
