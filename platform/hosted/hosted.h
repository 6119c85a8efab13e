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

// The program-exit hook: `fn` runs once when the program ends, however it
// ends (return from main, exit through DOS, a machine fault, Ctrl-C, or the
// overlay exec that replaces it), before the platform puts back what the
// program changed: every vector pointing into it goes back to the vector
// it replaced and the timer back to 18.2 Hz. Hooks run latest first. The
// playback engine stops the board here, the disk drivers release their
// lines, the real-time executive shuts down.
void HostedAtExit(void (*fn)());
