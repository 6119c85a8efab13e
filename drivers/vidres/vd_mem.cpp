// The video driver's access to the board (see vd_mem.h).
#include "drivers/vidres/vd_mem.h"

#include <cstring>

#include "drivers/vidres/vd_state.h"
#include "platform/board/board.h"
#include "platform/board/vram.h"
#include "platform/machine/ports.h"

namespace {

// Reaches the board by two routes that share slot 1 of window 0. DRAM and parameter accesses have
// the VRAM driver map a page and remember the result in g_cache; register accesses write the page
// port directly and finish with VdRegRestore. Since either route, or another user of the VRAM
// driver, can change what the slot shows, a remembered mapping is compared with the board's
// current page before it is used.
constexpr uint32_t kPage = 0x2000;

struct MapCache {
  bool valid = false;
  uint32_t page = 0;   // DRAM page shown by slot 1 of window 0
  bool param = false;  // the parameter page is mapped
  FarPtr param_ptr;    // far pointer to parameter word 0
};
MapCache g_cache;

int Board() { return Vd()->board; }

// The valid flag alone is not enough: a page change made elsewhere leaves it set, so the page the
// slot shows now must match the remembered one too.
bool CacheHolds(uint32_t page) {
  return g_cache.valid && BoardSlotPage(Board(), 1) == g_cache.page && g_cache.page == page;
}

// Maps `addr` with VRAM function 0; false when the VRAM driver refuses.
bool MapAt(uint32_t addr, FarPtr* p) {
  Regs r;
  r.ax = 0x0000;
  r.dx = uint16_t(addr >> 16);
  r.bx = uint16_t(addr);
  VdVramCall(r);
  // Both flags drop before the carry test, so after a refused call nothing is remembered and the
  // next access maps again.
  g_cache.valid = false;
  g_cache.param = false;
  if (r.carry()) return false;
  *p = MakeFar(r.dx, r.bx);
  g_cache.valid = true;
  g_cache.page = addr >> 13;
  return true;
}

// Host pointer to `len` bytes of DRAM at `addr` (len <= 8 KB).
uint8_t* Dram(uint32_t addr, uint32_t len) {
  // Summed in 64 bits, so an address near 4 GB cannot wrap round and pass the test.
  if (uint64_t(addr) + len > BoardTotal(Board())) return nullptr;
  uint32_t page = addr >> 13;
  uint32_t off = addr & (kPage - 1);
  if (!CacheHolds(page)) {
    FarPtr p;
    if (!MapAt(addr, &p)) return nullptr;
  }
  // Slot 1 starts 8 KB into the window. Address 12345h is page 9, offset 345h, so it lies at
  // window + 2345h; a full 8 KB from there runs on into slot 2.
  uint32_t lin = BoardWindowLinear(Board(), 0) + kPage + off;
  return ArenaPtr(lin, len);
}

// Decodes a far pointer into a board window: slot and offset.
bool WindowSlot(FarPtr p, int* slot, uint16_t* off) {
  uint32_t lin = Linear(p);
  // Slots count 0-3 in window 0 and 4-7 in window 1: window 0 + 2022h gives slot 1, offset 22h.
  for (int w = 0; w < 2; ++w) {
    uint32_t base = BoardWindowLinear(Board(), w);
    if (lin >= base && lin < base + 4 * kPage) {
      *slot = 4 * w + int((lin - base) / kPage);
      *off = uint16_t(lin & (kPage - 1));
      return true;
    }
  }
  return false;
}

FarPtr ParamBase() {
  if (!g_cache.param || BoardSlotPage(Board(), 1) != (kBoardParamPage >> 13)) {
    FarPtr p;
    if (!MapAt(kBoardParamPage, &p)) return FarPtr{};
    g_cache.param = true;
    g_cache.param_ptr = p;
    // MapAt has just recorded a DRAM mapping; clearing it keeps the two kinds of mapping
    // exclusive.
    g_cache.valid = false;
  }
  return g_cache.param_ptr;
}

}  // namespace

void VdVramCall(Regs& r) { Int86(uint8_t(Vd()->base_int + 1), r); }

void VdForgetMapping() {
  g_cache.valid = false;
  g_cache.param = false;
}

