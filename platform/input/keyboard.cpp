/*
 * Carries a key from the device to the program in two stages. KbdSendScan queues scan bytes, and
 * Load moves one at a time into the port 60h latch and raises IRQ 1; reading the port frees the
 * latch and schedules the next load. KbdInt09 turns those bytes into shift flags and key words in
 * the BIOS ring, which KbdInt16 and the typed readers empty. The first stage keeps its state in a
 * machine record, the second in BIOS memory. KbdAttach must install the ports before any byte can
 * be read.
 */
#include "platform/input/keyboard.h"

#include "platform/input/input.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

namespace {

// The controller's state record "KBD" (survives exec, so bytes sent
// before an exec reach the next program).
struct KbdState {
  uint8_t fifo[32];   // scan bytes not yet loaded into port 60h
  uint8_t head;
  uint8_t count;
  uint8_t data;       // port 60h
  // Set by Load and cleared by a read of port 60h; while it is 1, queued bytes stay in the ring.
  uint8_t full;       // output buffer full (status bit 0)
  uint8_t held;       // 1 while the repeat key is held
  uint8_t held_scan;
  uint8_t held_grey;
  uint8_t pad;
};
static_assert(sizeof(KbdState) == 40);

constexpr uint64_t kByteGapUs = 500;          // between scan bytes
constexpr uint64_t kRepeatDelayUs = 500000;   // typematic delay
constexpr uint64_t kRepeatRateUs = 100000;    // typematic rate

// Cached address of the record. Attach and detach clear it so that the next St() looks the slot up
// again.
KbdState* g_st = nullptr;
PortRange g_ports, g_status;
EventId g_load_event = 0;
EventId g_repeat_event = 0;

KbdState& St() {
  if (!g_st) g_st = ArenaAt<KbdState>(MachineStateSlot("KBD", sizeof(KbdState)));
  return *g_st;
}

// Only queues; the caller must also call ScheduleLoad. With head 30 and count 3 the byte goes to
// slot 33 % 32 = 1.
void Push(uint8_t b) {
  KbdState& s = St();
  if (s.count >= sizeof(s.fifo)) return;  // the keyboard's own buffer overflows: byte lost
  s.fifo[(s.head + s.count) % sizeof(s.fifo)] = b;
  ++s.count;
}

void Load(void*) {
  g_load_event = 0;
  KbdState& s = St();
  if (s.full || s.count == 0) return;
  s.data = s.fifo[s.head];
  s.head = uint8_t((s.head + 1) % sizeof(s.fifo));
  --s.count;
  s.full = 1;
  PicRaise(1);
}

// At most one load is pending, and a pending one keeps its time: a key sent during the 500 us gap
// does not shorten it.
void ScheduleLoad(uint64_t delay) {
  if (g_load_event && ClockPending(g_load_event)) return;
  g_load_event = ClockSchedule(ClockNow() + delay, Load, nullptr, "keyboard byte");
}

// These keys never start a repeat, and pressing one leaves the repeat of another key running.
bool IsModifier(uint8_t scan) {
  return scan == 0x2A || scan == 0x36 || scan == 0x1D || scan == 0x38 || scan == 0x3A || scan == 0x45 ||
         scan == 0x46;
}

// Repeats keep their own rhythm, counted from the press, however late the
// program lets time pass.
uint64_t g_repeat_due = 0;

void Repeat(void*) {
  g_repeat_event = 0;
  KbdState& s = St();
  if (!s.held) return;
  if (s.held_grey) Push(0xE0);
  Push(s.held_scan);
  ScheduleLoad(0);
  // Counts from the previous due time, not from now: a key pressed at 0 repeats at 500000 and
  // 600000 us, even if the first callback runs at 540000.
  g_repeat_due += kRepeatRateUs;
  g_repeat_event = ClockSchedule(g_repeat_due, Repeat, nullptr, "keyboard repeat");
}

// Reading the status has no side effect and gives 14h or 15h. Reading the data empties the latch,
// and with nothing queued further reads return the same byte again.
uint8_t PortIn(void*, uint16_t port) {
  KbdState& s = St();
  if (port == 0x64) return uint8_t(0x14 | (s.full ? 1 : 0));
  uint8_t v = s.data;
  s.full = 0;
  if (s.count) ScheduleLoad(kByteGapUs);
  return v;
}

void PortOut(void*, uint16_t, uint8_t) {}

// The end offset is exclusive: after 3Ch comes 3Eh, which wraps to 1Eh.
uint16_t BufferNext(uint16_t at) {
  at = uint16_t(at + 2);
  return at >= Peek16(kBdaKbdEnd) ? Peek16(kBdaKbdStart) : at;
}

// Function 00h/01h form of a key word; false when the key exists only on
// the enhanced keyboard.
bool Classic(uint16_t* word) {
  // Examples: E02Fh becomes 352Fh, E00Dh becomes 1C0Dh and 4BE0h becomes 4B00h. A rejected word,
  // such as 8500h, is left unchanged.
  uint8_t ch = uint8_t(*word), sc = uint8_t(*word >> 8);
  if (sc == 0xE0) {
    sc = ch == 0x2F ? 0x35 : 0x1C;
  } else if (ch == 0xE0 && sc != 0) {
    ch = 0;
  }
  if (ch == 0 && sc > 0x84) return false;
  *word = uint16_t((sc << 8) | ch);
  return true;
}

void Eoi() { Out8(0x20, 0x20); }

}  // namespace

