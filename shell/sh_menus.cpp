// The shell's sub-menus (sh_menus.h).
#include "shell/sh_menus.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "shell/output/asm_spxr.h"
#include "shell/sh_commands.h"
#include "shell/sh_launch.h"
#include "shell/sh_main.h"
#include "shell/sh_pickers.h"
#include "shell/sh_results.h"
#include "shell/sh_shared.h"
#include "ui/mn_input.h"
#include "ui/mn_message.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_loop.h"

namespace {

constexpr int kIconSide = 48;
constexpr int kMenuFrameScheme = 7;
constexpr int kIconScheme = 22;
constexpr int kSubMenuX = 114, kSubMenuY = 184;

// The position of an entry in its table is its command number. The switch of each sub-menu below
// goes by it, so entries cannot be reordered without renumbering the cases.
const ShMenuEntry kMain[] = {
    {"Prepare", 'P', 2, 1}, {"Edit", 'E', 1, 2},  {"Complete", 'C', 3, 3},
    {"Utilities", 'U', 4, 4}, {"Jobs", 'J', 5, 5}, {"Change Optical", 'O', 28, 6},
};
// This table and kComplete25 keep the same order and differ only in entry 1, so ShCompleteMenu
// serves both with one switch and asks Pal() again for that entry.
const ShMenuEntry kComplete30[] = {
    {"On-Line Disk", 'O', 10, 7}, {"SupePXR", 'S', 12, 8}, {"PXR Assemble", 'R', 11, 10}, {"Clean EDL", 'C', 13, 11}};
const ShMenuEntry kComplete25[] = {{"On-Line Disk", 'O', 10, 7},
                                   {"Auto Color Frame", 'A', 13, 9},
                                   {"PXR Assemble", 'R', 11, 10},
                                   {"Clean EDL", 'C', 13, 11}};
const ShMenuEntry kUtilities[] = {
    {"Copy", 'C', 14, 12}, {"Delete", 'D', 15, 13}, {"Reports", 'R', 16, 14}, {"System", 'S', 17, 15}};
const ShMenuEntry kCopy[] = {
    {"EDLs", 'E', 14, 16},        {"QVF Files", 'A', 14, 17},   {"Scene Logs", 'S', 14, 18},
    {"Backup Job", 'B', 14, 19},  {"Restore Job", 'R', 14, 20}, {"Export Still", 'X', 14, 21},
};
// SupePXR has to stay last: the menu for 25 frames uses this same table with a count of 5, which
// drops the sixth entry.
const ShMenuEntry kDelete[] = {
    {"EDLs", 'E', 15, 22},     {"QVF Files", 'A', 15, 23},          {"FX Maintenance", 'F', 15, 24},
    {"Digitizer Settings", 'D', 15, 25}, {"Overlays", 'O', 15, 26}, {"SupePXR", 'S', 15, 27},
};
const ShMenuEntry kSystem[] = {{"Setup", 'S', 17, 28}, {"Format Disks", 'F', 17, 29}};

// ShMenuOf indexes this array with the ShMenuId value, so the rows must follow the order of that
// enumeration. A count may not exceed 6, the size of ShMenu::lines.
ShMenu g_menus[] = {
    {" Main Menu", kMain, 6, 3},
    {"Complete a Project", kComplete30, 4, 4},
    {"Complete a Project", kComplete25, 4, 4},
    {"Utilities Menu", kUtilities, 4, 4},
    {"Copy Menu", kCopy, 6, 3},
    {"Delete Menu", kDelete, 6, 3},
    {"Delete Menu", kDelete, 5, 3},
    {"System Menu", kSystem, 2, 2},
};

int16_t S(int v) { return int16_t(v); }

bool Pal() { return ShShell().frame_rate == 25; }

// Lays a menu out: a title band, then rows of cells, each an icon with its
// label centred under it.
TkDialog* Build(ShMenu& m, int icon_set) {
  TkDialog* d = TkNewDialog(int16_t(m.count));
  if (!d || !TkSetItemType(d->items, m.count, kTkTypeIcon)) return nullptr;
  const int cw = MnScreenState().cw, ch = MnScreenState().ch;
  int widest = kIconSide;
  for (int i = 0; i < m.count; ++i) widest = std::max(widest, int(std::strlen(m.entries[i].label)) * cw);
  // A cell is as wide as the longest label, or the icon if that is wider, plus two characters.
  // With characters of 8 by 16, "Export Still" in the Copy menu takes 96 pixels, so its cells are
  // 112 by 80 and the title band is 40 high.
  const int cell_w = widest + 2 * cw, cell_h = kIconSide + ch + ch / 2 + 8, top = 2 * ch + ch / 2;
  // Rounds up: five entries in 3 columns give (5 + 2) / 3 = 2 rows.
  const int rows = (m.count + m.columns - 1) / m.columns;
  int nav = (m.columns > 1 ? 12 : 0) | (rows > 1 ? 3 : 0);
  TkInitItems(d->items, m.count, 0, 12, kIconScheme, kTkHasTypeData | kTkEndsLoop | kTkHighlight | kTkActive, nav);
  for (int i = 0; i < m.count; ++i) {
    const ShMenuEntry& e = m.entries[i];
    TkItem& it = d->items[i];
    // The cast relies on TkSetItemType having made these items icons above.
    auto* icon = static_cast<TkIconData*>(it.side);
    icon->slot = S(icon_set);
    icon->icon = e.icon;
    it.hot_key = uint16_t(e.hot_key);
    it.help_topic = e.help;
    // Entries fill row by row. In the Copy menu with cells of 112 by 80, entry 4 falls in column 1
    // of row 1: cell_x is 8 + 112 = 120, y is 40 + 80 = 120, and the icon starts at x = 120 + 32 =
    // 152. The rectangle includes its last pixel, hence the - 1.
    int cell_x = cw + (i % m.columns) * cell_w, y = top + (i / m.columns) * cell_h;
    int x = cell_x + (cell_w - kIconSide) / 2;
    it.rect = GfxRect{S(x), S(y), S(x + kIconSide - 1), S(y + kIconSide - 1)};
    m.lines[i] = TkTextLine{S(cell_x + (cell_w - int(std::strlen(e.label)) * cw) / 2), S(y + kIconSide + ch + 2),
                            e.label};
  }
  d->text = m.title;
  // The dialog points at the lines inside the ShMenu, which must therefore live as long as the
  // dialog does; the static g_menus array sees to that.
  d->lines = m.lines;
  d->line_count = S(m.count);
  d->rect = GfxRect{0, 0, S(2 * cw + m.columns * cell_w - 1), S(top + rows * cell_h + ch / 2 - 1)};
  d->kind = kTkIconGrid;
  d->scheme = kMenuFrameScheme;
  d->flags |= kTkDlgLaidOut;
  return d;
}

bool LastWasEsc() {
  const MnEvent* e = MnLastEvent();
  return e->type == kMnEventKey && e->code == kMnKeyControl && e->value == 27;
}

// One menu until it is left: each chosen entry's command with the entry
// inverted meanwhile.
template <class Command>
void RunMenu(ShMenuId id, int x, int y, Command command) {
  // The dialog comes from ShMenuDialog and is reused on the next run. A command may itself call
  // RunMenu for another menu, as Utilities does for Copy; this menu then stays open and its loop
  // resumes when the inner one is left.
  TkDialog* d = ShMenuDialog(id, ShShell().icon_set);
  if (!d || !TkOpenDialog(d, x, y)) return;
  for (;;) {
    int16_t r = TkRunDialogItems(d->items, d->item_count, 0);
    if (r >= 0 && r < d->item_count) {
      ShInvertEntry(&d->items[r]);
      command(r, &d->items[r]);
      // The second inversion undoes the first, so the two calls must stay paired around the
      // command.
      ShInvertEntry(&d->items[r]);
      continue;
    }
    if (!ShStayInMenu(d->rect)) break;
  }
  // Closed but not freed, because the ShMenu keeps the pointer for the next time.
  TkCloseDialog(d);
}

// SupePXR: the settings read, "Do all steps automatically?" asked at the
// entry, the answer stored, the settings written and spxr1 started.
void SupePxrSteps(const TkItem* entry) {
  static const ShButton kYesNo[] = {{"Yes", 'Y', 12}, {"No", 'N', 12}};
  SpxrSettings& s = AsmSpxr();
  // The settings are loaded before one field is changed, so that the save below writes the others
  // back as they were. Leaving the question returns before anything is saved or started.
  AsmSpxrLoad(&s);
  int16_t answer;
  if (!ShRunButtons("Do all steps automatically?", kYesNo, 2, entry->rect.x1 - 64, entry->rect.y2, &answer)) return;
  // "Yes" is button 0, so the index is turned round to give 1 for automatic.
  s.automatic = answer == 0 ? 1 : 0;
  AsmSpxrSave(&s);
  ShLaunch("spxr1", ShShell().icon_set, ShShell().argc, ShShell().argv);
}

void ExportStill() {
  static const ShButton kKinds[] = {{"Animation\nSequence", 'A', 14}, {"Export\nImage", 'E', 14}};
  int16_t kind;
  if (!ShRunButtons("Select Image(s) to Export", kKinds, 2, -1, -1, &kind)) return;
  int animation = kind == 0 ? 1 : 0, qvf = 0;
  char file[35] = {};
  const char* code = nullptr;
  // Leaving any of the three questions gives up the export before the message is shown or the
  // driver reset. The && keeps the format from being asked once the file dialog has been left.
  if (!FileExportStillDialog(file, animation, &qvf) || !FileStillFormatChoice(&code)) return;
  MnShowMessage(-1, -1, "Getting Ready...");
  ShDriverReset();
  ShLaunchStillExport(file, code, animation, qvf);
  MnCloseMessage();
}

}  // namespace

