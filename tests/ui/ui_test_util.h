// Helpers of the toolkit tests: host files on drive C: of a test machine,
// rectangles, and the whole screen as an image for before-and-after
// comparisons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"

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
