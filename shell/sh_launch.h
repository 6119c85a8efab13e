// How the shell hands control to the other programs of the system: every
// launch is one DOS exec in overlay mode, so nothing returns to the shell.
//
// A launch is planned first, as a pure function of what is asked, the
// value of METAPATH and whether "NkFiles!" exists (ShPlanLaunch): the
// program file and argument list of the exec, the end of the program (a
// null command), or a refusal. Before anything is released the launcher
// looks up every program file the exec will need, as DOS will look it up
// (for a "qvfprep" command both qvfprep and the target it starts next): a
// missing one prints "spawn error 2 <leading part>" and the menu goes on
// with everything in place. Then it releases what the shell holds
// (ShLaunchPrepare, the screen saves) and execs. An exec that fails after
// the release prints the same text and starts nk1 again ("nk1.exe" of the
// program directory with the shell's own start argument); when that fails
// too, the fatal exit ends the program with the text.
//
// Definitions:
//   M          the program directory: METAPATH with a backslash appended
//              when it does not end with one; "" (no directory) when
//              METAPATH is unset or empty. "In M" means M + name.
//   qvfprep    a command whose first 7 characters are "qvfprep" (case
//   command    counts): character 8 is qvfprep's argument n, the target
//              name runs from character 10.
//   optical    a command whose first 3 characters are "dsk" in any case:
//   command    characters 0-7 the program (blank-padded), 9-16 the drive
//              mask, 18-22 the target (blank-padded), and character 24 an
//              optional "2" when the string is longer than 23.
//
// Invariants:
//   1. Paths built from M (program files and targets) hold at most 49
//      characters; a longer one is refused before anything is released
//      ("spawn error 3 <leading part>").
//   2. No command line reaches a host shell: the command restart runs its
//      commands through DOS's command interpreter (COMSPEC).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kShPathMax = 49;

enum class ShLaunchKind {
  kCommand,      // ShLaunch: a command string, or null for the end
  kWithArg,      // ShLaunchWithArg: a program by its bare name, one argument
  kBackup,       // ARSHELL 1
  kRestore,      // ARSHELL 0
  kFormat,       // DSKSHELL format drive
  kSetup,        // NKSET2 /1
  kStillExport,  // PICXPORT
  kSndgrab,      // sndgrab reel file, audio file, /s, qvfprep 0 nk1 2
  kRestart,      // ShRunCommandsRestart: the commands, then qvfprep 0 nk1 2
};

struct ShLaunchRequest {
  ShLaunchKind kind = ShLaunchKind::kCommand;
  const char* command = nullptr;  // kCommand; the program of kWithArg
  const char* argument = nullptr;  // kWithArg; the file to create of kStillExport
  const char* code = nullptr;      // kStillExport: the target format code ("t16", "QVF", ...)
  const char* const* commands = nullptr;  // kRestart: three commands (null or "" for none)
  int number = 0;      // format number of kFormat, reel of kSndgrab
  char letter = 0;     // drive letter of kFormat and kSndgrab
  int animation = 0;   // kStillExport: set for an animation sequence
  int qvf = 0;         // kStillExport: the QVF file number of an animation
  const char* current_dir = nullptr;  // kSndgrab: the current directory
};

struct ShLaunchPlan {
  enum Kind { kExec, kExit, kRefuse } kind = kExec;
  std::string file;               // the program file of the exec
  std::vector<std::string> argv;  // argument 0 first
  std::string leading;            // the command's part named by "spawn error"
  std::vector<std::string> lookups;  // program files to find before the release
  std::vector<std::string> commands;  // run through COMSPEC before the exec
  bool text_mode = false;         // back to the text screen before the exec
  int refusal = 0;                // the DOS error of a refusal (3: a path too long)
};

// The program directory M for a METAPATH value (null: unset).
std::string ShProgramDir(const char* metapath);
ShLaunchPlan ShPlanLaunch(const ShLaunchRequest& request, const char* metapath, bool handle_present);

// Releases what the shell holds before an exec, in this order: input
// handling, the icon set (when `icon_set` is not negative), every dBASE
// table, the EDL work area's EMS handle, the dBASE library.
void ShLaunchPrepare(int icon_set);

// The shell's start argument, handed to nk1 when a failed exec restarts it
// (null: none).
void ShSetStartArgument(const char* argument);

// The look-up alone of a command's launch: 0 when every program file it
// needs is there, else non-zero with "spawn error %d %s" printed.
int ShLaunchLookUp(const char* command);

// Each returns only when the launch could not be made; it has then printed
// "spawn error %d %s" and released nothing.
void ShLaunch(const char* command, int icon_set, int argc, char** argv);
void ShLaunchWithArg(const char* program, int icon_set, const char* argument);
void ShLaunchBackup();
void ShLaunchRestore();
void ShLaunchFormat(int format, char drive);
void ShLaunchSetup();
void ShLaunchStillExport(const char* file, const char* format_code, int animation, int qvf);
void ShLaunchSndgrab(int reel, char drive);
void ShRunCommandsRestart(const char* command1, const char* command2, const char* command3);

// The icon set the fixed launches release (the shell's, once loaded).
void ShSetLaunchIconSet(int icon_set);
// Where "spawn error" texts are drawn on the graphics screen: they show on
// the screen (without a box) and go to standard output.
void ShPrintLaunchError(const char* text);
