// Test program, started by ems_test_maker: finds the EMS driver and the
// handle "NkTest!!" through INT 67h as any program does, then
//   read   prints what physical page 0 shows before any mapping, each page
//          of the handle, and the number of open handles
//   remap  maps logical page 2 of the handle at physical page 0
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hosted/hosted.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"

namespace {

constexpr uint16_t kNameSeg = 0x8000;

Regs Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  r.ds = kNameSeg;
  r.si = 0;
  Int86(0x67, r);
  return r;
}

std::string FrameText(int physical) {
  const char* p = reinterpret_cast<const char*>(ArenaPtr(0xE0000 + uint32_t(physical) * 0x4000, 64));
  return std::string(p, strnlen(p, 64));
}

int ReaderMain(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  FarPtr v = GetVector(0x67);
  if (std::memcmp(ArenaPtr(uint32_t(v.seg) * 16 + 10, 8), "EMMXXXX0", 8) != 0) {
    printf("reader: no EMS driver\n");
    return 2;
  }
  ArenaWrite(uint32_t(kNameSeg) * 16, "NkTest!!", 8);
  Regs r = Ems(0x5401);
  if (r.ah() != 0) {
    printf("reader: no handle NkTest!! (status %02Xh)\n", r.ah());
    return 3;
  }
  uint16_t h = r.dx;
  if (mode == "remap") return Ems(0x4400, 2, h).ah() == 0 ? 0 : 4;

  printf("reader: handle %u has %u pages\n", h, Ems(0x4C00, 0, h).bx);
  printf("reader: frame 0 shows \"%s\"\n", FrameText(0).c_str());
  for (uint16_t l = 0; l < 3; ++l) {
    r = Ems(0x4403, l, h);
    printf("reader: logical %u: status %02Xh \"%s\"\n", l, r.ah(), FrameText(3).c_str());
  }
  printf("reader: %u open handles\n", Ems(0x4B00).bx);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "EMSREAD", ReaderMain); }
