// The shell's small button menus (a box with a title and a row of
// buttons, each of which ends the menu with its index), its list boxes,
// and the pickers of EDLs, QVF reels and drives.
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

// A list box of 7 rows `chars` wide over `n` strings, opened centred and
// run once: " Okay " and "Cancel", or the one button `only`. With `marks`
// (a character an entry, '+' marked) a check list. The row chosen (0 for
// an accepted check list), or -1 when left (Esc, Cancel, a click outside,
// no row chosen).
int ShRunListBox(const char* title, const char* const* strings, int n, int chars, char* marks,
                 const ShButton* only = nullptr);

// The pickers. Drive numbers: 0 the current drive, else 1 = A:.
//
// ShTkPickEdl lists "X:reel???.dbf" of the drive by mode: 0 the EDLs whose
// line in DESTTAPE.NOS carries neither 'D' nor 'S', 1 those with 'D' or
// 'S', 2 every EDL, sorted (an EDL without a line is of both kinds), each
// "nnn label". The labels are loaded first and the critical-error handler
// is installed around the scan: a drive that is not ready shows "DOS
// Error:" / "error is N" and then "Request Denied" / "No EDLs Present".
// 1 with the chosen EDL's three digits in `digits` (4 bytes), else 0.
int ShTkPickEdl(int drive, const char* title, char* digits, int mode);
// Every EDL of the drive in a check list: the number chosen, their numbers
// in `numbers` (room for `room`). "Request Denied" / "No EDLs Present" as
// above, "Request Denied" / "Not enough memory" when the marks cannot be
// had.
int ShTkPickEdls(int drive, const char* title, int16_t* numbers, int room, int16_t* count);
// The reels 1-998 with media (EdReelMediaCode through the shared file
// table), "nnn CODE label" cut to 31 characters in 32-byte slots of the
// 32,768-byte buffer. ShTkPickQvfFile: 1 with the chosen reel, 0 (after
// "Cannot Select QVF File" / "No Files Present" when there is none).
// ShTkPickQvfFiles: the check list "Select QVF Files", the number of reels
// marked and their numbers (room for `room`); 0 without a box when there
// is none.
int ShTkPickQvfFile(int16_t* reel);
int ShTkPickQvfFiles(int16_t* reels, int room, int16_t* count);
// "Select Drive" at (224, 224): "Hard\nDisk" gives the current drive,
// "Floppy\nDisk" 1 (A:), both in DOS numbering (1 = A:). 1, or 0 when left.
int ShChooseHardOrFloppy(int* drive);
