// The console (see dos_console.h).
#include "platform/dos/dos_console.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "platform/bios/bios.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_gate.h"
#include "platform/dos/dos_int21.h"
#include "platform/dos/dos_kernel.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

// The BIOS keyboard buffer (words at 0040:001E-003D, head and tail).
constexpr uint32_t kBdaKbdHead = 0x41A, kBdaKbdTail = 0x41C, kBdaKbdStart = 0x480, kBdaKbdEnd = 0x482;
constexpr uint32_t kBdaMode = 0x449, kBdaCursor = 0x450;

int g_pending_scan = -1;  // second byte of an extended key
bool g_host_eof = false;  // the host's standard input has ended
int g_last_host = -1;     // the byte before, to take CR LF as one Enter
std::string g_line;       // the rest of a line read by a handle read of CON
size_t g_line_at = 0;

bool KeyboardInstalled() {
  FarPtr v = GetVector(0x16);
  return !v.IsNull() && !(v == ThunkPersistent(kThunkBiosIret)) && ThunkCallable(v);
}

bool StdinIsConsole() {
  int sft = DosHandleSft(0);
  return sft >= 0 && DosSft(sft)->kind == kDosKindDevice && DosSft(sft)->device == kDosDevCon;
}

// Keys from the host's standard input: the chain was started at a host
// terminal or with a host input (nkmachine run sets NK_CONSOLE=host), and
// no script or window gives keys.
bool FromHost() {
  const char* c = std::getenv(kDosConsoleVar);
  if (!c || std::string(c) != "host") return !KeyboardInstalled();
  return (ScriptPath().empty() && !InputLive()) || !KeyboardInstalled();
}

bool HostIsTerminal() { return isatty(0) == 1; }

// One byte of the host's standard input: 0, or kDosNoInput at its end (or
// at once when !wait and nothing is there). LF is Enter (CR).
int HostByte(bool wait, uint8_t* c) {
  for (;;) {
    if (g_host_eof) return kDosNoInput;
    struct pollfd p {0, POLLIN, 0};
    int ready = poll(&p, 1, wait ? 20 : 0);
    if (ready > 0) {
      ssize_t n = read(0, c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        g_host_eof = true;
        return kDosNoInput;
      }
      int prev = g_last_host;
      g_last_host = *c;
      if (*c == '\n') {
        if (prev == '\r') continue;
        *c = '\r';
      }
      MachineNoteInput();
      return 0;
    }
    if (ready < 0 && errno != EINTR) {
      g_host_eof = true;
      return kDosNoInput;
    }
    if (!wait) return kDosNoInput;
    // A person at the terminal is a wait for input, as in a window; a pipe
    // that stays silent is left to the watchdog.
    if (HostIsTerminal()) MachineNoteProgress();
    HostYield();
  }
}

// One key from the console's source, without echo.
int RawKey(bool wait, uint8_t* c) {
  if (g_pending_scan >= 0) {
    *c = uint8_t(g_pending_scan);
    g_pending_scan = -1;
    return 0;
  }
  if (FromHost()) return HostByte(wait, c);
  for (;;) {
    Regs r;
    if (!wait) {
      r.ax = 0x0100;
      Int86(0x16, r);
      if (r.zero()) return kDosNoInput;
    }
    r = Regs{};
    r.ax = 0x0000;
    Int86(0x16, r);
    if (r.ax == 0) {  // the Ctrl-Break word: INT 1Bh has seen it
      if (DosK().break_pending) DosBreak();
      continue;
    }
    *c = r.al();
    if (r.al() == 0) g_pending_scan = r.ah();
    return 0;
  }
}

bool TextMode() {
  uint8_t m = Peek8(kBdaMode);
  return m <= 3 || m == 7;
}

// A byte on the text page through the video BIOS (tabs to the next column
// of 8, as DOS expands them).
void ScreenPut(uint8_t c) {
  FarPtr v = GetVector(0x10);
  if (v == ThunkPersistent(kThunkBiosIret) || !ThunkCallable(v)) return;
  int n = 1;
  if (c == '\t') {
    c = ' ';
    n = 8 - Peek8(kBdaCursor) % 8;
  }
  for (int i = 0; i < n; ++i) {
    Regs r;
    r.ax = uint16_t(0x0E00 | c);
    r.bx = 0x0007;
    Int86(0x10, r);
  }
}

int HostWriteAll(int fd, const void* buf, uint16_t count, uint16_t* done) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  *done = 0;
  while (*done < count) {
    ssize_t n = write(fd, p + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0x1D;
    *done = uint16_t(*done + n);
  }
  return 0;
}

// Output to CON; `host` false leaves the host's stream out (a terminal
// already shows what it echoed).
void ConOut(const void* buf, uint16_t count, bool host, bool error_stream) {
  uint16_t done;
  if (host) HostWriteAll(error_stream ? 2 : 1, buf, count, &done);
  if (!TextMode()) return;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (uint16_t i = 0; i < count; ++i) ScreenPut(p[i]);
}

