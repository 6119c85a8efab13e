// Screens, ports and the release of what the display
// processor may still be reading (the display list itself: vd_dlist.cpp).
//
// Screen block (data of a pool block):
//   OFFSET SIZE DESCRIPTION
//   +2      2   offset of the end of the display-list area
//   +4      2   handle
//   +6      4   board address of the display list
//   +10     -   copy of the descriptor (42-byte header, then n entries)
//   (next multiple of 8)  the display list
// Port block (84 bytes): twelve (parameter, value) pairs ending with 0, 0;
// +56 screen handle, +58 screen block address, +62 the 22-byte descriptor.
//
// Life of a screen or port: created (kind 99 while built) -> live -> shown
// (flag bit 0) -> freed (bit 1) -> its slot expires two frames after it
// stops being shown (bit 0 cleared) -> reclaimed by the next allocation,
// free-all or wait.
//
// Invariants:
//   1. Only VdPortShow sets bit 0; only an expired release slot clears it.
//   2. A refused request leaves the pool, the table and the shown objects as
//      they were.
#include <cstring>
#include <vector>

#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_pool.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/board/board.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"

namespace {

constexpr uint32_t kDescHeader = 42;
constexpr int kMaxEntries = 16;
// The descriptor starts at +62 and takes 22 bytes, which makes 84.
constexpr uint32_t kPortBlock = 84;
// Entry k belongs to values[k] in VdPortCreate, so both lists must keep the same order. The
// twelfth pair of the block stays zero and ends the list.
constexpr uint16_t kPortPairs[11] = {214, 215, 212, 213, 216, 218, 219, 220, 222, 223, 221};

bool VideoMonitor() { return Vd()->monitor_kind == 1; }

// A live (not freed) record of the given kind, or false.
bool Live(int h, uint16_t kind, VdRecord* r) {
  // *r is filled for any valid handle, even when the kind or the freed bit then makes the result
  // false.
  if (!VdHandleValid(h)) return false;
  *r = VdHandleGet(h);
  return r->kind == kind && !(r->flags & kVdFlagFreed);
}

// Offsets count from the start of the descriptor copy, so the width at descriptor offset 30 is
// read from byte 40 of the block.
uint16_t ScreenWord(const VdRecord& scr, uint32_t off) { return VdRd16(scr.addr + 10 + off); }

// Empties every expired slot; true when at least one is empty afterwards.
bool EmptyExpired() {
  VdState* s = Vd();
  bool any_empty = false;
  for (VdSlot& sl : s->slots) {
    if (sl.record != 0 && sl.countdown == 0) {
      uint32_t rec = sl.record;
      // The flag is cleared straight in board memory through the stored record address. From here
      // on VdReclaim may take the record, provided it has been freed.
      VdWr16(rec + 2, uint16_t(VdRd16(rec + 2) & ~kVdFlagShown));
      sl.record = 0u;
    }
    if (sl.record == 0) any_empty = true;
  }
  return any_empty;
}

// Puts a handle record into a release slot (two frames), waiting for an
// expired slot when all are taken; 0 or 830Eh after the time-out.
uint16_t Release(int h) {
  VdState* s = Vd();
  uint32_t rec = VdHandleAddr(h);
  for (VdSlot& sl : s->slots)
    if (sl.record == rec) {
      // A record that already has a slot just gets its two frames again, so it does not occupy a
      // second one.
      sl.countdown = 2;
      return 0;
    }
  // One deadline covers the whole wait, however many frames pass before a slot expires.
  uint64_t deadline = VdWaitDeadline();
  for (;;) {
    for (VdSlot& sl : s->slots)
      if (sl.record == 0) {
        // Interrupts are off because the countdown is shared with the interrupt handler; record
        // and countdown change as one step.
        uint16_t f = PushF();
        Cli();
        sl.record = rec;
        sl.countdown = 2;
        PopF(f);
        return 0;
      }
    // True means a slot is now empty, so the next round finds it. Otherwise only another frame can
    // bring a countdown to 0.
    if (EmptyExpired()) continue;
    if (!VdWaitFrame(deadline)) return kVdUnsupported;
  }
}

void SetFlagBits(int h, uint16_t bits) {
  VdRecord r = VdHandleGet(h);
  r.flags |= bits;
  VdHandlePut(h, r);
}

// Port h leaves its screen's chain.
void Unlink(int h, const VdRecord& port) {
  uint16_t screen = VdRd16(port.addr + 56);
  if (!VdHandleValid(screen)) return;
  VdRecord scr = VdHandleGet(screen);
  // The newest port hangs on the screen record itself, so removing it changes the screen's link
  // and not another port's.
  if (scr.link == h) {
    scr.link = port.link;
    VdHandlePut(screen, scr);
    return;
  }
  // With a chain 5, 4, 1, removing 4 makes record 5 link to 1. The guard ends the walk if damaged
  // links form a loop.
  for (int k = scr.link, guard = 0; k != 0 && VdHandleValid(k) && guard < 4096; ++guard) {
    VdRecord r = VdHandleGet(k);
    if (r.link == h) {
      r.link = port.link;
      VdHandlePut(k, r);
      return;
    }
    k = r.link;
  }
}

}  // namespace

