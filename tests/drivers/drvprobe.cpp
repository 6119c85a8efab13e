// drvprobe: a later program of the machine that knows nothing of the
// drivers but the hosted platform: it finds B through the "VRAM" device,
// checks the drivers' marks, calls a few services and prints the results.
#include <cstdio>
#include <cstring>

#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"

namespace {

int Probe(int, char**) {
  Regs r;
  r.ax = 0x5200;
  Int86(0x21, r);
  uint32_t h = Linear(MakeFar(r.es, r.bx)) + 0x22;
  int base = -1;
  for (int guard = 0; guard < 64 && base < 0; ++guard) {
    char name[9] = {};
    for (int k = 0; k < 8; ++k) name[k] = char(Peek8(h + 0x0A + uint32_t(k)));
    if (std::memcmp(name, "VRAM\0", 5) == 0) base = Peek16(h + 0x12);
    FarPtr next = PeekFar(h);
    if (next.off == 0xFFFF) break;
    h = Linear(next);
  }
  printf("base %02Xh\n", base);
  if (base < 0) return 1;
  FarPtr entry = GetVector(uint8_t(base));
  printf("video signature %04Xh\n", Peek16(Linear(entry) - 2));
  printf("audio marker %04Xh\n", Peek16(Linear(GetVector(uint8_t(base + 2))) - 2));
  // Call frames in the PSP's command tail area of this program.
  r = Regs{};
  r.ax = 0x6200;
  Int86(0x21, r);
  uint32_t frame = uint32_t(r.bx) * 16 + 0x80;
  auto video = [&](uint16_t code) {
    Poke16(frame, 0);
    Poke16(frame + 2, 0);
    Poke16(frame + 4, code);
    Regs c;
    c.es = uint16_t(frame >> 4);
    c.bx = uint16_t(frame & 15);
    Sti();
    c.flags = PushF();
    Cli();
    CallFar(PeekFar(Linear(entry) - 6), c);
    return c.ax;
  };
  uint16_t f0 = video(39);
  for (int k = 0; k < 4000 && uint16_t(video(39) - f0) < 3; ++k) HostYield();
  printf("frames counted %u\n", unsigned(uint16_t(video(39) - f0)));
  printf("reserved size %u\n", video(46));
  Regs a;
  a.ax = 0x1100;
  Int86(uint8_t(base + 2), a);
  printf("audio version %u\n", a.ax);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "DRVPROBE", Probe); }
