// COMMAND, the command interpreter that COMSPEC names: "COMMAND /C line"
// runs one line, plain "COMMAND" reads lines from standard input. A line is
// a built-in (COPY, DEL/ERASE, REN, MD, RD, CD, TYPE, ECHO, EXIT, REM, a
// drive change "A:"), a batch file, or a program found by the DOS look-up
// and run while COMMAND waits. "> file", ">> file" and "> NUL" redirect
// standard output. Nothing is ever handed to a host shell.
//
// Results: a built-in gives 0 or 1 (it failed and said why), a program its
// exit code; "Bad command or file name" gives 1.
#pragma once
#include <string>
#include <vector>

struct CmdState {
  bool echo = true;         // batch lines are shown
  bool exit = false;        // EXIT was given
  int last = 0;             // result of the last line
  bool batch_end = false;   // a batch started another: the first one stops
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