// Service 12 without its refusal of the default screen.
uint16_t VdFreeScreenRecord(int h);

uint16_t VdScreenCreate(FarPtr desc) {
  uint8_t head[kDescHeader];
  ArenaRead(Linear(desc), head, kDescHeader);
  if (head[7] & 0x20) return kVdNotAllowed;
  uint16_t n = Get16(head + 40);
  if (n > kMaxEntries) return kVdBadArg;
  uint32_t size = kDescHeader + 6u * n;
  // The size also goes into the caller's own descriptor. With 16 entries it is 48 + 96 = 144,
  // which still fits the single byte head[0].
  Poke16(Linear(desc), uint16_t(48 + 6 * n));
  head[0] = uint8_t(48 + 6 * n);
  head[1] = 0;
  // The handle comes before the block because the block stores it. Its kind 99 keeps the reclaim
  // pass inside VdPoolAlloc from touching the half-built record.
  int h = VdHandleAlloc();
  if (h < 0) return kVdNoRoom;
  // Without entries this gives 48 + 14 + 100 = 162 bytes, with 16 entries 48 + 96 + 14 + 300 =
  // 458. Passing d as both sizes keeps the whole block within one 2 KB page.
  uint32_t d = 48 + 6u * n + 14 + (n != 0 ? 300 : 100);
  uint32_t block;
  if (!VdPoolAlloc(d, d, &block)) {
    VdHandleFree(h);
    return kVdNoRoom;
  }
  std::vector<uint8_t> copy(size);
  std::memcpy(copy.data(), head, kDescHeader);
  if (n) ArenaRead(Linear(desc) + kDescHeader, copy.data() + kDescHeader, 6u * n);
  // Rounds up to a multiple of 8: for a block at 4096 without entries, 4096 + 10 + 42 = 4148
  // becomes 4152.
  uint32_t dl = (block + 10 + size + 7) & ~7u;
  VdWr16(block, 0);
  VdWr16(block + 2, uint16_t(d));
  VdWr16(block + 4, uint16_t(h));
  VdWr32(block + 6, dl);
  VdWrite(block + 10, copy.data(), size);
  // The record must name the block before VdBuildList runs, since that call gets only the handle.
  VdHandlePut(h, VdRecord{kVdKindScreen, 0, block, 0});
  uint16_t st = VdBuildList(h);
  if (st != 0) {
    // Calls the inner routine because VdScreenFree refuses handle 0, which the default screen has.
    // The screen was not shown, so the reclaim pass can release it at once.
    VdFreeScreenRecord(h);
    VdReclaim();
    return st;
  }
  return uint16_t(h);
}

