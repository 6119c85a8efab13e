// The shell's small button menus: a box with a title and a row of buttons,
// each of which ends the menu with its index.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

// One button: its text (lines separated by newline), hot key and help topic.
struct ShButton {
  const char* text;
  char hot_key;
  int16_t help;
};

// Lays `dialog` (n button items) out as a message box 120 pixels high and
// (n + 2) x 64 wide (n x 88 + 176 after ShTkWideButtonMenu), opens it at
// (x, y) (-1: centred) and runs it: 1 with the chosen index, 0 when left
// by Esc or a click outside (a click inside on no button keeps it open).
int ShTkRunButtonMenu(int16_t* index, TkDialog* dialog, int n, int x, int y);
// The next ShTkRunButtonMenu only: the wide layout.
void ShTkWideButtonMenu();

// A button menu made from a table and run once (ShTkRunButtonMenu).
int ShRunButtons(const char* title, const ShButton* buttons, int n, int x, int y, int16_t* index);
