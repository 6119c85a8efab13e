// The Vid library's boards: the board table, initialisation, board select,
// reset, the driver stub and the hooks, and the DOS memory the driver reads.
//
// Definitions:
//   board table   for each board found: the 12 bytes in front of the video
//                 driver's handler (the driver entry is the far pointer at
//                 byte 6, the signature ABCDh at byte 10) and the handler
//                 of INT B+1 (the VRAM driver).
//   initialised   set once the board search found a board; the search and
//                 the adoption of the shown screen then never run again.
//
// Invariants:
//   1. While a board is current, its video entry and VRAM entry are the
//      ones the driver link (board/znv_board) uses.
//   2. Every walk or change of the port list, the shown screen and the
//      board selection runs between the enter and the leave hook.
#include <cstring>

#include "board/vid/vid_internal.h"
#include "board/znv_board.h"
#include "platform/machine/cpu.h"
#include "qvf/std_err.h"

VidState g_vid;

namespace {

constexpr int kScratchSlots = 8;
constexpr uint16_t kScratchParas = kScratchSlots * 64 / 16;

int InitForDriverLink() { return VidBoardInit(nullptr); }

// The library is the board start of the driver link in every program that
// links it (VidDrvCallInit runs it when no entry is known yet).
[[maybe_unused]] const bool g_installed = (ZnvSetBoardInit(InitForDriverLink), true);

void CallHook(int slot) {
  FarPtr p = g_vid.hook[slot];
  if (p.IsNull() || !ThunkCallable(p)) return;
  Regs r;
  r.flags = PushF();
  CallFar(p, r);
}

// Steps 2 and 3 of the initialisation: the board table. 0, E303h or E302h.
StdStatus FindBoards() {
  VidEnter();
  vboard = 0;
  int b = ZnvGetSwIntBase();
  if (b < 0) {
    VidLeave();
    return VidLog(kVidNoVram);
  }
  for (VidBoardEntry& e : g_vid.board) e = VidBoardEntry{};
  g_vid.count = 0;
  for (int n = 0; n < kVidMaxBoards; ++n) {
    uint32_t handler = Linear(GetVector(uint8_t(b)));
    if (handler < 12 || Peek16(handler - 2) != kVidDrvSignature) break;
    ArenaRead(handler - 12, g_vid.board[n].hdr, 12);
    g_vid.board[n].vram = GetVector(uint8_t(b + 1));
    g_vid.count = n + 1;
    vboard = n + 1;
    b = ZnvGetSwIntBase();
    if (b < 0) break;
  }
  VidLeave();
  return g_vid.count == 0 ? VidLog(kVidNoBoard) : StdStatus(0);
}

// Step 5 and 6: the screen the driver shows, kept when it is not the
// driver's default.
void AdoptShown() {
  VidHandle h = 0;
  if (VidPortCreate(&h) < 0) return;
  VidPort* p = VidPortOf(h);
  int16_t port = int16_t(VidCall(10, {uint16_t(p->port_desc), uint16_t(p->port_desc >> 16)}));
  int16_t screen = int16_t(VidCall(38, {uint16_t(p->screen_desc), uint16_t(p->screen_desc >> 16)}));
  if (port < 0 || screen < 0 || screen == kVidDefaultScreen || port == kVidDefaultPort) {
    // Its driver objects are the driver's own: nothing of them is freed.
    p->screen_handle = kVidDefaultScreen;
    p->port_handle = kVidDefaultPort;
    VidPortFree(h);
    return;
  }
  p->screen_handle = uint16_t(screen);
  p->port_handle = uint16_t(port);
  p->has_screen = 1;
  p->has_port = 1;
  VidHandle s = 0;
  if (VidScrCreate(&s, 1, &h) < 0) return;
  VidEnter();
  g_vid.shown = s;
  VidLeave();
}

}  // namespace

StdStatus VidLog(int status) {
  if (status < 0 || (status & 0x8000)) StdErrLog(int16_t(status));
  return StdStatus(status);
}