void KbdSendScan(uint8_t scan, bool grey, bool make) {
  KbdState& s = St();
  if (grey) Push(0xE0);
  // A break code is the make code with bit 7 set: grey 48h sends E0h 48h when pressed and E0h C8h
  // when released.
  Push(uint8_t(make ? scan : scan | 0x80));
  if (make && !IsModifier(scan)) {
    if (g_repeat_event) ClockCancel(g_repeat_event);
    s.held = 1;
    s.held_scan = scan;
    s.held_grey = grey;
    g_repeat_due = ClockNow() + kRepeatDelayUs;
    g_repeat_event = ClockSchedule(g_repeat_due, Repeat, nullptr, "keyboard repeat");
  } else if (!make && s.held && s.held_scan == scan) {
    s.held = 0;
    if (g_repeat_event) ClockCancel(g_repeat_event);
    g_repeat_event = 0;
  }
  ScheduleLoad(0);
}

// Counts the latched byte too, so input is still pending between Load and the read in INT 9.
bool KbdPending() {
  KbdState& s = St();
  return s.count != 0 || s.full;
}

bool KbdBufferEmpty() { return Peek16(kBdaKbdHead) == Peek16(kBdaKbdTail); }

bool KbdBufferPeek(uint16_t* word) {
  if (KbdBufferEmpty()) return false;
  *word = Peek16(kBdaBase + Peek16(kBdaKbdHead));
  return true;
}

bool KbdBufferTake(uint16_t* word) {
  if (!KbdBufferPeek(word)) return false;
  Poke16(kBdaKbdHead, BufferNext(Peek16(kBdaKbdHead)));
  MachineNoteInput();
  return true;
}

bool KbdBufferPut(uint16_t word) {
  uint16_t tail = Peek16(kBdaKbdTail), next = BufferNext(tail);
  // Head equal to tail means empty, so one of the 16 slots stays free. A full ring refuses the new
  // word and keeps the old ones.
  if (next == Peek16(kBdaKbdHead)) return false;
  Poke16(kBdaBase + tail, word);
  Poke16(kBdaKbdTail, next);
  return true;
}

uint8_t KbdShiftFlags() { return Peek8(kBdaShift); }

// Without `extended`, peeking may remove keys from the ring until one with a classic form is at
// its head.
bool KbdPeekKey(bool extended, uint16_t* word) {
  uint16_t w;
  while (KbdBufferPeek(&w)) {
    if (extended || Classic(&w)) {
      *word = w;
      return true;
    }
    KbdBufferTake(&w);  // a key function 01h cannot report: dropped
  }
  return false;
}

