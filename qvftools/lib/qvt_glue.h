// What the QVF file utilities need to stand alone on the QVF library and the
// support layer without the real-time executive: the version check with the
// program banner, the support layer's own version check, the progress line,
// the print calls, and the console questions the programs ask (is standard
// output a terminal; read a line of standard input). The executive's calls
// themselves are served by the null executive (qvf/rtx.h, nk_rtx_null).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvf/std_status.h"

#ifndef NK_QVT_VERSION
#define NK_QVT_VERSION "2.20.14"
#endif

// The version text and date the utilities are built with; the libraries
// must carry the same version text.
constexpr const char* QvtVersion = NK_QVT_VERSION;
constexpr const char* QvtVersionDate = "11/19/91";
// The line under every banner.
constexpr const char* QvtNotice = "Norrik QVF file utilities";
// The support layer's version text.
constexpr const char* StdVersion = "2.20.14";

// Checks the QVF library's and the support layer's versions against
// QvtVersion and prints the banner "<title>, version <v>, <date>" and the
// notice line. 0; 1 after a mismatch, whose lines and error report are
// printed.
int QvtBannerCheck(const char* title);
// QvtBannerCheck; a mismatch ends the program with exit code 1.
void QflVersionBanner(const char* title);
// The support layer's version check: `text` must equal StdVersion in all
// eight bytes (its zero included). 256, or 8111h logged.
StdStatus StdVersionCheck(const char* text);
// "Processing frame %ld \r" (the stream number is not shown).
void QflShowProgress(int32_t frame, int strm);

// Plain formatted prints; StdSprintf writes at most `size` bytes (the text
// cut to fit, always ended by a zero) and returns what vsnprintf returns.
int StdPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int StdFprintf(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int StdSprintf(char* buffer, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// DOS handle `handle` is a terminal: IOCTL 4400h reports a device (the
// console is one; a file COMMAND redirected to is not).
bool QvtIsTerminal(int handle);
// Standard output (handle 1) is a terminal.
bool QvtStdoutIsTerminal();
// Reads standard input (DOS handle 0: a line from the keyboard with its
// echo when it is the console, else its file or pipe) up to a line feed.
// False when the input ended first.
bool QvtReadLine();
// The end of a header list (the library's 8620h) is the normal end of a
// read loop: drops that entry when it is the newest one in the error log,
// leaving every other entry.
void QvtDropEndOfHeaders();
// The full DOS path of the new file `name` (the default extension ".qvf"
// added as the QVF library adds it) into `full`, and into `tmp` the name it
// is written under until it is complete: the same with the extension "$$$"
// ("$$1" when that is the name's own). Both hold StdPathMax + 1 bytes. False
// when the name cannot be completed or is too long.
bool QvtNewFileNames(const char* name, char* full, char* tmp);
// The running program's path as DOS gives it (after its environment), or
// `argv0` when there is none.
const char* QvtProgramPath(const char* argv0);
// Ends the program with `code` as DOS does (function 4Ch): output flushed,
// files closed, the machine left.
[[noreturn]] void QvtExit(int code);
