// The shell's F1 help: the loop callback of every dialog loop of the shell
// opens the help window on the topic of the item under the pointer.
#pragma once
#include <cstdint>

#include "ui/tk_item.h"

// The help book: "nkhelp<book>.hlp" of the METAPATH directory. 1 at start;
// the assembly and export dialogs set 2-7 while they run.
extern int16_t gShHelpBook;

// The dialog-loop callback: on F1 (and no help window open) the help
// window over the item's topic, then -8 (the event is taken); else -9.
int16_t ShHelpKeyHook(TkItem* item);
// The viewer over the help book at `topic` (outside 1-33: the topic list);
// nothing when the file cannot be opened.
void ShHelpView(int16_t topic);
// The search of the topic in the open help file (the toolkit's).
void ShHelpFindTopic();
// Help windows open now (0 or 1).
int ShHelpNesting();
