// VidSet and VidGet: the code tables of the Vid library.
#include "board/vid/vid_internal.h"
#include "board/znv_board.h"

namespace {

// Bit 8 of a code sends it to the per-port tables and is tested before the status bit: 4102h has
// it, while 440Ah (bit 10 only) and 5001h (neither) do not. The port argument is ignored for every
// code without it.
constexpr uint16_t kPortCode = 0x100;
constexpr uint16_t kStatusCode = 0x400;

// Display flag bit 8: the driver halved the height (interlaced).
constexpr uint16_t kFlagInterlaced = 0x100;

// A far pointer of a hook from a 32-bit value (offset low).
FarPtr HookOf(uint32_t v) { return FarOfValue(v); }

// Changes one slot, then passes all four hooks to driver service 0 in slot order, offset before
// segment. The slot must be 0 to 3; VidSet derives it as code - C201h, so C203h gives slot 2.
StdStatus SetHook(int slot, uint32_t value) {
  VidEnter();
  g_vid.hook[slot] = HookOf(value);
  VidLeave();
  FarPtr* h = g_vid.hook;
  return VidCallStatus(0, {h[0].off, h[0].seg, h[1].off, h[1].seg, h[2].off, h[2].seg, h[3].off, h[3].seg});
}

StdStatus SetDisplayMode(uint16_t mode) {
  VidEnter();
  StdStatus st = VidCallStatus(36, {mode});
  // Port state is reset only when the driver accepts the mode; after a failure the shown value and
  // the ports' flags stay as they were.
  if (st >= 0) {
    g_vid.shown = 0;
    for (ObjRef n = g_vid.head; n;) {
      VidListNode* node = ObjRefAs<VidListNode>(n, kVidNodeKind);
      // An object that is not a list node ends the walk, whereas a node whose port does not
      // resolve is merely skipped.
      if (!node) break;
      if (VidPort* p = VidPortOf(node->port)) {
        p->has_screen = 0;
        p->has_port = 0;
      }
      n = node->next;
    }
  }
  VidLeave();
  return st;
}

StdStatus SetPortValue(VidHandle h, uint16_t code, uint32_t value) {
  VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  uint32_t sd = VidSd(p), pd = VidPd(p);
  // The code is checked here, ahead of VidRelease, so an unknown code is refused without releasing
  // the port. A code added to the second switch must be listed here too.
  switch (code) {
    case 0x4102: case 0x4103: case 0x4104: case 0x4107: case 0x4109: case 0x410A: case 0x410C: case 0x410D:
    case 0x8101: case 0x8105: case 0x8106: case 0x8108:
      break;
    default:
      return VidLog(kVidBadValue);
  }
  // Nothing is written to either descriptor until the release succeeds; its failure goes back to
  // the caller unchanged.
  StdStatus st = VidRelease(h);
  if (st < 0) return st;
  // Word fields take the low 16 bits without a range check: 12345h is stored as 2345h.
  uint16_t w = uint16_t(value);
  switch (code) {
    case 0x4102: Poke16(sd + kSdWidth, w); break;
    case 0x4103: Poke16(sd + kSdHeight, w); break;
    case 0x4104: Poke16(sd + kSdBits, w); break;
    case 0x4107: Poke16(pd + kPdPitch, w); break;
    case 0x4109: Poke16(pd + kPdFetch, w); break;
    case 0x410A: Poke16(pd + kPdFetch2, w); break;
    case 0x410C: Poke16(sd + kSdWord20, w); break;
    case 0x410D: Poke16(sd + kSdFirstLine, w); break;
    case 0x8101: Poke32(sd + kSdBorder, value); break;
    case 0x8105: VidApplyAttr(p, value); break;
    case 0x8106: Poke32(pd + kPdFirst, value); break;
    // Storing the second pointer also sets the bitmap count to 2; storing the first (8106h) leaves
    // the count alone.
    case 0x8108:
      Poke32(pd + kPdSecond, value);
      Poke16(pd + kPdBitmaps, 2);
      break;
  }
  return 0;
}

// The attribute flags a screen descriptor shows; 8308h for a depth other
// than 8, 16 and 32.
StdStatus GetAttr(const VidPort* p, uint32_t* out) {
  uint32_t sd = VidSd(p);
  uint8_t b6 = Peek8(sd + kSdFlags6), b7 = Peek8(sd + kSdFlags7);
  uint16_t w6 = Peek16(sd + kSdFlags6);
  uint32_t f = 0;
  if (b6 & 0x01) f |= 0x100;
  if (b7 & 0x02) f |= 0x40;
  if (b7 & 0x20) f |= 0x80;
  switch (Peek16(sd + kSdBits)) {
    case 16:
      break;
    case 32:
      f |= 1;
      break;
    case 8:
      // Reverses VidApplyAttr: 42h in the byte reads back as flag 2, and 02h alone as flag 4. If
      // both flags were applied, only 2 is reported.
      if (b6 & 0x02) f |= (b6 & 0x40) ? 2 : 4;
      // Bit 400h of this word is bit 2 of the byte after kSdFlags6, because words are stored low
      // byte first.
      if (w6 & 0x400) f |= 8;
      // Flag 20h is reported from a clear bit, so it can appear without having been requested.
      // Applying 08h alone sets 0Ch and hides it; applying 28h sets just 04h, and an otherwise
      // clear byte then reports it.
      if (!(w6 & 0x08)) f |= 0x20;
      break;
    default:
      return VidLog(kVidBadValue);
  }
  *out = f;
  return 0;
}

StdStatus GetPortValue(VidHandle h, uint16_t code, void* out) {
  const VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  uint32_t sd = VidSd(p), pd = VidPd(p);
  int16_t* w = static_cast<int16_t*>(out);
  uint32_t* d = static_cast<uint32_t*>(out);
  switch (code) {
    case 0x4102: *w = int16_t(Peek16(sd + kSdWidth)); break;
    case 0x4104: *w = int16_t(Peek16(sd + kSdBits)); break;
    case 0x4103: {
      uint16_t height = Peek16(sd + kSdHeight);
      // A halved height is doubled back only if the result exceeds 240: 240 reads as 480, but 120
      // stays 120.
      if ((Peek16(sd + kSdDisplayFlags) & kFlagInterlaced) && 2 * height > 240) height = uint16_t(2 * height);
      *w = int16_t(height);
      break;
    }
    case 0x4107: *w = int16_t(Peek16(pd + kPdPitch)); break;
    case 0x4109: *w = int16_t(Peek16(pd + kPdFetch)); break;
    case 0x410A: *w = int16_t(Peek16(pd + kPdFetch2)); break;
    case 0x410C: *w = int16_t(Peek16(sd + kSdWord20)); break;
    case 0x410D: *w = int16_t(Peek16(sd + kSdFirstLine)); break;
    case 0x8101: *d = Peek32(sd + kSdBorder); break;
    case 0x8105: return GetAttr(p, d);
    case 0x8106: *d = Peek32(pd + kPdFirst); break;
    case 0x8108: *d = Peek32(pd + kPdSecond); break;
    default: return VidLog(kVidBadValue);
  }
  return 0;
}

// A value of the driver's 64-byte status block (service 2).
StdStatus GetStatusValue(uint16_t code, void* out) {
  // The result waits in locals, so the caller's variable is written only after the scratch block's
  // scope ends and stays untouched on any failure.
  int16_t word = 0;
  uint32_t dword = 0;
  bool is_word = true;
  {
    VidScratch blk;
    if (!blk.ok()) return kVidNoMemory;
    FarPtr at = blk.at();
    StdStatus st = VidCallStatus(2, {at.off, at.seg});
    if (st < 0) return st;
    uint32_t b = blk.lin();
    auto w = [b](uint32_t off) { return int16_t(Peek16(b + off)); };
    switch (code) {
      case 0x4401: word = w(24); break;
      case 0x4403: word = w(26); break;
      case 0x4404: word = w(28); break;
      case 0x4406: word = w(32); break;
      // Divided as unsigned, so a raw FFF8h gives 8191 and not -1.
      case 0x4405: word = int16_t(uint16_t(w(30)) / 8); break;
      case 0x4407: word = int16_t(uint16_t(w(34)) / 8); break;
      case 0x440A: word = w(38); break;
      case 0x440B: word = w(14); break;
      // The masked bit is not shifted: this code yields 0 or 2, the next one 0 or 1.
      case 0x440C: word = int16_t(w(0) & 2); break;
      case 0x440D: word = int16_t(w(0) & 1); break;
      case 0x440E: word = w(40); break;
      case 0x440F: word = w(42); break;
      case 0x4410: word = w(44); break;
      case 0x4411: word = w(46); break;
      case 0x4412: word = w(48); break;
      case 0x8402: dword = Peek32(b + 6), is_word = false; break;
      case 0x8408: dword = Peek32(b + 2), is_word = false; break;
      case 0x8409: dword = Peek32(b + 6) - Peek32(b + 2), is_word = false; break;
      default: return VidLog(kVidBadValue);
    }
  }
  if (is_word)
    *static_cast<int16_t*>(out) = word;
  else
    *static_cast<uint32_t*>(out) = dword;
  return 0;
}

}  // namespace

