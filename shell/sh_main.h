// nk1, the hub of the system: start-up in graphics mode, the shared state,
// the main menu with the Jobs box, and the exit to DOS. Every program the
// shell starts ends by starting nk1 again: "1" opens the Complete a
// Project menu first, "2" the Utilities menu, anything else the main menu.
#pragma once
#include <cstdint>

constexpr int kShJobLineSize = 30;

struct ShShellState {
  int icon_set = -1;         // "nk1c.icn", until the launcher releases it
  int32_t frame_rate = 30;   // of the system header
  int start_choice = 0;
  char job_line[kShJobLineSize] = {};  // the Jobs box's line: drive and directory
  int16_t job_changed = 0;
  int argc = 0;
  char** argv = nullptr;
};
ShShellState& ShShell();

// The one-field box a new job's name is typed in (field "Job", button
// "Enter"), laid out at start-up, and its buffer. The field has the room
// of an 8.3 name, so that a name longer than a job's 8 characters is
// refused whole rather than cut.
constexpr int kShJobNameChars = 12;
struct TkDialog;
TkDialog* ShJobNameBox();
char* ShJobNameBuffer();

// Set by the job commands when the current job changed: the Jobs box then
// frees the shared state and runs the file-preparation utility.
void ShSetJobChanged();

// The EDL engine's calls into the shell: the event bank is the work
// area's (ShEdlAreaMapLow), boxes are the toolkit's, labels are the
// shell's (DbLabelGet, also the file lists' label hook), tables open with
// DbEdlOpen; the dBASE kit's error routine is the engine's box. The
// editor services read the shared file table through ShFileRecord.
void ShInstallEdlCalls();

// The program's main; it ends by an exec or by the exit to DOS.
int ShMain(int argc, char** argv);