uint32_t VidCall(uint16_t service, std::initializer_list<uint16_t> args) {
  uint32_t r = VidDrvCallInit(service, args);
  if (r == 0xFFFFFFFFu && VidDrvEntry().IsNull())
    return uint16_t(g_vid.init_failure < 0 ? g_vid.init_failure : kVidNoBoard);
  return r;
}

StdStatus VidCallStatus(uint16_t service, std::initializer_list<uint16_t> args) {
  return VidLog(int16_t(VidCall(service, args)));
}

void VidEnter() { CallHook(2); }
void VidLeave() { CallHook(3); }

StdStatus VidDosAlloc(uint16_t paras, uint16_t* seg) {
  Regs r;
  r.ax = 0x4800;
  r.bx = paras;
  Int86(0x21, r);
  if (r.carry()) return VidLog(kVidNoMemory);
  *seg = r.ax;
  return 0;
}

void VidDosFree(uint16_t seg) {
  if (seg == 0) return;
  Regs r;
  r.ax = 0x4900;
  r.es = seg;
  Int86(0x21, r);
}

VidScratch::VidScratch() {
  if (g_vid.scratch_seg == 0 && VidDosAlloc(kScratchParas, &g_vid.scratch_seg) < 0) return;
  for (int k = 0; k < kScratchSlots; ++k)
    if (!(g_vid.scratch_busy & (1u << k))) {
      g_vid.scratch_busy = uint8_t(g_vid.scratch_busy | (1u << k));
      slot_ = k;
      ArenaFill(lin(), 0, 64);
      return;
    }
  VidLog(kVidNoMemory);
}

VidScratch::~VidScratch() {
  if (slot_ >= 0) g_vid.scratch_busy = uint8_t(g_vid.scratch_busy & ~(1u << slot_));
}

StdStatus VidBoardInit(const char* version) {
  ZnvSetBoardInit(InitForDriverLink);
  StdStatus result = 0;
  if (version && std::strcmp(version, kVidVersionText) != 0) result = VidLog(kVidVersion);
  if (!g_vid.initialised) {
    StdStatus st = FindBoards();
    if (st < 0) {
      g_vid.init_failure = st;
      return st;
    }
    g_vid.initialised = true;
    VidBoardSelect(0);
    uint16_t y = 0, v = 0, u = 0;
    if (VidRgbToYvu(&y, &v, &u, 0, 0, 0) == 0)
      g_vid.black = uint32_t(y & 0xFF) | uint32_t(v & 0xFF) << 8 | uint32_t(u & 0xFF) << 16;
    int16_t w24 = 0;
    if (VidGet(0, 0x4401, &w24) == 0) g_vid.status24 = w24;
    AdoptShown();
  }
  StdStatus st = VidScrFreeAll();
  return st < 0 ? st : result;
}

StdStatus VidBoardSelect(int n) {
  if (n < 0 || n >= g_vid.count) return VidLog(kVidBadValue);
  VidEnter();
  const VidBoardEntry& b = g_vid.board[n];
  VidDrvSetEntry(MakeFar(Get16(b.hdr + 8), Get16(b.hdr + 6)));
  VramSetEntry(b.vram);
  g_vid.current = n;
  VidLeave();
  return 0;
}

int VidBoardCurrent() { return g_vid.current; }
int VidBoardCount() { return g_vid.count; }
uint32_t VidBlack() { return g_vid.black; }

StdStatus VidResetAll() {
  StdStatus first = 0;
  auto keep = [&first](StdStatus st) {
    if (st < 0 && first >= 0) first = st;
  };
  for (int n = 0; n < g_vid.count; ++n) {
    keep(VidBoardSelect(n));
    for (uint16_t code = 0xC201; code <= 0xC204; ++code) keep(VidSet(0, code, 0));
    keep(VidScrFreeAll());
  }
  return first;
}

void VidResetForTest() {
  g_vid = VidState{};
  ZnvSetBoardInit(InitForDriverLink);
}
