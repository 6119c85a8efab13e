// Display modes, key modes and the board's output stage.
//
// Definitions:
//   mode word   mode flags (1 mode 1, 31h mode 2, 33h mode 4) OR key bits;
//               bits 2-3 choose the output word, bit 1 and bits 4-5 the
//               output timing.
//   set-up      monitor kind, Y/C, PAL and single-monitor flags: the
//               command-line values, or NTSC Y/C / PAL forced by service 36.
//
// Invariants:
//   1. A refused mode or key request changes nothing: every check runs on
//      the values the request would give before any of them is kept.
//   2. Key mode 4 holds the display mode at 4 until the hardware set-up
//      clears the key mode.
//   3. A mode set-up leaves the command lists as it found them: it ends
//      with the run value OR bit 0 of the start word in force before it.
#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_pool.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

namespace {

// Register templates, registers in the order C V T U R S N O J I H E G F K
// L M Q P D.
constexpr uint32_t kTemplateA[20] = {0x764800, 0x41A13F, 0x000000, 0x00404D, 0x416266, 0x03605A, 0x02005A,
                                     0x20025A, 0xFFF0F0, 0xFFF0E0, 0x8007FF, 0x093430, 0x000000, 0x808010,
                                     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x007800};
constexpr uint32_t kTemplateASingle[20] = {0x764800, 0x41A13F, 0x000000, 0x00404D, 0x416266, 0x03605A, 0x01E05A,
                                           0x1FE25A, 0xFFF0F0, 0xFFF0E0, 0x8007FF, 0x093430, 0x000000, 0x808010,
                                           0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x007800};
constexpr uint32_t kTemplateB[20] = {0x760000, 0x41A13F, 0x000000, 0x00404D, 0x41626C, 0x036060, 0x01E060,
                                     0x1FE260, 0xFFF0F0, 0xFFF0E0, 0x8007FF, 0x093430, 0x000000, 0x808010,
                                     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x007800};
constexpr uint32_t kTemplateC[20] = {0x360800, 0x20D1C6, 0x006000, 0x00C044, 0x20D382, 0x026066, 0x00F06F,
                                     0x0FF36F, 0xFFF04B, 0xFFF006, 0x8007FF, 0x0EB430, 0x000000, 0x808010,
                                     0xFFFFFF, 0x01204C, 0x107070, 0x000183, 0x012022, 0x00D01E};
constexpr uint32_t kTemplateD[20] = {0x360800, 0x27146E, 0x005000, 0x00A0A7, 0x27189A, 0x031168, 0x01417B,
                                     0x13387B, 0xFFF250, 0xFFF300, 0x8007FF, 0x0F742A, 0x000000, 0x808010,
                                     0xFFFFFF, 0x000000, 0xFFFFFF, 0x0003C8, 0x00F052, 0x00781C};

struct Setup {
  uint16_t kind, yc, pal, single, key_mode, display_mode;
};

// Key mode asked -> kept and key bits; 0 or the refusal.
uint16_t KeyBits(const Setup& su, uint16_t asked, uint16_t* kept, uint16_t* bits) {
  bool k_allowed = Vd()->option_flags & 1;
  switch (asked) {
    case 0:
      *kept = k_allowed ? 2 : 1;
      *bits = k_allowed ? 0 : 4;
      return 0;
    case 1:
      *kept = 1;
      *bits = 4;
      return 0;
    case 2:
      if (!k_allowed) return kVdNoMode;
      *kept = 2;
      *bits = 0;
      return 0;
    case 4:
      if (su.display_mode != 4) return kVdNotAllowed;
      *kept = 4;
      *bits = 8;
      return 0;
    default:
      return kVdBadArg;
  }
}

uint16_t OutputWord(uint16_t mode_word) {
  static const uint16_t kWords[4] = {0x00FF, 0x04FF, 0x02FF, 0x06FF};
  return kWords[(mode_word >> 2) & 3];
}

// Timing registers (control page selected, interrupts off).
void WriteTiming(uint16_t a, uint16_t v, uint16_t c, uint16_t h) {
  uint16_t lo = VdRegRead16(kVdCtlTiming);
  VdRegWrite16(kVdCtlTimingA, a);
  VdRegWrite16(kVdCtlTimingV, v);
  VdRegWrite16(kVdCtlTiming, uint16_t((c & ~0x70) | (lo & 0x70)));
  VdRegWrite16(kVdCtlTiming + 2, h);
}

void TimingFromMode(uint16_t mode_word) {
  uint16_t b = (mode_word >> 1) & 1, k = (mode_word >> 4) & 3;
  if (k == 0) return WriteTiming(0x7C, 0x2A, 0x680C, 0x10);
  if (b == 0) return WriteTiming(0x47E, 0x11C, Vd()->key_mode == 2 ? 0x000C : 0x680C, 0x10);
  WriteTiming(0x4FE, 0x64, 0x870C, 0x10);
}

void ControlPort(uint8_t clear, uint8_t set) {
  uint16_t port = Vd()->control_port;
  Out8(port, uint8_t((In8(port) & ~clear) | set));
}

void OutputOn() { ControlPort(0x01, 0x80); }

// Step 8 of the mode set-up: timing, then (unless `timing_only`) the output
// word and the control port bits.
void ProgramOutput(bool timing_only) {
  VdState* s = Vd();
  uint16_t f = PushF();
  Cli();
  VdRegSelect(kVdPageControl);
  if (s->yc) {
    WriteTiming(0x7C, 0x2A, 0x000C, 0x10);
    if (!timing_only) VdRegWrite16(kVdCtlOutput, 0x00FF);
  } else if (s->pal) {
    WriteTiming(0x1C4, 0x7E, 0x0009, 0x10);
    if (!timing_only) VdRegWrite16(kVdCtlOutput, 0x00FF);
  } else if (s->single) {
    WriteTiming(0x4FE, 0x0A, 0x060C, 0x12);
    if (!timing_only) VdRegWrite16(kVdCtlOutput, 0x06FF);
  } else {
    TimingFromMode(s->mode_word);
    if (!timing_only)
      VdRegWrite16(kVdCtlOutput, s->display_mode == 4 ? uint16_t(0x200 + s->key_index) : OutputWord(s->mode_word));
  }
  VdRegRestore();
  PopF(f);
  if (timing_only) return;
  if (s->yc)
    ControlPort(uint8_t(~0x5E), 0);
  else if (s->pal)
    ControlPort(uint8_t(~0x5E), 0x20);
}

}  // namespace

