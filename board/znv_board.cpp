// Finding and calling the board's resident drivers (see znv_board.h).
//
// Invariants:
//   1. The VRAM wrappers issue INT B+1 only after a search found a "VRAM"
//      device; a failed search is tried again at the next call.
//   2. VidDrvCall runs the driver with interrupts disabled and leaves the
//      interrupt flag as the caller had it.
//   3. Call frames live in the driver-area block "VIDCALL" (real-mode
//      reachable), one per nesting level: a frame callback may call the
//      driver while a call is running.
#include "board/znv_board.h"

#include <cctype>
#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"

int vboard = 0;

namespace {

constexpr int kFrameWords = 16;  // two return words, the service, 13 argument words
constexpr int kFrameLevels = 8;
constexpr uint32_t kFrameBytes = kFrameWords * 2;

int g_vram_int = -1;
FarPtr g_video_entry;
ZnvBoardInitFn g_board_init = ZnvBoardInitDefault;
FarPtr g_dev_routine;
int g_call_depth = 0;
FarPtr g_vram_entry;

bool IsVramName(const uint8_t* name) {
  static const char kVram[] = "VRAM";
  for (int i = 0; i < 4; ++i)
    if (toupper(name[i]) != kVram[i]) return false;
  return name[4] == 0;
}

// The VRAM interrupt, searching for it when it is not known yet.
bool VramInterrupt(uint8_t* n) {
  if (g_vram_int < 0) {
    int saved = vboard;
    vboard = 0;
    int b = ZnvGetSwIntBase();
    vboard = saved;
    if (b < 0) {
      StdErrLog(kVramNoDevice);
      return false;
    }
    g_vram_int = (b + 1) & 0xFF;
  }
  *n = uint8_t(g_vram_int);
  return true;
}

// The VRAM driver with AH the function: through the entry of the selected
// board when one is stored (VramSetEntry), else INT B+1 of the first board.
// The driver's status (AX with carry, logged) or 0.
int VramIntCall(Regs& r) {
  if (ThunkCallable(g_vram_entry)) {
    if (VramCall(r.ah(), r)) return 0;
    return StdErrLog(int16_t(r.ax));
  }
  uint8_t n = 0;
  if (!VramInterrupt(&n)) return -1;
  Int86(n, r);
  if (!r.carry()) return 0;
  return StdErrLog(int16_t(r.ax));
}

// VRAM function 0 or 1 through the entry.
int MapCall(uint8_t function, uint16_t addr_low, uint16_t addr_high, FarPtr* out) {
  Regs r;
  r.bx = addr_low;
  r.dx = addr_high;
  if (!VramCall(function, r)) return r.ax;
  *out = MakeFar(r.dx, r.bx);
  return 0;
}

// VRAM function 2 or 3 with DX:BX the save area.
int AreaCall(uint8_t function, FarPtr area) {
  Regs r;
  r.bx = area.off;
  r.dx = area.seg;
  return VramCall(function, r) ? 0 : r.ax;
}

}  // namespace

int ZnvGetSwIntBase() {
  int wanted = vboard;
  vboard = 0;
  Regs r;
  r.ax = 0x5200;
  Int86(0x21, r);
  uint32_t p = Linear(MakeFar(r.es, uint16_t(r.bx + 0x22)));
  int seen = 0;
  for (int guard = 0; guard < 256 && ArenaValid(p, 0x14); ++guard) {
    const uint8_t* h = ArenaPtr(p, 0x14);
    if ((Get16(h + 4) & 0x8000) && IsVramName(h + 10) && seen++ == wanted) return Get16(h + 0x12);
    FarPtr next = MakeFar(Get16(h + 2), Get16(h));
    if (next.off == 0xFFFF) break;
    p = Linear(next);
  }
  return -1;
}

int VramIntMap(uint16_t addr_low, uint16_t addr_high, FarPtr* out) {
  Regs r;
  r.ax = 0x0000;
  r.bx = addr_low;
  r.dx = addr_high;
  int st = VramIntCall(r);
  if (st == 0) *out = MakeFar(r.dx, r.bx);
  return st;
}

int VramMapPtr(uint32_t addr, FarPtr* out) { return VramIntMap(uint16_t(addr), uint16_t(addr >> 16), out); }

int VramIntXfer(uint16_t host_off, uint16_t host_seg, uint16_t addr_low, uint16_t addr_high, uint16_t count,
                uint16_t direction) {
  Regs r;
  r.ax = 0x0600;
  r.es = host_seg;
  r.di = host_off;
  r.bx = addr_low;
  r.dx = addr_high;
  r.cx = count;
  r.si = direction;
  return VramIntCall(r);
}

