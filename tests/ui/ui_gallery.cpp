// ui_gallery: starts the menu system as the programs do (palette, schemes
// from the system directory) and draws every element of the drawing layer
// on one screen and a row of every icon set on a second, each snapshot to
// state/<name>.png of the machine.
//   ui_gallery
#include <cstdio>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_iconset.h"
#include "ui/tk_item.h"
#include "ui/tk_scheme.h"

namespace {

// The casts are needed because brace initialisation refuses to narrow int. Both corners belong to
// the rectangle, so 0 to 639 spans 640 pixels.
GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)}; }

// Leaves pen 0 and the background colour set for whatever is drawn next, so a caller that wants
// another pen must set it after the caption. The background is the colour the page was cleared to,
// which keeps the text cells from showing.
void Caption(int x, int y, const char* text) {
  GfxSetPen(0);
  GfxSetBack(TkSchemeFill(2));
  GfxMoveTo(x, y);
  GfxDrawString(text);
}

// Overwrites schemes 56 to 59 with its own, so it must run after the scheme file is loaded.
void Elements() {
  GfxSetPen(TkSchemeFill(2));
  GfxFillRect(R(0, 0, 639, 479), kGfxPatternSolid);
  Caption(8, 14, "Borders: solid, triple, bevel, shadow, raised, stacked");
  const uint8_t codes[] = {1, 2, 4, 16, 32, 64};
  for (int i = 0; i < 6; ++i) {
    // Only byte 2, the border code, changes from box to box. The last box, i = 5, runs from x 536
    // to 610 and still fits the screen.
    uint8_t s[10] = {0, 11, codes[i], 2, 2, 0, 1, 0, 0, 0};
    TkSetScheme(56, s);
    char name[8];
    snprintf(name, sizeof name, "%d", codes[i]);
    TkDrawBox(R(16 + i * 104, 30, 90 + i * 104, 60), name, 56, 0);
  }
  Caption(8, 92, "Boxes, buttons, title band, turned text, outside label");
  TkDrawBox(R(16, 104, 120, 130), "Open File", 19, 'O');
  TkDrawBox(R(136, 104, 240, 130), "Cancel", 19, 'C');
  TkDrawBox(R(256, 104, 400, 160), "Title band\nsecond line", 16, 0);
  TkDrawBox(R(416, 104, 440, 170), "Up", 24, 0);
  uint8_t turned[10] = {0, 7, 32, 2, 0, 0x10, 2, 0, 0x01, 0};
  TkSetScheme(59, turned);
  TkDrawBox(R(520, 100, 544, 176), "Jog", 59, 'J');
  TkDrawBox(R(464, 110, 494, 130), "Outside", 4, 0);
  TkDrawBox(R(16, 140, 240, 160), "Menu entry with a hot key", 18, 'h');

  Caption(8, 192, "Scales and level bars");
  uint8_t top[10] = {0, 7, 0, 0, 0, 0, 1, 0x01, 0, 0};
  TkSetScheme(57, top);
  TkDrawScaleH(R(16, 230, 315, 240), "0 - 100:0:100", 57, 10);
  // The first member goes with the bar's shape: 1 for this wide one, 2 for the tall one below.
  // Static storage also keeps the item members that are not set here from holding stray values.
  static TkLevelBarData h{1, 4, 0, 100, 70, R(340, 226, 600, 240)};
  static TkItem hbar;
  hbar.type = kTkItemLevelBar, hbar.scheme = 50, hbar.side = &h, hbar.rect = R(340, 226, 600, 240);
  hbar.text = "level:0:100";
  TkDrawLevelBar(&hbar);
  uint8_t left[10] = {0, 7, 0, 0, 0, 0, 2, 0x04, 0, 0};
  TkSetScheme(58, left);
  TkDrawScaleV(R(40, 260, 52, 370), "dB:-inf:0", 58, 5);
  static TkLevelBarData v{2, 5, 0, 100, 30, R(100, 260, 114, 370)};
  static TkItem vbar;
  vbar.type = kTkItemLevelBar, vbar.scheme = 43, vbar.side = &v, vbar.rect = R(100, 260, 114, 370);
  vbar.text = "";
  TkDrawLevelBar(&vbar);

  Caption(160, 262, "Arrows: plain, bar, stem, bar and stem");
  for (int d = 0; d < 4; ++d) {
    const int dirs[] = {1, 2, 4, 8};
    // Bit 0 of k asks for the bar and bit 1 for the stem, which gives the caption's order. The
    // last arrow, d = 3 and k = 3, starts at x 160 + 330 + 78 = 568.
    for (int k = 0; k < 4; ++k) {
      GfxRect r = R(160 + k * 110 + d * 26, 272, 183 + k * 110 + d * 26, 295);
      TkDrawBox(r, nullptr, 19, 0);
      TkDrawArrow(r, dirs[d], 0, MnScreenState().map[15], k & 1, k >> 1, TkArrowStem(r));
    }
  }
  Caption(160, 322, "Marks: dot, square, check, cross");
  for (int style = 0; style < 4; ++style) {
    GfxRect r = R(160 + style * 40, 330, 179 + style * 40, 349);
    TkDrawBox(r, nullptr, 3, 0);
    TkSetMarkStyle(style);
    GfxSetPen(0);
    TkDrawMark(r);
  }
  // The mark style is held by the toolkit, not by the item, so the loop's last style would
  // otherwise stay in force.
  TkSetMarkStyle(2);
  Caption(440, 322, "Round buttons");
  static TkItem round[3];
  for (int i = 0; i < 3; ++i) {
    round[i].scheme = 19, round[i].rect = R(440 + i * 50, 330, 473 + i * 50, 363), round[i].text = "";
    TkDrawRoundButton(&round[i], i == 1);
  }
  // Drawn after its button, which would otherwise paint over the dot.
  TkDrawRadioDot(&round[2]);
  Caption(8, 400, "Hot keys underlined; inverted and filled cells");
  TkDrawBox(R(16, 410, 200, 436), "Record  Jog  Play", 19, 'J');
  GfxSetPen(14);
  TkFillRectSafe(R(220, 410, 260, 436), kGfxPatternStipple, 2);
  TkDrawBox(R(280, 410, 400, 436), "Inverted", 19, 0);
  // Inversion works on the pixels already there, so the box has to be drawn first.
  TkInvertRectSafe(R(280, 410, 400, 436), 2);
}

