// The program launcher (sh_launch.h).
#include "shell/sh_launch.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/gfx/gfx.h"
#include "platform/machine/cpu.h"
#include "shell/sh_shared.h"
#include "ui/mn_input.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/tk_error.h"
#include "ui/sys_services.h"
#include "ui/tk_iconset.h"

namespace {

// Replaces the running shell with another program. The launch functions fill a request and pass it
// to Run, which has Plan build the exec and look up its program files while everything is still
// held. Only then does it release the shell's resources and exec, and from there it does not come
// back: a failed exec goes to ExecFailed. The icon set number and the start argument are kept here
// for the fixed launches and for a restarted nk1, so both must be set before the first launch.
int g_icon_set = -1;
std::string g_start_argument;
bool g_have_start_argument = false;

// Characters a..a+len of s, as far as s reaches.
std::string Field(const std::string& s, size_t a, size_t len) { return a < s.size() ? s.substr(a, len) : ""; }

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Printf(const char* fmt, int v) {
  char b[16];
  snprintf(b, sizeof b, fmt, v);
  return b;
}

// Splits the command by fixed columns, not by words. With M "C:\NK\", "qvfprep 1 nk2" gives the
// leading part "qvfprep 1" and the target "C:\NK\nk2". When the shared state is present the target
// is started directly; otherwise qvfprep.exe runs with "1" and the target as its arguments.
void PlanCommand(const std::string& cmd, const std::string& m, bool present, ShLaunchPlan* p) {
  if (cmd.compare(0, 7, "qvfprep") == 0) {
    p->leading = Field(cmd, 0, 9);
    std::string target = m + Field(cmd, 10, std::string::npos), prep = m + "qvfprep.exe";
    if (present) {
      p->file = target;
      p->argv = {target};
      p->lookups = {target};
    } else {
      p->file = prep;
      p->argv = {"qvfprep", Field(cmd, 8, 1), target};
      p->lookups = {prep, target};
    }
    return;
  }
  // "dskmount 00000008 nk5sv" gives the program "dskmount", the mask "00000008" and M + "nk5sv".
  // Only the program is looked up, not the target.
  if (cmd.size() >= 3 && strncasecmp(cmd.c_str(), "dsk", 3) == 0) {
    std::string program = Field(cmd, 0, 8);
    p->leading = program;
    // DOS takes no trailing blank of a file name; argument 0 keeps the field.
    p->file = TrimRight(program);
    p->argv = {program, Field(cmd, 9, 8), m + Field(cmd, 18, 5)};
    if (cmd.size() > 24 && cmd[24] == '2') p->argv.push_back("2");
    p->lookups = {p->file};
    return;
  }
  p->leading = cmd;
  p->file = m + cmd + ".exe";
  p->argv = {cmd};
  p->lookups = {p->file};
}

// "D:\DIR" of the current directory with `drive` as its letter, and the
// reel and mono audio file names of reel n in it.
void SndgrabFiles(const char* cwd, char drive, int reel, std::string* video, std::string* audio) {
  std::string dir = cwd ? std::string(cwd).substr(0, 66) : std::string();
  // Only the letter changes: "C:\JOB1" with drive 'E' and reel 7 gives "E:\JOB1\reel007.qvf".
  if (!dir.empty()) dir[0] = drive;
  // A root directory such as "C:\" already ends with a backslash and gets no second one.
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  char b[16];
  snprintf(b, sizeof b, "reel%03d.qvf", reel);
  *video = dir + b;
  snprintf(b, sizeof b, "audm%03d.qvf", reel);
  *audio = dir + b;
}

void Fixed(ShLaunchPlan* p, const char* file, std::vector<std::string> argv, bool text_mode) {
  p->file = file;
  p->argv = std::move(argv);
  // Read from the plan because the parameter has just been moved from. A missing NKSET2.EXE is
  // therefore reported as "NKSET2", without its extension.
  p->leading = p->argv[0];
  p->lookups = {p->file};
  p->text_mode = text_mode;
}

// Text mode 3 and the 80 x 25 screen cleared, the cursor home.
void TextScreen() {
  GfxSetDisplay(kGfxDisplayText);
  Regs r;
  // Video BIOS function 06h with AL 0 blanks the whole window from CX (row 0, column 0) to DX
  // (184Fh: row 24, column 79), using attribute 07h from BH.
  r.ax = 0x0600;
  r.bx = 0x0700;
  r.cx = 0;
  r.dx = 0x184F;
  Int86(0x10, r);
  Regs c;
  c.ax = 0x0200;
  c.bx = 0;
  c.dx = 0;
  Int86(0x10, c);
}

void PrintText(const char* text) {
  uint16_t done;
  DosWrite(1, text, uint16_t(strlen(text)), &done);
}

// Looks up every program file the exec needs, as the exec will: 0, or the
// DOS error of the first that cannot be started.
int LookUp(const ShLaunchPlan& p) {
  for (const std::string& name : p.lookups) {
    std::string full, host;
    int rc = DosFindProgram(name, &full);
    // A file that is found but has no host to run it counts as DOS error 11, invalid format.
    if (rc == 0 && DosProgramHost(full, &host) != 0) rc = 0x0B;
    if (rc != 0) return rc;
  }
  return 0;
}

[[noreturn]] void ExecFailed(int rc, const std::string& leading, bool on_graphics) {
  char text[96];
  // The sign is turned so that a result of -2 reads "spawn error 2", the same form Plan prints for
  // a failed look-up.
  snprintf(text, sizeof text, "spawn error %d %s", -rc, leading.c_str());
  if (on_graphics) ShPrintLaunchError(text);
  else {
    PrintText(text);
    PrintText("\r\n");
  }
  std::string nk1 = ShProgramDir(DosGetEnv("METAPATH")) + "nk1.exe";
  std::vector<std::string> argv{nk1};
  if (g_have_start_argument) argv.push_back(g_start_argument);
  DosSpawn(kDosExecOverlay, nk1, argv);
  MnFatalExit(1, 1, text);
}

// The plan of a request, or a refusal printed (nothing is released).
bool Plan(const ShLaunchRequest& request, ShLaunchPlan* p) {
  *p = ShPlanLaunch(request, DosGetEnv("METAPATH"), ShSharedStatePresent() != 0);
  // A refusal brings its own error and an exec takes that of the look-up. The end of the program
  // starts no file, so it passes with 0.
  int rc = p->kind == ShLaunchPlan::kRefuse ? p->refusal : p->kind == ShLaunchPlan::kExec ? LookUp(*p) : 0;
  if (rc == 0) return true;
  char text[96];
  snprintf(text, sizeof text, "spawn error %d %s", rc, p->leading.c_str());
  ShPrintLaunchError(text);
  return false;
}

// Plans, looks up, releases and execs; returns only when nothing was
// released.
void Run(const ShLaunchRequest& request, int icon_set) {
  ShLaunchPlan p;
  if (!Plan(request, &p)) return;
  ShLaunchPrepare(icon_set);
  // Forgets the shell's set once it has been freed, so the stored number does not go on naming it.
  if (icon_set >= 0 && icon_set == g_icon_set) g_icon_set = -1;
  if (p.kind == ShLaunchPlan::kExit) {
    // The orderly end: no toolkit error is reported with it.
    TkSetLastError(0);
    MnFatalExit(1, 0, "EXIT");
  }
  MnFreeAllAreas();
  if (p.text_mode) TextScreen();
  // Only a restart plan carries commands. Their results are not looked at, so the exec follows
  // even when one fails.
  for (const std::string& c : p.commands) DosSystem(c);
  // An overlay exec returns only when it failed, so its result goes straight to the failure path.
  ExecFailed(DosSpawn(kDosExecOverlay, p.file, p.argv), p.leading, !p.text_mode);
}

// A fixed launch with the shell's icon set.
void RunFixed(ShLaunchKind kind, ShLaunchRequest r = {}) {
  r.kind = kind;
  Run(r, g_icon_set);
}

}  // namespace

