// Vid colour values, the ports' colour tables and the driver service
// wrappers.
//
// 16-bit pixel of a colour value: bits 0-5 = Y >> 2, bits 6-10 = V >> 3,
// bits 11-15 = U >> 3. Colour-table entry i of a screen descriptor (at byte
// 42 + 6i): the word i, the value's low word, then a word with the value's
// byte 2 low and i high.
#include "board/vid/vid_internal.h"

namespace {

// Three bytes, Y in bits 0-7, V in 8-15 and U in 16-23. The top byte has no room in a table entry,
// whose last byte holds the index.
constexpr uint32_t kMaxColour = 0xFFFFFF;

// A colour service (three values, then three pointers): the three words it
// wrote, on success.
StdStatus ThreeOut(uint16_t service, uint16_t a, uint16_t b, uint16_t c, uint16_t* o1, uint16_t* o2,
                   uint16_t* o3) {
  // The driver writes its results through far pointers, so they need DOS memory. The constructor
  // logs its own failure, hence the plain return below.
  VidScratch out;
  if (!out.ok()) return kVidNoMemory;
  FarPtr p0 = out.at(0), p1 = out.at(2), p2 = out.at(4);
  StdStatus st = VidCallStatus(service, {a, b, c, p0.off, p0.seg, p1.off, p1.seg, p2.off, p2.seg});
  // Only a status of exactly 0 fills the outputs; otherwise the caller's variables keep their old
  // contents.
  if (st == 0) {
    *o1 = Peek16(out.lin(0));
    *o2 = Peek16(out.lin(2));
    *o3 = Peek16(out.lin(4));
  }
  return st;
}

// A 32-bit result a service wrote at the scratch area.
StdStatus DwordOut(uint16_t service, uint16_t index, uint32_t* result) {
  VidScratch out;
  if (!out.ok()) return kVidNoMemory;
  FarPtr p = out.at();
  StdStatus st = VidCallStatus(service, {index, p.off, p.seg});
  if (st == 0) *result = Peek32(out.lin());
  return st;
}

// The port's colour table, or an error (830Ah, 830Eh).
StdStatus TableOf(VidHandle h, uint32_t* sd) {
  const VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  *sd = VidSd(p);
  // DefaultDescriptors fills all sixteen entries but leaves this count at 0, so having entries in
  // memory is not enough to pass.
  if (Peek16(*sd + kSdEntries) != 16) return VidLog(kVidNoTable);
  return 0;
}

}  // namespace

StdStatus VidColorPack(uint32_t* out, int bits, int kind, uint32_t value) {
  uint32_t v = value;
  switch (bits) {
    case 32:
      break;
    case 8:
      // Kinds 1 and 2 set and clear bit 0, the lowest Y bit; kinds 3 and 4 do the same to bit 16,
      // the lowest U bit. 123456h becomes 123457h with kind 1 and 133456h with kind 3. Kind is
      // checked at this depth only.
      switch (kind) {
        case 0: break;
        case 1: v |= 1; break;
        case 2: v &= ~1u; break;
        case 3: v |= 0x10000; break;
        case 4: v &= ~0x10000u; break;
        default: return VidLog(kVidBadValue);
      }
      break;
    case 16:
      // 8040FFh gives Y 3Fh, V 8 and U 10h, packed as 823Fh.
      v = ((value & 0xFF) >> 2) | ((value >> 8 & 0xFF) >> 3) << 6 | ((value >> 16 & 0xFF) >> 3) << 11;
      break;
    default:
      return VidLog(kVidBadValue);
  }
  *out = v;
  return 0;
}

StdStatus VidColorUnpack(uint16_t low, uint16_t high, int bits, int, uint32_t* out) {
  switch (bits) {
    case 32:
    case 8:
      *out = uint32_t(high) << 16 | low;
      return 0;
    // The dropped low bits come back as zeros, so 823Fh unpacks to 8040FCh, not 8040FFh. The high
    // word is ignored.
    case 16:
      *out = uint32_t(low & 0x3F) << 2 | uint32_t(low >> 6 & 0x1F) << 11 | uint32_t(low >> 11 & 0x1F) << 19;
      return 0;
    default:
      return VidLog(kVidBadValue);
  }
}

