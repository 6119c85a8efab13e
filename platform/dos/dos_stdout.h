// What a hosted program prints through its C library (printf to the host's
// standard output) goes where DOS standard output goes. While DOS handle 1
// is the console or NUL, or a file of a host drive, the host descriptor
// already is that place. When it is anything else (a file on an image
// drive, a printer, a serial port), the program's host standard output is
// captured in a memory file and moved through DOS handle 1, with the text
// rule (LF written as CR LF): before every DOS write to handle 1's file,
// before the program starts another, and when it ends.
#pragma once

// Starts the capture when handle 1 needs it (a program attaching).
void DosStdoutAttach();
// Moves what was captured through handle 1.
void DosStdoutFlush();
// Around starting a child: the child finds the host standard output the
// program was given (and captures for itself when it must).
void DosStdoutSuspend();
void DosStdoutResume();
// True when a write on system file table entry `sft` must flush first.
bool DosStdoutFeeds(int sft);
