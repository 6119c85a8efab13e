// Pelmor, the QVF file editor: builds new QVF files out of frames and
// streams of existing ones through edit lists, shows any header or header
// field of a QVF file and patches single header fields in place. Commands
// come from standard input (DOS handle 0: the console, a file or a pipe).
//
//   PELMOR [-bBufSize]      BufSize: the sources' I/O buffer in kilobytes
//
// Exit code: 1 when any command line failed (or a usage error, or a scanner
// buffer overflowed), else 0.
#pragma once

int PelmorMain(int argc, char** argv);
