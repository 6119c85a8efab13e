// The 8250 model (see serial.h).
//
// Machine record "UART1"/"UART2" per port (UartRec). Definitions:
//   THR/TSR  the transmit holding register and the shift register on the
//            line; tx_end is the machine time the shift register's byte has
//            gone out.
//   rx queue bytes the device has sent that are still on the line; rx_next
//            is when the first of them arrives in the receive buffer.
// Invariants:
//   1. LSR THRE is set exactly when THR holds nothing; TEMT when THR and
//      TSR hold nothing.
//   2. A device byte arrives rx character times after the one before it; a
//      byte arriving while data ready is still set overruns (OE) the one
//      that was not read.
//   3. The IRQ line is raised on each rise of "an enabled cause is pending
//      and OUT2 is set" (the 8259 model is edge-triggered).
// Events are rescheduled from tx_end and rx_next when a program attaches.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "platform/serial/serial.h"

namespace {

constexpr int kPorts = 2;
constexpr int kRxQueue = 64;
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kIerRda = 0x01, kIerThre = 0x02, kIerLsr = 0x04, kIerMsr = 0x08;
constexpr uint8_t kMcrRts = 0x02, kMcrOut2 = 0x08;

// OFFSET SIZE DESCRIPTION
//  0     2    base port          2  1  IRQ        3  1  configured
//  4     1    RBR   5 THR   6 TSR   7 IER   8 LCR   9 MCR  10 LSR  11 MSR
// 12     1    SCR  13 DLL  14 DLM  15 flags (1 THR full, 2 TSR busy,
//             4 THRE interrupt pending, 8 IRQ line up)
// 16     8    tx_end (machine time)   24 8 rx_next
// 32     1    rx count  33 1 rx head  34 2 reserved
// 36    64    rx queue
struct UartRec {
  Le16 base;
  uint8_t irq;
  uint8_t configured;
  uint8_t rbr, thr, tsr, ier, lcr, mcr, lsr, msr, scr, dll, dlm, flags;
  Le32 tx_end_lo, tx_end_hi, rx_next_lo, rx_next_hi;
  uint8_t rx_count, rx_head;
  uint8_t reserved[2];
  uint8_t rx[kRxQueue];
};
static_assert(sizeof(UartRec) == 100);

constexpr uint8_t kThrFull = 1, kTsrBusy = 2, kThrePending = 4, kIrqUp = 8;

struct Uart {
  UartRec* r = nullptr;
  PortRange ports;
  EventId tx_event = 0, rx_event = 0;
  const SerialDevice* device = nullptr;
};
Uart g_uart[kPorts];

uint64_t U64(const Le32& lo, const Le32& hi) { return uint64_t(uint32_t(lo)) | (uint64_t(uint32_t(hi)) << 32); }
void SetU64(Le32& lo, Le32& hi, uint64_t v) {
  lo = uint32_t(v);
  hi = uint32_t(v >> 32);
}

UartRec* Rec(int com) {
  static const char* names[kPorts] = {"UART1", "UART2"};
  return ArenaAt<UartRec>(MachineStateSlot(names[com], sizeof(UartRec)));
}

std::string LogName(int com) { return "com" + std::to_string(com + 1) + ".log"; }

// Machine time of one character at the programmed rate and format.
uint64_t CharUs(const UartRec* r) {
  uint32_t divisor = uint32_t(r->dll) | (uint32_t(r->dlm) << 8);
  if (divisor == 0) divisor = 65536;
  uint32_t bits = 1 + 5 + (r->lcr & 3) + ((r->lcr & 0x08) ? 1 : 0) + ((r->lcr & 0x04) ? 2 : 1);
  return uint64_t(bits) * divisor * 1000000 / 115200;
}

// The interrupt identification value of the highest cause pending.
uint8_t Iir(const UartRec* r) {
  if ((r->ier & kIerLsr) && (r->lsr & 0x1E)) return 0x06;
  if ((r->ier & kIerRda) && (r->lsr & kLsrDr)) return 0x04;
  if ((r->ier & kIerThre) && (r->flags & kThrePending)) return 0x02;
  if ((r->ier & kIerMsr) && (r->msr & 0x0F)) return 0x00;
  return 0x01;
}

void UpdateIrq(int com) {
  UartRec* r = g_uart[com].r;
  bool up = Iir(r) != 0x01 && (r->mcr & kMcrOut2);
  bool was = r->flags & kIrqUp;
  r->flags = uint8_t(up ? (r->flags | kIrqUp) : (r->flags & ~kIrqUp));
  if (up && !was) PicRaise(r->irq);
}

// Modem status as the device gives it: DSR and DCD while a device is on the
// line, CTS following RTS; delta bits for changes.
void UpdateModem(int com) {
  UartRec* r = g_uart[com].r;
  uint8_t lines = 0;
  if (g_uart[com].device) lines = uint8_t(0xA0 | ((r->mcr & kMcrRts) ? 0x10 : 0));
  uint8_t old = r->msr & 0xF0;
  uint8_t delta = uint8_t(((old ^ lines) >> 4) & 0x0B);  // CTS, DSR, DCD
  r->msr = uint8_t(lines | (r->msr & 0x0F) | delta);
}

void OnTxDone(void* ctx);
void OnRx(void* ctx);

void StartTx(int com) {
  UartRec* r = g_uart[com].r;
  r->tsr = r->thr;
  r->flags = uint8_t((r->flags & ~kThrFull) | kTsrBusy | kThrePending);
  r->lsr = uint8_t((r->lsr | kLsrThre) & ~kLsrTemt);
  uint64_t end = ClockNow() + CharUs(r);
  SetU64(r->tx_end_lo, r->tx_end_hi, end);
  g_uart[com].tx_event = ClockSchedule(end, OnTxDone, reinterpret_cast<void*>(intptr_t(com)), "serial transmit");
}

void ScheduleRx(int com, uint64_t at) {
  UartRec* r = g_uart[com].r;
  SetU64(r->rx_next_lo, r->rx_next_hi, at);
  g_uart[com].rx_event = ClockSchedule(at, OnRx, reinterpret_cast<void*>(intptr_t(com)), "serial receive");
}

void OnTxDone(void* ctx) {
  int com = int(intptr_t(ctx));
  Uart& u = g_uart[com];
  UartRec* r = u.r;
  u.tx_event = 0;
  uint8_t b = r->tsr;
  char line[48];
  if (b >= 0x20 && b < 0x7F)
    std::snprintf(line, sizeof line, "sent %02Xh '%c'", b, b);
  else
    std::snprintf(line, sizeof line, "sent %02Xh", b);
  MachineTrace(LogName(com).c_str(), line);
  r->flags = uint8_t(r->flags & ~kTsrBusy);
  if (r->flags & kThrFull)
    StartTx(com);
  else
    r->lsr = uint8_t(r->lsr | kLsrTemt);
  if (u.device) u.device->receive(com, b);
  UpdateIrq(com);
}

void OnRx(void* ctx) {
  int com = int(intptr_t(ctx));
  Uart& u = g_uart[com];
  UartRec* r = u.r;
  u.rx_event = 0;
  if (r->rx_count == 0) return;
  uint8_t b = r->rx[r->rx_head];
  r->rx_head = uint8_t((r->rx_head + 1) % kRxQueue);
  r->rx_count = uint8_t(r->rx_count - 1);
  if (r->lsr & kLsrDr) r->lsr = uint8_t(r->lsr | kLsrOe);
  r->rbr = b;
  r->lsr = uint8_t(r->lsr | kLsrDr);
  char line[32];
  std::snprintf(line, sizeof line, "received %02Xh", b);
  MachineTrace(LogName(com).c_str(), line);
  if (r->rx_count) ScheduleRx(com, ClockNow() + CharUs(r));
  UpdateIrq(com);
}

uint8_t In(void* ctx, uint16_t port) {
  int com = int(intptr_t(ctx));
  UartRec* r = g_uart[com].r;
  bool dlab = r->lcr & 0x80;
  uint8_t v = 0xFF;
  switch (port - uint16_t(r->base)) {
    case 0:
      if (dlab) {
        v = r->dll;
      } else {
        v = r->rbr;
        r->lsr = uint8_t(r->lsr & ~kLsrDr);
      }
      break;
    case 1: v = dlab ? r->dlm : r->ier; break;
    case 2:
      v = Iir(r);
      if (v == 0x02) r->flags = uint8_t(r->flags & ~kThrePending);
      break;
    case 3: v = r->lcr; break;
    case 4: v = r->mcr; break;
    case 5:
      v = r->lsr;
      r->lsr = uint8_t(r->lsr & ~0x1E);
      break;
    case 6:
      UpdateModem(com);
      v = r->msr;
      r->msr = uint8_t(r->msr & 0xF0);
      break;
    case 7: v = r->scr; break;
  }
  UpdateIrq(com);
  return v;
}

void Out(void* ctx, uint16_t port, uint8_t v) {
  int com = int(intptr_t(ctx));
  UartRec* r = g_uart[com].r;
  bool dlab = r->lcr & 0x80;
  switch (port - uint16_t(r->base)) {
    case 0:
      if (dlab) {
        r->dll = v;
        break;
      }
      // A byte written while the holding register is full replaces it.
      r->thr = v;
      r->flags = uint8_t((r->flags | kThrFull) & ~kThrePending);
      r->lsr = uint8_t(r->lsr & ~(kLsrThre | kLsrTemt));
      if (!(r->flags & kTsrBusy)) StartTx(com);
      break;
    case 1:
      if (dlab) {
        r->dlm = v;
        break;
      }
      // Enabling the transmit interrupt with the holding register empty
      // raises it at once, as on the 8250.
      if ((v & kIerThre) && !(r->ier & kIerThre) && !(r->flags & kThrFull))
        r->flags = uint8_t(r->flags | kThrePending);
      r->ier = uint8_t(v & 0x0F);
      break;
    case 2: break;  // no FIFO on the 8250
    case 3: r->lcr = v; break;
    case 4:
      r->mcr = uint8_t(v & 0x1F);
      UpdateModem(com);
      break;
    case 7: r->scr = v; break;
    default: break;
  }
  UpdateIrq(com);
}

bool ParsePort(const std::string& v, uint16_t* base, uint8_t* irq) {
  unsigned b = 0, i = 0;
  char h = 0, tail = 0;
  if (std::sscanf(v.c_str(), "%x%c , %u%c", &b, &h, &i, &tail) != 3 || (h != 'h' && h != 'H')) return false;
  if (b > 0xFFF8 || (b & 7) || i < 2 || i > 15) return false;
  *base = uint16_t(b);
  *irq = uint8_t(i);
  return true;
}

void PortConfig(const IniFile& ini, int com, uint16_t* base, uint8_t* irq) {
  *base = com == 0 ? 0x3F8 : 0x2F8;
  *irq = com == 0 ? 4 : 3;
  ParsePort(IniGet(ini, "serial", com == 0 ? "com1" : "com2", ""), base, irq);
}
}  // namespace

