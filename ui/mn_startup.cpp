// Menu-system start-up: devices, screen, colours and font.
//
// Invariants:
//   1. After MnStartup the screen state describes the kit's screen: width
//      and height from its rectangle, the colour count, and a colour index
//      table whose entries never exceed the highest colour index.
//   2. The device hooks are the editor's (match nothing) until a program
//      installs others.
#include "ui/mn_startup.h"

#include "platform/gfx/gfx_font.h"
#include "ui/mn_item_types.h"
#include "ui/mn_save.h"
#include "ui/mn_view.h"
#include "ui/sh_switches.h"
#include "ui/tk_error.h"
#include "ui/tk_scheme.h"

namespace {

MnScreen g_screen;

int16_t MatchNothing(const char*) { return 0; }
int16_t VgaAdaptor() {
  GfxQueryGraphics();
  return 562;
}

MnSwitchMatcher g_adaptor_hook = MatchNothing;
MnSwitchMatcher g_mouse_hook = MatchNothing;
MnAdaptorDetector g_detect_hook = VgaAdaptor;

// Steps 6-8 of the start-up: port, rectangle, size, colours and map.
void ReadScreen() {
  MnScreen& s = g_screen;
  GfxSetPort(GfxScreenPort());
  GfxScreenRect(&s.rect);
  s.width = int16_t(s.rect.x2 - s.rect.x1 + 1);
  s.height = int16_t(s.rect.y2 - s.rect.y1 + 1);
}

void ReadColours() {
  MnScreen& s = g_screen;
  int highest = GfxMaxColour();
  s.colours = int16_t(highest + 1);
  for (int i = 0; i < 16; ++i) s.map[i] = int16_t(i < highest ? i : highest);
  if (s.colours == 2) TkResetSchemeColours(0, 1);
}

}  // namespace

MnScreen& MnScreenState() { return g_screen; }

uint16_t MnSaveOptions() { return MnGetSaveOptions(); }

void MnSetDeviceHooks(MnSwitchMatcher adaptor, MnSwitchMatcher mouse, MnAdaptorDetector detect) {
  g_adaptor_hook = adaptor ? adaptor : MatchNothing;
  g_mouse_hook = mouse ? mouse : MatchNothing;
  g_detect_hook = detect ? detect : VgaAdaptor;
}

void MnUseShellSwitches() { MnSetDeviceHooks(ShTkMatchAdaptorSwitch, ShTkMatchMouseSwitch, ShTkDetectAdaptor); }

int16_t MnMatchAdaptorOption(const char* argument) { return g_adaptor_hook(argument); }
int16_t MnMatchMouseOption(const char* argument) { return g_mouse_hook(argument); }
int16_t MnDefaultAdaptor() { return g_detect_hook(); }

int16_t MnDefaultMouse() {
  uint16_t present = GfxQueryInput();
  if (present & 0x20) return 32;
  if (present & 2) return 18;
  if (present & 1) return 17;
  return 0;
}

void MnInitPointer(int16_t value) {
  int16_t table[8];
  for (int16_t& t : table) t = value;
  GfxCursorColours(table);
  GfxCursorStyle(value);
}

// Start-up's last steps: the view table emptied, the item types installed
// into the loops (with the text blocks the program chose: the editor's
// empty ones until the shell installs its own), and the swap file opened
// when the screen-save options include the disk (the hook opens nothing in
// a program without the disk back end).
static void MnPrepareViewsAndStore() {
  MnResetViews();
  MnInstallItemTypes(MnShellTextBlocks());
  if (MnGetSaveOptions() & kMnSaveDisk) MnOpenSwapFile(4);
}

uint16_t MnStartup(int argc, char** argv) {
  MnScreen& s = g_screen;
  s.adaptor = 0;
  s.mouse = 0;
  for (int i = 1; i < argc; ++i) {
    if (s.adaptor == 0) s.adaptor = MnMatchAdaptorOption(argv[i]);
    if (s.mouse == 0) s.mouse = MnMatchMouseOption(argv[i]);
  }
  if (s.adaptor == 0) s.adaptor = MnDefaultAdaptor();
  if (s.mouse == 0) s.mouse = MnDefaultMouse();
  if (s.adaptor == 0) MnFatalExit(0, kMnFatalStartupCode, "Mn Sys Err - FATAL - no valid device detected.");
  if (GfxInit(-s.adaptor) != 0) MnFatalExit(0, kMnFatalStartupCode, "Mn Sys Err - FATAL - InitGrafix failed.");
  ReadScreen();
  if (s.mouse != 0)
    MnInitPointer(0);
  else
    TkSetLastError(kTkErrNoPointer);
  ReadColours();
  GfxSetPen(TkSchemePen(0));
  GfxSetBack(TkSchemeFill(0));
  GfxSetDisplay(kGfxDisplayGraphics);
  s.started = true;
  MnLoadFont();
  MnPrepareViewsAndStore();
  return MnGetSaveOptions();
}

uint16_t MnReinitScreen(int load_font) {
  ReadScreen();
  ReadColours();
  if (load_font) {
    MnLoadFont();
  } else {
    g_screen.default_font = GfxGetFont();
    MnSetFont(g_screen.default_font);
  }
  MnPrepareViewsAndStore();
  return MnGetSaveOptions();
}

void MnShutdown() {
  MnScreen& s = g_screen;
  MnFreeAllAreas();
  MnDestroyAllViews();
  if (s.font_buffer) {
    if (GfxGetFont() == s.font_buffer) GfxSetFont(kGfxBuiltinFont);
    delete[] s.font_buffer;
    s.font_buffer = nullptr;
  }
  s.default_font = nullptr;
  s.started = false;
}

void MnEmptyHook() {}
