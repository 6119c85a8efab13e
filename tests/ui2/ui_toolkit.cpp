// ui_toolkit: the toolkit's test program, driven by an input script. A main
// view with a title and a menu bar; "File" pulls down "Dialog" (an icon
// grid and a message box of buttons) and "Quit"; "Window" pulls down
// "Pop-up" (a pop-up view with a box in it); "Tools" pulls down a yes/no
// box, a progress window, a pop-up of controls (a spin field and a scroll
// bar), a pop-up of text fields, a list box of the reels on drives C: to
// E:, a list box of the job's EDLs of one kind and the editor's help. Every
// choice and answer is printed, and after every window has closed the
// program says whether the screen is the one it was before the window
// opened.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "ui/help_view.h"
#include "ui/mn_bars.h"
#include "ui/mn_filelist.h"
#include "ui/mn_input.h"
#include "ui/mn_listbox.h"
#include "ui/mn_message.h"
#include "ui/mn_save.h"
#include "ui/mn_textfield.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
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

void RunYesNo() {
  std::vector<uint8_t> before = Screen();
  std::printf("yesno %d\n", MnYesNoBox(-1, -1, "Clean EDL", "Keep this take?"));
  Restored("yesno", before);
}

// The progress window filled in steps, held at half way by a notice box.
void RunProgress() {
  std::vector<uint8_t> before = Screen();
  TkDialog* p = MnOpenProgress(180, 150, "Saving EDL", "0:50:100");
  for (int percent : {0, 25, 50}) MnSetProgress(p, percent);
  std::printf("notice %d\n", MnNoticeBox(-1, 330, "Saving EDL", "Half way"));
  MnSetProgress(p, 100);
  MnCloseProgress(p);
  Restored("progress", before);
}

// A button of a pop-up: ends the loop of its items.
void Button(TkItem* it, const char* text, int x, int y) {
  it->draw_kind = 11;
  it->flags = kTkActive | kTkHighlight | kTkEndsLoop;
  it->scheme = 2;
  it->text = text;
  it->hot_key = uint16_t(text[1]);
  it->rect = GfxRect{int16_t(x), int16_t(y), int16_t(x + 8 * int(std::strlen(text)) + 7), int16_t(y + 19)};
  TkDrawBox(it->rect, text, it->scheme, it->hot_key);
}

// Where an item part lies on the screen (the scripts click there).
void PrintRect(const char* what, const GfxRect& r) {
  const GfxPort* port = GfxGetPort();
  std::printf("%s at %d %d %d %d\n", what, r.x1 + port->ox, r.y1 + port->oy, r.x2 + port->ox, r.y2 + port->oy);
}

int16_t BarPercent(const TkItem* it) {
  auto* bar = static_cast<const TkScrollBarData*>(it->side);
  TkScrollThumbData t{};
  t.orientation = bar->orientation;
  std::memcpy(t.position, bar->position, sizeof t.position);
  return MnThumbPercent(t);
}

// The scroll bar's buttons: to the start, 10 % back, 10 % on, to the end.
int16_t StepBar(TkItem* it) {
  auto* bar = static_cast<TkScrollBarData*>(it->side);
  const int16_t* p = MnMousePoint(0);
  static const int kStep[4] = {-1000, -10, 10, 1000};
  for (int part = 2; part <= 5; ++part)
    if (GfxPointInRect(p[0], p[1], bar->part[part])) {
      int percent = BarPercent(it) + kStep[part - 2];
      MnSetScrollItemPos(it, percent < 0 ? 0 : percent > 100 ? 100 : percent);
    }
  return 0;
}

// A spin field of transitions stepped by its arrows, a scroll bar stepped
// by its buttons, and an Okay button.
void RunControls() {
  std::vector<uint8_t> before = Screen();
  int id = MnCreateView("Controls", nullptr, 300, 160);
  MnShowView(id, 170, 150);
  int16_t x, y;
  MnTextAreaOrigin(id, &x, &y);
  static const char* const kValues[] = {"Cut", "Dissolve", "Wipe", "Key"};
  TkItem items[3];
  MnInitSpinField(&items[0], 4, 10);
  TkOffsetItems(&items[0], 1, x + 16, y + 16);
  MnSetSpinValues(&items[0], kValues);
  MnInitScrollItem(&items[1], 1, -1, 240);
  TkOffsetItems(&items[1], 1, x + 16, y + 56);
  items[1].flags |= kTkCallOnActivate;
  items[1].callback = StepBar;
  Button(&items[2], " Okay ", x + 16, y + 96);
  MnDrawSpinField(&items[0]);
  MnDrawScrollItem(&items[1]);
  MnSpinFieldData* spin = MnSpinData(&items[0]);
  auto* bar = static_cast<TkScrollBarData*>(items[1].side);
  PrintRect("decrement", spin->first);
  PrintRect("increment", spin->second);
  PrintRect("thumb", bar->part[0]);
  for (int part = 2; part <= 5; ++part) PrintRect("bar button", bar->part[part]);
  PrintRect("okay", items[2].rect);
  std::fflush(stdout);
  std::printf("controls %d\n", TkRunDialogItems(items, 3, 0));
  std::printf("spin %d %s\n", spin->index, kValues[spin->index]);
  std::printf("scroll %d\n", BarPercent(&items[1]));
  TkFreeTypeData(items, 2);
  MnHideView(id, 1);
  MnDestroyView(id);
  Restored("controls", before);
}

