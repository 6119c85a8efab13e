// The serialised print and read routines and the executive's own DOS
// output. The routines run inside the "Global static section" (renamed
// "Serialized i/o call" while it is entered, so a fatal message names it
// so); their text goes through DOS handles 1 and 2 (or the stream's) and
// their input through handle 0, so it passes the DOS gate, redirection and
// the console. A handle that is a file gets CR LF for every LF (the text
// rule); a device gets the text as it is.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/rtx/rtx_internal.h"
#include "platform/dos/dos_stdio.h"

extern "C" char __executable_start;

namespace {

void Call(Regs& r, bool gated) {
  if (gated) Int86(0x21, r);
  else RtxDos(r);
}

std::string Format(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(size_t(n));
  return s;
}

// Enters the static section as the print gate does; leaves it when it goes.
class PrintGate {
 public:
  explicit PrintGate(const void* caller) {
    RtxStackCheck(caller);
    RtxSection& s = g_rtx.static_section;
    g_rtx.noted = caller;
    const char* name = s.name;
    s.name = "Serialized i/o call";
    held_ = RtxSectEnter(&s) == 0 && RtxRunning;
    s.name = name;
    g_rtx.noted = nullptr;
  }
  ~PrintGate() {
    if (held_) RtxSectLeave(&g_rtx.static_section);
  }
  PrintGate(const PrintGate&) = delete;
  PrintGate& operator=(const PrintGate&) = delete;

 private:
  bool held_ = false;
};

int HandleOf(FILE* stream) { return stream == stdout ? 1 : stream == stderr ? 2 : -1; }

// One line from DOS handle 0 through the gate, without its line end;
// false at the end of the input with nothing read.
bool ReadLine(std::string* line) {
  line->clear();
  RtxDosBlock b(16);
  if (!b.at) return false;
  bool any = false;
  for (;;) {
    Regs r;
    r.set_ah(0x3F);
    r.bx = 0;
    r.cx = 1;
    r.ds = b.seg;
    r.dx = 0;
    Int86(0x21, r);
    if (r.carry() || r.ax == 0) return any;
    any = true;
    char c = char(Peek8(b.at));
    if (c == '\n') return true;
    if (c != '\r') *line += c;
  }
}

}  // namespace

// Through DOS itself, not the gate: the executive's own paths need these
// blocks also while its lock is held.
RtxDosBlock::RtxDosBlock(uint32_t bytes) {
  Regs r;
  r.ax = 0x4800;
  r.bx = uint16_t((bytes + 15) / 16);
  RtxDos(r);
  if (r.carry()) return;
  seg = r.ax;
  at = uint32_t(seg) * 16;
}

RtxDosBlock::~RtxDosBlock() {
  if (!at) return;
  Regs r;
  r.ax = 0x4900;
  r.es = seg;
  RtxDos(r);
}

void RtxDos(Regs& r) {
  const RtxHook& h = g_rtx.hooks[kHook21];
  if (h.hooked) CallFar(h.old, r);
  else Int86(0x21, r);
}

void RtxWrite(int handle, const char* text, bool gated) {
  std::string out = text;
  Regs q;
  q.ax = 0x4400;
  q.bx = uint16_t(handle);
  Call(q, gated);
  if (q.carry() || !(q.dx & 0x80)) {
    std::string crlf;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) crlf += '\r';
      crlf += out[i];
    }
    out.swap(crlf);
  }
  constexpr uint32_t kPiece = 4096;
  RtxDosBlock b(kPiece);
  if (!b.at) {
    // DOS has no memory left for the text: the host's stream of the handle.
    fwrite(out.data(), 1, out.size(), handle == 2 ? stderr : stdout);
    return;
  }
  for (size_t i = 0; i < out.size();) {
    uint32_t n = uint32_t(out.size() - i < kPiece ? out.size() - i : kPiece);
    ArenaWrite(b.at, out.data() + i, n);
    Regs w;
    w.set_ah(0x40);
    w.bx = uint16_t(handle);
    w.cx = uint16_t(n);
    w.ds = b.seg;
    w.dx = 0;
    Call(w, gated);
    if (w.carry() || w.ax == 0) return;
    i += w.ax;
  }
}

void RtxDosPrint(const char* text) {
  std::string s = std::string(text) + "$";
  RtxDosBlock b(uint32_t(s.size()));
  if (!b.at) return;
  ArenaWrite(b.at, s.data(), uint32_t(s.size()));
  Regs r;
  r.set_ah(0x09);
  r.ds = b.seg;
  r.dx = 0;
  RtxDos(r);
}

void RtxEnd(int code) {
  Regs r;
  r.ax = uint16_t(0x4C00 | (code & 0xFF));
  RtxDos(r);
  std::exit(code);
}

uint32_t RtxCodeOffset(const void* address) {
  return uint32_t(uintptr_t(address) - uintptr_t(&__executable_start));
}

int RtxPrintf(const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  std::string s = Format(fmt, ap);
  va_end(ap);
  RtxWrite(1, s.c_str(), true);
  return int(s.size());
}

int RtxSprintf(char* buffer, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  int n = vsprintf(buffer, fmt, ap);
  va_end(ap);
  return n;
}

int RtxFprintf(FILE* stream, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  int n;
  if (int h = HandleOf(stream); h > 0) {
    std::string s = Format(fmt, ap);
    RtxWrite(h, s.c_str(), true);
    n = int(s.size());
  } else {
    n = vfprintf(stream, fmt, ap);
  }
  va_end(ap);
  return n;
}

int RtxFprintf(DosFile* stream, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  std::string s = Format(fmt, ap);
  va_end(ap);
  DosFflush(stream);
  RtxWrite(DosFileno(stream), s.c_str(), true);
  return int(s.size());
}

int RtxScanf(const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  std::string line;
  if (!ReadLine(&line)) return EOF;
  va_list ap;
  va_start(ap, fmt);
  int n = vsscanf(line.c_str(), fmt, ap);
  va_end(ap);
  return n;
}

int RtxSscanf(const char* text, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  int n = vsscanf(text, fmt, ap);
  va_end(ap);
  return n;
}

int RtxFscanf(DosFile* stream, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  char line[512];
  if (!DosFgets(line, sizeof line, stream)) return EOF;
  va_list ap;
  va_start(ap, fmt);
  int n = vsscanf(line, fmt, ap);
  va_end(ap);
  return n;
}

int RtxFscanf(FILE* stream, const char* fmt, ...) {
  PrintGate gate(__builtin_return_address(0));
  va_list ap;
  va_start(ap, fmt);
  int n = vfscanf(stream, fmt, ap);
  va_end(ap);
  return n;
}
