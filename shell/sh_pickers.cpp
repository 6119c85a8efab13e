// The shell's button menus (sh_pickers.h).
#include "shell/sh_pickers.h"

#include "ui/mn_input.h"
#include "ui/tk_loop.h"

namespace {

bool g_wide = false;

bool LastWasEsc() {
  const MnEvent* e = MnLastEvent();
  return e->type == kMnEventKey && e->code == kMnKeyControl && e->value == 27;
}

}  // namespace

void ShTkWideButtonMenu() { g_wide = true; }

int ShTkRunButtonMenu(int16_t* index, TkDialog* d, int n, int x, int y) {
  int width = g_wide ? n * 88 + 176 : (n + 2) * 64;
  g_wide = false;
  if (!TkLayoutMessageBox(d, width, 120) || !TkOpenDialog(d, x, y)) return 0;
  int16_t r;
  for (;;) {
    r = TkRunItems(d->items, n, 0);
    if (r >= 0) break;
    const int16_t* p = MnMousePoint(0);
    if (!GfxPointInRect(p[0], p[1], d->rect) || LastWasEsc()) break;
  }
  TkCloseDialog(d);
  if (r < 0 || r >= n) return 0;
  *index = r;
  return 1;
}

int ShRunButtons(const char* title, const ShButton* buttons, int n, int x, int y, int16_t* index) {
  TkDialog* d = TkNewDialog(int16_t(n));
  if (!d) return 0;
  d->text = title;
  for (int i = 0; i < n; ++i) {
    d->items[i].text = buttons[i].text;
    d->items[i].hot_key = uint16_t(buttons[i].hot_key);
    d->items[i].help_topic = buttons[i].help;
  }
  int chosen = ShTkRunButtonMenu(index, d, n, x, y);
  TkFreeDialog(d);
  return chosen;
}
