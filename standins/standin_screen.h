// What the stand-ins of the outside programs the shell starts have in
// common: lines on the console (the text screen through the BIOS, and the
// program's standard output), a key through DOS, and the exec of nk1 that
// hands control back to the shell.
#pragma once
#include <string>
#include <vector>

// One line (CR LF added).
void StandinSay(const std::string& line);
// Waits for a key through DOS (the script or the window gives it); at the
// end of input it returns at once.
void StandinWaitKey();
// "D:\DIR" of the current drive and directory, and its last component.
std::string StandinCurrentDir();
std::string StandinJobName();
// Execs `program` (overlay) with `argv`; when the exec fails: "exec error
// %d file %s" on the console and exit code 1.
[[noreturn]] void StandinExec(const std::string& program, const std::vector<std::string>& argv);
// Execs "nk1.exe" of the METAPATH directory (the bare name without
// METAPATH) with `argument`. When the exec fails: "exec error %d file %s"
// on the console and exit code 1.
[[noreturn]] void StandinReturnToShell(const char* argument);
// "Press any key to return to Norrik", the key, and the return.
[[noreturn]] void StandinReturnAfterKey(const char* argument);