// Two text fields (a reel name and a tape number) edited as one group
// that Enter ends, and an Okay button.
void RunFields() {
  std::vector<uint8_t> before = Screen();
  int id = MnCreateView("Reel", nullptr, 300, 160);
  MnShowView(id, 170, 150);
  int16_t x, y;
  MnTextAreaOrigin(id, &x, &y);
  static char reel[9] = "Reel 1", tape[7] = "007";
  TkItem items[3];
  for (int i = 0; i < 2; ++i) {
    items[i].draw_kind = 14;
    items[i].flags = kTkActive | kTkEditOnEntry;
    items[i].scheme = 23;
    items[i].rect = GfxRect{int16_t(x + 80), int16_t(y + 16 + 30 * i), int16_t(x + 200), int16_t(y + 32 + 30 * i)};
  }
  TkSetItemType(items, 2, kTkTypeTextField);
  auto* f0 = static_cast<TkTextFieldData*>(items[0].side);
  auto* f1 = static_cast<TkTextFieldData*>(items[1].side);
  f0->length = 8, f0->buffer = reel;
  f1->length = 6, f1->buffer = tape;
  GfxMoveTo(x + 16, y + 30);
  GfxDrawString("Name");
  GfxMoveTo(x + 16, y + 60);
  GfxDrawString("Tape");
  Button(&items[2], " Okay ", x + 16, y + 96);
  TkSetLoopOptions(kTkEnterEndsField | kTkUnmatchedKeyEnds);
  int16_t r = MnEditFieldGroup(items, 3, GfxRect{x, y, int16_t(x + 290), int16_t(y + 130)});
  TkSetLoopOptions(kTkDefaultLoopOptions);
  std::printf("fields %d [%s] [%s]\n", r, reel, tape);
  TkFreeTypeData(items, 2);
  MnHideView(id, 1);
  MnDestroyView(id);
  Restored("fields", before);
}

const char* ReelLabel(int16_t number) {
  switch (number) {
    case 1: return "Interviews";
    case 2: return "Harbour";
    case 7: return "Rough cut";
    case 42: return "Final";
    default: return "";
  }
}

void ShowList(const char* what, const char* title, MnFileList* l) {
  std::vector<uint8_t> before = Screen();
  std::printf("%s entries %d\n", what, l->count);
  for (int i = 0; i < l->count; ++i) std::printf("[%s]", l->entries[i]);
  std::printf("\n");
  TkDialog* d = MnBuildListBox(title, 5, -1, 24, 0, 0);
  TkOpenDialog(d, kTkCentreInView, kTkCentreInView);
  PrintRect("first row", MnListFirstRow(d)->rect);
  std::fflush(stdout);
  int16_t top = -1, selected = -1;
  int16_t r = MnRunListBox(d, l->entries, l->count, &top, &selected);
  std::printf("%s %d top %d selected %d [%s]\n", what, r, top, selected,
              selected >= 0 && selected < l->count ? l->entries[selected] : "");
  TkCloseDialog(d);
  TkFreeDialog(d);
  MnFreeFileList(l);
  Restored(what, before);
}

// The reels of every drive from C: on.
void RunReels() {
  MnFileList l{};
  std::printf("build %d\n", MnBuildNumberedList(&l, "*:\\REEL???.DBF", 1));
  ShowList("reels", "Select Reel", &l);
}

// The EDLs the job's EDL list gives a 'D' or 'S' (kind 1).
void RunEdls() {
  MnFileList l{};
  std::printf("build %d\n", MnBuildDestTapeList(&l, "REEL???.DBF", 1));
  ShowList("edls", "Select EDL", &l);
}

// The editor's help at topic 6 in its help box.
void RunHelp() {
  std::vector<uint8_t> before = Screen();
  TkOpenDialog(HelpBox(), 36, 51);
  // The viewer reads the keyboard through DOS: the menu system's input is
  // off while it runs.
  MnInputOff();
  HelpShow(6);
  MnInputOn(1);
  std::printf("help topic %d\n", HelpCurrent().topic);
  TkCloseDialog(HelpBox());
  Restored("help", before);
}

void RunTool(int which) {
  switch (which) {
    case 0: RunYesNo(); break;
    case 1: RunProgress(); break;
    case 2: RunControls(); break;
    case 3: RunFields(); break;
    case 4: RunReels(); break;
    case 5: RunEdls(); break;
    case 6: RunHelp(); break;
    default: break;
  }
}

int ToolkitMain(int argc, char** argv) {
  MnUseShellSwitches();
  MnStartup(argc, argv);
  MnResetViews();
  MnUseShellSaveBackEnds();
  MnLoadPalette();
  int set = TkLoadIconSet("C:\\NK\\NK3C.ICN");
  TkDialog* bar = Menu({"File", "Window", "Tools"}, 1);
  TkDialog* file = Menu({"Dialog", "Quit"}, 2);
  TkDialog* window = Menu({"Pop-up"}, 2);
  TkDialog* tools = Menu({"Ask", "Progress", "Controls", "Fields", "List", "EDLs", "Help"}, 2);
  TkAttachSubDialog(&bar->items[0], file);
  TkAttachSubDialog(&bar->items[1], window);
  TkAttachSubDialog(&bar->items[2], tools);
  MnSetLabelHook(ReelLabel);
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
    if ((r & 15) == 2) RunTool(r >> 4);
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
  TkFreeDialog(tools);
  if (set >= 0) TkFreeIconSet(set);
  MnShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "UITOOLKIT", ToolkitMain); }
