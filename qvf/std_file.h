// Buffered binary files of the board libraries on DOS handles, and the
// search that finds a named file through the directory-kind variables.
//
// A buffered file's handle is its DOS handle + 100 (100-119). Each file has
// one buffer of 512 to FE00h bytes (a multiple of 512) that holds a run of
// the file starting at a 512-byte boundary; reads and writes go through it
// and DOS sees whole blocks.
#pragma once
#include <cstdint>

#include "qvf/std_status.h"

// Open flags (the run-time library's values).
constexpr int StdORdOnly = 0x0000;
constexpr int StdOWrOnly = 0x0001;
constexpr int StdORdWr = 0x0002;
constexpr int StdOAccess = 0x0003;
constexpr int StdOAppend = 0x0008;
constexpr int StdOCreat = 0x0100;
constexpr int StdOTrunc = 0x0200;
constexpr int StdOExcl = 0x0400;
constexpr int StdOText = 0x4000;
constexpr int StdOBinary = 0x8000;
// Permission for a created file: without StdSWrite it is read-only.
constexpr int StdSRead = 0x0100;
constexpr int StdSWrite = 0x0080;

constexpr int StdHandleBase = 100;
constexpr int StdMaxFiles = 20;
constexpr int StdPathMax = 80;  // paths of 80 characters or more are refused
constexpr uint16_t StdBufMin = 512;
constexpr uint16_t StdBufMax = 0xFE00;

// Opens exactly `path` and sets up its buffer. A file opened for reading
// only is opened read-only in DOS; any other access opens it read-write.
// Returns the handle or -1 (8101h logged).
int StdOpen(const char* path, int flags, int perm);
// StdFindOpen, then the buffer. Returns the handle or -1 (8101h logged).
int StdOpenPath(const char* name, int flags, const char* ext, const char* kind, char* full, int perm);
// Bytes read (short at the end of the file), or a negative status.
int32_t StdRead(int handle, void* buffer, uint32_t count);
// Bytes written, or a negative status.
int32_t StdWrite(int handle, const void* buffer, uint32_t count);
// whence 0 start, 1 current, 2 end. The new position, or -1 (8103h logged).
int32_t StdSeek(int handle, int32_t offset, int whence);
int32_t StdTell(int handle);
// 256, or 8102h (8106h when a dirty buffer could not be written back).
StdStatus StdClose(int handle);
// Parameters: 0 buffer size (clamped to 512..FE00h, rounded down to 512),
// 1 realign the buffer on the current block, 3 access mode (0 read, 1 write,
// 2 both; only for a file opened for both). Returns 256 or a status.
StdStatus StdFileSet(int handle, int parameter, int32_t value);
// Parameters: 0 buffer size, 2 file size, 3 access mode, 4 free bytes in the
// buffer; `out` is an int32_t. Returns 256 or a status.
StdStatus StdFileGet(int handle, int parameter, int32_t* out);
// Writes a dirty buffer back. 256, or -1 (FFFFh and 8106h logged).
int StdFileFlush(int handle);
// 256, or 810Dh (logged) for a name with characters other than letters,
// digits and punctuation or with a part longer than 256 characters.
StdStatus StdNameCheck(const char* name);

// The directory search. `ext` is the default extension (null for none),
// `kind` the directory-kind variable ("VQF", "VETC", ...; null for none),
// `full` (StdPathMax + 1 bytes, may be null) receives the path opened.
// Returns the DOS handle, or -1 with nothing left in the error log.
int StdFindOpen(const char* name, int flags, const char* ext, const char* kind, char* full, int perm);
// Completes `path` against the current drive and directory and opens it.
// The DOS handle or -1 (FFFFh logged when DOS refused).
int StdOpenFull(const char* path, int flags, int perm, char* full);
// The directories tried for `kind` when a bare name is not found: the
// variable's own list, else VROOT (default "\v") + the kind's default
// subdirectory. Up to `max` entries into `out`; returns the count.
int StdKindDirs(const char* kind, char out[][StdPathMax + 1], int max);
// The default subdirectory of a directory kind ("qf" for VQF).
const char* StdKindSubdir(const char* kind);

struct DosFile;
// A buffered stream of the run-time library through the same search. Mode
// 'r', 'w', 'a' (each with '+'), 'c' (a new file, write only); 't' or 'b'.
// Null when the mode is bad or nothing can be opened.
DosFile* StdFopen(const char* name, const char* mode, const char* ext, const char* kind, char* full);

// The number of buffered files open (for leak checks in tests).
int StdOpenCount();
