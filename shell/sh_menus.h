// The shell's menu tree: icon menus whose entries are 48-pixel icons of
// "nk1c.icn" with a label under each, chosen by the mouse or by hot key.
// The item index returned by the dialog loop is the command number.
//
//   Main Menu          Prepare, Edit, Complete, Utilities, Jobs, Change Optical
//   Complete a Project On-Line Disk, SupePXR (at 25 frames: Auto Color Frame),
//                      PXR Assemble, Clean EDL
//   Utilities Menu     Copy, Delete, Reports, System
//   Copy Menu          EDLs, QVF Files, Scene Logs, Backup Job, Restore Job,
//                      Export Still
//   Delete Menu        EDLs, QVF Files, FX Maintenance, Digitizer Settings,
//                      Overlays, SupePXR (the last not at 25 frames)
//   System Menu        Setup, Format Disks
//
// Loop rule of every menu: a chosen entry is inverted while its command
// runs; a negative result with the pointer inside the menu (and the last
// key not Esc) is ignored; any other negative result leaves the menu.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

struct ShMenuEntry {
  const char* label;
  char hot_key;
  int16_t help;
  int16_t icon;  // of nk1c.icn
};

struct ShMenu {
  const char* title;
  const ShMenuEntry* entries;
  int count;
  int columns;
  TkDialog* dialog = nullptr;
  TkTextLine lines[6] = {};
};

enum class ShMenuId { kMain, kComplete30, kComplete25, kUtilities, kCopy, kDelete30, kDelete25, kSystem };
ShMenu& ShMenuOf(ShMenuId id);
// The menu's dialog, laid out on first use with the icon set `icon_set`.
TkDialog* ShMenuDialog(ShMenuId id, int icon_set);

// True when the loop's negative result is to be ignored: the pointer is
// inside `rect` and the last event was not the Esc key.
bool ShStayInMenu(const GfxRect& rect);
// Inverts an entry's icon (twice restores it).
void ShInvertEntry(const TkItem* item);

void ShCompleteMenu(int icon_set, int argc, char** argv);
void ShUtilitiesMenu(int argc, char** argv);
void ShCopyMenu();
void ShDeleteMenu();
void ShSystemMenu();
// Button menus: 1 with the choice, 0 when left by Esc.
int ShChooseFloppyFormat(int* format);
int ShChooseFloppyDrive(char* letter);
// "scenes.dbf" in the current directory; without it the box "Error:
// Invalid Norrik Job" / "Please change to a valid job". True when found.
bool ShIsJobDir();