void VdSaveMapping() {
  VdState* s = Vd();
  uint16_t d = s->save_depth;
  if (d < 4) {
    FarPtr a = VdFar(s->save_area[d]);
    Regs r;
    r.ax = 0x0200;
    r.dx = a.seg;
    r.bx = a.off;
    VdVramCall(r);
  }
  // The depth counts on past the four save areas so that each restore still pairs with its own
  // save; deeper levels make no VRAM call.
  s->save_depth = uint16_t(d + 1);
  VdForgetMapping();
}

void VdRestoreMapping() {
  VdState* s = Vd();
  if (s->save_depth == 0) return;
  uint16_t d = uint16_t(s->save_depth - 1);
  s->save_depth = d;
  if (d < 4) {
    FarPtr a = VdFar(s->save_area[d]);
    Regs r;
    r.ax = 0x0300;
    r.dx = a.seg;
    r.bx = a.off;
    VdVramCall(r);
  }
  VdForgetMapping();
}

bool VdRead(uint32_t addr, void* dst, uint32_t len) {
  auto* out = static_cast<uint8_t*>(dst);
  // Chunks follow the length, not page boundaries: 20000 bytes go as 8192, 8192 and 3616. When a
  // later chunk fails, the earlier ones have already been copied.
  while (len > 0) {
    uint32_t n = len < kPage ? len : kPage;
    uint8_t* p = Dram(addr, n);
    if (!p) return false;
    std::memcpy(out, p, n);
    out += n;
    addr += n;
    len -= n;
  }
  return true;
}

bool VdWrite(uint32_t addr, const void* src, uint32_t len) {
  auto* in = static_cast<const uint8_t*>(src);
  while (len > 0) {
    uint32_t n = len < kPage ? len : kPage;
    uint8_t* p = Dram(addr, n);
    if (!p) return false;
    std::memcpy(p, in, n);
    in += n;
    addr += n;
    len -= n;
  }
  return true;
}

uint16_t VdRd16(uint32_t addr) {
  // Zeroed first, because a refused read leaves the buffer untouched and the result must then be
  // 0.
  uint8_t b[2] = {};
  VdRead(addr, b, 2);
  return Get16(b);
}

uint32_t VdRd32(uint32_t addr) {
  uint8_t b[4] = {};
  VdRead(addr, b, 4);
  return Get32(b);
}

void VdWr16(uint32_t addr, uint16_t v) {
  uint8_t b[2];
  Put16(b, v);
  VdWrite(addr, b, 2);
}

void VdWr32(uint32_t addr, uint32_t v) {
  uint8_t b[4];
  Put32(b, v);
  VdWrite(addr, b, 4);
}

uint16_t VdParamGet(int n) {
  FarPtr base = ParamBase();
  int slot;
  uint16_t off;
  if (base.IsNull() || !WindowSlot(MakeFar(base.seg, uint16_t(base.off + 2 * n)), &slot, &off)) return 0;
  return BoardWindowRead16(Board(), slot, off);
}

void VdParamSet(int n, uint16_t v) {
  FarPtr base = ParamBase();
  int slot;
  uint16_t off;
  if (base.IsNull() || !WindowSlot(MakeFar(base.seg, uint16_t(base.off + 2 * n)), &slot, &off)) return;
  BoardWindowWrite16(Board(), slot, off, v);
}

void VdRegSelect(uint16_t page) { Out16(Vd()->page_port, page); }

uint16_t VdRegRead16(uint16_t off) { return BoardWindowRead16(Board(), 1, off); }

void VdRegWrite16(uint16_t off, uint16_t v) { BoardWindowWrite16(Board(), 1, off, v); }

// The board address is rebuilt from the page in slot 1: page 7D0h shifted left by 13 is FA0000h.
uint8_t VdRegRead8(uint16_t off) { return BoardRead8(Board(), (BoardSlotPage(Board(), 1) << 13) + off); }

void VdRegWrite8(uint16_t off, uint8_t v) { BoardWrite8(Board(), (BoardSlotPage(Board(), 1) << 13) + off, v); }

void VdRegRestore() {
  VdState* s = Vd();
  const VramInfoBlock* info = ArenaAt<VramInfoBlock>(Linear(MakeFar(s->info_seg, s->info_off)));
  // The info block counts 8 KB pages while the port takes the address divided by 256, hence the
  // shift by 5: page 7F0h becomes FE00h.
  Out16(s->page_port, uint16_t(info->page << 5));
}
