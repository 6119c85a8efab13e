// The board's I/O ports: the two page registers, the interrupt-line port,
// the board control port and the four transfer channels.
//
// Transfer channel (data register D, control register D+2). A control word
// carries an address byte in its high half and a code in its low half; the
// code's low nibble says what it does:
//   0 (40h, 50h, C0h)   address bits 0-7; the channel stops
//   1 (01h)             address bits 8-15
//   2 (82h, 92h)        address bits 16-23; the channel starts
//   3 (83h)             end of a write; the channel stops
// While started, each word written to or read from D moves one board word at
// the address, which then advances by 2. A stopped channel reads FFFFh and
// ignores data. Reading D+2 gives 1 while the channel is started.
//
// Invariant: the channel state is in the board's record, so a transfer may
// be selected by one program and continued by the next.
#include <memory>

#include "platform/board/board_state.h"
#include "platform/machine/ports.h"

namespace {

struct PortClaims {
  PortRange regs, channels, control;
};
std::unique_ptr<PortClaims> g_ports[kBoardMax];

int BoardOf(void* ctx) { return int(reinterpret_cast<intptr_t>(ctx)); }
void* Ctx(int n) { return reinterpret_cast<void*>(intptr_t(n)); }

// Page registers and the interrupt-line port (P .. P+5).
uint16_t RegsIn16(void* ctx, uint16_t port) {
  int n = BoardOf(ctx);
  uint16_t off = uint16_t(port - BoardRecOf(n)->port);
  if (off == kPortPage0 || off == kPortPage1) return BoardPageRegister(n, off / 2);
  if (off == kPortIrq) return BoardRecOf(n)->irq == 11 ? 1 : 0;
  return 0xFFFF;
}

void RegsOut16(void* ctx, uint16_t port, uint16_t v) {
  int n = BoardOf(ctx);
  uint16_t off = uint16_t(port - BoardRecOf(n)->port);
  if (off == kPortPage0 || off == kPortPage1) BoardSetPageRegister(n, off / 2, v);
}

uint8_t RegsIn8(void* ctx, uint16_t port) {
  int n = BoardOf(ctx);
  uint16_t off = uint16_t(port - BoardRecOf(n)->port);
  uint16_t w = RegsIn16(ctx, uint16_t(port & ~1));
  if (off == kPortIrq + 1) return 0;
  return uint8_t((off & 1) ? w >> 8 : w);
}

void RegsOut8(void* ctx, uint16_t port, uint8_t v) {
  int n = BoardOf(ctx);
  uint16_t off = uint16_t(port - BoardRecOf(n)->port);
  if (off > kPortPage1 + 1) return;
  uint16_t w = BoardPageRegister(n, off / 2);
  w = (off & 1) ? uint16_t((w & 0x00FF) | (v << 8)) : uint16_t((w & 0xFF00) | v);
  BoardSetPageRegister(n, off / 2, w);
}

// Transfer channels (P+8 .. P+17h).
BoardChannelRec* Channel(int n, uint16_t port, bool* control) {
  uint16_t off = uint16_t(port - BoardRecOf(n)->port);
  for (int c = 0; c < 4; ++c)
    if (off >= kPortChannel[c] && off < kPortChannel[c] + 4) {
      *control = off >= kPortChannel[c] + 2;
      return &BoardRecOf(n)->chan[c];
    }
  return nullptr;
}

uint16_t ChanIn16(void* ctx, uint16_t port) {
  int n = BoardOf(ctx);
  bool control = false;
  BoardChannelRec* ch = Channel(n, port, &control);
  if (!ch) return 0xFFFF;
  if (control) return ch->active ? 1 : 0;
  if (!ch->active) return 0xFFFF;
  uint16_t v = BoardRead16(n, ch->addr);
  ch->addr = (ch->addr + 2) & kBoardAddressMask;
  return v;
}

void ChanOut16(void* ctx, uint16_t port, uint16_t v) {
  int n = BoardOf(ctx);
  bool control = false;
  BoardChannelRec* ch = Channel(n, port, &control);
  if (!ch) return;
  if (!control) {
    if (!ch->active) return;
    BoardWrite16(n, ch->addr, v);
    ch->addr = (ch->addr + 2) & kBoardAddressMask;
    return;
  }
  uint32_t byte = v >> 8, a = ch->addr;
  switch (v & 0x0F) {
    case 0:
      ch->addr = (a & 0xFFFF00) | byte;
      ch->active = 0;
      break;
    case 1:
      ch->addr = (a & 0xFF00FF) | (byte << 8);
      break;
    case 2:
      ch->addr = (a & 0x00FFFF) | (byte << 16);
      ch->active = 1;
      break;
    case 3:
      ch->active = 0;
      break;
    default:
      break;
  }
}

uint8_t ChanIn8(void*, uint16_t) { return 0xFF; }
void ChanOut8(void*, uint16_t, uint8_t) {}

// Board control port (P+33h).
uint8_t ControlIn8(void* ctx, uint16_t) { return uint8_t(BoardRecOf(BoardOf(ctx))->control); }
void ControlOut8(void* ctx, uint16_t, uint8_t v) { BoardRecOf(BoardOf(ctx))->control = v; }

}  // namespace

uint8_t BoardControlPort(int n) { return BoardPresent(n) ? uint8_t(BoardRecOf(n)->control) : uint8_t(0xFF); }

void BoardPortsAttach(int n) {
  uint16_t p = BoardRecOf(n)->port;
  auto ports = std::make_unique<PortClaims>();
  ports->regs = PortRange(p, uint16_t(p + kPortIrq + 1), PortHandlers{RegsIn8, RegsOut8, RegsIn16, RegsOut16, Ctx(n)},
                          "board page registers");
  ports->channels = PortRange(uint16_t(p + kPortChannel[0]), uint16_t(p + kPortChannel[3] + 3),
                              PortHandlers{ChanIn8, ChanOut8, ChanIn16, ChanOut16, Ctx(n)}, "board transfer channels");
  ports->control = PortRange(uint16_t(p + kPortControl), uint16_t(p + kPortControl),
                             PortHandlers{ControlIn8, ControlOut8, nullptr, nullptr, Ctx(n)}, "board control port");
  g_ports[n] = std::move(ports);
}

void BoardPortsDetach(int n) { g_ports[n].reset(); }
