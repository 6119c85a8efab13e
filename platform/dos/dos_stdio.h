// The C-runtime-like layer over DOS handles, with the one text rule of the
// system: text mode writes LF as CR LF; reads accept CR LF or LF (a CR LF
// pair comes back as LF) and stop at Ctrl-Z, which ends a text file.
// Modes: "r" "rb" "w" "wb" "w+b" "r+b" "a" "ab" (and "r+", "w+", "a+",
// "rt", "wt"); a 't' or no letter is text, 'b' binary.
#pragma once
#include <cstddef>
#include <cstdint>

struct DosFile;

DosFile* DosFopen(const char* path, const char* mode);  // null on failure (see DosFlastError)
int DosFclose(DosFile* f);                               // 0 or EOF (-1)
size_t DosFread(void* p, size_t size, size_t n, DosFile* f);
size_t DosFwrite(const void* p, size_t size, size_t n, DosFile* f);
char* DosFgets(char* s, int n, DosFile* f);
int DosFputs(const char* s, DosFile* f);
int DosFprintf(DosFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int DosFgetc(DosFile* f);  // a byte, or -1 at the end
int DosFseek(DosFile* f, long off, int whence);
long DosFtell(DosFile* f);
int DosFeof(DosFile* f);
int DosFflush(DosFile* f);
int DosFerror(DosFile* f);
// The DOS handle of a stream.
uint16_t DosFileno(DosFile* f);
// The DOS error code of the last DosFopen that failed.
int DosFlastError();
