// Shared helpers of the driver tests: a fresh machine whose programs know
// the board and the drivers, the drivers installed by running them, and
// calls of the video and audio drivers through their interrupts.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "drivers/drivers.h"
#include "platform/board/board.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

// A machine whose [board0] keys are changed as given.
inline std::unique_ptr<TestMachine> DriverMachine(
    std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
  BoardRegister();
  DriversRegister();
  std::string text = TestMachine::DefaultIniText();
  for (auto& [k, v] : keys) text = IniTextSet(text, "board0", k, v);
  return std::make_unique<TestMachine>(text);
}

struct RunResult {
  int rc = -1;
  std::string out;  // what the program wrote to standard output
};

// Runs a program of the machine as a child of the test (DOS spawn), with
// its standard output in a file; `keys` is an input script ("" none).
inline RunResult RunProgram(const TestMachine& m, const std::string& program, std::vector<std::string> args,
                            const std::string& keys = "") {
  std::string script = m.Path("keys.txt");
  if (!keys.empty()) {
    FILE* f = fopen(script.c_str(), "w");
    fputs(keys.c_str(), f);
    fclose(f);
    setenv("NK_SCRIPT", script.c_str(), 1);
  }
  uint16_t h = 0, saved = 0;
  DosCreate("C:\\OUT.TXT", 0, &h);
  DosDup(1, &saved);
  DosForceDup(h, 1);
  DosClose(h);
  args.insert(args.begin(), program);
  RunResult res;
  res.rc = DosSpawn(kDosExecWait, program, args);
  DosForceDup(saved, 1);
  DosClose(saved);
  if (!keys.empty()) unsetenv("NK_SCRIPT");
  res.out = m.Read("c/OUT.TXT");
  return res;
}

inline uint8_t BaseInt() { return uint8_t(BoardGetConfig(0).base_int); }

// A block of DOS memory for call frames and the drivers' in and out data.
inline uint32_t Scratch(uint16_t paras = 0x200) {
  uint16_t seg = 0, largest = 0;
  DosAllocMem(paras, DosCurrentPsp(), &seg, &largest);
  return uint32_t(seg) * 16;
}

// A video driver service: the frame at `frame`, interrupts enabled in the
// caller's flags unless `interrupts` is false; the 32-bit result.
inline uint32_t VidCallAt(uint32_t frame, uint16_t code, std::initializer_list<uint16_t> args, bool interrupts = true) {
  Poke16(frame, 0);
  Poke16(frame + 2, 0);
  Poke16(frame + 4, code);
  uint32_t at = frame + 6;
  for (uint16_t a : args) {
    Poke16(at, a);
    at += 2;
  }
  Regs r;
  FarPtr p = FarFromLinear(frame);
  r.es = p.seg;
  r.bx = p.off;
  if (interrupts)
    Sti();
  else
    Cli();
  r.flags = PushF();
  Cli();
  Int86(BaseInt(), r);
  return uint32_t(r.ax) | uint32_t(r.dx) << 16;
}

// An audio driver command; AX in the low and DX in the high word.
inline uint32_t AudCallAt(uint32_t frame, uint8_t cmd, std::initializer_list<uint16_t> args) {
  uint32_t at = frame;
  for (uint16_t a : args) {
    Poke16(at, a);
    at += 2;
  }
  Regs r;
  FarPtr p = FarFromLinear(frame);
  r.es = p.seg;
  r.bx = p.off;
  r.ds = p.seg;
  r.ax = uint16_t(cmd << 8);
  r.dx = 0;
  Int86(uint8_t(BaseInt() + 2), r);
  return uint32_t(r.ax) | uint32_t(r.dx) << 16;
}

// Far pointer words of a linear address.
inline uint16_t Off(uint32_t lin) { return FarFromLinear(lin).off; }
inline uint16_t Seg(uint32_t lin) { return FarFromLinear(lin).seg; }

// Lets `frames` display fields pass with interrupts enabled.
inline void WaitFields(int frames) {
  Sti();
  uint32_t f0 = BoardFieldCount(0);
  while (BoardFieldCount(0) < f0 + uint32_t(frames)) HostYield();
}