StdStatus VidPortSetClut(VidHandle h, int index, uint32_t value) {
  if (value > kMaxColour) return VidLog(kVidBadValue);
  uint32_t sd = 0;
  StdStatus st = TableOf(h, &sd);
  if (st < 0) return st;
  if (index < 0 || index > 15) return VidLog(kVidBadValue);
  // Driver objects built from the old table must go before it changes; VidScrShow builds new ones
  // once the flags are cleared. A port of the shown screen is refused here, with its table
  // untouched.
  st = VidRelease(h);
  if (st < 0) return st;
  // Index 3 with value 8040FCh lands at byte 60 as the words 0003h, 40FCh and 0380h.
  uint32_t e = sd + kSdTable + 6 * uint32_t(index);
  Poke16(e, uint16_t(index));
  Poke16(e + 2, uint16_t(value));
  Poke16(e + 4, uint16_t((value >> 16 & 0xFF) | uint32_t(index) << 8));
  return 0;
}

// Reads the four bytes after the index word and masks off the index in the top one. Nothing is
// released, so this also works on a shown port.
StdStatus VidPortGetClut(VidHandle h, int index, uint32_t* out) {
  uint32_t sd = 0;
  StdStatus st = TableOf(h, &sd);
  if (st < 0) return st;
  if (index < 0 || index > 15) return VidLog(kVidBadValue);
  *out = Peek32(sd + kSdTable + 2 + 6 * uint32_t(index)) & kMaxColour;
  return 0;
}

StdStatus VidRgbToYvu(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t r, uint16_t g, uint16_t b) {
  return ThreeOut(28, r, g, b, y, v, u);
}
StdStatus VidYvuToRgb(uint16_t y, uint16_t v, uint16_t u, uint16_t* r, uint16_t* g, uint16_t* b) {
  return ThreeOut(29, y, v, u, r, g, b);
}
StdStatus VidYiqToYvu(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t yy, uint16_t i, uint16_t q) {
  return ThreeOut(43, yy, i, q, y, v, u);
}
StdStatus VidYvuToYiq(uint16_t y, uint16_t v, uint16_t u, uint16_t* yy, uint16_t* i, uint16_t* q) {
  return ThreeOut(44, y, v, u, yy, i, q);
}
StdStatus VidYvuIn(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t c1, uint16_t c2, uint16_t c3) {
  return ThreeOut(42, c1, c2, c3, y, v, u);
}
StdStatus VidYvuOut(uint16_t c1, uint16_t c2, uint16_t c3, uint16_t* y, uint16_t* v, uint16_t* u) {
  return ThreeOut(41, c1, c2, c3, y, v, u);
}

StdStatus VidParmGet(uint16_t n, uint32_t* out) { return DwordOut(20, n, out); }
StdStatus VidParmSet(uint16_t n, uint16_t low, uint16_t high) { return VidCallStatus(21, {n, low, high}); }
StdStatus VidParmGetIdx(uint16_t index, uint32_t* out) { return DwordOut(25, index, out); }
StdStatus VidParmSetIdx(uint16_t index, uint16_t low, uint16_t high) {
  return VidCallStatus(24, {index, low, high});
}

StdStatus VidRoutineGet(uint16_t index, uint16_t words[3]) {
  // One pointer serves all three words, which lie back to back, unlike the separate pointers of
  // ThreeOut.
  VidScratch out;
  if (!out.ok()) return kVidNoMemory;
  FarPtr p = out.at();
  StdStatus st = VidCallStatus(23, {index, p.off, p.seg});
  if (st == 0)
    for (int k = 0; k < 3; ++k) words[k] = Peek16(out.lin(uint16_t(2 * k)));
  return st;
}

StdStatus VidRoutineSet(uint16_t index, const uint16_t words[3]) {
  VidScratch in;
  if (!in.ok()) return kVidNoMemory;
  for (int k = 0; k < 3; ++k) Poke16(in.lin(uint16_t(2 * k)), words[k]);
  FarPtr p = in.at();
  // The pointer goes before the index here, the reverse of service 23. The slot stays held until
  // the call has returned.
  return VidCallStatus(22, {p.off, p.seg, index});
}

StdStatus VidRoutineLoad(uint16_t first, uint32_t board_addr, uint16_t count) {
  // The 32-bit address travels as two words, low word first.
  return VidCallStatus(32, {uint16_t(board_addr), uint16_t(board_addr >> 16), first, count});
}

StdStatus VidDLRun(uint16_t entry) { return VidCallStatus(17, {entry}); }
StdStatus VidDLHalt() { return VidCallStatus(18); }
StdStatus VidDLHaltPulse() { return VidCallStatus(19); }