uint16_t KbdReadKey(bool extended) {
  for (;;) {
    uint16_t w;
    if (KbdPeekKey(extended, &w)) {
      // Taking fetches the raw word again and overwrites the converted one, hence the second
      // Classic call.
      KbdBufferTake(&w);
      if (!extended) Classic(&w);
      InputTaken();
      return w;
    }
    // May end the program instead of returning, when the script is over and no live source feeds
    // input.
    InputIdle(true);
    HostYield();
  }
}

uint16_t KbdExtendedShift() {
  uint8_t f2 = Peek8(kBdaShift2), m = Peek8(kBdaKbdMode);
  // Bits 2 and 3 come from the mode byte, and bit 2 of the held keys moves to bit 7. Right Ctrl
  // alone gives 0404h.
  uint8_t hi = uint8_t((f2 & 0x01) | (f2 & 0x02) | ((m & 0x04) ? 0x04 : 0) | ((m & 0x08) ? 0x08 : 0) |
                       (f2 & 0x70) | ((f2 & 0x04) ? 0x80 : 0));
  return uint16_t((hi << 8) | Peek8(kBdaShift));
}

std::string KbdCheck() {
  uint16_t start = Peek16(kBdaKbdStart), end = Peek16(kBdaKbdEnd);
  uint16_t head = Peek16(kBdaKbdHead), tail = Peek16(kBdaKbdTail);
  if (start >= end || (end - start) % 2) return "buffer bounds";
  for (uint16_t at : {head, tail})
    if (at < start || at >= end || (at - start) % 2) return "buffer index outside the ring";
  const KbdState& s = St();
  if (s.count > sizeof(s.fifo) || s.head >= sizeof(s.fifo)) return "controller queue";
  return "";
}

void KbdInt09(Regs&, void*) {
  // This read also frees the latch, so it must happen exactly once per interrupt.
  uint8_t code = In8(0x60);
  uint8_t mode = Peek8(kBdaKbdMode);
  if (code == 0xE0) {
    // Prefix and scan code arrive in separate interrupts; the mode bit carries the prefix over to
    // the next one, which clears it.
    Poke8(kBdaKbdMode, uint8_t(mode | 0x02));
    Eoi();
    return;
  }
  bool grey = mode & 0x02;
  mode = uint8_t(mode & ~0x02);
  bool make = !(code & 0x80);
  uint8_t scan = code & 0x7F;
  uint8_t f = Peek8(kBdaShift), f2 = Peek8(kBdaShift2);
  auto set = [](uint8_t& v, uint8_t bit, bool on) { v = uint8_t(on ? (v | bit) : (v & ~bit)); };
  // Flips the flag only on the first make. Further makes find the held bit set, so a repeating
  // Insert toggles once per press.
  auto toggle = [&](uint8_t held_bit, uint8_t flag_bit) {
    if (make && !(f2 & held_bit)) f ^= flag_bit;
    set(f2, held_bit, make);
  };
  bool store = false;
  switch (scan) {
    // Shift codes with an E0h prefix are the artificial ones keyboards send around grey keys, not
    // a real Shift.
    case 0x2A: if (!grey) set(f, kShiftLeft, make); break;
    case 0x36: if (!grey) set(f, kShiftRight, make); break;
    case 0x1D:
      // Left and right are tracked apart, so releasing one Ctrl while the other is down keeps the
      // common flag set.
      if (grey) set(mode, 0x04, make);
      else set(f2, 0x01, make);
      set(f, kShiftCtrl, (mode & 0x04) || (f2 & 0x01));
      break;
    case 0x38:
      if (grey) set(mode, 0x08, make);
      else set(f2, 0x02, make);
      set(f, kShiftAlt, (mode & 0x08) || (f2 & 0x02));
      break;
    case 0x3A: toggle(0x40, kShiftCaps); break;
    case 0x45: toggle(0x20, kShiftNum); break;
    case 0x46:
      // Ctrl with Scroll Lock (or the grey Pause) is Ctrl-Break: the buffer
      // is emptied, the break bit set, INT 1Bh called and 0000h stored.
      if ((f & kShiftCtrl) && make) {
        Poke16(kBdaKbdHead, Peek16(kBdaKbdTail));
        Poke8(0x471, uint8_t(Peek8(0x471) | 0x80));
        Regs b;
        Int86(0x1B, b);
        KbdBufferPut(0x0000);
        break;
      }
      toggle(0x10, kShiftScroll);
      break;
    case 0x52: {
      // Num Lock and Shift cancel each other: flags 20h type a digit, 22h act as Insert.
      bool digit = !grey && (bool(f & kShiftNum) != bool(f & (kShiftLeft | kShiftRight)));
      if (!digit && !(f & (kShiftCtrl | kShiftAlt))) toggle(0x80, kShiftInsert);
      else set(f2, 0x80, make);
      store = make;
      break;
    }
    default: store = make; break;
  }
  Poke8(kBdaShift, f);
  Poke8(kBdaShift2, f2);
  Poke8(kBdaKbdMode, mode);
  if (store) {
    uint16_t word = KbdKeyWord(scan, grey, f);
    if (word) KbdBufferPut(word);
  }
  Eoi();
}

