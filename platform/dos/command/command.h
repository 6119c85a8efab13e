// COMMAND, the command interpreter that COMSPEC names: "COMMAND /C line"
// runs one line, plain "COMMAND" reads lines from standard input. A line is
// a built-in (COPY, DEL/ERASE, DIR, REN, MD, RD, CD, TYPE, ECHO, VER, EXIT,
// REM, CALL, a drive change "A:"), a batch file, or a program found by the
// DOS look-up and run while COMMAND waits. "> file", ">> file" and "> NUL"
// redirect standard output, "< file" standard input; "a | b" runs a with
// its output in a temporary file in TMP and then b with that file as its
// input, as DOS does. Nothing is ever handed to a host shell.
//
// Batch files: a batch file that names another (or itself) hands over to
// it, as DOS does: the first one ends there and nothing nests, so a batch
// that loops by naming itself runs until it is stopped (Ctrl-C, or the
// machine's chain limit, which counts each hand-over as a program started);
// CALL runs a batch file and comes back (at most 32 deep).
//
// Results: a built-in gives 0 or 1 (it failed and said why), a program its
// exit code; "Bad command or file name" gives 1. Output that cannot be
// written where it was redirected (the disk is full) is a failure: the line
// gives 1, says so, and a file that ">" made is removed.
#pragma once
#include <string>
#include <vector>

struct CmdState {
  bool echo = true;         // batch lines are shown
  bool exit = false;        // EXIT was given
  int last = 0;             // result of the last line
  int batch_depth = 0;      // batch files running (CALL nests them)
  // A batch line named another batch file: the running one hands over.
  bool hand_over = false;
  std::string next_batch;
  std::vector<std::string> next_args;
  bool stopped = false;     // Ctrl-C: the batch files stop
};

// Runs one line (after %0-%9 substitution when `batch_args` is given).
int CmdRunLine(CmdState* s, const std::string& line, const std::vector<std::string>* batch_args);
// Runs a batch file with its arguments (%0 is the name as typed).
int CmdRunBatch(CmdState* s, const std::string& path, const std::vector<std::string>& args);

// Output through DOS standard output, lines ending in CR LF.
void CmdOut(const std::string& text);
void CmdLine(const std::string& text);

// Built-ins (command_builtins.cpp); `args` without the command word.
int CmdCopy(const std::vector<std::string>& args);
int CmdDel(const std::vector<std::string>& args);
int CmdRen(const std::vector<std::string>& args);
int CmdMd(const std::vector<std::string>& args);
int CmdRd(const std::vector<std::string>& args);
int CmdCd(const std::vector<std::string>& args);
int CmdType(const std::vector<std::string>& args);
int CmdDir(const std::vector<std::string>& args);
int CmdVer();
// The first failure of output written through CmdOut since the last call:
// 0, a DOS error code, or -1 for a short write (the disk is full); cleared.
int CmdOutError();
