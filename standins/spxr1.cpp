// spxr1: runs SupePXR on the current job with the settings of "spxr.cfg",
// drawn on the graphics screen (the shell starts it in graphics mode),
// then hands control back to the shell's Complete a Project menu.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/hosted/hosted.h"
#include "shell/output/asm_spxr.h"
#include "standins/standin_screen.h"

namespace {

int Main(int argc, char** argv) {
  std::vector<std::string> lines{"SupePXR", "Job " + StandinCurrentDir()};
  if (argc > 1) lines.push_back(std::string("spxr1: unknown argument \"") + argv[1] + "\" (none is taken)");
  SpxrSettings s;
  if (!AsmSpxrLoad(&s)) lines.push_back("No spxr.cfg: the defaults");
  char text[96];
  std::snprintf(text, sizeof text, "All steps automatically: %s", s.automatic == 1 ? "Yes" : "No");
  lines.push_back(text);
  std::snprintf(text, sizeof text, "Drives %c: and %c:, settings %d %d %d", s.drive, s.drive2, s.first, s.third,
                s.fifth);
  lines.push_back(text);
  lines.push_back("Press any key to return to Norrik");
  GfxInit(-562);
  GfxSetDisplay(kGfxDisplayGraphics);
  GfxSetPen(15);
  GfxSetBack(1);
  GfxRect screen;
  GfxScreenRect(&screen);
  GfxFillRect(screen, 0);
  int y = 40;
  for (const std::string& l : lines) {
    GfxMoveTo(40, int16_t(y));
    GfxDrawString(l.c_str());
    y += 24;
  }
  StandinWaitKey();
  StandinReturnToShell("1");
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "SPXR1", Main); }
