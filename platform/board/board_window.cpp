// The host windows: 8 KB slots of the arena that show board pages, mapped
// with real aliasing (ArenaRemap) onto the DRAM file or the shadow pages.
//
// Definitions:
//   window     4 slots (32 KB) of upper memory. Board 0 has window 0 at
//              C8000h and window 1 at D0000h, board 1 window 0 at D8000h;
//              there is no room for more (EMS owns E0000h), so board 1 has
//              no window 1 and boards 2-3 none (BoardWindowLinear gives 0).
//   slot s     arena range BoardWindowLinear(n, s / 4) + (s % 4) x 8 KB; the
//              record names the page it shows (board address >> 13). A
//              board without the window keeps the record all the same: the
//              bus accessors decode it.
//   page reg   the value programs write to port P (slot 0) or P+2 (slot 1):
//              the page number << 5, i.e. the board address >> 8.
//
// Invariants:
//   1. In an attached program every slot of a window shows the page its
//      record names: DRAM pages alias board<n>.bin, register pages their
//      shadow; any other page (past the end of DRAM) is an arena hole, so a
//      use of it faults instead of reaching memory that is not the board's.
//   2. Slots 2-3 (6-7) show the two pages after slot 1 (5), so a window
//      reaches 16 KB past any byte of slot 1 that has DRAM behind it.
//   3. The shadow pages hold the registers' current values, computed ones
//      included, after each bus access, slot mapping and HostYield.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint32_t kMaxPage = kBoardAddressMask >> 13;

void Remap(int n, int slot, uint32_t page) {
  uint32_t base = BoardWindowLinear(n, slot / 4);
  if (base == 0) return;
  const BoardRec* r = BoardRecOf(n);
  uint32_t lin = base + uint32_t(slot % 4) * kBoardPageSize;
  int fd = BoardDramFd(n);
  uint64_t off = uint64_t(page) * kBoardPageSize;
  int rc;
  if (off < r->dram_size) {
    rc = ArenaRemap(lin, kBoardPageSize, fd, off);
  } else {
    int i = BoardRegisterPageIndex(page);
    if (i >= 0 && (i != 2 || r->display_block)) {
      BoardRefreshShadow(n, i);
      rc = ArenaRemap(lin, kBoardPageSize, BoardRegFd(n), kRegShadow + uint32_t(i) * kBoardPageSize);
    } else {
      rc = ArenaRemapHole(lin, kBoardPageSize);
    }
  }
  if (rc != 0) MachineFault("cannot map board %d page %05Xh at %06Xh: %s", n, page << 13, lin, strerror(-rc));
}

void RefreshAttached() {
  for (int n = 0; n < kBoardMax; ++n)
    if (BoardPresent(n)) BoardShadowComputed(n);
}

}  // namespace

uint32_t BoardWindowLinear(int n, int window) {
  if (n == 0 && (window == 0 || window == 1)) return kBoardWindowBase + uint32_t(window) * 4 * kBoardPageSize;
  if (n == 1 && window == 0) return kBoardWindowBase + 8 * kBoardPageSize;
  return 0;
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
  // Computed registers change with time (the display line) and behind the
  // bus (the display processor's stores): shown values follow at every wait.
  ClockAddYieldHook(RefreshAttached);
}

uint16_t BoardPageRegister(int n, int slot) { return uint16_t(BoardSlotPage(n, slot) << 5); }

void BoardSetPageRegister(int n, int slot, uint16_t value) { BoardShowSlot(n, slot, uint32_t(value >> 5)); }

uint16_t BoardWindowRead16(int n, int slot, uint16_t offset) {
  return BoardRead16(n, (BoardSlotPage(n, slot) << 13) + offset);
}

void BoardWindowWrite16(int n, int slot, uint16_t offset, uint16_t v) {
  BoardWrite16(n, (BoardSlotPage(n, slot) << 13) + offset, v);
}

void BoardWindowWrite8(int n, int slot, uint16_t offset, uint8_t v) {
  BoardWrite8(n, (BoardSlotPage(n, slot) << 13) + offset, v);
}