ShMenu& ShMenuOf(ShMenuId id) { return g_menus[int(id)]; }

TkDialog* ShMenuDialog(ShMenuId id, int icon_set) {
  ShMenu& m = ShMenuOf(id);
  // The icon set counts only in the call that builds the dialog; later calls return the same one
  // whatever they pass. A failed build leaves the pointer null, so the next call tries again.
  if (!m.dialog) m.dialog = Build(m, icon_set);
  return m.dialog;
}

bool ShStayInMenu(const GfxRect& rect) {
  const int16_t* p = MnMousePoint(0);
  // Both tests are needed: Esc leaves the menu even with the pointer inside, and a pointer outside
  // leaves it whatever the last event was.
  return GfxPointInRect(p[0], p[1], rect) && !LastWasEsc();
}

void ShInvertEntry(const TkItem* item) { TkInvertRectSafe(item->rect, 1); }

void ShCompleteMenu(int, int, char**) {
  // Runs before the menu opens, so results left by an assembly are seen first. The files are
  // deleted there, and a later visit does not show them again.
  ShShowAssemblyResults();
  RunMenu(Pal() ? ShMenuId::kComplete25 : ShMenuId::kComplete30, kTkCentreInView, kTkCentreInView,
          [](int r, TkItem* entry) {
            switch (r) {
              case 0: OutOnlineDiskCmd(); break;
              case 1:
                if (Pal()) ShColorFrameEdlCmd();
                else SupePxrSteps(entry);
                break;
              case 2: AsmAssembleCmd(); break;
              case 3:
                // Only 0 adds the colour framing; any other result still cleans the EDL, without
                // it.
                if (MnYesNoBox(-1, -1, "Automatically Color Frame EDL", "While Cleaning It?") == 0)
                  ShCleanColorFrameEdlCmd();
                else
                  ShCleanEdlCmd();
                break;
            }
          });
}