// Loads, draws and frees one set, so rows do not pile up loaded sets. A set that cannot be loaded
// puts its error code in the picture and the run goes on.
void IconRow(const char* dir, const char* file, int y, int limit = 99) {
  char path[128];
  snprintf(path, sizeof path, "%s\\%s", dir, file);
  Caption(8, y - 2, file);
  int slot = TkLoadIconSet(path);
  if (slot < 0) {
    char line[64];
    snprintf(line, sizeof line, "cannot load: %04Xh", TkGetLastError());
    Caption(140, y - 2, line);
    return;
  }
  int w, h;
  TkIconSize(&w, &h);
  TkSetIconAnchor(-1, -1);
  int n = TkIconCount() < limit ? TkIconCount() : limit;
  // Icons count from 1 and stand 4 pixels apart: with w = 32, icon 3 starts at x 8 + 2 * 36 = 80.
  for (int k = 1; k <= n; ++k) TkDrawIcon(k, 8 + (k - 1) * (w + 4), y + 4, -1);
  TkFreeIconSet(slot);
}

void Icons(const char* dir) {
  GfxSetPen(TkSchemeFill(2));
  GfxFillRect(R(0, 0, 639, 479), kGfxPatternSolid);
  IconRow(dir, "NK3C.ICN", 14);
  IconRow(dir, "NKWIPESC.ICN", 64);
  IconRow(dir, "NKCSEL.ICN", 106);
  IconRow(dir, "NKSINGLE.ICN", 142);
  IconRow(dir, "NKSCALEC.ICN", 184);
  IconRow(dir, "NKMODEC6.ICN", 216);
  IconRow(dir, "NKGRAPH2.ICN", 252);
  IconRow(dir, "NKGRAPH6.ICN", 282);
  IconRow(dir, "NK1C.ICN", 308, 12);
  // The rest of the shell's menu icons on their own rows.
  char path[128];
  snprintf(path, sizeof path, "%s\\NK1C.ICN", dir);
  // The row above freed this set, so it is loaded again; TkDrawIcon takes no slot and draws from
  // the current set.
  int slot = TkLoadIconSet(path);
  if (slot >= 0) {
    for (int k = 13; k <= TkIconCount(); ++k) {
      int i = k - 13;
      // Twelve to a row on a 52-pixel grid: icon 25 has i = 12 and starts the second row at (8,
      // 416).
      TkDrawIcon(k, 8 + (i % 12) * 52, 364 + (i / 12) * 52, -1);
    }
    TkFreeIconSet(slot);
  }
}

int GalleryMain(int argc, char** argv) {
  MnStartup(argc, argv);
  MnLoadPalette();
  char dir[128];
  if (!MnMetaPath("", dir, sizeof dir)) return 3;
  size_t n = strlen(dir);
  // The paths below add their own backslash, so "C:\NK\" is cut to "C:\NK" first.
  if (n > 0 && dir[n - 1] == '\\') dir[n - 1] = 0;
  char schemes[160];
  snprintf(schemes, sizeof schemes, "%s\\NKC.ATT", dir);
  if (TkLoadSchemes(schemes) != 1) return 4;
  Elements();
  // Taken before Icons, which clears the same screen.
  GfxSnapshot("ui_gallery");
  Icons(dir);
  GfxSnapshot("ui_icons");
  MnShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "UIGALLERY", GalleryMain); }
