// Test program: reaches board memory the way programs do, through the VRAM
// driver on INT B+1 and the window pointer it returns.
//   board_test_prog write ADDR TEXT   writes TEXT at board address ADDR
//   board_test_prog read ADDR LEN     prints "read: <LEN bytes>"
//   board_test_prog alloc BYTES       allocates and prints "alloc: ADDR"
// Addresses and sizes are hexadecimal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/board/board.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"

namespace {

uint8_t VramInterrupt() { return uint8_t(BoardGetConfig(0).base_int + 1); }

char* Map(uint32_t addr) {
  Regs r;
  r.ax = 0x0000;
  r.dx = uint16_t(addr >> 16);
  r.bx = uint16_t(addr);
  Int86(VramInterrupt(), r);
  if (r.carry()) return nullptr;
  return reinterpret_cast<char*>(ArenaPtr(MakeFar(r.dx, r.bx), 16384));
}

int ProgMain(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  uint32_t a = argc > 2 ? uint32_t(strtoul(argv[2], nullptr, 16)) : 0;
  if (mode == "write" && argc > 3) {
    char* p = Map(a);
    if (!p) return 2;
    memcpy(p, argv[3], strlen(argv[3]));
    printf("wrote %zu\n", strlen(argv[3]));
    return 0;
  }
  if (mode == "read" && argc > 3) {
    char* p = Map(a);
    if (!p) return 2;
    printf("read: %.*s\n", int(strtoul(argv[3], nullptr, 16)), p);
    return 0;
  }
  if (mode == "alloc") {
    Regs r;
    r.ax = 0x0B05;
    r.cx = uint16_t(a);
    r.si = uint16_t(a >> 16);
    Int86(VramInterrupt(), r);
    if (r.carry()) return 3;
    printf("alloc: %X\n", (uint32_t(r.dx) << 16) | r.bx);
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  BoardRegister();
  return HostedMain(argc, argv, "BOARDTST", ProgMain);
}
