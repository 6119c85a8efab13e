// Starting programs: the DOS look-up of program files, the stubs that map
// them to host binaries, overlay exec and spawn-and-wait, and the exec log.
//
// A program file of the machine (NK1.EXE, COMMAND.COM, ...) is a small stub
// whose first line is "NKSTUB <host binary>"; the host binary is looked up
// in the machine's host binary directory by that plain name. Batch files
// (.BAT) run through the command interpreter named by COMSPEC.
//
// Every start is appended to state/exec.log:
//   <time> <PROGRAM> <spawn|overlay> <DOS path> dir=<current directory> args="a0" "a1" ...
//
// Results: DosSpawn returns the child's exit code (spawn), never returns
// (overlay, when it worked), or a negative DOS error: -2 file not found,
// -3 path not found, -8 no memory for the PSP, -0x0B not a program of this
// machine (invalid format). Callers print "spawn error %d %s" with the
// negated value.
#pragma once
#include <string>
#include <vector>

#include "platform/dos/dos.h"

constexpr int kDosExecWait = 0;     // the caller waits and gets the exit code
constexpr int kDosExecOverlay = 2;  // the caller is replaced

// The program file for `name`: a name with a directory or drive is looked up
// there only, a bare name in the current directory, then in each PATH
// directory; without an extension .EXE, .BAT and .COM are tried in that
// order. 0 with the full DOS path, or 2.
int DosFindProgram(const std::string& name, std::string* full);
// The host binary that a program file stands for: 0, 2 (no file) or 0x0B.
int DosProgramHost(const std::string& dos_path, std::string* host);
// Starts `program` with `argv` (argv[0] first, given to the program as is)
// and a copy of the caller's environment (or `env`).
int DosSpawn(int mode, const std::string& program, const std::vector<std::string>& argv,
             const std::vector<std::string>* env = nullptr);
// Runs `line` through the command interpreter that COMSPEC names
// ("COMSPEC /C line") and waits, as the runtime's system() does: the
// interpreter's result (a program's exit code, 1 for a failed built-in or
// "Bad command or file name"), or a negative DOS error when the interpreter
// cannot be started (-2 without COMSPEC).
int DosSystem(const std::string& line);
// True while this process is handing control to another program (devices
// detach and attach without ending the DOS program).
bool DosExecInProgress();
// Writes a stub into the system directory for every host program of the
// installation whose name fits a DOS name, and one for each
// "stub.FILE.EXT = binary" key of [dos] (boot).
void DosInstallStubs(const DosConfig& c);
// Writes one stub: `dos_path` names `host_binary`. 0 or a DOS error.
int DosWriteStub(const std::string& dos_path, const std::string& host_binary);
