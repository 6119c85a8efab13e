// DOS finds, the program's PSP and environment, the path search and
// whole-file reads and writes.
//
// Invariant: nothing is ever written past the 246-byte path buffer; a
// directory or PATH element that does not fit with the name is skipped.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "ui/sys_services.h"

namespace {

// The one find record behind every find here. SysFileSize, SysCountFiles and SysSearchPath
// overwrite it, so calling them between SysFindFirst and SysFindNext loses the search in progress.
DosDta g_find{};
// Shared by the path calls: a returned path holds only until the next of them writes here.
char g_path[kSysPathBufferSize] = {};
// Each transfer must fit the 16-bit byte count of the DOS calls.
constexpr uint32_t kStep = 16384;

// "dir" + '\' (unless it ends in one) + name into the path buffer; false
// when it does not fit.
bool JoinPath(const char* dir, const char* name) {
  size_t d = std::strlen(dir), n = std::strlen(name);
  bool slash = d > 0 && dir[d - 1] != '\\';
  // The last 1 is the ending zero: a 240-character directory without a backslash takes a
  // 4-character name (240 + 1 + 4 + 1 = 246), but not a longer one. On false the buffer is
  // unchanged.
  if (d + (slash ? 1 : 0) + n + 1 > sizeof g_path) return false;
  std::memmove(g_path, dir, d);
  if (slash) g_path[d++] = '\\';
  std::memcpy(g_path + d, name, n + 1);
  return true;
}

}  // namespace

// "C:\DIR\A.TXT" gives "A.TXT"; a path ending in a backslash gives the empty string, and one
// without separators comes back whole.
const char* SysFileNamePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == ':' || *p == '\\') part = p + 1;
  return part;
}

const char* SysFindFirst(const char* pattern) {
  if (DosFindFirst(pattern, 0, &g_find) != 0) return nullptr;
  // The name starts at byte 30 of the find record, so the next find changes the text behind this
  // pointer.
  return reinterpret_cast<const char*>(g_find.bytes + 30);
}

const char* SysFindNext() {
  if (DosFindNext(&g_find) != 0) return nullptr;
  return reinterpret_cast<const char*>(g_find.bytes + 30);
}

const uint8_t* SysFindRecord() { return g_find.bytes; }

int32_t SysFileSize(const char* path) {
  if (!SysFindFirst(path)) return -1;
  // The size is stored at byte 26, low byte first.
  const uint8_t* b = g_find.bytes + 26;
  return int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
}

int SysCountFiles(const char* pattern) {
  int n = 0;
  for (const char* name = SysFindFirst(pattern); name; name = SysFindNext()) ++n;
  return n;
}

FarPtr SysPspPtr() {
  Regs r;
  // DOS function 62h returns the segment of the running program's PSP in BX.
  r.ax = 0x6200;
  Int86(0x21, r);
  return MakeFar(r.bx, 0);
}

FarPtr SysEnvPtr() {
  FarPtr psp = SysPspPtr();
  // The word at 2Ch of the PSP is the segment of the environment block.
  return MakeFar(Peek16(Linear(psp) + 0x2C), 0);
}

const char* SysCurrentDir() {
  char cwd[64] = {};
  if (DosGetCwd(0, cwd) != 0) cwd[0] = 0;
  // Drive 0 is A. DOS gives the directory without drive or leading backslash, so drive 2 and
  // "GAMES" make "C:\GAMES"; a failed call leaves just the root.
  g_path[0] = char('A' + DosGetDrive());
  g_path[1] = ':';
  g_path[2] = '\\';
  std::memcpy(g_path + 3, cwd, std::strlen(cwd) + 1);
  return g_path;
}

const char* SysFindPathVar() {
  FarPtr env = SysEnvPtr();
  if (env.seg == 0) return nullptr;
  uint32_t at = Linear(env);
  // The environment block: strings ending in zero, a zero after the last.
  for (uint32_t guard = 0; guard < 32768 && ArenaValid(at, 1) && Peek8(at) != 0; ++guard) {
    uint32_t end = at;
    while (ArenaValid(end, 1) && Peek8(end) != 0 && end - at < 32768) ++end;
    // Strings too short for "PATH=" are skipped before the comparison, which is case-sensitive.
    if (end - at >= 5) {
      const char* s = reinterpret_cast<const char*>(ArenaPtr(at, end - at + 1));
      if (std::strncmp(s, "PATH=", 5) == 0) return s + 5;
    }
    at = end + 1;
  }
  return nullptr;
}