std::string ShProgramDir(const char* metapath) {
  if (!metapath || !*metapath) return "";
  std::string m = metapath;
  if (m.back() != '\\') m += '\\';
  return m;
}

ShLaunchPlan ShPlanLaunch(const ShLaunchRequest& r, const char* metapath, bool present) {
  ShLaunchPlan p;
  std::string m = ShProgramDir(metapath);
  switch (r.kind) {
    case ShLaunchKind::kCommand:
      // Leaves before the path check with no file, arguments or look-ups, since Run ends the
      // program for this kind.
      if (!r.command) {
        p.kind = ShLaunchPlan::kExit;
        return p;
      }
      PlanCommand(r.command, m, present, &p);
      break;
    case ShLaunchKind::kWithArg:
      Fixed(&p, r.command ? r.command : "", {r.command ? r.command : "", r.argument ? r.argument : ""}, false);
      break;
    case ShLaunchKind::kBackup: Fixed(&p, "ARSHELL.EXE", {"ARSHELL", "1"}, true); break;
    case ShLaunchKind::kRestore: Fixed(&p, "ARSHELL.EXE", {"ARSHELL", "0"}, true); break;
    case ShLaunchKind::kFormat:
      Fixed(&p, "DSKSHELL.EXE", {"DSKSHELL", Printf("%d", r.number), std::string(1, r.letter)}, true);
      break;
    case ShLaunchKind::kSetup: Fixed(&p, "NKSET2.EXE", {"NKSET2", "/1"}, true); break;
    case ShLaunchKind::kStillExport: {
      std::vector<std::string> argv{"PICXPORT", r.argument ? r.argument : ""};
      // The switch goes between the file and the format code: file 12 of an animation adds "/a12",
      // while a single still has no such argument.
      if (r.animation) argv.push_back(Printf("/a%d", r.qvf));
      argv.insert(argv.end(), {r.code ? r.code : "", "nk1", "2"});
      Fixed(&p, "PICXPORT.EXE", argv, false);
      break;
    }
    case ShLaunchKind::kSndgrab: {
      std::string video, audio;
      SndgrabFiles(r.current_dir, r.letter, r.number, &video, &audio);
      Fixed(&p, "sndgrab", {"sndgrab", video, audio, "/s", "qvfprep", "0", m + "nk1.exe", "2"}, true);
      break;
    }
    case ShLaunchKind::kRestart:
      Fixed(&p, "qvfprep", {"qvfprep", "0", m + "nk1.exe", "2"}, false);
      for (int i = 0; r.commands && i < 3; ++i)
        if (r.commands[i] && *r.commands[i]) p.commands.push_back(r.commands[i]);
      break;
  }
  // Paths built from the program directory have a fixed room.
  auto too_long = [&](const std::string& path) {
    // The limit covers M and the name together: with the 6 characters of "C:\NK\", 43 are left for
    // the name. Bare names and an empty M are not measured.
    return !m.empty() && path.compare(0, m.size(), m) == 0 && path.size() > size_t(kShPathMax);
  };
  bool refuse = too_long(p.file);
  // The arguments are checked as well, because a target to be started later stands there and not
  // in the file.
  for (const std::string& a : p.argv) refuse = refuse || too_long(a);
  if (refuse) {
    p.kind = ShLaunchPlan::kRefuse;
    p.refusal = 3;
  }
  return p;
}

