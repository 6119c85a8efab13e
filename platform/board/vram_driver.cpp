// The VRAM driver's services as typed procedures.
//
// Definitions:
//   mapping A into window w   slot 1 of the window shows the page holding A,
//              slots 2-3 the two pages after it and slot 0 the page before it
//              (the last DRAM page before page 0), so the returned pointer
//              reaches 16 KB forward and at least 8 bytes back, all in one
//              segment (window segment : 2000h + A mod 8 KB). Only the start
//              is checked: near the end of DRAM the slots past it are holes,
//              and a use of them faults.
//   save area  four words: the pages of slots 0 and 1 of window 0 and of
//              window 1, each with the tag Ah in bits 12-15.
//
// Invariants:
//   1. The information block's page word is the page that slot 1 of window 0
//      shows after the driver's last map or restore; its available figure is
//      the board's.
//   2. Every address and range is checked before anything is mapped or
//      copied: a failure changes nothing.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/board/vram.h"

namespace {

constexpr uint16_t kSaveTag = 0xA000;
constexpr uint32_t kMaxPage = kBoardAddressMask >> 13;

VramInfoBlock* Info(int n) {
  return ArenaAt<VramInfoBlock>(uint32_t(BoardRecOf(n)->driver_segment) * 16 + kVramInfoOffset);
}

bool Mappable(int n, uint32_t addr) {
  const BoardRec* r = BoardRecOf(n);
  if (addr < r->dram_size) return true;
  int i = BoardRegisterPageIndex(addr >> 13);
  return addr <= kBoardAddressMask && i >= 0 && (i != 2 || r->display_block);
}

uint32_t PageBefore(int n, uint32_t page) {
  if (page == 0) return BoardRecOf(n)->dram_size / kBoardPageSize - 1;
  return page - 1;
}

}  // namespace

uint16_t VramMapWindow(int n, int window, uint32_t addr, FarPtr* out) {
  if (!BoardPresent(n)) return kVramBadArgument;
  if (BoardWindowLinear(n, window) == 0) return kVramNoWindow;
  if (!Mappable(n, addr)) return kVramBadAddress;
  uint32_t page = addr >> 13;
  int first = window * 4;
  BoardShowSlot(n, first, PageBefore(n, page));
  BoardShowSlot(n, first + 1, page);
  if (window == 0) Info(n)->page = uint16_t(page);
  uint16_t seg = uint16_t(BoardWindowLinear(n, window) >> 4);
  *out = MakeFar(seg, uint16_t(kBoardPageSize + (addr & (kBoardPageSize - 1))));
  return kVramOk;
}

uint16_t VramSaveMapping(int n, FarPtr area) {
  if (!BoardPresent(n)) return kVramBadArgument;
  if (!ArenaValid(Linear(area), 8)) return kVramBadBuffer;
  uint32_t at = Linear(area);
  const int slots[4] = {0, 1, 4, 5};
  for (int k = 0; k < 4; ++k) Poke16(at + 2 * k, uint16_t(kSaveTag | BoardSlotPage(n, slots[k])));
  return kVramOk;
}

uint16_t VramRestoreMapping(int n, FarPtr area) {
  if (!BoardPresent(n)) return kVramBadArgument;
  if (!ArenaValid(Linear(area), 8)) return kVramBadBuffer;
  uint32_t at = Linear(area);
  uint16_t w[4];
  for (int k = 0; k < 4; ++k) {
    w[k] = Peek16(at + 2 * k);
    if ((w[k] & 0xF000) != kSaveTag || (w[k] & 0x0FFFu) > kMaxPage) return kVramBadSaveArea;
  }
  const int slots[4] = {0, 1, 4, 5};
  for (int k = 0; k < 4; ++k) BoardShowSlot(n, slots[k], w[k] & 0x0FFFu);
  Info(n)->page = uint16_t(w[1] & 0x0FFF);
  return kVramOk;
}

uint16_t VramTransfer(int n, FarPtr host, uint32_t board, uint32_t count, bool to_board) {
  if (!BoardPresent(n)) return kVramBadArgument;
  if (uint64_t(board) + count > BoardRecOf(n)->dram_size) return kVramBadAddress;
  if (count == 0) return kVramOk;
  if (!ArenaValid(Linear(host), count)) return kVramBadBuffer;
  uint8_t* p = ArenaPtr(Linear(host), count);
  if (to_board)
    BoardWriteBlock(n, board, p, count);
  else
    BoardReadBlock(n, board, p, count);
  return kVramOk;
}

uint16_t VramResetHook(int n) {
  if (!BoardPresent(n)) return kVramBadArgument;
  BoardRec* r = BoardRecOf(n);
  BoardWrite16(n, kBoardParamPage + kParamStart * 2, 0);  // the display processor stops
  for (BoardChannelRec& ch : r->chan) ch.active = 0;
  return kVramOk;
}

FarPtr VramInfo(int n) {
  if (!BoardPresent(n)) return FarPtr{};
  return MakeFar(uint16_t(BoardRecOf(n)->driver_segment), kVramInfoOffset);
}

uint16_t VramAllocate(int n, uint32_t bytes, uint32_t* addr) {
  if (!BoardPresent(n) || bytes == 0) return kVramBadArgument;
  if (!BoardAllocate(n, bytes, addr)) return kVramNoMemory;
  Info(n)->available = BoardAvailable(n);
  return kVramOk;
}

void VramInfoRefresh(int n) {
  const BoardRec* r = BoardRecOf(n);
  VramInfoBlock* b = Info(n);
  BoardTransferPorts tp = BoardPorts(n);
  b->size = sizeof(VramInfoBlock);
  b->board = uint16_t(n);
  b->base_int = r->base_int;
  b->port = r->port;
  b->irq_port = uint16_t(r->port + kPortIrq);
  b->irq = uint8_t(r->irq);
  b->field_rate = uint8_t(r->fps == 25 ? 50 : 60);
  b->irq2 = uint8_t(r->irq);
  b->variant = 2;
  b->window_seg = uint16_t(BoardWindowLinear(n, 0) >> 4);
  b->window2_seg = uint16_t(BoardWindowLinear(n, 1) >> 4);
  b->page = r->slot[1];
  b->single_monitor = r->single_monitor;
  b->display_block = r->display_block;
  b->total = r->dram_size;
  b->available = r->alloc_floor;
  b->fps = r->fps;
  b->control_port = uint16_t(r->port + kPortControl);
  b->window_size = kVramWindowReach;
  b->port1 = tp.port1;
  b->port2 = tp.port2;
  b->port4 = tp.port4;
}
