// The pool and the handle table (see vd_pool.h).
#include "drivers/vidres/vd_pool.h"

#include <cstdio>

#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_state.h"

namespace {

// Eight header bytes plus the distance dword at data - 4. Without a gap that dword sits at hdr +
// 8, just clear of the length at hdr + 4.
constexpr uint32_t kHeader = 12;
constexpr uint32_t kSplitAbove = 168;
constexpr uint32_t kRecord = 10;

uint32_t Top() { return Vd()->mem_end - kVdReserved; }
uint32_t Bottom() { return Vd()->table_bottom; }

void PutHeader(uint32_t hdr, uint16_t used, uint32_t len) {
  VdWr16(hdr, used);
  VdWr16(hdr + 2, kVdBlockTag);
  VdWr32(hdr + 4, len);
}

bool BlockOk(uint32_t hdr) {
  // The range tests come first, so the tag and length are read only from addresses inside the
  // pool.
  return hdr >= Vd()->mem_start && hdr + 8 <= Bottom() && VdRd16(hdr + 2) == kVdBlockTag && VdRd32(hdr + 4) >= 8;
}

}  // namespace

void VdPoolInit() {
  VdState* s = Vd();
  // With table_bottom at the top the table is empty and VdHandleCount gives 0.
  s->table_bottom = Top();
  PutHeader(s->mem_start, 0, Top() - s->mem_start);
  s->tail = s->mem_start;
}

bool VdPoolAlloc(uint32_t d, uint32_t c, uint32_t* data) {
  VdReclaim();
  VdState* s = Vd();
  for (uint32_t hdr = s->mem_start; hdr < Bottom();) {
    if (!BlockOk(hdr)) return false;
    uint32_t len = VdRd32(hdr + 4);
    uint32_t start = hdr + kHeader;
    // Moves the data to the next 2 KB boundary when its first c bytes would cross one: start 2000
    // with c 100 would end at 2100, so start becomes 2048. With c 0 it stays put.
    if ((start % 2048) + c > 2048) start = (start + 2047) & ~2047u;
    uint32_t need = (start - hdr) + d;
    if (VdRd16(hdr) == 0 && len >= need + kHeader) {
      VdWr16(hdr, 1);
      uint32_t rest = len - need;
      // A rest of 168 bytes or less stays in the used block, whose length then exceeds the need.
      // For 84 data bytes without a gap the need is 96; out of a block of 1000 the other 904
      // become a new free block.
      if (rest > kSplitAbove) {
        VdWr32(hdr + 4, need);
        PutHeader(hdr + need, 0, rest);
        if (s->tail == hdr) s->tail = hdr + need;
      } else if (s->tail == hdr) {
        // The last block is now wholly used, so the handle table cannot grow until a block next to
        // it is freed.
        s->tail = 0;
      }
      VdWr32(start - 4, start - hdr);
      *data = start;
      return true;
    }
    hdr += len;
  }
  return false;
}

uint16_t VdPoolFree(uint32_t data) {
  VdState* s = Vd();
  uint32_t hdr = data - VdRd32(data - 4);
  if (data < s->mem_start + kHeader || !BlockOk(hdr) || hdr >= data) {
    VdPrint("Video driver: *** VRAM corrupted (vf)\r\n");
    return kVdCorrupt;
  }
  VdWr16(hdr, 0);
  // Merge with a free block that ends right at this one.
  for (uint32_t p = s->mem_start; p < hdr;) {
    uint32_t len = VdRd32(p + 4);
    if (!BlockOk(p)) break;
    if (p + len == hdr) {
      if (VdRd16(p) == 0) {
        // Headers hold no backward link, hence the walk from the start. The earlier block absorbs
        // this one, and hdr moves to it so that the forward merge measures from the joined block.
        VdWr32(p + 4, len + VdRd32(hdr + 4));
        hdr = p;
      }
      break;
    }
    p += len;
  }
  // Then with the free block that follows.
  uint32_t next = hdr + VdRd32(hdr + 4);
  if (next < Bottom() && BlockOk(next) && VdRd16(next) == 0) {
    VdWr32(hdr + 4, VdRd32(hdr + 4) + VdRd32(next + 4));
    if (s->tail == next) s->tail = hdr;
  }
  // Brings the tail back when it was 0 because the last block had been wholly used.
  if (hdr + VdRd32(hdr + 4) == Bottom()) s->tail = hdr;
  return 0;
}

int VdHandleCount() { return int((Top() - Bottom()) / kRecord); }

// The address depends only on Top and h, so growing or trimming the table moves no record. The
// release slots rely on this, since they store record addresses.
uint32_t VdHandleAddr(int h) { return Top() - kRecord * uint32_t(h + 1); }