uint16_t VdPortCreate(FarPtr desc, uint16_t screen) {
  VdRecord scr;
  // The cast turns words from 8000h up into negative handles, which VdHandleValid refuses.
  if (!Live(int16_t(screen), kVdKindScreen, &scr)) return kVdBadArg;
  uint8_t pd[22];
  ArenaRead(Linear(desc), pd, sizeof pd);
  uint16_t width = ScreenWord(scr, 30), depth = ScreenWord(scr, 34), flags = ScreenWord(scr, 28);
  uint32_t dl = VdRd32(scr.addr + 6);
  bool interlaced = flags & 0x100;
  int16_t w18 = int16_t(Get16(pd + 18)), w20 = int16_t(Get16(pd + 20));
  uint16_t fetch;
  // -1 asks for a fetch value chosen from the screen: a width of 640 gives 100h, or 200h when
  // interlaced; a width of 320 gives 80h or 100h.
  if (w18 == -1) {
    fetch = width > 512 ? (interlaced ? 0x200 : 0x100) : (interlaced ? 0x100 : 0x80);
  } else {
    if (w20 <= 0) return kVdBadArg;
    fetch = uint16_t(w20);
    if (VideoMonitor() && interlaced) fetch = uint16_t(w18);
  }
  uint32_t block;
  // A c of 0 lifts the 2 KB rule for this block. Here the block comes before the handle, so a
  // failed VdHandleAlloc has to give it back.
  if (!VdPoolAlloc(kPortBlock, 0, &block)) return kVdNoRoom;
  int16_t w10 = int16_t(Get16(pd + 10));
  // -1 derives the pitch from the screen. The result is rounded up to a power of two, at most
  // 4096: 640 pixels of 8 bits give 640 bytes and so a pitch of 1024.
  uint32_t pitch = w10 == -1 ? uint32_t(depth / 8) * width : uint16_t(w10);
  uint32_t p2 = 1;
  while (p2 < pitch && p2 < 4096) p2 <<= 1;
  pitch = p2;
  uint32_t first = Get32(pd + 6), second = Get32(pd + 14);
  uint32_t fetch_start = first;
  if (interlaced) {
    // Interlaced fetching starts one line further on and steps over every second line: with a
    // pitch of 512 and first at 0, fetch_start is 512 and the pitch becomes 1024.
    fetch_start += pitch;
    pitch *= 2;
  }
  const uint16_t values[11] = {uint16_t(first),
                               uint16_t(first >> 16),
                               uint16_t(fetch_start),
                               uint16_t(fetch_start >> 16),
                               uint16_t(pitch),
                               uint16_t(second),
                               uint16_t(second >> 16),
                               fetch,
                               uint16_t(dl),
                               uint16_t(dl >> 16),
                               0};
  uint8_t b[kPortBlock] = {};
  for (int k = 0; k < 11; ++k) {
    Put16(b + 4 * k, kPortPairs[k]);
    Put16(b + 4 * k + 2, values[k]);
  }
  Put16(b + 56, screen);
  Put32(b + 58, scr.addr);
  std::memcpy(b + 62, pd, sizeof pd);
  VdWrite(block, b, kPortBlock);
  int h = VdHandleAlloc();
  if (h < 0) {
    VdPoolFree(block);
    return kVdNoRoom;
  }
  scr = VdHandleGet(screen);
  // The new port becomes the head of the chain and takes over the old head as its link. If the
  // screen linked to 1 and h is 3, port 3 links to 1 and the screen to 3.
  VdHandlePut(h, VdRecord{kVdKindPort, 0, block, scr.link});
  scr.link = uint16_t(h);
  VdHandlePut(screen, scr);
  return uint16_t(h);
}

uint16_t VdPortShow(uint16_t port) {
  VdState* s = Vd();
  int old_screen = s->shown_screen, old_port = s->shown_port;
  int32_t old_height = -1;
  if (old_screen != -1) {
    VdRecord scr;
    if (!VdHandleValid(old_screen) || (scr = VdHandleGet(old_screen)).kind != kVdKindScreen) {
      VdPrint("Video driver: *** VRAM corrupted (s1)\r\n");
      return kVdCorrupt;
    }
    old_height = ScreenWord(scr, 32);
    // Without a video monitor, heights up to 240 count double, so 240 is compared as 480 below.
    if (!VideoMonitor() && old_height <= 240) old_height *= 2;
  }
  VdRecord pr;
  // The new port is checked before anything is released, so a bad handle leaves the shown pair
  // alone.
  if (!Live(int16_t(port), kVdKindPort, &pr)) return kVdBadArg;
  uint16_t screen = VdRd16(pr.addr + 56);
  uint8_t list[4 * kVdPendingPairs];
  VdRead(pr.addr, list, sizeof list);
  // Switching between two ports of one screen releases only the old port; the screen stays in use.
  if (old_screen != -1 && old_screen != screen) {
    uint16_t st = Release(old_screen);
    if (st) return st;
  }
  if (old_port != -1 && old_port != port) {
    uint16_t st = Release(old_port);
    if (st) return st;
  }
  SetFlagBits(port, kVdFlagShown);
  SetFlagBits(screen, kVdFlagShown);
  uint16_t f = PushF();
  Cli();
  // The pairs are copied into the resident block, so VdApplyPending does not read the port's
  // block.
  std::memcpy(s->pending, list, sizeof list);
  s->shown_port = int16_t(port);
  s->shown_screen = int16_t(screen);
  FarPtr pp = VdFar(s->pending);
  s->pending_off = pp.off;
  s->pending_seg = pp.seg;
  s->frame_count = 0xFFFE;
  // With nothing shown before, there is no picture to wait for and the list is applied at once.
  bool now = old_screen == -1;
  if (!now) {
    int32_t line = int16_t(VdParamGet(7));
    if (VideoMonitor())
      now = line < old_height - 20 || (line > old_height && line < 2 * (old_height - 10));
    else
      now = line < old_height - 40;
  }
  if (now) {
    VdApplyPending();
    s->frame_count = 0xFFFF;
  }
  PopF(f);
  return now ? 1 : 2;
}