// Nothing is saved here, so labels or events held only in the work area must be written before a
// launch. Tables are closed while the dBASE library still runs, and the library is ended last.
void ShLaunchPrepare(int icon_set) {
  MnInputOff();
  if (icon_set >= 0) TkFreeIconSet(icon_set);
  DbfCloseAll();
  ShEdlAreaFree();
  DbfEnd();
}

void ShSetStartArgument(const char* argument) {
  // The flag tells an empty argument, which is still passed on, from none at all. The text is
  // copied, so the caller's string need not last.
  g_have_start_argument = argument != nullptr;
  g_start_argument = argument ? argument : "";
}

void ShSetLaunchIconSet(int icon_set) { g_icon_set = icon_set; }

void ShPrintLaunchError(const char* text) {
  GfxHideCursor();
  GfxSetPen(15);
  GfxSetBack(0);
  GfxSetRop(kGfxReplace);
  // Near the bottom edge: y is 472 on a screen 480 high.
  GfxMoveTo(8, int16_t(MnScreenState().height - 8));
  GfxDrawString(text);
  GfxShowCursor();
  PrintText(text);
  PrintText("\r\n");
}

// Uses the same plan as ShLaunch, so a caller can test a command before giving up something the
// launch itself does not release, as the Jobs box does with the shared state. A null command
// answers 0.
int ShLaunchLookUp(const char* command) {
  ShLaunchRequest r;
  r.command = command;
  ShLaunchPlan p;
  return Plan(r, &p) ? 0 : 1;
}

void ShLaunch(const char* command, int icon_set, int, char**) {
  ShLaunchRequest r;
  r.command = command;
  Run(r, icon_set);
}

void ShLaunchWithArg(const char* program, int icon_set, const char* argument) {
  ShLaunchRequest r;
  r.kind = ShLaunchKind::kWithArg;
  r.command = program;
  r.argument = argument;
  Run(r, icon_set);
}

void ShLaunchBackup() { RunFixed(ShLaunchKind::kBackup); }
void ShLaunchRestore() { RunFixed(ShLaunchKind::kRestore); }
void ShLaunchSetup() { RunFixed(ShLaunchKind::kSetup); }

void ShLaunchFormat(int format, char drive) {
  ShLaunchRequest r;
  r.number = format;
  r.letter = drive;
  RunFixed(ShLaunchKind::kFormat, r);
}

void ShLaunchStillExport(const char* file, const char* format_code, int animation, int qvf) {
  ShLaunchRequest r;
  r.argument = file;
  r.code = format_code;
  r.animation = animation;
  r.qvf = qvf;
  RunFixed(ShLaunchKind::kStillExport, r);
}

void ShLaunchSndgrab(int reel, char drive) {
  ShLaunchRequest r;
  r.number = reel;
  r.letter = drive;
  // The request holds only a pointer, so this copy has to live until Run is done with it.
  std::string cwd = SysCurrentDir();
  r.current_dir = cwd.c_str();
  RunFixed(ShLaunchKind::kSndgrab, r);
}

void ShRunCommandsRestart(const char* command1, const char* command2, const char* command3) {
  const char* commands[3] = {command1, command2, command3};
  ShLaunchRequest r;
  r.commands = commands;
  RunFixed(ShLaunchKind::kRestart, r);
}
