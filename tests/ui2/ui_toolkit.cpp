// ui_toolkit: the toolkit's test program, driven by an input script. A main
// view with a title and a menu bar; "File" pulls down "Dialog" (an icon
// grid and a message box of buttons) and "Quit"; "Window" pulls down
// "Pop-up" (a pop-up view with a box in it). Every choice is printed, and
// after every window has closed the program says whether the screen is the
// one it was before the window opened.
#include <cstdio>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "ui/mn_input.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_dialog.h"
#include "ui/tk_iconset.h"
#include "ui/tk_loop.h"

namespace {

std::vector<uint8_t> Screen() {
  GfxPort* keep = GfxGetPort();
  GfxSetPort(GfxScreenPort());
  GfxRect r{0, 0, 639, 479};
  std::vector<uint8_t> img(GfxImageSize(r));
  GfxImageRead(r, img.data());
  GfxSetPort(keep);
  return img;
}

void Restored(const char* what, const std::vector<uint8_t>& before) {
  std::printf("%s restored %s\n", what, Screen() == before ? "yes" : "no");
}

TkDialog* Menu(std::vector<const char*> texts, int type) {
  TkDialog* d = TkNewDialog(int16_t(texts.size()));
  TkSetItemTexts(d->items, texts.data(), int(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) d->items[i].hot_key = uint16_t(texts[i][0]);
  TkLayoutMenu(d, type);
  return d;
}

TkDialog* ButtonBox(const char* title, TkTextLine* lines, int n_lines, std::vector<const char*> buttons, int width) {
  TkDialog* d = TkNewDialog(int16_t(buttons.size()));
  TkSetItemTexts(d->items, buttons.data(), int(buttons.size()));
  for (size_t i = 0; i < buttons.size(); ++i) d->items[i].hot_key = uint16_t(buttons[i][1]);
  d->text = title;
  d->lines = lines;
  d->line_count = int16_t(n_lines);
  TkLayoutMessageBox(d, width, -1);
  return d;
}

void RunDialog() {
  std::vector<uint8_t> before = Screen();
  TkDialog* icons = TkNewDialog(4);
  TkLayoutIconGrid(icons, -1, nullptr, 4, 1);
  TkTextLine lines[] = {{0, 0, "A dialog of buttons"}};
  TkDialog* box = ButtonBox("Toolkit", lines, 1, {" Okay ", " Cancel "}, 240);
  TkOpenDialog(icons, 200, 60);
  TkOpenDialog(box, kTkCentreInView, kTkCentreInView);
  std::printf("icon %d\n", TkRunItems(icons->items, icons->item_count, 0));
  std::printf("button %d\n", TkRunItems(box->items, box->item_count, 0));
  TkCloseDialog(box);
  TkCloseDialog(icons);
  Restored("dialog", before);
  TkFreeDialog(box);
  TkFreeDialog(icons);
}

void RunPopUp() {
  std::vector<uint8_t> before = Screen();
  int id = MnCreateView("Pop-up", nullptr, 300, 160);
  MnShowView(id, 170, 150);
  int16_t x, y;
  MnTextAreaOrigin(id, &x, &y);
  GfxMoveTo(x, y + 16);
  GfxDrawString("A pop-up view");
  TkDialog* box = ButtonBox(nullptr, nullptr, 0, {" Okay "}, 120);
  TkOpenDialog(box, kTkCentreInView, kTkCentreInView);
  std::printf("popup %d\n", TkRunItems(box->items, box->item_count, 0));
  TkCloseDialog(box);
  MnHideView(id, 1);
  MnDestroyView(id);
  Restored("popup", before);
  TkFreeDialog(box);
}

int ToolkitMain(int argc, char** argv) {
  MnUseShellSwitches();
  MnStartup(argc, argv);
  MnResetViews();
  MnUseShellSaveBackEnds();
  MnLoadPalette();
  int set = TkLoadIconSet("C:\\NK\\NK3C.ICN");
  TkDialog* bar = Menu({"File", "Window"}, 1);
  TkDialog* file = Menu({"Dialog", "Quit"}, 2);
  TkDialog* window = Menu({"Pop-up"}, 2);
  TkAttachSubDialog(&bar->items[0], file);
  TkAttachSubDialog(&bar->items[1], window);
  MnOpenMainView("Norrik toolkit", bar);
  MnInputOn(1);
  std::vector<uint8_t> main_screen = Screen();
  for (;;) {
    int16_t r = TkRunItems(bar->items, bar->item_count, 0);
    std::printf("choice %d\n", r);
    std::fflush(stdout);
    if (r == -1 || r == (0 | (1 << 4))) break;
    if (r == (0 | (0 << 4))) RunDialog();
    if (r == (1 | (0 << 4))) RunPopUp();
    std::fflush(stdout);
  }
  Restored("main", main_screen);
  std::printf("bye\n");
  std::fflush(stdout);
  MnInputOff();
  MnFreeAllAreas();
  MnDestroyAllViews();
  TkFreeDialog(bar);
  TkFreeDialog(file);
  TkFreeDialog(window);
  if (set >= 0) TkFreeIconSet(set);
  MnShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "UITOOLKIT", ToolkitMain); }