uint16_t SerialPortBase(const IniFile& ini, int com) {
  uint16_t base;
  uint8_t irq;
  PortConfig(ini, com, &base, &irq);
  return base;
}

namespace {

void SerialBoot() {
  for (int com = 0; com < kPorts; ++com) {
    UartRec* r = Rec(com);
    std::memset(r, 0, sizeof *r);
    uint16_t base;
    uint8_t irq;
    PortConfig(MachineIni(), com, &base, &irq);
    r->base = base;
    r->irq = irq;
    r->configured = 1;
    r->lsr = kLsrThre | kLsrTemt;
    r->dll = 12;  // 9600 baud, 8 data bits, no parity, 1 stop bit
    r->lcr = 0x03;
  }
}

void SerialAttach() {
  TimecodeConfig tc;
  std::string err;
  TimecodeReadConfig(MachineIni(), &tc, &err);
  for (int com = 0; com < kPorts; ++com) {
    Uart& u = g_uart[com];
    u.r = Rec(com);
    u.tx_event = u.rx_event = 0;
    u.device = tc.enabled && tc.com == com ? TimecodeDevice() : nullptr;
    if (!u.r->configured) continue;
    PortHandlers h;
    h.in8 = In;
    h.out8 = Out;
    h.ctx = reinterpret_cast<void*>(intptr_t(com));
    u.ports = PortRange(uint16_t(u.r->base), uint16_t(u.r->base + 7), h, com == 0 ? "COM1" : "COM2");
    if (u.r->flags & kTsrBusy) {
      uint64_t end = U64(u.r->tx_end_lo, u.r->tx_end_hi);
      u.tx_event = ClockSchedule(end, OnTxDone, reinterpret_cast<void*>(intptr_t(com)), "serial transmit");
    }
    if (u.r->rx_count) ScheduleRx(com, U64(u.r->rx_next_lo, u.r->rx_next_hi));
    if (u.device && u.device->attach) u.device->attach(com);
  }
}

void SerialDetach() {
  for (Uart& u : g_uart) {
    u.ports = PortRange();
    u.r = nullptr;
    u.tx_event = u.rx_event = 0;
  }
}

bool Wait(int com, uint8_t lsr_bit) {
  uint64_t until = ClockNow() + 1000000;
  uint16_t lsr = uint16_t(g_uart[com].r->base + 5);
  while (!(In8(lsr) & lsr_bit)) {
    if (ClockNow() >= until) return false;
    HostYield();
  }
  return true;
}

}  // namespace

