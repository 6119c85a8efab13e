// nk1's start-up, main menu, Jobs box and exit (sh_main.h).
#include "shell/sh_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/timecode_machine.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "platform/gfx/gfx.h"
#include "editor/ed_play_store.h"
#include "shell/sh_commands.h"
#include "shell/sh_entry.h"
#include "shell/sh_jobs.h"
#include "shell/sh_labels.h"
#include "shell/sh_tables.h"
#include "shell/sh_help.h"
#include "shell/sh_launch.h"
#include "shell/sh_menus.h"
#include "shell/sh_shared.h"
#include "ui/mn_filelist.h"
#include "ui/mn_input.h"
#include "ui/mn_item_types.h"
#include "ui/mn_message.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/sys_services.h"
#include "ui/tk_draw.h"
#include "ui/tk_iconset.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

constexpr uint32_t kLowSpace = 8u * 65536u;  // the warning says 500 kb
constexpr int kTitleDirMax = 64;

ShShellState g_shell;
TkDialog* g_jobs = nullptr;
TkTextLine g_job_text[1];
TkDialog* g_job_name = nullptr;
char g_job_name_buffer[kShJobNameChars + 1];
char g_title[128];

// A box before or outside the menu loops: input handling on around it.
void Box(const char* title, const char* text) {
  MnInputOn(1);
  MnNoticeBox(-1, -1, title, text);
  MnInputOff();
}

void SharedStateBox(int16_t rc) {
  switch (rc) {
    case kShNoEms: Box("Pxrss Error", "No EMS Handler Found"); break;
    case kShNoHandle: Box("Pxrss Error: No QvfPrep Handle", "Check qvfprep.log file"); break;
    case kShMapFailed: Box("Pxrss Error", "EMS Map Failed"); break;
    case kShNoTextBuffer:
    case kShNoSmallBuffer: Box("Pxrss Error", "Not enough low memory for buffers"); break;
    default: break;
  }
}

}  // namespace

void ShInstallEdlCalls() {
  static EdlEditor e{};
  e.MapEventBank = [] { ShEdlAreaMapLow(); };
  e.EdMessageBox = [](EdlBoxPlace, const char* title, const char* text) { MnNoticeBox(-1, -1, title, text); };
  e.MnConfirmBox = [](EdlBoxPlace, const char* title, const char* text) {
    return MnConfirmBox(-1, -1, title, text) == 0;
  };
  e.EdAskYesNo = [](const char* line1, const char* line2) { return MnYesNoBox(-1, -1, line1, line2); };
  e.LabelOf = DbLabelGet;
  EdlSetEditor(&e);
  DbfSetErrorRoutine(EdlDbErrorBox);
  EdlSetTableOpener(DbEdlOpen);
  MnSetLabelHook(DbLabelGet);
  EdSetFileRecordHook([](int id) -> const FileRec* { return ShFileRecord(id); });
}