void KbdInt16(Regs& r, void*) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = KbdReadKey(r.ah() == 0x10);
      break;
    case 0x01:
    case 0x11: {
      uint16_t w;
      bool have = KbdPeekKey(r.ah() == 0x11, &w);
      if (have) r.ax = w;
      else InputIdle(false);
      r.set_zero(!have);
      break;
    }
    case 0x02: r.set_al(KbdShiftFlags()); break;
    case 0x12: r.ax = KbdExtendedShift(); break;
    default: break;
  }
}

void KbdRelease() {
  KbdState& s = St();
  s.held = 0;
  if (g_repeat_event) ClockCancel(g_repeat_event);
  g_repeat_event = 0;
  // Shift, Ctrl and Alt up; the lock keys keep their toggles.
  Poke8(kBdaShift, uint8_t(Peek8(kBdaShift) & (kShiftScroll | kShiftNum | kShiftCaps | kShiftInsert)));
  Poke8(kBdaShift2, 0);
  uint8_t mode = uint8_t(Peek8(kBdaKbdMode) & ~0x0C);
  // An E0h prefix already taken stays with the byte that follows it.
  if (s.count == 0 && !s.full) mode = uint8_t(mode & ~0x02);
  Poke8(kBdaKbdMode, mode);
}

void KbdAttach() {
  g_st = nullptr;
  g_load_event = g_repeat_event = 0;
  PortHandlers h;
  h.in8 = PortIn;
  h.out8 = PortOut;
  g_ports = PortRange(0x60, 0x60, h, "keyboard data");
  g_status = PortRange(0x64, 0x64, h, "keyboard status");
  KbdState& s = St();
  // A byte latched under the previous program needs its interrupt again: until it is read, Load
  // moves nothing further.
  if (s.full) PicRaise(1);
  else if (s.count) ScheduleLoad(0);
}

void KbdDetach() {
  g_ports = PortRange();
  g_status = PortRange();
  g_st = nullptr;
}

void KbdBoot() {
  Poke16(kBdaKbdStart, 0x1E);
  Poke16(kBdaKbdEnd, 0x3E);
  Poke16(kBdaKbdHead, 0x1E);
  Poke16(kBdaKbdTail, 0x1E);
  uint8_t shift = 0;
  bool num = false;
  std::string err;
  if (IniGetBool(MachineIni(), "input", "numlock", false, &num, &err) && num) shift |= kShiftNum;
  Poke8(kBdaShift, shift);
  Poke8(kBdaShift2, 0);
  Poke8(kBdaKbdMode, 0x10);
  SetVector(0x09, ThunkPersistent(kThunkKbdInt09));
  SetVector(0x16, ThunkPersistent(kThunkKbdInt16));
  // Clears mask bit 1 (IRQ 1), after the vectors are in place.
  Out8(0x21, uint8_t(In8(0x21) & ~0x02));
}
