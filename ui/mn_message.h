// Message panels, message boxes and the progress window: the short
// messages of every program. A panel stays up without buttons while work
// goes on; a box waits for one of its buttons; the progress window shows a
// level bar that the caller fills as work proceeds.
//
// Definitions:
//   panel stack  the save handles of the open panels, latest on top, and
//                the count of panels refused because 8 were open.
//
// Invariants:
//   1. Every MnShowMessage is matched by exactly one MnCloseMessage: a
//      refused panel is counted on top of the stack, and its close pops
//      the count, not another caller's panel.
//   2. A message box exists only during its call; its buttons are private
//      copies of the static button sets.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

constexpr int kMnPanelMax = 8;
constexpr uint16_t kMnErrPanelsFull = 0x601;
constexpr int16_t kTkProgressWindow = 81;

void MnShowMessage(int x, int y, const char* text);
void MnCloseMessage();
// Panels open (shown and not refused) and refused ones still to be closed.
int MnPanelCount();
int MnRefusedPanelCount();

// The button sets.
const TkItem* MnDefaultButtons();
const TkItem* MnYesNoButtons();
void MnSetDirectionSwitch(int16_t on);
int16_t MnDirectionSwitch();

// Index of the chosen button (0 or 1), or -1.
int16_t MnMessageBox(int x, int y, const char* title, const char* message, int buttons);
int16_t MnNoticeBox(int x, int y, const char* title, const char* message);
int16_t MnConfirmBox(int x, int y, const char* title, const char* message);
// 0 Yes, 1 No, -1 left without an answer (Esc).
int16_t MnYesNoBox(int x, int y, const char* title, const char* message);
// Width and height of a box (for tests and callers that place one).
void MnMessageBoxSize(const char* title, const char* message, int buttons, int* width, int* height);

TkDialog* MnOpenProgress(int x, int y, const char* title, const char* scale_labels);
void MnSetProgress(TkDialog* dialog, int percent);
void MnCloseProgress(TkDialog* dialog);
