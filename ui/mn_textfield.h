// Text fields: single-line entry in the menu font, one field at a time,
// every character one cell wide. A field runs alone (MnEditTextField), as
// one of the fields of a dialog's items (MnEditFieldGroup) or in a prompt
// box (MnPromptBox); a text-entry hook may see every event first.
//
// Definitions:
//   M  the field's maximum length; n the characters in it; p the caret
//      cell (0..M-1); c the cell width.
//
// Invariants:
//   1. 0 <= n <= M and 0 <= p <= min(n, M - 1): a buffer that holds more
//      than M characters is taken as its first M.
//   2. The caller's buffer changes only when an edit is accepted (or when
//      it is edited in place, because copy mode is off or no memory was
//      left for the private copy); Esc and the hook's cancel leave it as it
//      was.
//   3. The caret is drawn with an XOR raster operation: a second draw
//      erases the first, and every edit step hides it around its screen
//      work.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "ui/tk_dialog.h"

using MnFieldHook = int16_t (*)(void* arg);

struct MnTextField {
  GfxRect field, caret;
  int16_t max_length, length, pos;
  uint16_t insert;  // 0x80 insert, 0 overwrite
  int16_t shown, remembered, rop;
  uint16_t blink_due;
  char* buffer;
  int16_t own_copy;
  int16_t active;
};

MnTextField& MnActiveField();

MnFieldHook MnSetFieldHook(MnFieldHook fn);
int16_t MnClearFieldHook();
MnFieldHook MnGetFieldHook();
void* MnSetFieldHookArg(void* arg);
void* MnGetFieldHookArg();
int16_t MnSetFieldCopyMode(int16_t flag);

void MnTextFieldBegin(int x, int baseline, char* buffer, int max_length, int scheme, int caret);
// Copies the edit back unless result is -1 (copy mode on) and frees the
// private copy.
void MnTextFieldEnd(char* buffer, int result);
// 1 accepted, 0 cancelled by Esc (the caller's buffer unchanged) or ended
// by the hook's -6 (its edit kept), -1 cancelled by the hook's -7.
int16_t MnEditTextField(int x, int baseline, char* buffer, int max_length, int scheme);
// The fields of `items` (edit-on-entry items of draw kind 14); -1 at once
// when there is none.
int16_t MnEditFieldGroup(TkItem* items, int count, const GfxRect& rect);
int16_t MnPromptBox(int x, int y, const char* message, char* buffer, int max_length);

void MnFieldDeleteKey(int key);
int16_t MnFieldCursorKey(int key);
int16_t MnFieldHomeEnd(int key);
void MnFieldTypeChar(char ch);
void MnFieldClear();
void MnToggleCaret();
void MnToggleInsertMode();
void MnHideCaret();
void MnRestoreCaret();

void MnStrInsertChar(char* s, int position, char ch);
void MnStrDeleteChar(char* s, int position);
