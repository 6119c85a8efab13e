// The video driver's service entry: the call frame, the hooks, the
// display-processor error report, and the table of 49 services.
#include "drivers/drivers.h"
#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/machine/cpu.h"

namespace {

// Turns a software interrupt into a call of one driver service. The entry copies the caller's
// frame into an argument block, runs hook 2, picks the service by its code, runs hook 3 and
// returns the result in DX:AX. Around the service it saves and restores the board-memory mapping,
// except for the calls handed on to the VRAM driver. Hooks, counters and the error flag live in
// the resident state and carry over from call to call.
constexpr int kServices = 49;

struct Args {
  uint16_t w[13] = {};  // w[1] .. w[12]
  FarPtr Ptr(int i) const { return MakeFar(w[i + 1], w[i]); }
  uint32_t Dword(int i) const { return uint32_t(w[i]) | uint32_t(w[i + 1]) << 16; }
};

void CallHook(int slot) {
  FarPtr p = VdHook(slot);
  if (p.IsNull()) return;
  Regs r;
  r.ds = VdSegment();
  r.flags = PushF();
  CallFar(p, r);
  // The hook is outside code that may have remapped board memory, so a remembered mapping can no
  // longer be relied on.
  VdForgetMapping();
}

void ReportError(const char* text) {
  VdState* s = Vd();
  if (!s->dp_error) return;
  VdPrint(text);
  // Cleared once printed, so the check after the service does not report the same error again.
  s->dp_error = 0;
}

// Writes three component words through three far pointers.
uint16_t Colour(uint16_t (*fn)(uint16_t, uint16_t, uint16_t, uint16_t*), const Args& a) {
  uint16_t out[3];
  uint16_t st = fn(a.w[1], a.w[2], a.w[3], out);
  if (st) return st;
  // The pointers start at words 4, 6 and 8. With an error status the function has already returned
  // and the caller's words stay untouched.
  for (int k = 0; k < 3; ++k) Poke16(Linear(a.Ptr(4 + 2 * k)), out[k]);
  return 0;
}

// VRAM functions 0-3 passed on: 0, or the VRAM driver's error code.
uint16_t VramPass(uint8_t fn, const Args& a) {
  Regs r;
  r.ax = uint16_t(fn << 8);
  if (fn <= 1) {
    uint32_t addr = a.Dword(1);
    r.dx = uint16_t(addr >> 16);
    r.bx = uint16_t(addr);
  } else {
    r.dx = a.w[2];
    r.bx = a.w[1];
  }
  VdVramCall(r);
  VdForgetMapping();
  if (r.carry()) return r.ax;
  // Only functions 0 and 1 hand back a far pointer in DX:BX; it is stored through the pointer in
  // words 3 and 4.
  if (fn <= 1) PokeFar(Linear(a.Ptr(3)), MakeFar(r.dx, r.bx));
  return 0;
}

uint16_t Reset() {
  Regs r;
  r.ax = 0x0700;
  VdVramCall(r);
  if (r.carry()) return r.ax;
  // Passing the status as 16 unsigned bits keeps DX at 0: a negative 8308h widened directly would
  // become FFFF8308h.
  return uint16_t(VdHardwareSetup());
}

uint32_t Service(uint16_t code, const Args& a) {
  VdState* s = Vd();
  switch (code) {
    case 0: {
      // The four hooks change with interrupts off, so no interrupt finds a half-replaced set; PopF
      // then brings back the earlier interrupt state.
      uint16_t f = PushF();
      Cli();
      for (int k = 0; k < 4; ++k) VdSetHook(k, a.Ptr(1 + 2 * k));
      PopF(f);
      return 0;
    }
    case 1:
      return VdFreeAll();
    case 2:
      return VdStatus(a.Ptr(1));
    case 3:
      return Reset();
    case 4:
      return VdScreenCreate(a.Ptr(1));
    case 8:
      return VdPortCreate(a.Ptr(1), a.w[3]);
    case 9:
      return VdPortShow(a.w[1]);
    case 10:
      return VdShownPort(a.Ptr(1));
    case 11:
      return VdPortFree(a.w[1]);
    case 12:
      return VdScreenFree(a.w[1]);
    case 13:
      return VramPass(0, a);
    case 14:
      return VramPass(1, a);
    case 15:
      return VramPass(2, a);
    case 16:
      return VramPass(3, a);
    case 17:
      return VdRun(a.w[1]);
    case 18:
      return VdHalt();
    case 19:
      return VdHaltPulse();
    case 20:
      return VdParamRead(a.w[1], a.Ptr(2));
    case 21:
      return VdParamWrite(a.w[1], a.Dword(2));
    case 22:
      return VdRoutineWrite(a.Ptr(1), a.w[3]);
    case 23:
      return VdRoutineRead(a.w[1], a.Ptr(2));
    case 24:
      return VdIndexedWrite(a.w[1], a.Dword(2));
    case 25:
      return VdIndexedRead(a.w[1], a.Ptr(2));
    case 28:
      return Colour(VdRgbToYvu, a);
    case 29:
      return Colour(VdYvuToRgb, a);
    case 30:
      return VdStop();
    case 32:
      return VdRoutineLoad(a.Dword(1), a.w[3], a.w[4]);
    case 36:
      return VdSetMode(a.w[1]);
    case 37:
      return VdWaitIdle();
    case 38:
      return VdShownScreen(a.Ptr(1));
    case 39:
      return s->frame_count;
    case 40:
      return s->second_count;
    case 41:
    case 42:
      return Colour(VdYvuPass, a);
    case 43:
      return Colour(VdYiqToYvu, a);
    case 44:
      return Colour(VdYvuToYiq, a);
    case 45:
      return s->mem_end - kVdReserved;
    case 46:
      return kVdReserved;
    case 47:
      return VdSetKey(a.w[1]);
    default:
      return kVdUnsupported;  // 5-7, 26, 27, 31, 33-35, 48 and codes past the table
  }
}

}  // namespace

void VdServiceEntry(Regs& r, void*) {
  uint16_t callers_flags = r.flags;
  Cli();
  uint32_t frame = Linear(MakeFar(r.es, r.bx));
  uint16_t code = Peek16(frame + 4);
  Args a;
  // Word 1 is at frame + 6 and word 12 at frame + 28. They are copied before hook 2 runs, so the
  // service works on the values as passed.
  for (int k = 1; k <= 12; ++k) a.w[k] = Peek16(frame + 4 + 2 * uint32_t(k));
  CallHook(2);
  ReportError("Video driver: *** VRAM corrupted (v2sd1)\r\n");
  // Services 13 to 16 go to the VRAM driver, and a mapping set up there has to outlast this call;
  // restoring the old one would undo it.
  bool keeps_mapping = code >= 13 && code <= 16;
  if (!keeps_mapping) VdSaveMapping();
  if (callers_flags & kFlagInterrupt) Sti();
  uint32_t result = code < kServices ? Service(code, a) : kVdUnsupported;
  Cli();
  if (!keeps_mapping) VdRestoreMapping();
  CallHook(3);
  ReportError("Video driver: *** VRAM corrupted (v2sd2)\r\n");
  r.ax = uint16_t(result);
  r.dx = uint16_t(result >> 16);
  r.flags = callers_flags;
  PopF(callers_flags);
}
