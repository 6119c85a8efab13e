// Test program: makes a named handle "NkTest!!" of three pages, each holding
// "page <n> of handle <h>", leaves it (and a spare unnamed handle) allocated,
// maps logical page 1 at physical page 0, then
//   ems_test_maker exec    execs "ems_test_reader read"
//   ems_test_maker spawn   runs "ems_test_reader remap" and waits, then
//                          prints what its old pointer into the frame shows.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ems/ems.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/arena.h"
#include "platform/machine/machine.h"

namespace {

int MakerMain(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  uint16_t h = 0, spare = 0;
  if (EmsAllocate(3, &h) != kEmsOk || EmsSetName(h, "NkTest!!") != kEmsOk || EmsAllocate(2, &spare) != kEmsOk) {
    printf("maker: cannot make the handles\n");
    return 1;
  }
  for (uint16_t l = 0; l < 3; ++l) {
    EmsMapPage(h, l, 2);
    snprintf(reinterpret_cast<char*>(ArenaPtr(kEmsFrameBase + 2 * kEmsPageSize, 64)), 64, "page %u of handle %u", l, h);
  }
  EmsMapPage(h, 1, 0);
  std::string reader = MachineHostBinDir() + "/ems_test_reader";
  if (mode == "exec") {
    int rc = MachineExec(reader, {"ems_test_reader", "read"});
    printf("maker: exec failed: %d\n", rc);
    return 1;
  }
  if (mode == "spawn") {
    const char* frame = reinterpret_cast<const char*>(ArenaPtr(kEmsFrameBase, 64));
    int rc = MachineSpawn(reader, {"ems_test_reader", "remap"});
    printf("maker: child ended %d; frame 0 shows \"%s\"\n", rc, frame);
    return 0;
  }
  printf("maker: say exec or spawn\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "EMSMAKER", MakerMain); }
