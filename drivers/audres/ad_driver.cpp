// The audio driver's 28 commands on INT B+2: words to the audio processor's
// command FIFO, replies, board memory words and blocks, the boot handshake,
// the sample rate with its filter coefficients, and fixed values.
//
// Definitions:
//   control page   board address FA0000h, mapped at the window's start by
//                  writing FA00h to the page register at the base port:
//                  +0 boot byte, +2 reply, +4 FIFO, +6 status, +7 boot control.
//
// Invariants:
//   1. The page register is saved before and restored after every access
//      to the control page, with interrupts off in between.
//   2. Every wait on the audio processor is bounded (kPolls reads); a
//      processor that does not answer gives kAdTimeout, never a hang.
#include <cstring>

#include "drivers/audres/ad_state.h"
#include "drivers/drivers.h"
#include "platform/board/board.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace {

constexpr uint32_t kPolls = 65535;
constexpr uint16_t kStatusBoot = 0x0001, kStatusFull = 0x1000, kStatusReply = 0x2000;

// The audio processor's boot program: 64 entries of a count byte (first
// entry only: 7, (7 + 1) x 8 entries) and a 24-bit code word. The code
// belongs to the processor; these words are the hosted board's.
struct BootEntry {
  uint8_t b[4];
};
const BootEntry* BootProgram() {
  static BootEntry prog[64];
  static bool made = false;
  if (!made) {
    for (int k = 0; k < 64; ++k) {
      uint32_t w = 0xA00000u | uint32_t(k);
      prog[k] = BootEntry{{uint8_t(k == 0 ? 7 : 0), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}};
    }
    made = true;
  }
  return prog;
}

// Filter coefficient blocks by rate index: seven blocks of 52, 46, 61, 28,
// 73, 82 and 106 words for the indices 0-13, 14-15, 16-22, 23-26, 27-30,
// 31-62 and 63 (the processor's values; these are the hosted board's).
int FilterBlock(int k) {
  if (k <= 13) return 0;
  if (k <= 15) return 1;
  if (k <= 22) return 2;
  if (k <= 26) return 3;
  if (k <= 30) return 4;
  if (k <= 62) return 5;
  return 6;
}
constexpr uint16_t kFilterCounts[7] = {52, 46, 61, 28, 73, 82, 106};
uint16_t FilterWord(int block, int i) { return uint16_t(0xC000 | block << 8 | i); }

int Board() { return Ad()->board; }

struct ControlPage {
  uint16_t saved_page, saved_flags;
  ControlPage() {
    saved_flags = PushF();
    Cli();
    saved_page = In16(Ad()->port);
    Out16(Ad()->port, 0xFA00);
  }
  ~ControlPage() {
    Out16(Ad()->port, saved_page);
    PopF(saved_flags);
  }
  uint16_t Read(uint16_t off) { return BoardWindowRead16(Board(), 0, off); }
  void Write(uint16_t off, uint16_t v) { BoardWindowWrite16(Board(), 0, off, v); }
  void WriteByte(uint16_t off, uint8_t v) { BoardWrite8(Board(), (BoardSlotPage(Board(), 0) << 13) + off, v); }
  // Polls the status until `bit` is as wanted; false after kPolls reads.
  bool Wait(uint16_t bit, bool set) {
    for (uint32_t k = 0; k < kPolls; ++k) {
      if (((Read(6) & bit) != 0) == set) return true;
      ClockCharge(1);
    }
    return false;
  }
};

bool Send(uint16_t w) {
  ControlPage cp;
  if (!cp.Wait(kStatusFull, false)) return false;
  cp.Write(4, w);
  return true;
}

bool SendAll(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words)
    if (!Send(w)) return false;
  return true;
}

// Query: sends w and waits for the reply; false on time-out.
bool Query(uint16_t w, uint16_t* reply) {
  if (!Send(w)) return false;
  ControlPage cp;
  if (!cp.Wait(kStatusReply, true)) return false;
  *reply = cp.Read(2);
  return true;
}

void Result32(Regs& r, uint32_t v) {
  r.ax = uint16_t(v);
  r.dx = uint16_t(v >> 16);
}

// VRAM calls on INT B+1.
void Vram(Regs& r) { Int86(uint8_t(Ad()->base_int + 1), r); }

void SaveMapping(uint8_t fn) {
  FarPtr a = MakeFar(AdSegment(), uint16_t(kAdStateOffset + offsetof(AdState, save_area)));
  Regs r;
  r.ax = uint16_t(fn << 8);
  r.dx = a.seg;
  r.bx = a.off;
  Vram(r);
}

// A board word through the VRAM window; 0 or the VRAM error.
uint16_t BoardWord(uint32_t byte_addr, bool write, uint16_t* v) {
  Regs r;
  r.ax = 0x0000;
  r.dx = uint16_t(byte_addr >> 16);
  r.bx = uint16_t(byte_addr);
  Vram(r);
  if (r.carry()) return r.ax;
  uint32_t lin = Linear(MakeFar(r.dx, r.bx));
  uint32_t base = BoardWindowLinear(Board(), 0);
  int slot = int((lin - base) / 0x2000);
  uint16_t off = uint16_t(lin & 0x1FFF);
  if (write)
    BoardWindowWrite16(Board(), slot, off, *v);
  else
    *v = BoardWindowRead16(Board(), slot, off);
  return 0;
}

