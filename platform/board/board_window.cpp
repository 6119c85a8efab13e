// The host windows: 8 KB slots of the arena that show board pages, mapped
// with real aliasing (ArenaRemap) onto the DRAM file or the shadow pages.
//
// Definitions:
//   slot s     arena range BoardWindowLinear(n, s / 4) + (s % 4) x 8 KB; the
//              record names the page it shows (board address >> 13).
//   page reg   the value programs write to port P (slot 0) or P+2 (slot 1):
//              the page number << 5, i.e. the board address >> 8.
//
// Invariants:
//   1. In an attached program every slot of a booted board shows the page its
//      record names: DRAM pages alias board<n>.bin, register pages their
//      shadow, any other page the zero page.
//   2. Slots 2-3 (6-7) show the two pages after slot 1 (5), so a window
//      reaches 16 KB past any byte of slot 1.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint32_t kMaxPage = kBoardAddressMask >> 13;

void Remap(int n, int slot, uint32_t page) {
  const BoardRec* r = BoardRecOf(n);
  uint32_t lin = BoardWindowLinear(n, slot / 4) + uint32_t(slot % 4) * kBoardPageSize;
  int fd = BoardDramFd(n);
  uint64_t off = uint64_t(page) * kBoardPageSize;
  if (off >= r->dram_size) {
    int i = BoardRegisterPageIndex(page);
    fd = BoardRegFd(n);
    if (i >= 0 && (i != 2 || r->display_block)) {
      BoardRefreshShadow(n, i);
      off = kRegShadow + uint32_t(i) * kBoardPageSize;
    } else {
      std::memset(BoardRegFile(n) + kRegZero, 0, kBoardPageSize);
      off = kRegZero;
    }
  }
  int rc = ArenaRemap(lin, kBoardPageSize, fd, off);
  if (rc != 0) MachineFault("cannot map board %d page %05Xh at %06Xh: %s", n, page << 13, lin, strerror(-rc));
}

}  // namespace

uint32_t BoardWindowLinear(int n, int window) {
  if (n == 0) return kBoardWindowBase + uint32_t(window) * 4 * kBoardPageSize;
  return kBoardWindowBase + 8 * kBoardPageSize;
}

bool BoardShowSlot(int n, int slot, uint32_t page) {
  if (!BoardPresent(n) || slot < 0 || slot >= kBoardSlots || page > kMaxPage) return false;
  BoardRec* r = BoardRecOf(n);
  r->slot[slot] = uint16_t(page);
  Remap(n, slot, page);
  if (slot % 4 == 1)
    for (int k = 1; k <= 2; ++k) {
      uint32_t next = (page + uint32_t(k)) & kMaxPage;
      r->slot[slot + k] = uint16_t(next);
      Remap(n, slot + k, next);
    }
  return true;
}

uint32_t BoardSlotPage(int n, int slot) { return BoardPresent(n) ? uint32_t(BoardRecOf(n)->slot[slot]) : 0u; }

void BoardWindowsApply(int n) {
  const BoardRec* r = BoardRecOf(n);
  for (int s = 0; s < kBoardSlots; ++s) Remap(n, s, r->slot[s]);
}

uint16_t BoardPageRegister(int n, int slot) { return uint16_t(BoardSlotPage(n, slot) << 5); }

void BoardSetPageRegister(int n, int slot, uint16_t value) { BoardShowSlot(n, slot, uint32_t(value >> 5)); }

uint16_t BoardWindowRead16(int n, int slot, uint16_t offset) {
  return BoardRead16(n, (BoardSlotPage(n, slot) << 13) + offset);
}

void BoardWindowWrite16(int n, int slot, uint16_t offset, uint16_t v) {
  BoardWrite16(n, (BoardSlotPage(n, slot) << 13) + offset, v);
}
