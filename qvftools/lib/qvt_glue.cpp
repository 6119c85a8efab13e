/*
 * Checks that both libraries carry the expected version text before the banner appears, wraps
 * formatted printing, and asks DOS directly about handles, paths and the program's end. Printing
 * goes through the C streams, which hold text back in buffers, while the reading of a line and the
 * exit go straight to DOS. The progress line and the exit therefore flush those buffers
 * themselves.
 */
#include "qvftools/lib/qvt_glue.h"

#include <cstdarg>
#include <cstring>

#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_int21.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"
#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"

namespace {

int Mismatch(const char* lib, const char* title) {
  StdPrintf("%s Library version %s  %s\n", lib, QvtVersion, QvtVersionDate);
  StdErrReport(title);
  return 1;
}

}  // namespace

int QvtBannerCheck(const char* title) {
  if (QflVersionCheck(QvtVersion) != 0) return Mismatch("QFIO", "QFIO Library and Headers - Version Mismatch");
  if (StdVersionCheck(QvtVersion) != StdOk) return Mismatch("STD", "STD Library and Headers - Version Mismatch");
  StdPrintf("%s, version %s, %s\n", title, QvtVersion, QvtVersionDate);
  StdPrintf("%s\n\n", QvtNotice);
  return 0;
}

void QflVersionBanner(const char* title) {
  if (QvtBannerCheck(title) != 0) QvtExit(1);
}

StdStatus StdVersionCheck(const char* text) {
  // Byte by byte up to the first difference, so a shorter text is never
  // read beyond its zero.
  for (int i = 0; text && i < 8; ++i) {
    // StdVersion has seven characters, so index 7 compares the closing zeros. "2.20.1" fails at
    // index 6, where its zero meets '4'; a null text skips the loop and is logged as a mismatch
    // too.
    if (text[i] != StdVersion[i]) break;
    if (i == 7) return StdOk;
  }
  return StdErrLog(StdErrStdHdr);
}

void QflShowProgress(int32_t frame, int) {
  StdPrintf("Processing frame %ld \r", long(frame));
  // The line ends in a carriage return, so the next number overwrites it; without a line feed the
  // text could stay in the buffer unless flushed.
  std::fflush(stdout);
}

int StdPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vprintf(fmt, ap);
  va_end(ap);
  return n;
}

int StdFprintf(FILE* stream, const char* fmt, ...) {
  // Standard output first, so the two streams keep their order on a console.
  if (stream == stderr) std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  int n = std::vfprintf(stream, fmt, ap);
  va_end(ap);
  if (stream == stderr) std::fflush(stderr);
  return n;
}

int StdSprintf(char* buffer, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buffer, size, fmt, ap);
  va_end(ap);
  return n;
}

bool QvtIsTerminal(int handle) {
  Regs r;
  r.ax = 0x4400;
  r.bx = uint16_t(handle);
  Int86(0x21, r);
  return !r.carry() && (r.dx & 0x80) != 0;
}

bool QvtStdoutIsTerminal() { return QvtIsTerminal(1); }

bool QvtReadLine() {
  for (;;) {
    uint8_t c = 0;
    uint16_t done = 0;
    // One byte at a time, so nothing after the line feed is consumed. Byte 1Ah (Ctrl-Z) counts as
    // the end of input, and a last line without a line feed gives false.
    if (DosRead(0, &c, 1, &done) != 0 || done == 0 || c == 0x1A) return false;
    if (c == '\n') return true;
  }
}

void QvtDropEndOfHeaders() {
  int16_t n = 0, last = 0;
  StdErrGet(1, 0, &n);
  if (n > 0 && StdErrGet(2, n - 1, &last) == StdOk && last == QflErrAbsent) StdErrSet(3, n - 1);
}

bool QvtNewFileNames(const char* name, char* full, char* tmp) {
  std::string n = name ? name : "";
  size_t dot = n.rfind('.');
  // A dot followed by a separator belongs to a directory: "A.B\FILE" becomes "A.B\FILE.qvf".
  if (dot == std::string::npos || n.find_first_of("\\/:", dot) != std::string::npos) n += ".qvf";
  std::string path;
  // The 4 leaves room for ".$$$" when the path has no extension to replace.
  if (n.empty() || DosFullPath(n.c_str(), &path) != 0 || path.size() + 4 > StdPathMax) return false;
  std::string t = path.substr(0, path.rfind('.')) + ".$$$";
  if (t == path) t = path.substr(0, path.rfind('.')) + ".$$1";
  std::strcpy(full, path.c_str());
  std::strcpy(tmp, t.c_str());
  return true;
}

const char* QvtProgramPath(const char* argv0) {
  static std::string path;
  uint16_t psp = DosCurrentPsp();
  // The string is static so that the returned pointer outlives the call; the next call replaces
  // its text.
  path = psp ? DosEnvProgram(DosPspAt(psp)->env) : std::string();
  return path.empty() ? argv0 : path.c_str();
}

void QvtExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  DosTerminate(uint8_t(code), false, 0);
}
