// The 8259 pair. State record "PIC" in the machine (two chips).
//
// Invariants:
//   1. A request bit (IRR) moves to in-service (ISR) only in PicAcknowledge.
//   2. A request is deliverable when unmasked and of higher priority (lower
//      line number) than every line in service on its chip; a slave request
//      reaches the master as a request on line 2.
//   3. Fixed priorities; automatic EOI and rotation are not modelled.
#include "platform/machine/pic.h"

#include "platform/machine/arena.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace {

struct Chip {
  uint8_t irr, isr, imr, base;
  uint8_t init_step;   // 0 ready, 2 expecting ICW2, 3 ICW3, 4 ICW4
  uint8_t needs_icw4;
  uint8_t read_isr;    // OCW3: the command port reads ISR instead of IRR
  uint8_t pad;
};
struct PicState {
  Chip chip[2];
};
static_assert(sizeof(PicState) == 16);

PicState* g_st = nullptr;
PortRange g_master, g_slave;

PicState* St() {
  if (!g_st) g_st = ArenaAt<PicState>(MachineStateSlot("PIC", sizeof(PicState)));
  return g_st;
}

// The highest-priority deliverable line of a chip, or -1.
int Deliverable(const Chip& c, uint8_t extra_irr) {
  uint8_t req = uint8_t((c.irr | extra_irr) & ~c.imr);
  for (int n = 0; n < 8; ++n) {
    if (c.isr & (1 << n)) return -1;  // a line of higher priority is in service
    if (req & (1 << n)) return n;
  }
  return -1;
}

void Command(int ci, uint8_t v) {
  Chip& c = St()->chip[ci];
  if (v & 0x10) {  // ICW1
    c.imr = 0;
    c.isr = 0;
    c.irr = 0;
    c.read_isr = 0;
    c.needs_icw4 = v & 1;
    c.init_step = 2;
    return;
  }
  if (v & 0x08) {  // OCW3
    if (v & 0x02) c.read_isr = v & 1;
    return;
  }
  // OCW2: EOI commands.
  uint8_t cmd = v & 0xE0;
  if (cmd == 0x20) {  // non-specific: the highest-priority line in service
    for (int n = 0; n < 8; ++n)
      if (c.isr & (1 << n)) {
        c.isr = uint8_t(c.isr & ~(1 << n));
        break;
      }
  } else if (cmd == 0x60) {  // specific
    c.isr = uint8_t(c.isr & ~(1 << (v & 7)));
  }
}

void Data(int ci, uint8_t v) {
  Chip& c = St()->chip[ci];
  switch (c.init_step) {
    case 2:
      c.base = uint8_t(v & 0xF8);
      c.init_step = 3;
      return;
    case 3:
      c.init_step = c.needs_icw4 ? 4 : 0;
      return;
    case 4:
      c.init_step = 0;
      return;
    default:
      c.imr = v;
  }
}

uint8_t In(void* ctx, uint16_t port) {
  int ci = int(reinterpret_cast<intptr_t>(ctx));
  const Chip& c = St()->chip[ci];
  if (port & 1) return c.imr;
  return c.read_isr ? c.isr : c.irr;
}

void Out(void* ctx, uint16_t port, uint8_t v) {
  int ci = int(reinterpret_cast<intptr_t>(ctx));
  if (port & 1)
    Data(ci, v);
  else
    Command(ci, v);
}

}  // namespace

void PicRaise(int irq) {
  if (irq < 0 || irq > 15) MachineFault("interrupt request on line %d, which does not exist", irq);
  Chip& c = St()->chip[irq >> 3];
  c.irr = uint8_t(c.irr | (1 << (irq & 7)));
}

void PicLower(int irq) {
  if (irq < 0 || irq > 15) return;
  Chip& c = St()->chip[irq >> 3];
  c.irr = uint8_t(c.irr & ~(1 << (irq & 7)));
}

int PicAcknowledge() {
  PicState* s = St();
  Chip& m = s->chip[0];
  Chip& sl = s->chip[1];
  int sn = Deliverable(sl, 0);
  int mn = Deliverable(m, sn >= 0 ? 0x04 : 0);
  if (mn < 0) return -1;
  if (mn == 2 && sn >= 0) {
    m.isr = uint8_t(m.isr | 0x04);
    m.irr = uint8_t(m.irr & ~0x04);
    sl.isr = uint8_t(sl.isr | (1 << sn));
    sl.irr = uint8_t(sl.irr & ~(1 << sn));
    return sl.base + sn;
  }
  m.isr = uint8_t(m.isr | (1 << mn));
  m.irr = uint8_t(m.irr & ~(1 << mn));
  return m.base + mn;
}

uint8_t PicMask(int chip) { return St()->chip[chip & 1].imr; }
uint8_t PicIrr(int chip) { return St()->chip[chip & 1].irr; }
uint8_t PicIsr(int chip) { return St()->chip[chip & 1].isr; }

void PicBiosInit() {
  // The BIOS's own sequence: edge triggered, cascade, 8086 mode.
  Out8(0x20, 0x11);
  Out8(0x21, 0x08);
  Out8(0x21, 0x04);
  Out8(0x21, 0x01);
  Out8(0xA0, 0x11);
  Out8(0xA1, 0x70);
  Out8(0xA1, 0x02);
  Out8(0xA1, 0x01);
  // Timer, keyboard and the cascade open, and IRQ 14 as the BIOS leaves it
  // for the fixed disk; drivers open their own other lines.
  Out8(0x21, 0xF8);
  Out8(0xA1, 0xBF);
}

void PicAttach() {
  g_st = nullptr;
  PortHandlers h;
  h.in8 = In;
  h.out8 = Out;
  h.ctx = reinterpret_cast<void*>(intptr_t(0));
  g_master = PortRange(0x20, 0x21, h, "interrupt controller (master)");
  h.ctx = reinterpret_cast<void*>(intptr_t(1));
  g_slave = PortRange(0xA0, 0xA1, h, "interrupt controller (slave)");
}

void PicDetach() {
  g_master = PortRange();
  g_slave = PortRange();
  g_st = nullptr;
}