// Echo of a key typed at the console: where handle 1 goes when that is not
// the console, else the console (not the host terminal when it echoed).
void Echo(const char* s, uint16_t n) {
  int sft = DosHandleSft(1);
  bool con = sft >= 0 && DosSft(sft)->kind == kDosKindDevice && DosSft(sft)->device == kDosDevCon;
  if (!con) {
    uint16_t done;
    DosWrite(1, s, n, &done);
    return;
  }
  ConOut(s, n, !(FromHost() && HostIsTerminal()), false);
}

// Takes a Ctrl-C waiting at the head of the BIOS keyboard buffer.
bool TakeBufferedCtrlC() {
  uint16_t head = Peek16(kBdaKbdHead), tail = Peek16(kBdaKbdTail);
  if (head == tail || (Peek16(0x400 + head) & 0xFF) != 0x03) return false;
  uint16_t next = uint16_t(head + 2);
  if (next >= Peek16(kBdaKbdEnd)) next = Peek16(kBdaKbdStart);
  Poke16(kBdaKbdHead, next);
  return true;
}

// The line of a handle read of CON.
void ReadLine() {
  g_line.clear();
  g_line_at = 0;
  std::string text;
  for (;;) {
    uint8_t c;
    if (RawKey(true, &c) != 0) {
      g_line = text;
      return;
    }
    if (c == 0) {  // an extended key has no place in a line
      RawKey(true, &c);
      continue;
    }
    if (c == 0x03) {
      DosBreak();  // the handler let the call go on: the line starts again
      text.clear();
      continue;
    }
    if (c == '\r') {
      Echo("\r\n", 2);
      g_line = text + "\r\n";
      return;
    }
    if (c == 0x08) {
      if (!text.empty()) {
        text.pop_back();
        Echo("\b \b", 3);
      }
      continue;
    }
    if (text.size() >= 127) continue;
    text += char(c);
    char e = char(c);
    Echo(&e, 1);
  }
}

}  // namespace

int DosReadKey(bool echo, bool wait, uint8_t* ch, bool check_break) {
  DOS_GATE(DosReadKey(echo, wait, ch, check_break));
  if (!StdinIsConsole()) {
    uint16_t done = 0;
    if (DosRead(0, ch, 1, &done) != 0 || done == 0) return kDosNoInput;
  } else {
    for (;;) {
      if (check_break) DosCheckBreak(true);
      if (RawKey(wait, ch) != 0) return kDosNoInput;
      // Ctrl-C at a read that checks (01h, 08h): "^C" and INT 23h; when the
      // handler lets the program go on, the read starts again.
      if (*ch != 0x03 || !check_break) break;
      DosBreak();
    }
  }
  if (echo) Echo(reinterpret_cast<const char*>(ch), 1);
  return 0;
}

bool DosKeyWaiting() {
  if (g_pending_scan >= 0) return true;
  if (!StdinIsConsole()) return false;
  DosCheckBreak(true);
  if (FromHost()) {
    uint8_t c;
    if (HostByte(false, &c) != 0) return false;
    g_pending_scan = c;  // kept for the next read
    return true;
  }
  Regs r;
  r.ax = 0x0100;
  Int86(0x16, r);
  return !r.zero();
}

void DosPutChar(uint8_t c) {
  uint16_t done;
  DosWrite(1, &c, 1, &done);
}

void DosPutString(const std::string& s) {
  uint16_t done;
  for (size_t i = 0; i < s.size(); i += 0x4000) {
    size_t n = s.size() - i < 0x4000 ? s.size() - i : 0x4000;
    DosWrite(1, s.data() + i, uint16_t(n), &done);
  }
}

int DosConsoleRead(void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  if (count == 0) return 0;
  if (g_line_at >= g_line.size()) ReadLine();
  size_t n = g_line.size() - g_line_at;
  if (n > count) n = count;
  std::copy(g_line.begin() + long(g_line_at), g_line.begin() + long(g_line_at + n), static_cast<char*>(buf));
  g_line_at += n;
  *done = uint16_t(n);
  return 0;
}

int DosConsoleWrite(const void* buf, uint16_t count, uint16_t* done, bool error_stream) {
  ConOut(buf, count, true, error_stream);
  *done = count;
  return 0;
}

void DosCheckBreak(bool console) {
  DosKernel& k = DosK();
  bool checking = console || k.break_flag;
  if (!checking) return;
  MachineTakeBreak();
  if (k.break_pending) {
    k.break_pending = 0;
    DosBreak();
    return;
  }
  if (TakeBufferedCtrlC()) DosBreak();
}

void DosBreak() {
  DosK().break_pending = 0;
  ConOut("^C\r\n", 4, true, false);
  Regs r;
  Int86(0x23, r);
  if (r.carry()) DosEndByBreak();
}

void DosInt1B(Regs&, void*) { DosK().break_pending = 1; }

void DosInt23(Regs&, void*) { DosEndByBreak(); }