void ShUtilitiesMenu(int, char**) {
  RunMenu(ShMenuId::kUtilities, kTkCentreInView, kTkCentreInView, [](int r, TkItem*) {
    switch (r) {
      case 0: ShCopyMenu(); break;
      case 1: ShDeleteMenu(); break;
      case 2: RepReportsCmd(); break;
      case 3:
        // The reset comes before the System menu opens, so it is done even if nothing is chosen
        // there.
        ShDriverReset();
        ShSystemMenu();
        break;
    }
  });
}

void ShCopyMenu() {
  RunMenu(ShMenuId::kCopy, kSubMenuX, kSubMenuY, [](int r, TkItem*) {
    static const ShButton kCopyType[] = {{"Straight\nCopy", 'S', 19}, {"Import\nnon-Norrik", 'I', 19}};
    int16_t kind;
    switch (r) {
      case 0: ShCopyEdlsCmd(); break;
      case 1:
        // `kind` is set only when ShRunButtons returns 1, so it may be read only inside this test.
        if (ShRunButtons("Select Copy Type", kCopyType, 2, -1, -1, &kind)) {
          if (kind == 0) FileCopyMediaCmd();
          else FileImportMediaCmd();
        }
        break;
      case 2: FileCopySceneLogCmd(); break;
      case 3:
        ShDriverReset();
        ShLaunchBackup();
        break;
      case 4:
        ShDriverReset();
        ShLaunchRestore();
        break;
      case 5: ExportStill(); break;
    }
  });
}

