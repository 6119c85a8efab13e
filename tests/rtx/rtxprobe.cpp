// rtxprobe: a program of the machine that uses the real-time executive as
// a program does and prints what it sees. One command a run:
//
//   tasks          the main task and two level-2 tasks pass four messages
//                  through a queue of two and a semaphore, printing
//                  through RtxPrintf; the main task ends itself, the last
//                  task's return ends the program after the exit hook
//   sleep N        sleeps N ticks; prints the machine time and the BIOS
//                  ticks that passed
//   ticks          lets a second of machine time pass without a wait of
//                  the executive's; prints the executive's tick count
//   rate           the BIOS timer's interrupts in a second of machine
//                  time (no executive)
//   vectors        INT 0, 8, 9, 21h, 23h and 24h (no executive)
//   keywait        a task polls for a key, one tick at a time
//   open PATH      opens PATH through DOS; prints the result
//   divide         a task divides by zero
//   int0           a task raises INT 0
//   recurse        a task recurses through an executive call
//   overflow       a task recurses without one, into its stack's guard
//   drivercc       a Ctrl-C (INT 23h) while a video-driver call runs
//   locked         the main task enters a section under the lock
//   fault          a task calls an interrupt that has no handler
//   mouse          a task waits for the mouse's event while another polls
//                  the keyboard
//   speaker HZ     the speaker on at HZ for 10 ticks
//   ems            expanded memory: set-up, the usable pages, one mapping
//   init           RtxInit's status only
//
// Every command but init, rate and vectors starts the executive first
// and installs an exit hook that prints "exit hook" and stops it; the end
// of the program, however it comes, runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/rtx/rtx.h"
#include "platform/bios/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"

