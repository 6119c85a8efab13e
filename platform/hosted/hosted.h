// The start of every hosted program. HostedMain registers every platform
// module (handlers, device models, boot steps), attaches the process to the
// machine, runs the program's own main and detaches:
//
//   int main(int argc, char** argv) { return HostedMain(argc, argv, "NK1", Nk1Main); }
//
// Tools that work on a machine from outside (nkmachine, nkdisk) call
// HostedRegisterAll and attach themselves.
#pragma once

using ProgramMain = int (*)(int argc, char** argv);

int HostedMain(int argc, char** argv, const char* program, ProgramMain main);
// Registers every platform module once (idempotent).
void HostedRegisterAll();
