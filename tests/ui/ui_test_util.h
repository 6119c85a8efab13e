// Helpers of the toolkit tests: host files on drive C: of a test machine,
// rectangles, and the whole screen as an image for before-and-after
// comparisons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_scheme.h"

class TestMachine;

// Writes `bytes` to the host file behind drive C: path "C:\<name>" (name
// may hold one directory level, e.g. "NK\\NKC.ATT").
void PutCFile(const TestMachine& m, const std::string& name, const std::string& bytes);
std::string Bytes(const std::vector<uint8_t>& v);

inline GfxRect Rc(int x1, int y1, int x2, int y2) { return GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)}; }

inline std::vector<uint8_t> WholeScreen() {
  GfxPort* keep = GfxGetPort();
  GfxSetPort(GfxScreenPort());
  GfxRect r = Rc(0, 0, 639, 479);
  std::vector<uint8_t> img(GfxImageSize(r));
  GfxImageRead(r, img.data());
  GfxSetPort(keep);
  return img;
}

// What the toolkit's tests start from: the 640 x 480 16-colour screen with
// an 8 x 16 cell, the default schemes, an empty view table and saving under
// windows with the default options. False when the kit cannot start.
inline bool StartTestScreen() {
  if (GfxInit(-562) != 0) return false;
  MnScreen& s = MnScreenState();
  GfxScreenRect(&s.rect);
  s.width = 640, s.height = 480, s.colours = 16, s.cw = 8, s.ch = 16;
  for (int i = 0; i < 16; ++i) s.map[i] = int16_t(i);
  TkResetSchemes();
  MnResetViews();
  MnSetSaveOptions(kMnSaveDefaultOptions);
  MnSetSaveUnder(1);
  return true;
}
