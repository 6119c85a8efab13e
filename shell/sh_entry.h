// The shell's entry dialogs: the box of one text field and a button
// "Enter" (a new job's name, an EDL number), the time-code dialog, the box
// of a recorded DOS critical error, the notice box that maps the EDL work
// area back, and a text field drawn without its caret.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

// A box titled `title` (null: none) with one field titled `field_title`
// editing `buffer` (`length` characters) and the button "Enter" (hot key E,
// and the Enter key with the pointer on no item); laid out, not open. Null
// without memory.
TkDialog* ShNewFieldBox(const char* title, const char* field_title, char* buffer, int16_t length);
// Opens the box centred and runs it with the loop options 11 (Esc and a
// click on nothing cancel, Enter ends the field), then 3 again: 1 when the
// edit was accepted (Enter, the button), 0 when left (one Esc, also from
// inside the field, or a click outside).
int ShRunFieldBox(TkDialog* dialog);

// The EDL number box (`window_title`, field `field_title`, starting "000"):
// 1 with the number as three digits in `digits` (4 bytes); the text is read
// as its leading digits ("12" is "012", no digits "000"). With `warn` set,
// an existing "REELnnn.dbf" asks "Warning:" / "EDL already exists" first,
// and Cancel gives 0. 0 when left.
int ShTkEdlNumberDialog(char* digits, int warn, const char* field_title, const char* window_title);

// The box "Timecode" with the field `field_title` and "Enter". It opens in
// typing mode (the value "HH:MM:SS:FF*"): a digit shifts the eight digits
// left and comes last, Backspace or Delete shifts them right with 0 first.
// Enter accepts (1), Esc cancels (0); a mouse press ends typing mode and
// goes to the box (the button accepts, a press outside cancels, the field
// types again). *frames is the count of the digits by the system header's
// time-code weights (10 hours, hour, 10 minutes, minute, 10 seconds, the
// frame rate, 10, 1), handed out in every case.
int ShTkTimecodeDialog(const char* field_title, int32_t* frames);

// When the critical-error handler recorded an error: clears the record,
// shows "DOS Error:" / "error is N" with its DOS code and gives 1; else 0.
int ShTkDosErrorBox();
// The notice box (" Okay "), then the EDL event bank mapped again.
void ShTkNoticeBoxRemap(int x, int y, const char* title, const char* text);
// Sets up and draws the active text field as the toolkit's field start
// does, with its caret not shown.
void MnTextFieldBeginNoCaret(int x, int baseline, char* buffer, int max_length, int scheme);