// Copies `count` words between host memory and board memory word by word.
uint16_t CopyWords(uint32_t byte_addr, uint32_t host, uint32_t count, bool to_board) {
  for (uint32_t k = 0; k < count; ++k) {
    uint16_t v = to_board ? Peek16(host + 2 * k) : 0;
    uint16_t st = BoardWord(byte_addr + 2 * k, to_board, &v);
    if (st) return st;
    if (!to_board) Poke16(host + 2 * k, v);
  }
  return 0;
}

uint16_t PutBlock(FarPtr a, uint32_t word_addr, uint16_t count, uint16_t mode, FarPtr b) {
  uint32_t byte_addr = 2 * word_addr;
  uint32_t bytes = 2u * count;
  uint16_t st;
  SaveMapping(2);
  if (mode == 0) {
    // The VRAM driver tells this register form by a segment of 100h or
    // more in DX: the same host address is written with such a segment.
    uint32_t lin = Linear(b);
    if (b.seg < 0x100 && lin >= 0x1000) b = lin < 0x11000 ? MakeFar(0x100, uint16_t(lin - 0x1000)) : FarFromLinear(lin);
    Regs r;
    r.ax = 0x0600;
    r.es = uint16_t(byte_addr >> 16);
    r.di = uint16_t(byte_addr);
    r.dx = b.seg;
    r.bx = b.off;
    r.cx = uint16_t(bytes);
    r.si = uint16_t(bytes >> 16);
    Vram(r);
    st = r.carry() ? r.ax : 0;
    uint16_t zero = 0;
    if (!st) st = BoardWord(byte_addr + bytes, true, &zero);
    if (!st) st = BoardWord(byte_addr + bytes + 2, true, &zero);
  } else {
    st = CopyWords(byte_addr, Linear(a), count, true);
    uint32_t end = (byte_addr + bytes + 3) & ~3u;
    uint16_t w0 = 0, w1 = 0xA55A;
    if (!st) st = BoardWord(end, true, &w0);
    if (!st) st = BoardWord(end + 2, true, &w1);
  }
  SaveMapping(3);
  return st;
}

uint16_t GetBlock(FarPtr a, uint32_t word_addr, uint16_t count, uint16_t mode, FarPtr b) {
  uint32_t byte_addr = 2 * word_addr;
  uint32_t bytes = 2u * count;
  uint16_t st;
  SaveMapping(2);
  if (mode == 0) {
    Regs r;
    r.ax = 0x0600;
    r.es = b.seg;
    r.di = b.off;
    r.dx = uint16_t(byte_addr >> 16);
    r.bx = uint16_t(byte_addr);
    r.cx = uint16_t(bytes);
    r.si = uint16_t(bytes >> 16);
    Vram(r);
    st = r.carry() ? r.ax : 0;
  } else {
    st = CopyWords(byte_addr, Linear(a), count, false);
  }
  SaveMapping(3);
  return st;
}

uint16_t Boot() {
  ControlPage cp;
  cp.WriteByte(7, 1);
  cp.WriteByte(7, 0);
  cp.WriteByte(7, 1);
  (void)cp.Read(2);
  const BootEntry* prog = BootProgram();
  if (!cp.Wait(kStatusBoot, true)) return kAdTimeout;
  cp.WriteByte(0, prog[0].b[0]);
  cp.WriteByte(7, 0);
  for (int k = 63; k >= 0; --k) {
    for (int idx : {3, 1, 2}) {
      if (!cp.Wait(kStatusBoot, true)) return kAdTimeout;
      cp.WriteByte(0, prog[k].b[idx]);
    }
  }
  if (!cp.Wait(kStatusBoot, true)) return kAdTimeout;
  cp.WriteByte(7, 0);
  return 0;
}

uint16_t SetRate(uint16_t rate) {
  if (rate / 2 == 0) return 0;  // 0 sends nothing; 1 Hz has no divisor either
  int32_t q = int32_t(kAdClock / (rate / 2));
  int32_t k = (q % 2) ? (q - 1) / 2 : q / 2 - 1;
  if (k > 63) k = 63;
  if (!Send(0x5000)) return kAdTimeout;
  if (k <= 11) return 0;
  int block = FilterBlock(k);
  if (!Send(0x1000) || !Send(kFilterCounts[block])) return kAdTimeout;
  for (int i = 0; i < kFilterCounts[block]; ++i)
    if (!Send(FilterWord(block, i))) return kAdTimeout;
  return Send(0x4000) ? 0 : kAdTimeout;
}

void QueryCommand(Regs& r, uint16_t w) {
  uint16_t reply = 0;
  if (Query(w, &reply)) {
    r.dx = 0;
    r.ax = reply;
  } else {
    r.dx = 0xFFFF;
    r.ax = 0xFFFF;
  }
}

