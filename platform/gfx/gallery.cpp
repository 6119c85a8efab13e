// nkgallery: draws every primitive (with pen sizes), raster op, pattern,
// font and text angle of the graphics kit on the 640 x 480 x 16 screen and
// writes the screen as a PNG (default state/gallery.png of the machine).
//   nkgallery [PNG-PATH]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"

namespace {

std::vector<uint8_t> LoadFont(const std::string& name) {
  std::ifstream in(MachineDataDir() + "/fonts/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)}; }

void Label(int x, int y, const char* s) {
  GfxSetRop(kGfxReplace);
  GfxSetPen(15);
  GfxSetBack(1);
  GfxMoveTo(x, y);
  GfxDrawString(s);
}

int GalleryMain(int argc, char** argv) {
  if (GfxInit(-562) != 0) return 1;
  GfxSetDisplay(kGfxDisplayGraphics);
  std::vector<uint8_t> sm = LoadFont("SM_FONT.ISS"), md = LoadFont("MD_FONT.ISS"), lg = LoadFont("LG_FONT.ISS"),
                       vx = LoadFont("VX_FONT.ISS");
  GfxSetPen(1);
  GfxFillRect(R(0, 0, 639, 479), kGfxPatternSolid);
  GfxSetTextAlign(0, 1);
  if (GfxSetFont(sm.data()) != 0) return 3;

  // Raster ops over a two-colour background: each square filled in pen 10.
  Label(8, 12, "raster ops 0-7 (pen 10 over 5 | 12)");
  for (int op = 0; op < 8; ++op) {
    int x = 8 + op * 36;
    GfxSetRop(kGfxReplace);
    GfxSetPen(5);
    GfxFillRect(R(x, 18, x + 31, 33), kGfxPatternSolid);
    GfxSetPen(12);
    GfxFillRect(R(x, 34, x + 31, 49), kGfxPatternSolid);
    GfxSetRop(op);
    GfxSetPen(10);
    GfxFillRect(R(x + 8, 22, x + 23, 45), kGfxPatternSolid);
    char n[4];
    snprintf(n, sizeof n, "%d", op);
    Label(x + 12, 60, n);
  }

  // Patterns 0-31 in pen 14 on back 0.
  Label(310, 12, "patterns 0-31");
  for (int p = 0; p < 32; ++p) {
    int x = 310 + (p % 16) * 20, y = 18 + (p / 16) * 22;
    GfxSetPen(14);
    GfxSetBack(0);
    GfxFillRect(R(x, y, x + 17, y + 19), p);
  }

  // Primitives.
  Label(8, 80, "lines, frames, fills, ovals, inversion");
  GfxSetPen(11);
  for (int i = 0; i < 9; ++i) {
    GfxMoveTo(60, 150);
    GfxLineTo(8 + i * 13, 88);
  }
  GfxSetPen(13);
  GfxFrameRect(R(130, 88, 190, 150));
  GfxSetBack(4);
  GfxFillRect(R(136, 94, 184, 144), kGfxPatternStipple);
  GfxSetPen(15);
  GfxFrameOval(R(200, 88, 280, 150));
  GfxSetPen(2);
  GfxFillOval(R(290, 88, 340, 150), kGfxPatternSolid);
  GfxSetPen(6);
  GfxSetPenPattern(5);
  GfxPaintRect(R(350, 88, 400, 150));
  GfxSetPenPattern(kGfxPatternSolid);
  GfxInvertRect(R(380, 120, 420, 150));
  GfxInvertOval(R(200, 120, 320, 160));
  GfxSetPen(14);
  GfxSetRop(kGfxXor);
  GfxFrameRect(R(430, 88, 500, 150));
  GfxFrameRect(R(440, 98, 510, 160));
  GfxSetRop(kGfxReplace);
  // Pen sizes: a 4 x 4 mark as the mixer draws it, a 2 x 2 line, a frame
  // and an oval with a 3 x 3 pen.
  GfxSetPen(4);
  GfxSetPenSize(4, 4);
  GfxMoveTo(522, 150);
  GfxLineTo(522, 90);
  GfxSetPen(10);
  GfxSetPenSize(2, 2);
  GfxMoveTo(532, 150);
  GfxLineTo(630, 90);
  GfxSetPen(15);
  GfxSetPenSize(3, 3);
  GfxFrameRect(R(540, 120, 580, 160));
  GfxFrameOval(R(585, 118, 632, 160));
  GfxSetPenSize(1, 1);

  // Fonts.
  const struct {
    const char* name;
    const std::vector<uint8_t>* font;
  } fonts[] = {{"SM_FONT", &sm}, {"MD_FONT", &md}, {"LG_FONT", &lg}, {"VX_FONT", &vx}};
  int y = 178;
  for (const auto& f : fonts) {
    GfxSetFont(f.font->data());
    y += GfxFontCellHeight(f.font->data()) + 4;
    char line[80];
    snprintf(line, sizeof line, "%s %dx%d  Record Play Trim 0123456789 !?", f.name,
             GfxFontCellWidth(f.font->data()), GfxFontCellHeight(f.font->data()));
    Label(8, y, line);
  }
  GfxSetFont(kGfxBuiltinFont);
  Label(8, y + 20, "built-in font");

  // Turned text: angle 2700 with alignment (0, 3), and (0, 1).
  GfxSetFont(md.data());
  GfxSetTextAngle(2700);
  GfxSetTextAlign(0, 3);
  Label(560, 300, "turned 2700");
  GfxSetTextAlign(0, 1);
  Label(600, 300, "align 0,1");
  GfxSetTextAngle(0);

  // Greyed text: OR with the 50 % pattern.
  GfxSetFont(lg.data());
  GfxSetPen(0);
  GfxSetBack(7);
  GfxMoveTo(8, 320);
  GfxDrawString(" Greyed entry ");
  GfxSetPen(15);
  GfxSetBack(0);
  GfxSetRop(kGfxOr);
  GfxSetPenPattern(kGfxPatternStipple);
  GfxPaintRect(R(8, 305, 8 + 14 * 8 - 1, 320));
  GfxSetRop(kGfxReplace);
  GfxSetPenPattern(kGfxPatternSolid);

  // Scroll: a striped box moved left by 12 with the uncovered part in pattern 3.
  for (int i = 0; i < 8; ++i) {
    GfxSetPen(8 + i);
    GfxFillRect(R(150 + i * 10, 300, 159 + i * 10, 330), kGfxPatternSolid);
  }
  GfxSetPen(15);
  GfxSetBack(1);
  GfxSetFillPattern(kGfxPatternStipple);
  GfxScrollRect(R(150, 300, 229, 330), -12, 0);
  GfxSetFillPattern(kGfxPatternSolid);

  // Image: the raster-op row read and written again lower down.
  std::vector<uint8_t> img(GfxImageSize(R(8, 18, 295, 49)));
  GfxImageRead(R(8, 18, 295, 49), img.data());
  GfxImageWrite(img.data(), 250, 350);
  GfxSetFont(sm.data());
  Label(250, 395, "image read and written back");

  // Off-screen bitmap: composed away from the screen, copied in replace.
  std::vector<uint8_t> mem(640 * 60 / 8 * 4);
  GfxBitmap bm;
  if (GfxBitmapInit(&bm, 640, 60, 4, 1, mem.data(), uint32_t(mem.size())) == 0) {
    GfxPort* port = GfxPortAlloc();
    GfxPortBitmap(port, &bm);
    GfxSetPort(port);
    GfxSetPen(3);
    GfxFillRect(R(0, 0, 639, 59), kGfxPatternSolid);
    GfxSetPen(0);
    GfxFrameRect(R(2, 2, 200, 40));
    GfxSetFont(sm.data());
    GfxSetTextAlign(0, 1);
    GfxSetBack(3);
    GfxMoveTo(10, 25);
    GfxDrawString("composed off screen");
    GfxSetPort(GfxScreenPort());
    GfxCopyBits(&bm, R(0, 0, 210, 45), GfxScreenBitmap(), 8, 410, kGfxReplace);
    GfxPortFree(port);
  }

  // The palette.
  for (int c = 0; c < 16; ++c) {
    GfxSetPen(c);
    GfxFillRect(R(250 + c * 24, 420, 271 + c * 24, 470), kGfxPatternSolid);
  }

  std::string out = argc > 1 ? argv[1] : MachinePath("state/gallery.png");
  if (GfxWriteSnapshot(out) != 0) {
    fprintf(stderr, "nkgallery: cannot write %s\n", out.c_str());
    return 2;
  }
  printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKGALLERY", GalleryMain); }