// Flags only add bits; a zero flag clears nothing already in the descriptor. Bit 1, which GetAttr
// derives from a depth of 32, has no effect here.
void VidApplyAttr(VidPort* p, uint32_t flags) {
  uint32_t sd = VidSd(p);
  uint8_t b6 = Peek8(sd + kSdFlags6), b7 = Peek8(sd + kSdFlags7);
  if (flags & 0x02) b6 |= 0x42;
  if (flags & 0x04) b6 |= 0x02;
  if (flags & 0x08) {
    b6 |= 0x04;
    b7 |= 0x04;
    Poke16(sd + kSdEntries, 16);
    // The 96 is added to the size already stored, not to a fixed base.
    Poke16(sd + kSdSize, uint16_t(Peek16(sd + kSdSize) + 96));
    if (!(flags & 0x20)) b6 |= 0x0C;
  }
  if (flags & 0x40) b7 |= 0x02;
  if (flags & 0x80) b7 |= 0x20;
  if (flags & 0x100) b6 |= 0x01;
  Poke8(sd + kSdFlags6, b6);
  Poke8(sd + kSdFlags7, b7);
  // Must follow both byte writes, since it copies the merged flag word into the display flags.
  Poke16(sd + kSdDisplayFlags, Peek16(sd + kSdFlags6));
}