bool VdHandleValid(int h) { return h >= 0 && h < VdHandleCount(); }

VdRecord VdHandleGet(int h) {
  uint32_t a = VdHandleAddr(h);
  uint8_t b[kRecord] = {};
  VdRead(a, b, kRecord);
  VdRecord r;
  r.kind = Get16(b);
  r.flags = Get16(b + 2);
  r.addr = Get32(b + 4);
  r.link = Get16(b + 8);
  return r;
}

void VdHandlePut(int h, const VdRecord& r) {
  uint8_t b[kRecord];
  Put16(b, r.kind);
  Put16(b + 2, r.flags);
  Put32(b + 4, r.addr);
  Put16(b + 8, r.link);
  VdWrite(VdHandleAddr(h), b, kRecord);
}

int VdHandleAlloc() {
  VdState* s = Vd();
  for (int h = VdHandleCount() - 1; h >= 0; --h) {
    VdRecord r = VdHandleGet(h);
    if (r.kind == kVdKindFree) {
      VdHandlePut(h, VdRecord{kVdKindBusy, 0, 0, 0});
      return h;
    }
  }
  if (s->tail == 0) return -1;
  uint32_t len = VdRd32(s->tail + 4);
  // The new record takes the last 10 bytes of the tail, which must have at least 178 so that 168
  // remain.
  if (len < kRecord + kSplitAbove) return -1;
  VdWr32(s->tail + 4, len - kRecord);
  s->table_bottom = Bottom() - kRecord;
  int h = VdHandleCount() - 1;
  VdHandlePut(h, VdRecord{kVdKindBusy, 0, 0, 0});
  return h;
}

void VdHandleFree(int h) {
  if (!VdHandleValid(h)) return;
  VdHandlePut(h, VdRecord{});
  VdState* s = Vd();
  // Trims free records from the low end of the table and gives their bytes to the tail. A free
  // record with a used one below it stays as a hole, because a handle is a position.
  for (int k = 0; k <= h && VdHandleCount() > 0; ++k) {
    int last = VdHandleCount() - 1;
    if (VdHandleGet(last).kind != kVdKindFree || s->tail == 0) break;
    uint32_t len = VdRd32(s->tail + 4);
    if (s->tail + len != Bottom()) break;
    VdWr32(s->tail + 4, len + kRecord);
    s->table_bottom = Bottom() + kRecord;
  }
}

uint16_t VdReclaim() {
  for (int h = VdHandleCount() - 1; h >= 0; --h) {
    VdRecord r = VdHandleGet(h);
    if (r.kind == kVdKindFree || r.kind == kVdKindBusy) continue;
    if (!(r.flags & kVdFlagFreed) || (r.flags & kVdFlagShown)) continue;
    // The block goes first: if that fails, the record still names it. Freeing it may also restore
    // the tail, which VdHandleFree needs to shrink the table.
    uint16_t st = VdPoolFree(r.addr);
    if (st != 0) return st;
    VdHandleFree(h);
  }
  return 0;
}

bool VdPoolCheck(std::string* why) {
  VdState* s = Vd();
  auto fail = [&](const std::string& text, uint32_t at) {
    char hex[16];
    snprintf(hex, sizeof hex, " at %06Xh", at);
    *why = text + hex;
    return false;
  };
  bool tail_seen = s->tail == 0;
  uint32_t hdr = s->mem_start;
  for (int guard = 0; hdr < Bottom(); ++guard) {
    if (!BlockOk(hdr) || guard > 4096) return fail("damaged block", hdr);
    uint32_t len = VdRd32(hdr + 4);
    if (hdr + len > Bottom()) return fail("block past the handle table", hdr);
    if (hdr == s->tail) {
      if (VdRd16(hdr) != 0 || hdr + len != Bottom()) return fail("tail is not the free block at the table", hdr);
      tail_seen = true;
    }
    hdr += len;
  }
  if (hdr != Bottom()) return fail("blocks do not end at the handle table", hdr);
  if (!tail_seen) return fail("tail is not a block", s->tail);
  for (int h = 0; h < VdHandleCount(); ++h) {
    VdRecord r = VdHandleGet(h);
    // A record of kind 99 is skipped because its block may not exist yet.
    if (r.kind != kVdKindScreen && r.kind != kVdKindPort) continue;
    uint32_t block = r.addr - VdRd32(r.addr - 4);
    if (!BlockOk(block) || VdRd16(block) != 1)
      return fail("record " + std::to_string(h) + " has no used block", r.addr);
  }
  return true;
}
