// Shared helpers of the board tests: a fresh machine with the board model
// registered, and calls of the VRAM driver through its interrupt.
#pragma once
#include <memory>
#include <string>

#include "platform/board/board.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

// A machine whose [board0] keys are changed as given ("key=value" pairs).
inline std::unique_ptr<TestMachine> BoardMachine(std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
  BoardRegister();
  std::string text = TestMachine::DefaultIniText();
  for (auto& [k, v] : keys) text = IniTextSet(text, "board0", k, v);
  return std::make_unique<TestMachine>(text);
}

inline uint8_t VramVector() { return uint8_t(BoardGetConfig(0).base_int + 1); }

// INT B+1 with AX = ax and the other registers from `r`.
inline Regs VramTestCall(uint16_t ax, Regs r = Regs{}) {
  r.ax = ax;
  Int86(VramVector(), r);
  return r;
}

inline Regs VramMapCall(uint32_t addr, int window = 0) {
  Regs r;
  r.dx = uint16_t(addr >> 16);
  r.bx = uint16_t(addr);
  return VramTestCall(uint16_t(window << 8), r);
}
