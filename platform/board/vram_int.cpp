// The VRAM driver's register adapter (INT B+1), its device entries and its
// installation at boot.
//
// Function 6 takes two register forms, so that every caller's reading holds:
//   DX below 100h: DX:BX the board address, ES:DI the host buffer, CX the
//       count's low word, SI bit 15 the direction (set: host to board) and
//       bits 0-14 the count's high word.
//   DX 100h or more and ES below 100h: ES:DI the board address, DX:BX the
//       host buffer, CX:SI (CX low) the count; host to board.
// A board address has at most 24 bits, so a high word of 100h or more is a
// segment.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/board/vram.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint32_t kDriverSize = 0x80;
constexpr uint16_t kStrategyOffset = 0x20;
constexpr uint16_t kInterruptOffset = 0x28;
constexpr uint16_t kRequestOffset = 0x30;

struct VramDeviceHeader {
  Le16 next_off, next_seg;
  Le16 attribute;
  Le16 strategy, interrupt;
  char name[8];
  Le16 base_int;  // 12h
  Le16 board;     // 14h
};
static_assert(sizeof(VramDeviceHeader) == 0x16);

void Finish(Regs& r, uint16_t status) {
  r.set_carry(status != kVramOk);
  r.ax = status;
}

void Transfer(int n, Regs& r) {
  if (r.al() != 0) return Finish(r, kVramBadFunction);
  if (r.dx < 0x100) {
    uint32_t count = r.cx | (uint32_t(r.si & 0x7FFF) << 16);
    uint32_t board = (uint32_t(r.dx) << 16) | r.bx;
    return Finish(r, VramTransfer(n, r.esdi(), board, count, (r.si & kVramTransferToBoard) != 0));
  }
  if (r.es < 0x100) {
    uint32_t count = r.cx | (uint32_t(r.si) << 16);
    uint32_t board = (uint32_t(r.es) << 16) | r.di;
    return Finish(r, VramTransfer(n, MakeFar(r.dx, r.bx), board, count, true));
  }
  Finish(r, kVramBadAddress);
}

template <int N>
void IntEntry(Regs& r, void*) {
  VramInt(N, r);
}

template <int N>
void Strategy(Regs& r, void*) {
  PokeFar(uint32_t(BoardDriverSegment(N)) * 16 + kRequestOffset, r.esbx());
}

// Init, open and close are done; other commands are "unknown command".
template <int N>
void DeviceInterrupt(Regs&, void*) {
  uint32_t req = Linear(PeekFar(uint32_t(BoardDriverSegment(N)) * 16 + kRequestOffset));
  if (req == 0) return;
  uint8_t command = Peek8(req + 2);
  bool known = command == 0x00 || command == 0x0D || command == 0x0E;
  Poke16(req + 3, known ? 0x0100 : 0x8103);
}

}  // namespace

void VramInt(int n, Regs& r) {
  if (!BoardPresent(n)) return Finish(r, kVramBadArgument);
  FarPtr p;
  uint16_t st = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x01:
      st = VramMapWindow(n, r.ah(), (uint32_t(r.dx) << 16) | r.bx, &p);
      if (st == kVramOk) {
        r.dx = p.seg;
        r.bx = p.off;
      }
      return Finish(r, st);
    case 0x02:
      return Finish(r, VramSaveMapping(n, MakeFar(r.dx, r.bx)));
    case 0x03:
      return Finish(r, VramRestoreMapping(n, MakeFar(r.dx, r.bx)));
    case 0x06:
      return Transfer(n, r);
    case 0x07:
      return Finish(r, VramResetHook(n));
    case 0x08:
      p = VramInfo(n);
      r.dx = p.seg;
      r.bx = p.off;
      return Finish(r, kVramOk);
    case 0x0B: {
      if (r.al() != 0x05) return Finish(r, kVramBadFunction);
      uint32_t addr = 0;
      st = VramAllocate(n, r.cx | (uint32_t(r.si) << 16), &addr);
      if (st == kVramOk) {
        r.dx = uint16_t(addr >> 16);
        r.bx = uint16_t(addr);
      }
      return Finish(r, st);
    }
    default:
      return Finish(r, kVramBadFunction);
  }
}

void VramInstall(int n) {
  static const char* kNames[kBoardMax] = {"VRAM0", "VRAM1", "VRAM2", "VRAM3"};
  BoardRec* rec = BoardRecOf(n);
  uint16_t seg = MachineDriverSegment(kNames[n], kDriverSize);
  uint32_t base = uint32_t(seg) * 16;
  ArenaFill(base, 0, kDriverSize);
  VramDeviceHeader* h = ArenaAt<VramDeviceHeader>(base);
  h->next_off = 0xFFFF;
  h->next_seg = 0xFFFF;
  h->attribute = 0x8000;
  h->strategy = kStrategyOffset;
  h->interrupt = kInterruptOffset;
  std::memcpy(h->name, "VRAM\0\0\0\0", 8);
  h->base_int = rec->base_int;
  h->board = uint16_t(n);
  ThunkPlace(base + kVramIntOffset, ThunkId(kThunkVramInt + n));
  ThunkPlace(base + kStrategyOffset, ThunkId(kThunkVramStrategy + n));
  ThunkPlace(base + kInterruptOffset, ThunkId(kThunkVramInterrupt + n));
  rec->driver_segment = seg;
  SetVector(uint8_t(rec->base_int + 1), MakeFar(seg, kVramIntOffset));
  VramInfoRefresh(n);
}

void VramRegisterHandlers() {
  using Fn = void (*)(Regs&, void*);
  static const Fn kInt[kBoardMax] = {IntEntry<0>, IntEntry<1>, IntEntry<2>, IntEntry<3>};
  static const Fn kStrategy[kBoardMax] = {Strategy<0>, Strategy<1>, Strategy<2>, Strategy<3>};
  static const Fn kInterrupt[kBoardMax] = {DeviceInterrupt<0>, DeviceInterrupt<1>, DeviceInterrupt<2>,
                                           DeviceInterrupt<3>};
  for (int n = 0; n < kBoardMax; ++n) {
    RegisterHandler(ThunkId(kThunkVramInt + n), "VRAM driver", kInt[n]);
    RegisterHandler(ThunkId(kThunkVramStrategy + n), "VRAM device strategy", kStrategy[n]);
    RegisterHandler(ThunkId(kThunkVramInterrupt + n), "VRAM device interrupt", kInterrupt[n]);
  }
}
