/*
 * Sends lines and key waits through DOS and hands control on by overlaying the running program.
 * StandinReturnAfterKey and StandinReturnToShell both end in StandinExec, which gets past its
 * spawn only on failure and then ends the program with code 1.
 */
#include "standins/standin_screen.h"

#include <cstdio>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"

void StandinSay(const std::string& line) { DosPutString(line + "\r\n"); }

void StandinWaitKey() {
  uint8_t ch;
  // An extended key arrives as 0 followed by a second code; reading both keeps the latter from
  // answering the next wait.
  if (DosReadKey(false, true, &ch) == 0 && ch == 0) DosReadKey(false, true, &ch);
}

std::string StandinCurrentDir() {
  char cwd[64] = {};
  DosGetCwd(0, cwd);
  return std::string(1, char('A' + DosGetDrive())) + ":\\" + cwd;
}

std::string StandinJobName() {
  std::string dir = StandinCurrentDir();
  // In a root directory nothing follows the backslash, so the name is empty.
  return dir.substr(dir.find_last_of('\\') + 1);
}

void StandinReturnToShell(const char* argument) {
  const char* meta = DosGetEnv("METAPATH");
  std::string dir = meta && *meta ? meta : "";
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string nk1 = dir + "nk1.exe";
  StandinExec(nk1, {nk1, argument});
}

void StandinExec(const std::string& program, const std::vector<std::string>& argv) {
  int rc = DosSpawn(kDosExecOverlay, program, argv);
  char text[128];
  std::snprintf(text, sizeof text, "exec error %d file %s", -rc, program.c_str());
  StandinSay(text);
  Regs r;
  r.ax = 0x4C01;
  Int86(0x21, r);
  std::_Exit(1);  // not reached: DOS ends the program
}

void StandinReturnAfterKey(const char* argument) {
  StandinSay("Press any key to return to Norrik");
  StandinWaitKey();
  StandinReturnToShell(argument);
}
