// Pointer-safe inversion and filling.
#include "ui/tk_draw.h"

namespace {

template <class Fn>
void Safely(const GfxRect& r, int mode, Fn fn) {
  // Mode 1 takes the pointer off the screen during the drawing, mode 2 guards only the rectangle,
  // and any other value draws directly. Each start needs its matching end.
  if (mode == 1) GfxHideCursor();
  if (mode == 2) GfxProtectRect(r);
  fn();
  if (mode == 2) GfxProtectEnd();
  if (mode == 1) GfxShowCursor();
}

}  // namespace

void TkInvertRectSafe(const GfxRect& r, int mode) {
  Safely(r, mode, [&] { GfxInvertRect(r); });
}

void TkInvertOvalSafe(const GfxRect& r, int mode) {
  Safely(r, mode, [&] { GfxInvertOval(r); });
}

void TkFillRectSafe(const GfxRect& r, int pattern, int mode) {
  Safely(r, mode, [&] { GfxFillRect(r, pattern); });
}