int VramIntInfo(uint16_t selector, uint32_t* out) {
  Regs r;
  r.ax = 0x0800;
  int st = VramIntCall(r);
  if (st != 0) return st;
  uint32_t b = Linear(MakeFar(r.dx, r.bx));
  switch (selector) {
    case kVramInfoIrq:
      *out = Peek8(b + 12);
      break;
    case kVramInfoVariant:
      *out = Peek8(b + 13);
      break;
    case kVramInfoWindow:
      *out = Peek16(b + 36);
      break;
    case kVramInfoTotal:
      *out = Peek32(b + 24);
      break;
    case kVramInfoAvailable:
      *out = Peek32(b + 28);
      break;
    default:
      return StdErrLog(StdErrParmGet);
  }
  return 0;
}

namespace {

// The bytes of a transfer of `count` bytes at `addr` that lie in board
// memory (the information block's total); -1 when the driver cannot say.
int32_t InDram(uint32_t addr, int32_t count) {
  uint32_t total = 0;
  if (VramIntInfo(kVramInfoTotal, &total) != 0) return -1;
  if (addr >= total) return 0;
  return uint64_t(addr) + uint32_t(count) > total ? int32_t(total - addr) : count;
}

// A transfer that would leave board memory stops at its end: the driver's
// status for a range leaving DRAM is logged and the result is -1.
int32_t LeftDram() {
  StdErrLog(kVramLeavesDram);
  return -1;
}

}  // namespace

