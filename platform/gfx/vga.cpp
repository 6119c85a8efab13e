/*
 * Keeps a VGA's registers and display memory and turns them into an RGB picture. Port handlers and
 * the kit's calls change the same register record, which then steers window access and rendering.
 * Window reads and writes meet in the latches, and pixels pass through the DAC palette on their
 * way to RGB. Nearly everything reaches the state through R(), which attaches on first use; g_mem
 * is valid only after that. VgaDetach drops the pointers, so a later call attaches again.
 */
#include "platform/gfx/vga.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/gfx/gfx_font.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace {

// The register record (state record "VGA").
struct VgaRegs {
  Le16 device;          // device code of the current mode
  uint8_t graphics;     // 1 graphics display, 0 text
  uint8_t seq_index;    // 3C4h
  uint8_t map_mask;     // sequencer 2
  uint8_t gc_index;     // 3CEh
  uint8_t read_map;     // graphics controller 4
  uint8_t bit_mask;     // graphics controller 8
  uint8_t latch[4];
  uint8_t dac_write;    // 3C8h
  uint8_t dac_read;     // 3C7h
  // Reading and writing share this one counter, and selecting an entry through either 3C7h or 3C8h
  // restarts it at red.
  uint8_t dac_phase;    // component 0-2 of the entry being written or read
  uint8_t dac_hold[3];  // components written so far
  uint8_t pel_mask;     // 3C6h
  uint8_t pad[3];
  uint8_t dac[768];
};
// The record is kept in a machine state slot of this size: 22 bytes of registers and padding, then
// 768 of palette.
static_assert(sizeof(VgaRegs) == 790);

// The first entry is also what VgaCurrentMode falls back to for an unknown device code.
const VgaMode kModes[] = {
    {562, 640, 480, 16, 4, 1},   // VGA 640 x 480, 16 colours
    {512, 640, 350, 16, 4, 1},   // 640 x 350, 16 colours
    {563, 640, 480, 2, 1, 1},    // 640 x 480, 2 colours
    {534, 640, 480, 256, 1, 8},  // 640 x 480, 256 colours
    {627, 800, 600, 16, 4, 1},   // 800 x 600, 16 colours
};

VgaRegs g_private_regs;
std::vector<uint8_t> g_private_mem;
VgaRegs* g_regs = nullptr;
uint8_t* g_mem = nullptr;
bool g_mapped = false;
PortRange g_ports, g_status;

// Code that uses g_mem must call this first, since attaching sets both pointers.
VgaRegs& R() {
  if (!g_regs) VgaAttach();
  return *g_regs;
}

// Entries 0-15 are the fixed colours, 16-31 a grey ramp (24 gives 8 * 63 / 15 = 33). From 32 on,
// the index itself is read as three bits red, three green and two blue, scaled to 0-63: 255 gives
// 7 * 9, 7 * 9 and 3 * 21, which is white.
void DefaultPalette(VgaRegs& r, int colours) {
  static const uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = &r.dac[i * 3];
    if (i < 16) {
      memcpy(e, kEga[i], 3);
    } else if (i < 32) {
      e[0] = e[1] = e[2] = uint8_t((i - 16) * 63 / 15);
    } else {
      e[0] = uint8_t(((i >> 5) & 7) * 9);
      e[1] = uint8_t(((i >> 2) & 7) * 9);
      e[2] = uint8_t((i & 3) * 21);
    }
  }
  // Entry 1 would otherwise be blue; a two-colour mode needs white on black.
  if (colours == 2) memset(&r.dac[3], 63, 3);
}

uint8_t PortIn(void*, uint16_t port) {
  VgaRegs& r = R();
  switch (port) {
    case 0x3C4: return r.seq_index;
    case 0x3C5: return r.seq_index == 2 ? r.map_mask : 0;
    case 0x3CE: return r.gc_index;
    case 0x3CF: return r.gc_index == 4 ? r.read_map : r.gc_index == 8 ? r.bit_mask : 0;
    case 0x3C6: return r.pel_mask;
    case 0x3C8: return r.dac_write;
    case 0x3C9: {
      uint8_t v = r.dac[r.dac_read * 3 + r.dac_phase];
      // After blue the read moves on to the next entry, so a program can read the palette in one
      // run; the 8-bit index wraps from 255 to 0.
      if (++r.dac_phase == 3) {
        r.dac_phase = 0;
        ++r.dac_read;
      }
      return v;
    }
    default: return 0xFF;
  }
}

