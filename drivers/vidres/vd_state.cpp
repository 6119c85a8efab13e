// The resident block of the video driver and its record (see vd_state.h).
#include "drivers/vidres/vd_state.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

// Machine record "VIDRES": word 0 the resident block's segment.
uint32_t Record() { return MachineStateSlot("VIDRES", 16); }

}  // namespace

uint16_t VdSegment() { return Peek16(Record()); }

void VdSetSegment(uint16_t seg) { Poke16(Record(), seg); }

VdState* Vd() {
  uint16_t seg = VdSegment();
  if (seg == 0) MachineFault("the resident video driver is not installed");
  return ArenaAt<VdState>(uint32_t(seg) * 16 + kVdStateOffset);
}

FarPtr VdFar(const void* p) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(Vd());
  // The offset is taken from the start of the segment, so p must point into the state.
  uint32_t off = uint32_t(static_cast<const uint8_t*>(p) - base) + kVdStateOffset;
  return MakeFar(VdSegment(), uint16_t(off));
}

void VdPrint(const char* text) {
  VdState* s = Vd();
  size_t n = std::strlen(text);
  // Longer texts are cut to 255 characters, which leaves room for the end mark.
  if (n > sizeof s->msg - 1) n = sizeof s->msg - 1;
  std::memcpy(s->msg, text, n);
  s->msg[n] = '$';
  FarPtr p = VdFar(s->msg);
  Regs r;
  r.ax = 0x0900;
  r.ds = p.seg;
  r.dx = p.off;
  Int86(0x21, r);
  // The zero makes msg an ordinary C string again once DOS has printed it.
  s->msg[n] = 0;
}

namespace {

uint32_t ThunkGeneration(FarPtr p) {
  uint32_t lin = Linear(p);
  // 0 stands for no thunk: a null pointer, an address outside the arena or a missing F1h mark.
  if (p.IsNull() || !ArenaValid(lin, kThunkSize) || Peek8(lin) != 0xF1) return 0;
  return Peek32(lin + 4);
}

}  // namespace

void VdSetHook(int slot, FarPtr p) {
  VdState* s = Vd();
  s->hook[2 * slot] = p.off;
  s->hook[2 * slot + 1] = p.seg;
  s->hook_gen[slot] = ThunkGeneration(p);
}

FarPtr VdHook(int slot) {
  VdState* s = Vd();
  FarPtr p = MakeFar(s->hook[2 * slot + 1], s->hook[2 * slot]);
  if (p.IsNull()) return p;
  if (ThunkGeneration(p) != s->hook_gen[slot]) {
    // A changed generation means another thunk now occupies the address, so the hook is dropped
    // for good. One that is merely not callable at present gives null but stays stored.
    VdSetHook(slot, FarPtr{});
    return FarPtr{};
  }
  return ThunkCallable(p) ? p : FarPtr{};
}