namespace {

void CopyJobLine() {
  std::snprintf(g_shell.job_line, sizeof g_shell.job_line, "%s", SysCurrentDir());
}

// The Jobs box: "Jobs", 320 pixels wide, the current drive and directory,
// and the three job commands as item callbacks that end the loop.
void LayOutJobsBox() {
  static const char* const kTexts[3] = {"Change\nJob", "New\nJob", "Remove\nJob"};
  static const uint16_t kKeys[3] = {'C', 'N', 'R'};
  static const int16_t kHelp[3] = {24, 25, 26};
  static const TkItemCallback kCommands[3] = {JobChangeCmd, JobNewCmd, JobRemoveCmd};
  g_jobs = TkNewDialog(3);
  if (!g_jobs) return;
  g_jobs->text = "Jobs";
  g_job_text[0] = TkTextLine{0, 0, g_shell.job_line};
  g_jobs->lines = g_job_text;
  g_jobs->line_count = 1;
  TkSetItemTexts(g_jobs->items, kTexts, 3);
  TkSetItemHotKeys(g_jobs->items, kKeys, nullptr, 3);
  TkLayoutMessageBox(g_jobs, 320, -1);
  for (int i = 0; i < 3; ++i) {
    TkItem& it = g_jobs->items[i];
    it.help_topic = kHelp[i];
    it.callback = kCommands[i];
    it.flags = uint16_t((it.flags | kTkCallOnActivate | kTkEndsLoop) & ~kTkHighlight);
  }
}

// The one-field box of a new job's name: field "Job", button "Enter".
void LayOutJobNameBox() { g_job_name = ShNewFieldBox(nullptr, "Job", g_job_name_buffer, kShJobNameChars); }

void JobsBox(const TkItem* icon) {
  if (!g_jobs) return;
  g_shell.job_changed = 0;
  CopyJobLine();
  if (!TkOpenDialog(g_jobs, icon->rect.x1 - 24, icon->rect.y2)) return;
  int16_t r;
  do {
    r = TkRunDialogItems(g_jobs->items, 3, 0);
    if (r < 0 && ShStayInMenu(g_jobs->rect)) r = 0;
    CopyJobLine();
    TkDrawDialog(g_jobs);
    // The shared state goes only when the preparation utility can start.
    if (g_shell.job_changed && ShLaunchLookUp("nk5sv") == 0) {
      MnShowMessage(200, 220, "Norrik File Preparation Utility");
      ShSharedStateFree();
      ShLaunch("nk5sv", g_shell.icon_set, g_shell.argc, g_shell.argv);
      MnCloseMessage();
      g_shell.job_changed = 0;
    }
  } while (r >= 0 && r <= 2);
  TkCloseDialog(g_jobs);
  ShIsJobDir();
}

void Prepare(const char* command) {
  MnShowMessage(-1, -1, "Getting Ready...");
  ShLaunch(command, g_shell.icon_set, g_shell.argc, g_shell.argv);
  MnCloseMessage();
}

void ChangeOptical() {
  uint32_t mask = 0;
  if (!ShChooseOpticalDrives(&mask)) return;
  char command[32];
  std::snprintf(command, sizeof command, "dskmount %08lx nk5sv", static_cast<unsigned long>(mask));
  MnShowMessage(-1, -1, "Change Ejected Optical Disks");
  ShLaunch(command, g_shell.icon_set, g_shell.argc, g_shell.argv);
  MnCloseMessage();
}

void MainCommand(int r, const TkItem* entry) {
  switch (r) {
    case 0: Prepare("qvfprep 1 nk2"); break;
    case 1: Prepare("qvfprep 1 nk3"); break;
    case 2: ShCompleteMenu(g_shell.icon_set, g_shell.argc, g_shell.argv); break;
    case 3: ShUtilitiesMenu(g_shell.argc, g_shell.argv); break;
    case 4: JobsBox(entry); break;
    case 5: ChangeOptical(); break;
  }
}

[[noreturn]] void MainMenuLoop(TkDialog* menu) {
  for (;;) {
    int16_t r = TkRunDialogItems(menu->items, menu->item_count, 0);
    if (r >= 0 && r < menu->item_count) {
      ShInvertEntry(&menu->items[r]);
      MainCommand(r, &menu->items[r]);
      ShInvertEntry(&menu->items[r]);
      continue;
    }
    if (ShStayInMenu(menu->rect)) continue;
    if (MnConfirmBox(-1, -1, "Exit to DOS!", "Are You Sure?") != 0) continue;
    ShSharedStateFree();
    ShDriverReset();
    ShLaunch(nullptr, g_shell.icon_set, g_shell.argc, g_shell.argv);
  }
}

void PackLabels() {
  uint16_t attr;
  if (DosGetAttr("labels.dbf", &attr) != 0) return;
  int t = DbfOpen("LABELS");
  if (t >= 0) DbfPack(t);
  DbfCloseAll();
}

uint32_t FreeSpace() {
  uint16_t spc = 0, free_clusters = 0, bps = 0, total = 0;
  if (DosFreeSpace(0, &spc, &free_clusters, &bps, &total) != 0) return 0;
  return uint32_t(free_clusters) * spc * bps;
}

}  // namespace

