// The menu system's start-up: the graphics adaptor and pointing device,
// the screen's size and colours, the menu font, the UI palette, and the
// orderly end of a program.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"

// The menu system's screen state.
struct MnScreen {
  int16_t adaptor = 0;  // kit device code of the adaptor; 0 until chosen
  int16_t mouse = 0;    // kit device code of the pointing device; 0 none
  int16_t width = 0, height = 0;
  GfxRect rect{};        // the kit's screen rectangle
  int16_t colours = 0;   // highest colour index + 1
  int16_t map[16] = {};  // colour index table
  const char* font_file = nullptr;
  uint8_t* font_buffer = nullptr;
  const uint8_t* default_font = nullptr;
  int16_t cw = 8, ch = 16;  // cell of the current font
  uint16_t palette[16][3] = {};
  bool started = false;
};
MnScreen& MnScreenState();

// Exit code of the fatal exits that follow a failed start-up.
constexpr int kMnFatalStartupCode = 8;
// Exit code of MnFatal: a fatal end is never reported as success.
constexpr int kMnFatalCode = 1;

// Starts the menu system and the kit; returns the screen-save options.
uint16_t MnStartup(int argc, char** argv);

// Device hooks: one command-line argument to a kit device code, 0 for no
// match. The editor's build matches nothing; the shell installs the real
// matchers (MnUseShellSwitches).
using MnSwitchMatcher = int16_t (*)(const char* argument);
using MnAdaptorDetector = int16_t (*)();
void MnSetDeviceHooks(MnSwitchMatcher adaptor, MnSwitchMatcher mouse, MnAdaptorDetector detect);
int16_t MnMatchAdaptorOption(const char* argument);
int16_t MnMatchMouseOption(const char* argument);
int16_t MnDefaultAdaptor();
int16_t MnDefaultMouse();
// The shell's matchers and detection rule in place of the hooks.
void MnUseShellSwitches();

void MnInitPointer(int16_t value);
void MnLoadFont();
const char* MnSetFontFile(const char* name);
const char* MnFontFileBySize(int n);
int16_t MnSetFont(const uint8_t* font);
void MnUseDefaultFont();
// Reads "nkc.pal" of the METAPATH directory (the current directory when
// METAPATH is not set) and writes colours 0-15: 1 when the palette was
// applied; 0 when the file cannot be opened or holds fewer than 16 readable
// lines, and -1 when the kit refused the colours (the display keeps its
// colours in both cases).
int16_t MnLoadPalette(int16_t flag = 0);
// "<dir>\\<name>" from METAPATH (no backslash added after one), or the
// bare name when METAPATH is not set. False when it does not fit `size`.
bool MnMetaPath(const char* name, char* out, int size);
uint16_t MnReinitScreen(int load_font);
void MnShutdown();
[[noreturn]] void MnFatalExit(int restore_text, int exit_code, const char* message);
[[noreturn]] void MnFatal(const char* message);
void MnEmptyHook();

// Screen-save options (the store itself comes with the screen-save Part).
uint16_t MnSaveOptions();
