// ui_probe: starts the menu system on the machine and reports what it
// chose, for the start-up tests.
//   ui_probe startup|shell|fatal|palette|ems|double [switches...]
// "shell" uses the shell's device switches; "fatal" ends through MnFatal
// after the start-up; "palette" also loads nkc.pal and prints colour 1;
// "ems" makes the editor's EMS banks; "double" waits for a click and a
// double click (input from the machine's script).
#include <cstdio>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "ui/ems_services.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/tk_error.h"
#include "ui/tk_scheme.h"

namespace {

int ProbeMain(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  if (std::strcmp(mode, "shell") == 0) MnUseShellSwitches();
  MnStartup(argc - 1, argv + 1);
  const MnScreen& s = MnScreenState();
  std::printf("adaptor=%d mouse=%d size=%dx%d colours=%d font=%s cell=%dx%d error=%04X map15=%d pen7=%d fill7=%d\n",
              s.adaptor, s.mouse, s.width, s.height, s.colours, s.font_file, s.cw, s.ch, TkGetLastError(), s.map[15],
              TkSchemePen(7), TkSchemeFill(7));
  if (std::strcmp(mode, "palette") == 0) {
    int r = MnLoadPalette();
    uint16_t rgb[3] = {};
    GfxReadPalette(1, 1, rgb);
    std::printf("palette=%d colour1=%04X %04X %04X\n", r, rgb[0], rgb[1], rgb[2]);
  }
  if (std::strcmp(mode, "ems") == 0) {
    EmsInitEditor();
    const EmsBankLayout& b = EmsBanks();
    std::printf("banks main=%d mix=%d cache=%d frame=%04X\n", b.main, b.mix, b.cache, b.frame);
    EmsFreeEditor();
  }
  if (std::strcmp(mode, "double") == 0) {
    MnInputOn(1);
    for (int round = 0; round < 2; ++round) std::printf("double=%d\n", MnWaitDoubleClick());
    MnInputOff();
  }
  std::fflush(stdout);
  if (std::strcmp(mode, "fatal") == 0) MnFatal("Editor start-up failed.");
  MnShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "UIPROBE", ProbeMain); }