void PortOut(void*, uint16_t port, uint8_t v) {
  VgaRegs& r = R();
  switch (port) {
    case 0x3C4: r.seq_index = v; break;
    case 0x3C5: if (r.seq_index == 2) r.map_mask = v & 0x0F; break;
    case 0x3CE: r.gc_index = v; break;
    case 0x3CF:
      if (r.gc_index == 4) r.read_map = v & 3;
      if (r.gc_index == 8) r.bit_mask = v;
      break;
    case 0x3C6: r.pel_mask = v; break;
    case 0x3C7: r.dac_read = v; r.dac_phase = 0; break;
    case 0x3C8: r.dac_write = v; r.dac_phase = 0; break;
    case 0x3C9:
      // Components wait in dac_hold until the third arrives, so the palette never shows a
      // half-written entry. After 5 is sent to 3C8h, three writes here fill dac[15] to dac[17],
      // and the next three go to entry 6.
      r.dac_hold[r.dac_phase] = v & 0x3F;
      if (++r.dac_phase == 3) {
        memcpy(&r.dac[r.dac_write * 3], r.dac_hold, 3);
        r.dac_phase = 0;
        ++r.dac_write;
      }
      break;
    default: break;
  }
}

// Input status 1: vertical retrace (bit 3) for the first 1.4 ms of every
// 16.7 ms frame; display enable (bit 0) toggles with it.
uint8_t StatusIn(void*, uint16_t) {
  uint64_t in_frame = ClockNow() % 16683;
  return in_frame < 1400 ? 0x09 : 0x00;
}

uint32_t Rgb(const VgaRegs& r, int colour) {
  const uint8_t* e = &r.dac[(colour & r.pel_mask) * 3];
  // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 63 becomes 255 and 42
  // becomes 170.
  auto x = [](uint8_t c) { return uint32_t((c << 2) | (c >> 4)); };
  return (x(e[0]) << 16) | (x(e[1]) << 8) | x(e[2]);
}