void VdApplyPending() {
  VdState* s = Vd();
  // Leaves before the page is selected, so VdRegSelect and VdRegRestore stay paired.
  if (s->pending_off == 0 && s->pending_seg == 0) return;
  uint32_t at = Linear(MakeFar(s->pending_seg, s->pending_off));
  VdRegSelect(kVdPageParam);
  for (int k = 0; k < kVdPendingPairs; ++k) {
    uint16_t num = Peek16(at + 4 * k);
    if (num == 0) break;
    // Parameters are words, so number 214 is written at byte offset 428.
    VdRegWrite16(uint16_t(2 * num), Peek16(at + 4 * k + 2));
  }
  uint16_t start = uint16_t(s->run_value | s->last_start);
  VdRegWrite16(2 * 128, start);
  s->last_start = start;
  // A null pointer marks the list as done, so a second call writes nothing.
  s->pending_off = 0;
  s->pending_seg = 0;
  VdRegRestore();
}

void VdCountDown() {
  for (VdSlot& sl : Vd()->slots)
    if (sl.countdown > 0) sl.countdown = uint16_t(sl.countdown - 1);
}

uint16_t VdShownPort(FarPtr out) {
  VdState* s = Vd();
  VdRecord pr;
  if (s->shown_port == -1 || !VdHandleValid(s->shown_port) || (pr = VdHandleGet(s->shown_port)).kind != kVdKindPort)
    return kVdUnsupported;
  uint8_t pd[22];
  VdRead(pr.addr + 62, pd, sizeof pd);
  ArenaWrite(Linear(out), pd, sizeof pd);
  return uint16_t(s->shown_port);
}

uint16_t VdShownScreen(FarPtr out) {
  VdState* s = Vd();
  VdRecord scr;
  if (s->shown_screen == -1 || !VdHandleValid(s->shown_screen) ||
      (scr = VdHandleGet(s->shown_screen)).kind != kVdKindScreen)
    return kVdUnsupported;
  // 42 header bytes plus 16 entries of 6 make 138. All of them go to the caller, whatever the
  // number of stored entries.
  uint8_t b[138];
  VdRead(scr.addr + 10, b, kDescHeader);
  uint16_t n = Get16(b + 40);
  if (n == 16) {
    VdRead(scr.addr + 10 + kDescHeader, b + kDescHeader, 96);
  } else {
    for (int i = 0; i < 16; ++i) {
      uint8_t* e = b + kDescHeader + 6 * i;
      // Generated entry 5 reads 5, 0, 10h, 80h, 80h, 5.
      e[0] = uint8_t(i);
      e[1] = 0;
      e[2] = 0x10;
      e[3] = 0x80;
      e[4] = 0x80;
      e[5] = uint8_t(i);
    }
  }
  ArenaWrite(Linear(out), b, sizeof b);
  return uint16_t(s->shown_screen);
}

uint16_t VdPortFree(uint16_t port) {
  int h = int16_t(port);
  // Handles 0 and 1 are the default screen and port, which cannot be freed here.
  if (h < 2 || !VdHandleValid(h)) return kVdBadArg;
  VdRecord r = VdHandleGet(h);
  if (r.kind != kVdKindPort) return kVdBadArg;
  // Freeing twice succeeds without a second Unlink, as the port has already left its chain.
  if (r.flags & kVdFlagFreed) return 0;
  Unlink(h, r);
  r = VdHandleGet(h);
  r.flags |= kVdFlagFreed;
  VdHandlePut(h, r);
  return 0;
}