ShShellState& ShShell() { return g_shell; }
TkDialog* ShJobNameBox() { return g_job_name; }
char* ShJobNameBuffer() { return g_job_name_buffer; }
void ShSetJobChanged() { g_shell.job_changed = 1; }

int ShMain(int argc, char** argv) {
  g_shell.argc = argc;
  g_shell.argv = argv;
  // 1. The menu system with the shell's device matchers and save back ends.
  MnUseShellSwitches();
  MnUseShellSaveBackEnds();
  MnStartup(argc, argv);
  MnInstallItemTypes(true);
  ShUseFatalPxrss();
  ShInstallEdlCalls();
  // 2. The shared state; whatever its answer, the start-up goes on.
  SharedStateBox(ShOpenSharedState());
  // 3. Colour schemes and palette.
  char path[128];
  if (MnMetaPath("nkc.att", path, sizeof path)) TkLoadSchemes(path);
  MnLoadPalette();
  // 4. The main view with its title.
  std::snprintf(g_title, sizeof g_title, "F1-Help             Norrik Zell V2.1               (%.*s)", kTitleDirMax,
                SysCurrentDir());
  MnOpenMainView(g_title, nullptr);
  if (GfxRect* inner = MnViewRect(0, 3)) {
    GfxSetPen(TkSchemePen(0));
    GfxSetBack(TkSchemeFill(0));
    GfxFillRect(*inner, TkSchemePattern(0));
  }
  // 5. The frame rate, for the menus and as the EDL engine's; the start
  // choice.
  const SysHeader* header = ShSharedStateAttached() ? &ShSysHeader() : nullptr;
  TcSetFrameRateFromSystem(header);
  g_shell.frame_rate = ShSysHeader().Word(kShFps);
  g_shell.start_choice = argc > 1 ? std::atoi(argv[1]) : 0;
  ShSetStartArgument(argc > 1 ? argv[1] : nullptr);
  // 6. The EDL work area, bound with the slots it really holds.
  EdlReset(ShEdlAreaInit(), ShEdlAreaCapacity());
  // 7. The icon set.
  if (!MnMetaPath("nk1c.icn", path, sizeof path) || (g_shell.icon_set = TkLoadIconSet(path)) < 0) {
    SysBeep();
    Box("Error: Icons not loaded.", path);
    MnFatal("Icon Error");
  }
  ShSetLaunchIconSet(g_shell.icon_set);
  // 8. The main menu, the help hook, the Jobs box and the job-name box.
  CopyJobLine();
  TkDialog* menu = ShMenuDialog(ShMenuId::kMain, g_shell.icon_set);
  if (!menu || !TkOpenDialog(menu, 48, 48)) MnFatal("Icon Error");
  TkSetLoopCallback(ShHelpKeyHook);
  LayOutJobsBox();
  LayOutJobNameBox();
  // 9. Input, and the free space of the current drive.
  uint32_t free_bytes = FreeSpace();
  MnInputOn(1);
  MnSetDoubleClickTime(4);
  if (free_bytes < kLowSpace)
    MnNoticeBox(-1, -1, "Warning: Less than 500 kb free disk space", "Please free space or program may fail");
  // 10. The menu the start argument asks for, or the labels packed.
  if (g_shell.start_choice == 1) ShCompleteMenu(g_shell.icon_set, argc, argv);
  else if (g_shell.start_choice == 2) ShUtilitiesMenu(argc, argv);
  else PackLabels();
  // 11.
  ShIsJobDir();
  MainMenuLoop(menu);
}
