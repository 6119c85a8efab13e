// The board interrupt handler of the video driver: frame counting, the
// pending display list and mode word, the release countdowns, the
// display-processor error, and the frame callback.
//
// The sharing variant (board variant 2) tests the interrupt causes in bits
// 12-15 of the status word and passes an interrupt that is not the board's
// to the previous handler; the plain variant takes every interrupt.
#include "drivers/drivers.h"
#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

namespace {

void EndOfInterrupt(uint16_t vector) {
  Out8(0xA0, uint8_t(0x60 + (vector & 7)));
  Out8(0x20, 0x62);
}

void FrameCallback(uint16_t status) {
  VdState* s = Vd();
  FarPtr cb = VdHook(0);
  if (cb.IsNull()) return;
  s->call_frame[0] = status;
  FarPtr frame = VdFar(s->call_frame);
  Regs r;
  r.ax = status;
  r.ds = VdSegment();
  r.es = frame.seg;
  r.bx = frame.off;
  r.flags = PushF();
  CallFar(cb, r);
  VdForgetMapping();
}

void BoardInterrupt(Regs& r, bool sharing) {
  if (VdSegment() == 0) {  // no driver data: only acknowledge the line
    Out8(0xA0, 0x20);
    Out8(0x20, 0x20);
    return;
  }
  VdState* s = Vd();
  uint16_t vector = s->irq_vector;
  VdRegSelect(kVdPageParam);
  uint16_t status = 0;
  for (int k = 0; k < 4; ++k) status = uint16_t(status | VdRegRead16(2 * 128));
  if (sharing && !(status & 0xF000)) {
    s->other_count = uint16_t(s->other_count + 1);
    VdRegRestore();
    const VdShareHdr* sh = ArenaAt<VdShareHdr>(VdLinear(kVdShareHdrOffset));
    FarPtr prev = MakeFar(sh->prev_seg, sh->prev_off);
    if ((sh->flags & 0x80) || prev.IsNull())
      EndOfInterrupt(vector);
    else
      CallFar(prev, r);
    return;
  }
  if (!sharing) EndOfInterrupt(vector);
  bool skip = false;
  if (status & 0x1000) {
    if (s->mode_change) {
      s->mode_change_error = 1;
    } else {
      s->dp_error = 1;
      VdOutputOff();
      skip = true;
    }
  }
  if (!skip && (status & s->frame_mask)) {
    s->frame_count = uint16_t(s->frame_count + 1);
    VdApplyPending();
    if (s->pending_mode_set) {
      VdProgramMode(s->pending_mode, !sharing);
      s->mode_word = s->pending_mode;
      s->pending_mode_set = 0;
    }
    VdCountDown();
  }
  if (!skip && (status & 0x2000)) s->second_count = uint16_t(s->second_count + 1);
  if (sharing) EndOfInterrupt(vector);
  VdRegRestore();
  VdForgetMapping();
  FrameCallback(status);
}

}  // namespace

void VdSharingInterrupt(Regs& r, void*) { BoardInterrupt(r, true); }
void VdPlainInterrupt(Regs& r, void*) { BoardInterrupt(r, false); }