int32_t VramLoadFile(const char* name, uint32_t addr, int32_t count, int32_t offset) {
  if (count <= 0) return 0;
  int32_t fits = InDram(addr, count);
  if (fits <= 0) return fits < 0 ? -1 : LeftDram();
  int h = StdOpen(name, StdORdOnly | StdOBinary, 0);
  if (h < 0) return -1;
  StdFileSet(h, 0, 512);
  if (StdSeek(h, offset, 0) < 0) {
    StdClose(h);
    return -1;
  }
  int32_t done = 0;
  while (done < fits) {
    uint32_t piece = uint32_t(fits - done) < kVramPiece ? uint32_t(fits - done) : kVramPiece;
    FarPtr p;
    if (VramMapPtr(addr + uint32_t(done), &p) != 0) break;
    int32_t got = StdRead(h, ArenaPtr(p, piece), piece);
    if (got < 0) {
      StdClose(h);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  StdClose(h);
  if (done == fits && fits < count) return LeftDram();
  return done;
}

int32_t VramSaveFile(const char* name, uint32_t addr, int32_t count, int32_t offset) {
  int32_t fits = count > 0 ? InDram(addr, count) : 0;
  if (fits < 0) return -1;
  if (count > 0 && fits == 0) return LeftDram();  // the file is not touched
  int flags = StdOWrOnly | StdOBinary | (offset <= 0 ? StdOCreat : 0) | (offset == 0 ? StdOTrunc : 0);
  int h = StdOpen(name, flags, StdSRead | StdSWrite);
  if (h < 0) return -1;
  if (StdSeek(h, offset < 0 ? 0 : offset, offset < 0 ? 2 : 0) < 0) {
    StdClose(h);
    return -1;
  }
  int32_t done = 0;
  while (done < fits) {
    uint32_t piece = uint32_t(fits - done) < kVramPiece ? uint32_t(fits - done) : kVramPiece;
    FarPtr p;
    if (VramMapPtr(addr + uint32_t(done), &p) != 0 || StdWrite(h, ArenaPtr(p, piece), piece) != int32_t(piece)) {
      StdClose(h);
      return -1;
    }
    done += int32_t(piece);
  }
  if (StdClose(h) != StdOk) return -1;
  if (fits < count) return LeftDram();
  return done;
}

void VidDrvSetEntry(FarPtr entry) { g_video_entry = entry; }
FarPtr VidDrvEntry() { return g_video_entry; }

uint32_t VidDrvCall(uint16_t service, std::initializer_list<uint16_t> args) {
  if (g_call_depth >= kFrameLevels || args.size() > kFrameWords - 3)
    MachineFault("video driver call %u: %s", service,
                 g_call_depth >= kFrameLevels ? "nested too deep" : "too many arguments");
  uint32_t frame =
      uint32_t(MachineDriverSegment("VIDCALL", kFrameBytes * kFrameLevels)) * 16 + uint32_t(g_call_depth) * kFrameBytes;
  ArenaFill(frame, 0, kFrameBytes);
  Poke16(frame + 4, service);
  uint32_t at = frame + 6;
  for (uint16_t a : args) {
    Poke16(at, a);
    at += 2;
  }
  uint16_t flags = PushF();
  Cli();
  Regs r;
  FarPtr f = FarFromLinear(frame);
  r.es = f.seg;
  r.bx = f.off;
  r.flags = flags;
  ++g_call_depth;
  VidDrvJump(r);
  --g_call_depth;
  PopF(flags);
  return (uint32_t(r.dx) << 16) | r.ax;
}

void VidDrvJump(Regs& r) { CallFar(g_video_entry, r); }

int VramSetEntry(FarPtr entry) {
  g_vram_entry = entry;
  return 0;
}

FarPtr VramEntry() { return g_vram_entry; }

bool VramCall(uint8_t function, Regs& r) {
  r.set_ah(function);
  if (!ThunkCallable(g_vram_entry)) {
    r.ax = uint16_t(kVramNoDevice);
    r.set_carry(true);
    return false;
  }
  uint16_t flags = PushF();
  Cli();
  r.flags = flags;
  CallFar(g_vram_entry, r);
  PopF(flags);
  return !r.carry();
}

int VramMap(uint16_t addr_low, uint16_t addr_high, FarPtr* out) { return MapCall(0, addr_low, addr_high, out); }
int VramMapSecond(uint16_t addr_low, uint16_t addr_high, FarPtr* out) {
  return MapCall(1, addr_low, addr_high, out);
}
int VramSaveMap(FarPtr area) { return AreaCall(2, area); }
int VramRestoreMap(FarPtr area) { return AreaCall(3, area); }

uint16_t VramTransfer(FarPtr host, uint32_t addr, uint32_t count, bool to_board) {
  Regs r;
  r.set_al(0);
  r.es = host.seg;
  r.di = host.off;
  r.bx = uint16_t(addr);
  r.dx = uint16_t(addr >> 16);
  r.cx = uint16_t(count);
  r.si = uint16_t(((count >> 16) & 0x7FFF) | (to_board ? kVramHostToBoard : 0));
  VramCall(6, r);
  return r.ax;
}

uint32_t VidDrvCallInit(uint16_t service, std::initializer_list<uint16_t> args) {
  if (g_video_entry.IsNull() && (g_board_init() < 0 || g_video_entry.IsNull())) return 0xFFFFFFFFu;
  return VidDrvCall(service, args);
}

void ZnvSetBoardInit(ZnvBoardInitFn fn) { g_board_init = fn ? fn : ZnvBoardInitDefault; }

int ZnvBoardInitDefault() {
  vboard = 0;
  int b = ZnvGetSwIntBase();
  if (b < 0) return StdErrLog(kVidNoVram);
  uint32_t handler = Linear(GetVector(uint8_t(b)));
  if (handler < 12 || Peek16(handler - 2) != kVidDrvSignature) return StdErrLog(kVidNoBoard);
  VidDrvSetEntry(PeekFar(handler - 6));
  return 0;
}

int32_t StdIoctl(int handle, int subfunction, uint16_t buf_off, uint16_t buf_seg, uint16_t count) {
  Regs r;
  r.ax = uint16_t(0x4400 | (subfunction & 0xFF));
  r.bx = uint16_t(handle);
  r.cx = count;
  r.dx = buf_off;
  r.ds = buf_seg;
  Int86(0x21, r);
  if (r.carry()) return -int32_t(r.ax);
  return int32_t((uint32_t(r.dx) << 16) | r.ax);
}

uint16_t StdInWord(uint16_t port) { return In16(port); }
void StdOutWord(uint16_t port, uint16_t value) { Out16(port, value); }

void StdDevSetRoutine(FarPtr routine) { g_dev_routine = routine; }

int StdDevRequest(FarPtr request) {
  if (g_dev_routine.IsNull()) return -1;
  Regs r;
  r.es = request.seg;
  r.bx = request.off;
  CallFar(g_dev_routine, r);
  return 0;
}

void ZnvResetForTest() {
  g_vram_int = -1;
  g_video_entry = FarPtr{};
  g_board_init = ZnvBoardInitDefault;
  g_dev_routine = FarPtr{};
  g_vram_entry = FarPtr{};
  g_call_depth = 0;
  vboard = 0;
}