namespace {

RtxQueue* g_queue = nullptr;
RtxQueue* g_done = nullptr;
volatile bool g_stop = false;

void ExitHook() {
  RtxPrintf("exit hook\n");
  RtxExit();
}

void Producer(RtxTaskArgs) {
  for (uint16_t i = 1; i <= 4; ++i) {
    RtxQueuePut(g_queue, &i);
    RtxPrintf("P put %u\n", unsigned(i));
  }
  RtxQueuePut(g_done, nullptr);
  RtxPrintf("P done\n");
}

void Consumer(RtxTaskArgs) {
  for (int i = 0; i < 4; ++i) {
    uint16_t v = 0;
    RtxQueueGet(g_queue, &v);
    RtxPrintf("C got %u\n", unsigned(v));
  }
  RtxQueueGet(g_done, nullptr);
  RtxPrintf("C saw done\n");
}

int Tasks() {
  RtxQueueCreate(&g_queue, 2, sizeof(uint16_t));
  RtxQueueCreate(&g_done, 0, 0);
  RtxTask* t = nullptr;
  RtxTaskCreate(Producer, &t, 2, 2048);
  RtxTaskCreate(Consumer, &t, 2, 2048);
  RtxPrintf("main: created\n");
  RtxTaskDelete(nullptr);
  return 3;  // not reached: the program ends with the last task
}

int Sleep(int ticks) {
  uint64_t t0 = ClockNow();
  uint32_t b0 = Peek32(kBdaTicks), e0 = 0, e1 = 0;
  RtxSysGet(36, &e0);
  RtxYield(1, kRtxEventTimeout, ticks & 0xFFFF, ticks >> 16);
  RtxSysGet(36, &e1);
  RtxPrintf("slept %u ticks: %llu us, bios %u\n", unsigned(e1 - e0), (unsigned long long)(ClockNow() - t0),
            unsigned(Peek32(kBdaTicks) - b0));
  return 0;
}

void PassSecond() {
  uint64_t end = ClockNow() + 1000000;
  while (ClockNow() < end) HostYield();
}

int Ticks() {
  PassSecond();
  uint32_t n = 0;
  RtxSysGet(36, &n);
  RtxPrintf("ticks %u\n", unsigned(n));
  return 0;
}

int Rate() {
  uint32_t b0 = Peek32(kBdaTicks);
  PassSecond();
  printf("timer %u a second\n", unsigned(Peek32(kBdaTicks) - b0));
  return 0;
}

int Vectors() {
  for (uint8_t n : {0x00, 0x08, 0x09, 0x21, 0x23, 0x24}) {
    FarPtr v = GetVector(n);
    printf("%02X %04X:%04X\n", n, v.seg, v.off);
  }
  return 0;
}

// Polls DOS for a key (0Bh, then 08h), a tick at a time.
void KeyPoller(RtxTaskArgs) {
  while (!g_stop) {
    Regs r;
    r.set_ah(0x0B);
    Int86(0x21, r);
    if (r.al() == 0xFF) {
      Regs k;
      k.set_ah(0x08);
      Int86(0x21, k);
      RtxPrintf("key %02X\n", k.al());
    }
    RtxYield(1, kRtxEventTimeout, 1, 0);
  }
}

int KeyWait() {
  RtxTask* t = nullptr;
  RtxTaskCreate(KeyPoller, &t, 1, 2048);
  RtxTaskDelete(nullptr);
  return 3;
}

int Open(const char* path) {
  Regs n;
  n.ax = 0x4800;
  n.bx = 8;
  Int86(0x21, n);
  uint16_t seg = n.ax;
  ArenaWrite(uint32_t(seg) * 16, path, uint32_t(strlen(path) + 1));
  Regs r;
  r.ax = 0x3D00;
  r.ds = seg;
  r.dx = 0;
  Int86(0x21, r);
  RtxPrintf("\nopen %s: %s %u\n", path, r.carry() ? "error" : "handle", unsigned(r.ax));
  return 0;
}

// The processor's divide error, not the sanitizer's report of it.
__attribute__((no_sanitize("undefined"))) int Divide(int a, int b) { return a / b; }

volatile int g_zero = 0;
void Divider(RtxTaskArgs) { RtxPrintf("quotient %d\n", Divide(10, g_zero)); }

int Recurse(int depth) {
  int16_t level = 0;
  RtxTaskGet(nullptr, 42, &level);
  return depth > 100000 ? depth : Recurse(depth + 1) + level;
}

void Recurser(RtxTaskArgs) { RtxPrintf("deepest %d\n", Recurse(0)); }

int Native(int depth) {
  volatile char pad[256];
  pad[0] = char(depth);
  return depth > 10000000 ? depth : Native(depth + 1) + pad[0];
}

void Overflower(RtxTaskArgs) { RtxPrintf("deepest %d\n", Native(0)); }

void Int0(RtxTaskArgs) {
  Regs r;
  Int86(0x00, r);
  RtxPrintf("after INT 0\n");
}

int DriverCtrlC() {
  RtxDriverEnter();
  Regs r;
  Int86(0x23, r);
  RtxPrintf("counted\n");
  RtxDriverLeave();
  RtxPrintf("not stopped\n");
  return 3;
}

void Faulter(RtxTaskArgs) {
  SetVector(0xF0, FarPtr{});
  Regs r;
  Int86(0xF0, r);
}

int InTask(RtxTaskEntry entry) {
  RtxTask* t = nullptr;
  RtxTaskCreate(entry, &t, 1, 4096);
  RtxTaskDelete(nullptr);
  return 3;
}

int Locked() {
  RtxLock();
  RtxStaticEnter();
  return 3;
}

void MouseWaiter(RtxTaskArgs) {
  RtxMouseSetup(1, 0, 639, 0, 479, 8, 8, 0, 0);
  RtxYield(1, kRtxEventMouse);
  int16_t x = 0, y = 0;
  RtxSysGet(31, &x);
  RtxSysGet(32, &y);
  RtxPrintf("mouse woke at %d %d\n", x, y);
  g_stop = true;
}

int Mouse() {
  RtxTask* t = nullptr;
  RtxTaskCreate(MouseWaiter, &t, 1, 4096);
  RtxTaskCreate(KeyPoller, &t, 2, 2048);
  RtxTaskDelete(nullptr);
  return 3;
}

int Speaker(int hz) {
  RtxSpeakerOn(uint16_t(hz));
  RtxYield(1, kRtxEventTimeout, 10, 0);
  RtxSpeakerOff();
  RtxPrintf("speaker off\n");
  return 0;
}

int Ems() {
  uint16_t pages = 0, st = 0, seg = 0, n = 0;
  int16_t rc = RtxEmsSetup(&pages, &st);
  RtxPrintf("setup %04X pages %u\n", uint16_t(rc), unsigned(pages));
  if (RtxSysGet(35, &seg) == 0 && RtxSysGet(44, &n) == 0) RtxPrintf("frame %04X usable %u\n", seg, unsigned(n));
  int16_t prev = 0;
  RtxPrintf("map %04X\n", uint16_t(RtxEmsMap(0, 0, &prev, &st)));
  return 0;
}

int Probe(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  const char* arg = argc > 2 ? argv[2] : "";
  if (cmd == "rate") return Rate();
  if (cmd == "vectors") return Vectors();
  int16_t rc = RtxInit();
  if (cmd == "init" || rc != 0) {
    printf("init %04X\n", uint16_t(rc));
    return rc == 0 && RtxExit() == 0 ? 0 : 2;
  }
  RtxSetExitHook(ExitHook);
  int result = 2;
  if (cmd == "tasks") result = Tasks();
  else if (cmd == "sleep") result = Sleep(atoi(arg));
  else if (cmd == "ticks") result = Ticks();
  else if (cmd == "keywait") result = KeyWait();
  else if (cmd == "open") result = Open(arg);
  else if (cmd == "divide") result = InTask(Divider);
  else if (cmd == "int0") result = InTask(Int0);
  else if (cmd == "recurse") result = InTask(Recurser);
  else if (cmd == "overflow") result = InTask(Overflower);
  else if (cmd == "drivercc") result = DriverCtrlC();
  else if (cmd == "fault") result = InTask(Faulter);
  else if (cmd == "locked") result = Locked();
  else if (cmd == "mouse") result = Mouse();
  else if (cmd == "speaker") result = Speaker(atoi(arg));
  else if (cmd == "ems") result = Ems();
  else RtxPrintf("rtxprobe: unknown command %s\n", cmd.c_str());
  // The end of the program stops the executive (through the exit hook).
  return result;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "RTXPROBE", Probe); }