const char* SysNextPathElement(const char* position) {
  const char* end = std::strchr(position, ';');
  size_t len = end ? size_t(end - position) : std::strlen(position);
  // An element of 245 characters is the longest that leaves room for the zero.
  if (len < sizeof g_path) {
    std::memcpy(g_path, position, len);
    g_path[len] = 0;
  } else {
    g_path[0] = 0;
  }
  return end ? end + 1 : nullptr;
}

const char* SysSearchPath(const char* name) {
  char here[kSysPathBufferSize];
  // The directory is copied out because JoinPath builds its result in the same buffer that holds
  // it.
  std::strcpy(here, SysCurrentDir());
  if (JoinPath(here, name) && SysFindFirst(g_path)) return g_path;
  const char* list = SysFindPathVar();
  for (const char* pos = list; pos;) {
    pos = SysNextPathElement(pos);
    // Empty and oversized elements both arrive as an empty buffer; the position has already moved
    // on, so skipping cannot stall the loop.
    if (g_path[0] == 0) continue;
    char dir[kSysPathBufferSize];
    std::strcpy(dir, g_path);
    if (JoinPath(dir, name) && SysFindFirst(g_path)) return g_path;
  }
  return nullptr;
}

const char* SysPathBuffer() { return g_path; }

char* SysStrEnd(char* s) { return s + std::strlen(s); }

// Returns the address of the copied zero, so that calls can be chained to append. memmove allows
// the two strings to overlap.
char* SysStrCopyEnd(const char* source, char* target) {
  size_t n = std::strlen(source);
  std::memmove(target, source, n + 1);
  return target + n;
}

// Moves whole paragraphs into the segment and leaves an offset below 16: 1234:0056 becomes
// 1239:0006 (hex).
FarPtr SysNormalizePtr(FarPtr p) { return MakeFar(uint16_t(p.seg + p.off / 16), uint16_t(p.off % 16)); }

int SysLoadFile(const char* path, uint8_t* buffer) {
  int32_t size = SysFileSize(path);
  if (size <= 0) return 1;
  uint16_t h;
  if (DosOpen(path, 0, &h) != 0) return 2;
  int result = 0;
  for (uint32_t done = 0; done < uint32_t(size);) {
    // A file of 40000 bytes is read as 16384, 16384 and 7232. A short count is an error too, and
    // the buffer then keeps what was read before it.
    uint16_t want = uint16_t(std::min<uint32_t>(kStep, uint32_t(size) - done)), got = 0;
    if (DosRead(h, buffer + done, want, &got) != 0 || got != want) {
      result = 3;
      break;
    }
    done += got;
  }
  DosClose(h);
  return result;
}

// A length of 0 creates an empty file and returns 0. After a failed write the incomplete file
// stays on the disk.
int SysSaveFile(const char* path, const uint8_t* buffer, uint32_t length) {
  uint16_t h;
  if (DosCreate(path, 0, &h) != 0) return 2;
  int result = 0;
  for (uint32_t done = 0; done < length;) {
    uint16_t want = uint16_t(std::min<uint32_t>(kStep, length - done)), put = 0;
    if (DosWrite(h, buffer + done, want, &put) != 0 || put != want) {
      result = 3;
      break;
    }
    done += put;
  }
  DosClose(h);
  return result;
}

// Bubble sort of the pointers alone, in byte order, so capitals come before small letters. Equal
// strings keep their order, and a pass without a swap ends the work early.
void SysSortStrings(const char** strings, int n) {
  for (int last = n - 1; last > 0; --last) {
    bool swapped = false;
    for (int i = 0; i < last; ++i) {
      if (std::strcmp(strings[i], strings[i + 1]) > 0) {
        std::swap(strings[i], strings[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}
