// A program for the exec tests. Modes:
//   first    leaves a pattern in memory, a vector and a callback (in a vector
//            and in memory), execs "second"
//   second   checks what "first" left; exits 0 when all is there and the
//            vector of its callback was put back
//   stale    calls the callback "first" left in memory (must not run)
//   spawn N  runs "exit N" as a child and exits with its code + 1
//   hooked   hooks INT 1Ch and INT 60h (one with its chain, one without),
//            spawns "ticks" and "call60", then checks its own hook still runs
//   ticks    waits a second of timer ticks (through the parent's hook)
//   call60   calls INT 60h (the parent's hook without a chain)
//   exit N   exits with N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint32_t kPattern = 0x20000;

void Callback(Regs&, void*) { puts("callback ran"); }

int ProbeMain(int argc, char** argv) {
  std::string self = MachineHostBinDir() + "/nk_exec_probe";
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "first" || mode == "first-stale") {
    ArenaWrite(kPattern, "left by first", 14);
    SetVector(0x65, MakeFar(0x1234, 0x5678));
    FarPtr callback = ThunkLocal(Callback, nullptr);
    SetVector(0x66, callback);
    PokeFar(kPattern + 20, callback);
    Poke32(kPattern + 16, uint32_t(ClockNow()));
    int rc = MachineExec(self, {self, mode == "first" ? "second" : "stale"});
    fprintf(stderr, "exec failed: %d\n", rc);
    return 99;
  }
  if (mode == "second") {
    char buf[14];
    ArenaRead(kPattern, buf, 14);
    if (strcmp(buf, "left by first") != 0) return 1;
    if (!(GetVector(0x65) == MakeFar(0x1234, 0x5678))) return 2;
    if (ClockNow() < Peek32(kPattern + 16)) return 3;  // the clock went on
    if (ThunkCallable(PeekFar(kPattern + 20))) return 4;  // its callback is stale
    // and no vector points at it: INT 66h is the BIOS's again
    if (!(GetVector(0x66) == ThunkPersistent(kThunkBiosIret))) return 5;
    return 0;
  }
  if (mode == "stale") {
    Regs r;
    CallFar(PeekFar(kPattern + 20), r);
    return 0;
  }
  if (mode == "spawn" && argc > 2) {
    int rc = MachineSpawn(self, {self, "exit", argv[2]});
    return rc + 1;
  }
  if (mode == "exit" && argc > 2) return atoi(argv[2]);
  if (mode == "hooked") {
    static int ticks = 0;
    FarPtr previous;
    ThunkLocalHook(
        0x1C, [](Regs&, void*) { ++ticks; }, nullptr, &previous);
    SetVector(0x60, ThunkLocal(Callback, nullptr));
    int a = MachineSpawn(self, {self, "ticks"});
    int b = MachineSpawn(self, {self, "call60"});
    int before = ticks;
    uint64_t end = ClockNow() + 500000;
    while (ClockNow() < end) HostYield();
    printf("ticks child=%d call60=%d own=%d\n", a, b, ticks - before > 5 ? 1 : 0);
    return 0;
  }
  if (mode == "ticks") {
    uint64_t end = ClockNow() + 1000000;
    while (ClockNow() < end) HostYield();
    return 7;
  }
  if (mode == "call60") {
    Regs r;
    Int86(0x60, r);
    return 0;
  }
  return 64;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "PROBE", ProbeMain); }