void ShDeleteMenu() {
  // At 25 frames the dialog has five items, so case 5 cannot be reached.
  RunMenu(Pal() ? ShMenuId::kDelete25 : ShMenuId::kDelete30, kSubMenuX, kSubMenuY, [](int r, TkItem*) {
    switch (r) {
      case 0: FileRemoveEdlsCmd(); break;
      case 1: FileRemoveMediaCmd(); break;
      case 2:
        if (MnConfirmBox(-1, -1, "This will remove all SPFX files", "Are you sure?") == 0) FileRemoveEffectsCmd(3);
        break;
      case 3: FileRemoveDigitizerCmd(); break;
      case 4: FileRemoveStillsCmd(); break;
      case 5:
        if (MnConfirmBox(-1, -1, "This will remove all SupePXR files", "Are you sure?") == 0) FileRemoveSpxrCmd();
        break;
    }
  });
}

void ShSystemMenu() {
  RunMenu(ShMenuId::kSystem, kSubMenuX, kSubMenuY, [](int r, TkItem*) {
    int format;
    char drive;
    if (r == 0) ShLaunchSetup();
    // The format is asked before the drive, and leaving either question returns to the System menu
    // with nothing launched. Both variables are set once the whole condition holds.
    if (r == 1 && ShChooseFloppyFormat(&format) && ShChooseFloppyDrive(&drive)) ShLaunchFormat(format, drive);
  });
}

int ShChooseFloppyFormat(int* format) {
  // The button index is handed on as the format number, so the order DOS 0, CMX 1, Grass Valley 2
  // is fixed by what ShLaunchFormat is given.
  static const ShButton kFormats[] = {{"DOS", 'D', 17}, {"CMX", 'C', 17}, {"Grass\nValley", 'G', 17}};
  int16_t i;
  if (!ShRunButtons("Select desired format", kFormats, 3, -1, -1, &i)) return 0;
  *format = i;
  return 1;
}

int ShChooseFloppyDrive(char* letter) {
  static const ShButton kDrives[] = {{"A:", 'A', 17}, {"B:", 'B', 17}};
  int16_t i;
  if (!ShRunButtons("Select Drive for Format", kDrives, 2, -1, -1, &i)) return 0;
  *letter = i == 0 ? 'A' : 'B';
  return 1;
}

bool ShIsJobDir() {
  uint16_t attr;
  // The name has no path, so the test is on the current directory. A result of 0 means the file
  // was found; the attributes themselves are not used.
  if (DosGetAttr("scenes.dbf", &attr) == 0) return true;
  MnNoticeBox(-1, -1, "Error: Invalid Norrik Job", "Please change to a valid job");
  return false;
}