void RenderText(uint32_t* rgb) {
  const VgaRegs& r = R();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      // Without an arena the page reads as blank cells with attribute 7.
      uint8_t ch = 0, attr = 7;
      if (ArenaAttached()) {
        ch = Peek8(0xB8000 + (row * 80 + col) * 2);
        attr = Peek8(0xB8000 + (row * 80 + col) * 2 + 1);
      }
      // Attribute 1Fh gives colour 15 on colour 1; bit 7 is ignored.
      uint32_t fg = Rgb(r, attr & 15), bg = Rgb(r, (attr >> 4) & 7);
      for (int y = 0; y < 16; ++y) {
        // Codes outside 33-126 show only the background.
        uint8_t bits = (ch > 32 && ch < 127) ? GfxFontGlyphRow(kGfxBuiltinFont, ch, y)[0] : 0;
        for (int x = 0; x < 8; ++x)
          rgb[(row * 16 + y) * 640 + col * 8 + x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
}

}  // namespace

const VgaMode* VgaFindMode(int device) {
  for (const VgaMode& m : kModes)
    if (m.device == device) return &m;
  return nullptr;
}

// An unknown device returns false with nothing changed. The graphics flag is left alone, so the
// caller switches the display with VgaSetGraphics.
bool VgaSetMode(int device) {
  const VgaMode* m = VgaFindMode(device);
  if (!m) return false;
  VgaRegs& r = R();
  r.device = uint16_t(device);
  r.map_mask = 0x0F;
  r.bit_mask = 0xFF;
  r.read_map = 0;
  r.pel_mask = 0xFF;
  DefaultPalette(r, m->colours);
  memset(g_mem, 0, kVgaMemSize);
  return true;
}

const VgaMode& VgaCurrentMode() {
  const VgaMode* m = VgaFindMode(R().device);
  return m ? *m : kModes[0];
}

void VgaSetGraphics(bool on) { R().graphics = on ? 1 : 0; }
bool VgaGraphics() { return R().graphics != 0; }

uint8_t* VgaPlane(int plane) {
  R();
  return g_mem + uint32_t(plane & 3) * kVgaPlaneSize;
}

// Goes straight to the entry and leaves a port sequence in progress undisturbed.
void VgaSetDac(int index, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* e = &R().dac[(index & 0xFF) * 3];
  e[0] = r & 0x3F;
  e[1] = g & 0x3F;
  e[2] = b & 0x3F;
}

void VgaGetDac(int index, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint8_t* e = &R().dac[(index & 0xFF) * 3];
  *r = e[0];
  *g = e[1];
  *b = e[2];
}

uint8_t VgaWindowRead8(uint16_t offset) {
  VgaRegs& r = R();
  if (VgaCurrentMode().bpp == 8) return g_mem[offset];
  // All four latches are loaded though one byte is returned, because the next window write merges
  // with them.
  for (int p = 0; p < 4; ++p) r.latch[p] = g_mem[p * kVgaPlaneSize + offset];
  return r.latch[r.read_map];
}

void VgaWindowWrite8(uint16_t offset, uint8_t v) {
  VgaRegs& r = R();
  if (VgaCurrentMode().bpp == 8) {
    g_mem[offset] = v;
    return;
  }
  for (int p = 0; p < 4; ++p) {
    if (!(r.map_mask & (1 << p))) continue;
    uint8_t& cell = g_mem[p * kVgaPlaneSize + offset];
    // Bits outside the bit mask come from the latch, not from the cell, so keeping neighbouring
    // pixels takes a read of the same offset first. With mask F0h, v = AAh and latch 0Fh the cell
    // becomes AFh.
    cell = uint8_t((v & r.bit_mask) | (r.latch[p] & ~r.bit_mask));
  }
}

void VgaRenderSize(int* width, int* height) {
  if (!VgaGraphics()) {
    *width = 640;
    *height = 400;
    return;
  }
  *width = VgaCurrentMode().width;
  *height = VgaCurrentMode().height;
}

// The caller's buffer must hold the size VgaRenderSize reports.
void VgaRender(uint32_t* rgb) {
  if (!VgaGraphics()) {
    RenderText(rgb);
    return;
  }
  const VgaRegs& r = R();
  const VgaMode& m = VgaCurrentMode();
  uint32_t palette[256];
  for (int c = 0; c < 256; ++c) palette[c] = Rgb(r, c);
  if (m.bpp == 8) {
    for (int i = 0; i < m.width * m.height; ++i) rgb[i] = palette[g_mem[i]];
    return;
  }
  // Planar: a byte of each plane gives eight pixels.
  int row_bytes = m.width / 8;
  for (int y = 0; y < m.height; ++y)
    for (int b = 0; b < row_bytes; ++b) {
      // At 640 wide a row is 80 bytes, so pixel (10, 1) lies in byte 81 at bit 5.
      uint32_t at = uint32_t(y * row_bytes + b);
      uint8_t bits[4] = {};
      // With one plane the other bytes stay 0, leaving colours 0 and 1.
      for (int p = 0; p < m.planes; ++p) bits[p] = g_mem[p * kVgaPlaneSize + at];
      uint32_t* out = &rgb[y * m.width + b * 8];
      for (int x = 0; x < 8; ++x) {
        int shift = 7 - x;
        int c = ((bits[0] >> shift) & 1) | (((bits[1] >> shift) & 1) << 1) | (((bits[2] >> shift) & 1) << 2) |
                (((bits[3] >> shift) & 1) << 3);
        out[x] = palette[c];
      }
    }
}

void VgaAttach() {
  if (g_regs) return;
  if (MachineAttached()) {
    g_regs = ArenaAt<VgaRegs>(MachineStateSlot("VGA", sizeof(VgaRegs)));
    int fd = open(MachinePath("vga.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    void* p = MAP_FAILED;
    // Sizing the file keeps what an earlier program drew and fills new space with zeros.
    if (fd >= 0 && ftruncate(fd, kVgaMemSize) == 0)
      p = mmap(nullptr, kVgaMemSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor.
    if (fd >= 0) close(fd);
    if (p == MAP_FAILED) MachineFault("cannot map the VGA display memory %s", MachinePath("vga.bin").c_str());
    g_mem = static_cast<uint8_t*>(p);
    g_mapped = true;
    PortHandlers h;
    h.in8 = PortIn;
    h.out8 = PortOut;
    g_ports = PortRange(0x3C4, 0x3CF, h, "vga");
    PortHandlers s;
    s.in8 = StatusIn;
    g_status = PortRange(0x3DA, 0x3DA, s, "vga status");
  } else {
    g_private_mem.assign(kVgaMemSize, 0);
    g_mem = g_private_mem.data();
    g_regs = &g_private_regs;
  }
  // Only a record without a known mode gets defaults; a valid one keeps its registers and palette
  // across exec.
  if (!VgaFindMode(g_regs->device)) {
    g_regs->device = 562;
    g_regs->map_mask = 0x0F;
    g_regs->bit_mask = 0xFF;
    g_regs->pel_mask = 0xFF;
    DefaultPalette(*g_regs, 16);
  }
}

void VgaDetach() {
  // The port ranges go before the pointers are cleared, as a handler running afterwards would
  // attach again through R().
  g_ports = PortRange();
  g_status = PortRange();
  // Private memory belongs to its vector and is zeroed at the next attach.
  if (g_mapped) munmap(g_mem, kVgaMemSize);
  g_mapped = false;
  g_mem = nullptr;
  g_regs = nullptr;
}

void VgaBoot() {
  VgaSetMode(562);
  VgaSetGraphics(false);
}
