// Debian's python3 as an outside reference for tests (the dBASE tables of
// python3-dbf and python3-dbfread), run without a shell.
#pragma once
#include <string>
#include <vector>

// Runs python3 with `script` and its arguments; the exit code (-1 when it
// could not be started), with standard output in `out`.
int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out);
// True when python3 can import the module.
bool HaveModule(const char* module);
