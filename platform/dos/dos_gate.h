// The DOS gate: every DOS call of a program passes INT 21h, including the
// typed procedures that the platform's own libraries call directly, so that
// a program that hooks INT 21h (the real-time executive serialises DOS
// among its tasks this way) sees each of them and runs around it.
//
// While INT 21h is DOS's own entry a typed procedure runs at once. When a
// program has hooked the vector, the procedure is handed to INT 21h as
// function F1h ("a call of the platform's library", nothing else in its
// registers): the hook runs and chains to the vector it replaced, and
// DOS's entry runs the procedure there. Calls made while DOS is already
// inside a call (by DOS itself, or the procedure's own steps) run at once.
#pragma once
#include <cstdint>
#include <functional>

constexpr uint8_t kDosGateFunction = 0xF1;

// True when a typed procedure must go through the hooked vector.
bool DosGateNeeded();
// Runs `body` through INT 21h (see above).
void DosGateRun(const std::function<void()>& body);
// DOS's entry runs the pending procedure of a gate call (function F1h).
void DosGateServe();
// DOS is inside a call while this lives (the register adapter holds one).
struct DosInside {
  DosInside();
  ~DosInside();
};

// The first line of a gated typed procedure: `call` is the procedure's own
// call with its arguments, made again inside the gate.
#define DOS_GATE(call)                   \
  do {                                   \
    if (DosGateNeeded()) {               \
      decltype(call) gate_rc_{};         \
      DosGateRun([&] { gate_rc_ = call; }); \
      return gate_rc_;                   \
    }                                    \
  } while (0)
#define DOS_GATE_VOID(call)              \
  do {                                   \
    if (DosGateNeeded()) {               \
      DosGateRun([&] { call; });         \
      return;                            \
    }                                    \
  } while (0)
