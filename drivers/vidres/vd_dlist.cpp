// The display list of a screen: the register template of the set-up,
// adapted to the screen's size, depth, flags, colours and placement, then
// the colour table, the terminator FFFFFFFFh and the XOR of all dwords.
//
// Definitions:
//   register   a dword: its letter in the top byte, a 24-bit value below.
//   zoom z     (2 x maximum width) / width, 2 to 28; it picks the E
//              register's zoom code and the extent of the columns.
#include <vector>

#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_pool.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"

namespace {

// Builds the dword list that describes one screen to the display hardware. VdBuildList copies the
// screen's descriptor out of board memory, Build checks it and turns it into registers, and only
// on success are the adapted descriptor and the list written back. Build starts from the template
// of the current monitor and overrides the registers that depend on the screen, so the monitor
// settings in the driver state must be final before it runs. Geometry comes first, because the
// later register fields use the zoom and the edges.
constexpr uint32_t kDescHeader = 42;

// One index serves this enum, kLetters and the template, and it is also the output order, so all
// three must change together. E, for example, is index 11 in each.
enum Reg { C, V, T, U, R, S, N, O, J, I, H, E, G, F, K, L, M, Q, P, D, kRegs };
constexpr char kLetters[kRegs + 1] = "CVTURSNOJIHEGFKLMQPD";

uint32_t Lo12(uint32_t v) { return v & 0xFFF; }
uint32_t Hi12(uint32_t v) { return (v >> 12) & 0xFFF; }

// Returns the zoom field for the E register. With a maximum width of 768 and a width of 256, z is
// 6 and the code 1 << 18 = 40000h. Zoom 25 has no code of its own: it takes that of 24 and changes
// *zp, so that the extent computed later agrees.
uint32_t ZoomCode(int* zp) {
  int z = *zp;
  if (z <= 6) return 1u << (z + 12);
  if (z <= 10) return (1u << (z + 7)) + 0x40000;
  if (z <= 13) return (1u << (z + 3)) + 0x60000;
  switch (z) {
    case 14:
      return 0x74000;
    case 15:
      return 0x78000;
    case 16:
      return 0xC000;
    case 17:
      return 0x14000;
    case 18:
      return 0x18000;
    case 19:
      return 0x1C000;
    case 25:
      *zp = 24;
      return 0x34000;
    case 26:
    case 27:
      return 0x38000;
    case 28:
      return 0x3C000;
    default:
      return uint32_t(z - 11) << 14;  // 20-24
  }
}

bool VideoMonitor() { return Vd()->monitor_kind == 1; }
bool SingleVga() { return Vd()->single != 0; }

// The display list of a descriptor copy `d` (modified where the list
// changes it); 0 or 8308h.
uint16_t Build(int h, std::vector<uint8_t>& d, std::vector<uint32_t>* list) {
  uint16_t maxw = 0;
  const uint32_t* t = VdTemplate(&maxw);
  if (!t) return kVdBadArg;
  uint32_t reg[kRegs];
  for (int k = 0; k < kRegs; ++k) reg[k] = t[k] & 0xFFFFFF;
  // The midpoint of the template's window (N holds its start, O its end) is the point the screen
  // is centred on.
  int32_t hc = int32_t(Lo12(reg[N]) + (Lo12(reg[O]) - Lo12(reg[N])) / 2);
  int32_t vc = int32_t(Hi12(reg[N]) + (Hi12(reg[O]) - Hi12(reg[N])) / 2);
  int32_t hlimit = int32_t(2 * Lo12(reg[V]) + 2);
  uint32_t lines = Hi12(reg[V]);
  uint32_t cb = (reg[C] >> 19) & 3;
  int32_t w = cb == 2 ? 1 : cb == 1 ? 2 : 3;
  uint8_t* p = d.data();
  if (!SingleVga()) reg[G] |= uint32_t(p[14]) | uint32_t(p[38]) << 8 | uint32_t(p[16]) << 16;
  int32_t width = int16_t(Get16(p + 30)), height = int16_t(Get16(p + 32));
  uint16_t flags = Get16(p + 28);
  uint16_t bpp = Get16(p + 34);
  if (width < w + 16 || width > maxw || height < 5 || height > 480) return kVdBadArg;
  // The limit scales with the monitor's line count: at 525 lines it is 240, so a height of 480
  // becomes 240 and flag 100h is set. Both go into the descriptor copy, and a rebuild on the same
  // monitor finds 240 and does not halve again.
  if (VideoMonitor() && uint32_t(height) > 240 * lines / 525) {
    height /= 2;
    flags |= 0x100;
    Put16(p + 32, uint16_t(height));
    Put16(p + 28, flags);
  }
  if (bpp == 9) {
    bpp = 8;
    Put16(p + 34, bpp);
  }
  if (bpp != 8 && bpp != 16 && bpp != 32) return kVdBadArg;
  bool doubling = false;
  int32_t top, bottom;
  // Up to 240 lines on a VGA monitor are shown twice each: a height of 200 spans 400 lines centred
  // on vc.
  if (!VideoMonitor() && height <= 240) {
    top = vc - height;
    bottom = top + 2 * height;
    doubling = true;
  } else {
    top = vc - height / 2;
    bottom = top + height;
  }
  if (top < 15) top = 15;
  // Nonzero edges in the descriptor replace the computed ones, and they come after the lower bound
  // of 15, which does not apply to them.
  if (Get16(p + 18) != 0) top = Get16(p + 18);
  if (Get16(p + 22) != 0) bottom = Get16(p + 22);
  bool f1 = flags & 2, f2 = flags & 4, f6 = flags & 0x40, f8 = flags & 0x100;
  int32_t f = 4;
  if (f1 && bpp == 8) {
    int32_t q = width / 4;
    if (!f6) q /= 2;
    if (!f8) q /= 2;
    // Horizontal time to keep free beside the picture. For width 256, w = 2, f6 set and f8 clear,
    // q goes 64, then 32, and f = 4 + 48 + 64 = 116.
    f = 4 + 0x30 + w * q;
  }
  int z = (2 * maxw) / width;
  if (z > 28 || z < 2) z = 2;
  uint32_t m = Vd()->hbase + ZoomCode(&z);
  // Only the extent shrinks here; the zoom code for E has already been taken from the larger z.
  if ((p[7] & 2) && z > 2) --z;
  int32_t extent = (width / 2) * z;
  int32_t left = hc - extent / 2, right = hc + extent / 2;
  // Half of the excess comes off each side. With a span of 768, f = 116 and a limit of 858 the
  // excess is 26, so each edge moves by 13 and the span becomes 742.
  if (right - left + f > hlimit) {
    int32_t dd = (f - left + right - hlimit) / 2;
    left += dd;
    right -= dd;
  }
  if (!SingleVga()) {
    bool set = f1 && bpp == 8 && z % 2 == 0 && z >= 4 && (flags & 1);
    reg[D] = set ? (reg[D] | 0x1800) : (reg[D] & ~0x1800u);
  }
  reg[D] = (reg[D] & ~0x1E000u) | 0x6000;
  if (f1 && f2) m += 0x100;
  if (f8) m += 0x200;
  if (!f6) m += 0x400;
  if (f1 && bpp == 8) {
    // A three-bit field at bit 11, hence the clamp to 1-7. Width 256 gives 4 with f6 set and 6
    // without.
    int32_t qq = f6 ? (512 - width) / 64 : (1024 - width) / 128;
    if (qq < 1) qq = 1;
    if (qq > 7) qq = 7;
    if (VideoMonitor() && !f6 && f8 && width == 256) qq = 4;
    m += uint32_t(qq) * 0x800;
  }
  // The depth is its own bit: 8, 16 and 32 land on bits 19, 20 and 21, above the largest zoom
  // code, 78000h.
  m += uint32_t(bpp) * 0x10000;
  reg[E] = m & 0xFFFFFF;
  uint32_t c = p[36];
  if (flags & 0x10) c |= 0x100;
  if (p[7] & 0x10) c |= 0x200;
  if (f1) c |= 0x800;
  if (p[7] & 0x08) c |= 0x1000;
  if ((flags & 0xE) == 0xE) c |= 0x2000;
  if (Vd()->display_mode == 4 || SingleVga()) c |= 0x4000;
  // Mask 18h keeps the two template bits that gave cb. The additions below cannot carry into each
  // other, since 4 needs f2 and 6 needs it clear; the largest sum is 7Eh.
  uint32_t hi = ((reg[C] >> 16) & 0x18) + 0x20;
  if (doubling) hi += 0x40;
  if (f1 && f2) hi += 4;
  if (!f2) hi += 6;
  reg[C] = c | (hi & 0xFF) << 16;
  reg[N] = (uint32_t(top) & 0xFFF) << 12 | (uint32_t(left) & 0xFFF);
  reg[O] = (uint32_t(bottom) & 0xFFF) << 12 | (uint32_t(right) & 0xFFF);
  reg[J] = 0xFFF006;
  reg[H] = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16;
  if (Vd()->yc) {
    reg[L] = 0;
    reg[M] = 0xFFFFFF;
  }
  // Handle 0 gets the same line, 500h, as top and bottom, so its window has no height.
  if (h == 0) {
    reg[N] = 0x500000 | Lo12(reg[N]);
    reg[O] = 0x500000 | Lo12(reg[O]);
  }
  list->clear();
  for (int k = 0; k < kRegs; ++k) list->push_back(uint32_t(uint8_t(kLetters[k])) << 24 | reg[k]);
  uint16_t n = Get16(p + 40);
  if (n > 0 && !SingleVga()) {
    uint32_t e = (*list)[E];
    // The colour table is loaded with the depth bits of E set to 32; the saved E is pushed again
    // after the table to return to the screen's own depth.
    list->push_back((e & ~(3u << 19)) | (1u << 21));
    list->push_back(0x41000000);
    list->push_back(0x42000000);
    list->push_back(0x40000000);
    for (int i = 0; i < n; ++i) {
      const uint8_t* en = p + kDescHeader + 6 * i;
      list->push_back(uint32_t(en[0] & 0xF) << 24 | (Get32(en + 2) & 0xFFFFFF));
    }
    static const uint32_t kMarkers[4] = {0x40000040, 0x40000080, 0x400000C0, 0x410F0FF0};
    for (int g = 0; g < 4; ++g) {
      for (int i = 0; i < n; ++i) {
        const uint8_t* en = p + kDescHeader + 6 * i;
        // The upper two bits of the index choose the group and the lower two go into the top byte:
        // index 9 is in group 2 with top byte 10h.
        if (((en[0] & 0xF) >> 2) == g) list->push_back(uint32_t(en[0] & 3) << 28 | (Get32(en + 2) & 0xFFFFFF));
      }
      list->push_back(kMarkers[g]);
    }
    list->push_back(e);
  }
  list->push_back(0xFFFFFFFF);
  // The sum covers the terminator too, so XOR over the finished list, sum included, gives 0.
  uint32_t x = 0;
  for (uint32_t v : *list) x ^= v;
  list->push_back(x);
  return 0;
}
}  // namespace

// The descriptor lies at record + 10 and the list address at record + 6. The block there must have
// room for 22 dwords, or 31 + 2n when a colour table of n entries is included: 63 dwords for 16
// entries.
uint16_t VdBuildList(int h) {
  VdRecord scr = VdHandleGet(h);
  uint16_t n = VdRd16(scr.addr + 10 + 40);
  std::vector<uint8_t> d(kDescHeader + 6u * n);
  VdRead(scr.addr + 10, d.data(), uint32_t(d.size()));
  std::vector<uint32_t> list;
  uint16_t st = Build(h, d, &list);
  if (st != 0) return st;
  VdWrite(scr.addr + 10, d.data(), uint32_t(d.size()));
  uint32_t dl = VdRd32(scr.addr + 6);
  std::vector<uint8_t> bytes(list.size() * 4);
  for (size_t k = 0; k < list.size(); ++k) Put32(bytes.data() + 4 * k, list[k]);
  VdWrite(dl, bytes.data(), uint32_t(bytes.size()));
  return 0;
}