void SerialDeviceSend(int com, const uint8_t* bytes, int n) {
  Uart& u = g_uart[com];
  UartRec* r = u.r;
  if (!r) return;
  for (int i = 0; i < n && r->rx_count < kRxQueue; ++i) {
    r->rx[(r->rx_head + r->rx_count) % kRxQueue] = bytes[i];
    r->rx_count = uint8_t(r->rx_count + 1);
  }
  if (!u.rx_event && r->rx_count) ScheduleRx(com, ClockNow() + CharUs(r));
}

bool SerialWrite(int com, const void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  if (com < 0 || com >= kPorts || !g_uart[com].r || !g_uart[com].r->configured) return false;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (uint16_t i = 0; i < count; ++i) {
    if (!Wait(com, kLsrThre)) return false;
    Out8(uint16_t(g_uart[com].r->base), p[i]);
    ++*done;
  }
  return true;
}

void SerialRead(int com, void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  if (com < 0 || com >= kPorts || !g_uart[com].r || !g_uart[com].r->configured || count == 0) return;
  uint8_t* p = static_cast<uint8_t*>(buf);
  if (!Wait(com, kLsrDr)) return;
  uint16_t base = uint16_t(g_uart[com].r->base);
  while (*done < count && (In8(uint16_t(base + 5)) & kLsrDr)) p[(*done)++] = In8(base);
}

bool SerialSettingsCheck(const IniFile& ini, std::string* error) {
  for (const char* key : {"com1", "com2"}) {
    const IniEntry* e = IniFind(ini, "serial", key);
    uint16_t base;
    uint8_t irq;
    if (e && !ParsePort(e->value, &base, &irq)) {
      *error = IniWhere(ini, *e) + "[serial] " + key + " = '" + e->value +
               "' must be a base port and an IRQ, like 3F8h, 4";
      return false;
    }
  }
  TimecodeConfig tc;
  return TimecodeReadConfig(ini, &tc, error);
}

void SerialRegister() {
  RegisterSettingsCheck("serial", SerialSettingsCheck);
  RegisterDevice(DeviceModel{"serial", SerialAttach, SerialDetach});
  RegisterBootStep(30, "serial ports", SerialBoot);
}