StdStatus VidSet(VidHandle port, uint16_t code, uint32_t value) {
  if (code & kPortCode) return SetPortValue(port, code, value);
  switch (code) {
    case 0x440A: return SetDisplayMode(uint16_t(value));
    case 0x440B: return VidCallStatus(47, {uint16_t(value)});
    case 0x5001: return VidBoardSelect(int16_t(value));
    case 0xC201: case 0xC202: case 0xC203: case 0xC204: return SetHook(code - 0xC201, value);
    default: return VidLog(kVidBadValue);
  }
}

// Bit 15 of the code tells how much is written to out: 32 bits when set (8101h, 9005h, C801h),
// otherwise a signed 16-bit word (4102h, 5003h). The caller's variable must match.
StdStatus VidGet(VidHandle port, uint16_t code, void* out) {
  if (code & kPortCode) return GetPortValue(port, code, out);
  if (code & kStatusCode) return GetStatusValue(code, out);
  int16_t* w = static_cast<int16_t*>(out);
  uint32_t* d = static_cast<uint32_t*>(out);
  switch (code) {
    case 0x5001: *w = int16_t(VidBoardCurrent()); return 0;
    case 0x5002: *w = int16_t(VidBoardCount()); return 0;
    case 0x5003: case 0x5004: case 0x9005: case 0x9006: {
      uint16_t service = code == 0x5003 ? 39 : code == 0x5004 ? 40 : code == 0x9005 ? 45 : 46;
      uint32_t r = VidCall(service);
      if (VidDrvEntry().IsNull()) return VidLog(int16_t(r));  // no board: the initialisation's status
      if (code & 0x8000)
        *d = r;
      else
        *w = int16_t(r);
      return 0;
    }
    case 0xC801:
      VidEnter();
      *d = g_vid.shown;
      VidLeave();
      return 0;
    default: return VidLog(kVidBadValue);
  }
}
