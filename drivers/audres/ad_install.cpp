// audres start-up: the banner, the VRAM device, the board information,
// one read of the audio processor's reply word, INT B+2 and the resident
// exit (code 0; 1 when there is no VRAM device).
#include <cstring>

#include "drivers/audres/ad_state.h"
#include "drivers/drivers.h"
#include "platform/machine/cpu.h"

// The start-up of audres.
int AudresMain(int, char**) {
  auto print = [](const char* text) {
    // Through DOS function 09h from a block of its own.
    size_t n = std::strlen(text);
    Regs r;
    r.ax = 0x4800;
    r.bx = uint16_t((n + 16) / 16);
    Int86(0x21, r);
    if (r.carry()) return;
    uint16_t seg = r.ax;
    ArenaWrite(uint32_t(seg) * 16, text, uint32_t(n));
    Poke8(uint32_t(seg) * 16 + uint32_t(n), '$');
    r = Regs{};
    r.ax = 0x0900;
    r.ds = seg;
    r.dx = 0;
    Int86(0x21, r);
    r = Regs{};
    r.ax = 0x4900;
    r.es = seg;
    Int86(0x21, r);
  };
  auto exit_with = [](uint8_t code) {
    Regs r;
    r.ax = uint16_t(0x4C00 | code);
    Int86(0x21, r);
  };
  print("\r\nKinetra (TM) II Audio Driver Version 2.20.14 11/19/91\r\n");
  // The base interrupt B: the first "VRAM" character device of the chain.
  Regs r;
  r.ax = 0x5200;
  Int86(0x21, r);
  uint32_t header = Linear(MakeFar(r.es, r.bx)) + 0x22;
  int base = -1;
  for (int guard = 0; guard < 256 && base < 0; ++guard) {
    bool match = Peek8(header + 0x0E) == 0;
    for (int k = 0; k < 4 && match; ++k) match = (Peek8(header + 0x0A + uint32_t(k)) & 0xDF) == uint8_t("VRAM"[k]);
    if (match) base = Peek16(header + 0x12);
    FarPtr next = PeekFar(header);
    if (next.off == 0xFFFF) break;
    header = Linear(next);
  }
  if (base < 0) {
    print("Vram driver not found.  Audio driver NOT installed.\r\n");
    exit_with(1);
    return 1;
  }
  r = Regs{};
  r.ax = 0x4800;
  r.bx = uint16_t((kAdResidentBytes + 15) / 16);
  Int86(0x21, r);
  if (r.carry()) {
    print("Audio driver NOT installed.\r\n");
    exit_with(1);
    return 1;
  }
  uint16_t seg = r.ax;
  uint32_t lin = uint32_t(seg) * 16;
  ArenaFill(lin, 0, kAdResidentBytes);
  Poke16(lin + kAdMarkerOffset, kAdMarker);
  ThunkPlace(lin + kAdEntryOffset, kThunkAudEntry);
  uint16_t previous = AdSegment();
  AdSetSegment(seg);
  AdState* s = Ad();
  s->base_int = uint16_t(base);
  r = Regs{};
  r.ax = 0x0800;
  Int86(uint8_t(base + 1), r);
  if (r.carry()) {
    AdSetSegment(previous);
    print("Vram driver not found.  Audio driver NOT installed.\r\n");
    exit_with(1);
    return 1;
  }
  uint32_t info = Linear(MakeFar(r.dx, r.bx));
  s->board = Peek16(info + 2);
  s->port = Peek16(info + 6);
  s->window_seg = Peek16(info + 14);
  s->variant = Peek8(info + 13);
  s->irq_vector = uint16_t(0x70 + Peek8(info + 12) - 8);
  AdTouchReply();
  r = Regs{};
  r.ax = uint16_t(0x2500 | uint8_t(base + 2));
  r.ds = seg;
  r.dx = kAdEntryOffset;
  Int86(0x21, r);
  print("Audio Driver Installed\r\n");
  r = Regs{};
  r.ax = 0x3100;
  r.dx = 0x10;  // the PSP; the driver's block is its own and stays with it
  Int86(0x21, r);
  return 0;
}