const uint32_t* VdTemplate(uint16_t* max_width) {
  VdState* s = Vd();
  if (s->single && s->monitor_kind == 2) {
    *max_width = 512;
    return kTemplateASingle;
  }
  if (s->pal) {
    *max_width = 1842;
    return kTemplateD;
  }
  if (s->monitor_kind == 1) {
    *max_width = 768;
    return s->display_mode == 4 ? nullptr : kTemplateC;
  }
  *max_width = 512;
  return s->display_mode == 4 ? kTemplateA : kTemplateB;
}

void VdOutputOff() {
  VdRegSelect(kVdPageControl);
  VdRegWrite8(kVdCtlByte, uint8_t(VdRegRead8(kVdCtlByte) & ~0x06));
  VdRegRestore();
  ControlPort(0x81, 0);
}

void VdProgramMode(uint16_t mode_word, bool timing) {
  VdRegSelect(kVdPageControl);
  if (timing) TimingFromMode(mode_word);
  VdRegWrite16(kVdCtlOutput, OutputWord(mode_word));
  VdRegRestore();
}

uint16_t VdSetMode(uint16_t m) {
  VdState* s = Vd();
  // Steps 1-4 on the values the request would give; nothing is kept yet.
  Setup su{s->monitor_kind, s->yc, s->pal, s->single, s->key_mode, s->display_mode};
  if (m & 0x10) {
    m = uint16_t(m & ~0x10);
    su.single = 0;
    su.kind = 1;
    su.yc = 1;
  } else if (m & 0x20) {
    m = uint16_t(m & ~0x20);
    su.single = 0;
    su.kind = 1;
    su.pal = 1;
  } else {
    if (m == 4) su.key_mode = su.display_mode = 4;
    su.yc = s->cmd_yc;
    su.pal = s->cmd_pal;
    su.kind = s->cmd_monitor_kind;
    su.single = s->cmd_single;
  }
  if (su.key_mode == 4 && m != 4) return kVdNotAllowed;
  if (m == 0) m = su.kind == 2 ? 2 : 1;
  uint16_t mode_flags;
  if (m == 1) {
    if (su.kind != 1) return kVdNoMode;
    mode_flags = 0x01;
  } else if (m == 2) {
    if (su.kind != 2) return kVdNoMode;
    mode_flags = 0x31;
  } else if (m == 4) {
    if (su.kind != 2 || !(s->option_flags & 1)) return kVdNoMode;
    mode_flags = 0x33;
  } else {
    return kVdBadArg;
  }
  uint16_t kept = 0, bits = 0;
  uint16_t st = KeyBits(su, su.key_mode, &kept, &bits);
  if (st) return st;
  // The request is good: keep it and rebuild the display.
  s->monitor_kind = su.kind;
  s->yc = su.yc;
  s->pal = su.pal;
  s->single = su.single;
  s->hbase = 0x30;
  s->key_mode = kept;
  uint16_t f = PushF();
  Cli();
  VdOutputOff();
  s->mode_word = uint16_t(mode_flags | bits);
  s->display_mode = m;
  // The command lists pause while the display is rebuilt (1 halts the
  // processor where it is) and are given back as they were: running lists
  // go on, halted ones stay halted.
  uint16_t lists = s->last_start;
  VdWriteStart(1);
  s->pending_off = s->pending_seg = 0;
  s->pending_mode_set = 0;
  VdParamSet(217, m == 1 ? 0xFFDF : 0xFFF7);
  PopF(f);
  VdPoolInit();
  s->shown_port = -1;
  s->shown_screen = -1;
  for (VdSlot& sl : s->slots) sl = VdSlot{};
  st = VdMakeDefaults();
  if (st) return st;
  st = VdPortShow(1);
  if (VdFailed(st)) return st;
  f = PushF();
  Cli();
  s->frame_mask = 0x4000;
  s->run_value = kVdRunValue;
  VdWriteStart(uint16_t(s->run_value | (lists & 1)));
  PopF(f);
  ProgramOutput(false);
  s->mode_change = 1;
  OutputOn();
  VdOutputOff();
  s->mode_change = 0;
  ProgramOutput(true);
  OutputOn();
  st = VdPortShow(1);
  if (s->monitor_kind == 1) {
    f = PushF();
    Cli();
    VdRegSelect(kVdPageControl);
    VdRegWrite8(kVdCtlByte, uint8_t(VdRegRead8(kVdCtlByte) | 0x10));
    VdRegRestore();
    PopF(f);
  }
  return VdFailed(st) ? st : 0;
}

uint16_t VdSetKey(uint16_t k) {
  VdState* s = Vd();
  Setup su{s->monitor_kind, s->yc, s->pal, s->single, s->key_mode, s->display_mode};
  uint16_t kept = 0, bits = 0;
  uint16_t st = KeyBits(su, k, &kept, &bits);
  if (st) return st;
  uint16_t f = PushF();
  Cli();
  s->key_mode = kept;
  s->pending_mode = uint16_t((s->mode_word & ~0x0C) | bits);
  s->pending_mode_set = 1;
  PopF(f);
  return 0;
}

uint16_t VdStop() {
  VdState* s = Vd();
  uint16_t f = PushF();
  Cli();
  uint8_t bit = uint8_t(1 << (s->irq_vector & 7));
  Out8(0xA1, uint8_t(In8(0xA1) | bit));
  VdWriteStart(0);
  PopF(f);
  return 0;
}
