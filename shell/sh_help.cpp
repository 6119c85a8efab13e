// The shell's F1 help (sh_help.h).
#include "shell/sh_help.h"

#include <cstdio>

#include "platform/gfx/gfx.h"
#include "ui/help_view.h"
#include "ui/mn_input.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

// Opens help over a dialog loop when F1 is pressed: the key hook shows the box, runs the viewer on
// the item's topic, then closes the box and reports the key as taken.
int16_t gShHelpBook = 1;

namespace {

int g_nesting = 0;

bool IsF1(const MnEvent* e) { return e->type == kMnEventKey && e->code == kMnKeyFunction && e->value == 1; }

}  // namespace

int16_t ShHelpKeyHook(TkItem* item) {
  if (g_nesting > 0 || !IsF1(MnLastEvent())) return kTkCbDefault;
  // Raised before the viewer runs, so an F1 that reaches the hook from there gets the default
  // answer.
  ++g_nesting;
  TkOpenDialog(HelpBox(), 36, 51);
  MnInputOff();
  GfxHideCursor();
  ShHelpView(item ? item->help_topic : 0);
  GfxShowCursor();
  MnInputOn(1);
  TkCloseDialog(HelpBox());
  --g_nesting;
  return kTkCbSkip;
}

void ShHelpView(int16_t topic) {
  char name[24];
  snprintf(name, sizeof name, "nkhelp%d.hlp", gShHelpBook);
  HelpShowFile(name, topic, kHelpShellTopics);
}

void ShHelpFindTopic() { HelpFindTopic(); }

int ShHelpNesting() { return g_nesting; }