uint16_t VdScreenFree(uint16_t screen) {
  int h = int16_t(screen);
  if (h < 1) return kVdBadArg;
  return VdFreeScreenRecord(h);
}

uint16_t VdFreeScreenRecord(int h) {
  if (!VdHandleValid(h)) return kVdBadArg;
  VdRecord r = VdHandleGet(h);
  if (r.kind != kVdKindScreen) return kVdBadArg;
  if (r.flags & kVdFlagFreed) return 0;
  // Only marks the screen and its ports. Blocks and records stay until VdReclaim finds them freed
  // and no longer shown.
  r.flags |= kVdFlagFreed;
  VdHandlePut(h, r);
  for (int k = r.link, guard = 0; k != 0; ++guard) {
    if (!VdHandleValid(k) || guard > 4096 || VdHandleGet(k).kind != kVdKindPort) {
      VdPrint("Video driver: *** VRAM corrupted (dm)\r\n");
      return kVdCorrupt;
    }
    VdRecord pr = VdHandleGet(k);
    pr.flags |= kVdFlagFreed;
    VdHandlePut(k, pr);
    k = pr.link;
  }
  return 0;
}

uint16_t VdFreeAll() {
  VdState* s = Vd();
  uint16_t result = 0;
  for (int h = 2; h < VdHandleCount(); ++h) {
    // The shown pair and handles 0 and 1 survive. Ports freed along with their screen carry the
    // freed bit and are passed over when the loop reaches them.
    if (h == s->shown_port || h == s->shown_screen) continue;
    VdRecord r = VdHandleGet(h);
    if (r.kind == kVdKindFree || (r.flags & kVdFlagFreed)) continue;
    uint16_t st;
    if (r.kind == kVdKindScreen) {
      st = VdScreenFree(uint16_t(h));
    } else if (r.kind == kVdKindPort) {
      st = VdPortFree(uint16_t(h));
    } else {
      VdPrint("Video driver: *** VRAM corrupted (f)\r\n");
      st = kVdCorrupt;
    }
    // The first error is kept, but the remaining handles are still freed.
    if (result == 0) result = st;
  }
  uint16_t st = VdReclaim();
  if (result == 0) result = st;
  st = VdReclaim();
  if (result == 0) result = st;
  return result;
}

uint16_t VdWaitIdle() {
  uint64_t deadline = VdWaitDeadline();
  for (;;) {
    // Expired slots are emptied before each test, so the call returns without waiting when no
    // countdown is running.
    EmptyExpired();
    bool all = true;
    for (const VdSlot& sl : Vd()->slots) all = all && sl.record == 0;
    if (all) return 0;
    if (!VdWaitFrame(deadline)) return kVdUnsupported;
  }
}

uint16_t VdMakeDefaults() {
  VdState* s = Vd();
  // The descriptors are built in the staging buffer of the resident block.
  uint8_t* scratch = s->staging;
  std::memset(scratch, 0, 128);
  Put16(scratch + 30, 256);
  Put16(scratch + 32, 240);
  Put16(scratch + 34, 8);
  scratch[8] = 0x10;  // black: Y 16, V 128, U 128
  scratch[9] = 0x80;
  scratch[10] = 0x80;
  FarPtr sd = VdFar(scratch);
  // On a fresh pool the first two handles are 0 and 1. Another handle or an error word fails the
  // tests below.
  uint16_t h = VdScreenCreate(sd);
  if (h != 0) return kVdUnsupported;
  uint8_t* pd = scratch + 64;
  // -1 in both fields lets VdPortCreate derive them: a pitch of 256 bytes and a fetch value of
  // 80h.
  Put16(pd + 10, 0xFFFF);
  Put16(pd + 18, 0xFFFF);
  uint16_t p = VdPortCreate(VdFar(pd), 0);
  if (p != 1) return kVdUnsupported;
  return 0;
}

uint64_t VdWaitDeadline() { return ClockNow() + 500000; }

bool VdWaitFrame(uint64_t deadline) {
  if (ClockNow() >= deadline) return false;
  uint16_t count = Vd()->frame_count;
  // Any change ends the wait, so a counter that wraps or is set anew by VdPortShow counts as well.
  while (Vd()->frame_count == count) {
    if (ClockNow() >= deadline) return false;
    HostYield();
  }
  VdForgetMapping();
  return true;
}