void OutsideCall(Regs& r, uint16_t w1, uint16_t w2) {
  AdState* s = Ad();
  FarPtr v = GetVector(0x60);
  if (v.IsNull() || !ThunkCallable(v)) return Result32(r, 0xFFFF0000u | kAdUnsupported);
  const uint16_t words[5] = {0, 0, 0x30, w1, w2};
  for (int k = 0; k < 5; ++k) s->frame[k] = words[k];
  Regs c;
  c.es = AdSegment();
  c.bx = uint16_t(kAdStateOffset + offsetof(AdState, frame));
  c.flags = PushF();
  Int86(0x60, c);
  r.ax = c.ax;
  r.dx = c.dx;
}

void Command(Regs& r, uint8_t cmd, uint32_t args) {
  auto w = [&](int i) { return Peek16(args + 2 * uint32_t(i)); };
  auto dw = [&](int i) { return uint32_t(w(i)) | uint32_t(w(i + 1)) << 16; };
  auto far = [&](int i) { return MakeFar(w(i + 1), w(i)); };
  auto sent = [&](bool ok, uint16_t ax) { r.ax = ok ? ax : kAdTimeout; };
  switch (cmd) {
    case 0: {
      uint16_t v = w(2);
      SaveMapping(2);
      uint16_t st = BoardWord(2 * dw(0), true, &v);
      SaveMapping(3);
      r.ax = st;
      return;
    }
    case 1: {
      uint16_t v = 0;
      SaveMapping(2);
      uint16_t st = BoardWord(2 * dw(0), false, &v);
      SaveMapping(3);
      r.ax = st ? st : v;
      return;
    }
    case 2:
      return sent(SendAll({0x2000, w(0), w(1)}), 0);
    case 3: {
      uint16_t count = w(3);
      bool ok = SendAll({w(0), count});
      uint32_t from = Linear(far(1));
      for (uint16_t k = 0; ok && k < count; ++k) ok = Send(Peek16(from + 2u * k));
      return sent(ok, 0);
    }
    case 4:
      return QueryCommand(r, w(0));
    case 5: {
      ControlPage cp;
      if (cp.Read(6) & kStatusReply) {
        Poke16(Linear(MakeFar(r.ds, w(0))), cp.Read(2));
        r.ax = 1;
      } else {
        r.ax = 0;
      }
      return;
    }
    case 6:
      r.ax = PutBlock(far(0), dw(2), w(4), w(5), far(6));
      return;
    case 7:
      r.ax = GetBlock(far(0), dw(2), w(4), w(5), far(6));
      return;
    case 8:
      r.ax = Boot();
      return;
    case 9:
    case 10: {
      uint16_t ch = w(0);
      if (ch < 1 || ch > 4) {
        r.ax = kAdBadChannel;
        return;
      }
      if (cmd == 9) {
        uint16_t v = w(1);
        return sent(SendAll({uint16_t(0x8000 + ch - 1), uint16_t(v >= 4 ? v - 4 : v & 1)}), 0);
      }
      uint16_t p = w(1);
      uint16_t rot = uint16_t(p << 4 | p >> 12);
      return sent(SendAll({uint16_t((0x9000 + ch - 1) | rot), w(2)}), 0);
    }
    case 14:
      r.ax = SetRate(w(0));
      return;
    case 15: {
      uint16_t reply = 0;
      if (!Query(0x13, &reply)) return Result32(r, 0xFFFFFFFFu);
      return QueryCommand(r, reply == 0xDEAD ? 0x14 : 0x1A);
    }
    case 16: {
      bool ok = SendAll({w(0), w(1), w(2)});
      if (ok && w(0) == 0) ok = Send(w(3));
      return sent(ok, 0);
    }
    case 17:
      r.ax = 2;
      return;
    case 18:
      return Result32(r, kAdClock);
    case 19:
      r.ax = 44100;
      return;
    case 20:
      return OutsideCall(r, w(0), w(1));
    case 21:
      return sent(SendAll({w(0), w(1)}), w(1));
    case 22:
      return sent(Send(w(0)), w(0));
    case 23:
      return sent(SendAll({0, w(0), w(1), w(2)}), 0);
    case 24:
    case 25:
    case 26:
    case 27: {
      uint16_t word = uint16_t(0x4000 + 0x1000 * (cmd - 24));
      return sent(Send(word), word);
    }
    default:
      r.ax = kAdUnsupported;
      return;  // 11-13 and past the table
  }
}

uint32_t Record() { return MachineStateSlot("AUDRES", 16); }

}  // namespace

uint16_t AdSegment() { return Peek16(Record()); }
void AdSetSegment(uint16_t seg) { Poke16(Record(), seg); }

AdState* Ad() {
  uint16_t seg = AdSegment();
  if (seg == 0) MachineFault("the resident audio driver is not installed");
  return ArenaAt<AdState>(uint32_t(seg) * 16 + kAdStateOffset);
}

void AdCommandEntry(Regs& r, void*) {
  uint16_t flags = PushF();
  Sti();
  Command(r, r.ah(), Linear(MakeFar(r.es, r.bx)));
  PopF(flags);
}

void AdTouchReply() {
  ControlPage cp;
  (void)cp.Read(2);
}
