// The engine's link to the board: attaching to the resident video driver
// and the VRAM driver, the frame clock built on the video driver's frame
// callback, the count of the board's hardware interrupt, and writes of
// board registers through a mapped window.
//
// Definitions:
//   header     the system header copy the caller names (PlayBoardUseHeader):
//              B at 00h, the interrupt-line port at 08h, the display block
//              flag at 0Ch.
//   ticks      frames counted by PlayFrameCallback (a callback status with
//              bit 4000h); the last-wait mark is where PlayWaitFrames last
//              left the count.
//   irq count  interrupts counted by PlayBoardIrq on vector 72h (IRQ 10) or
//              73h (IRQ 11), chosen by bit 0 of the interrupt-line port.
//
// Interrupt-time paths. PlayFrameCallback (called by the video driver once
// a frame) and PlayBoardIrq (on the board's vector) share with the main
// thread only the counters, the two status words and the callback-error
// flag, each written at interrupt time and read or cleared by the main
// thread. Neither runs the fatal stop: a callback status without 4000h
// sets the error flag, and the main thread's next wait stops with fatal 920
// (PlayCheckFrameClock). PlayBoardIrq chains to the handler it replaced
// (the video driver's), which acknowledges the controllers, so the driver's
// frame count and callbacks go on. Both save and restore the VRAM mapping
// around their own board access.
//
// Invariants:
//   1. Between attach and detach the board vector shows PlayBoardIrq, whose
//      chain is the vector found at attach; detach puts that vector and the
//      line's mask bit back as attach found them.
//   2. Every wait here runs PlayPump and is bounded in machine time.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/sys_header.h"

constexpr uint32_t kBoardStatusAddress = 0xF80014;
constexpr uint32_t kDisplayRegisterBlock = 0xFC0000;
constexpr uint64_t kPlayWaitLimitUs = 500000;  // 0.5 s of machine time

// The header the board link reads (kept by the caller for the whole run).
void PlayBoardUseHeader(const SysHeader* header);

// Attaches: counters cleared, the driver entries taken, the frame callback
// installed (video service 0), PlayBoardIrq on the board vector with the
// line unmasked, the board status word read once. Without the video
// driver's ABCDh signature at B or without the VRAM driver it prints
// "Video driver not installed" and stops with fatal 920.
void PlayBoardAttach();
// Detaches: no callback (video service 0 with zeros); with the display
// register block, waits for its ready bit, writes 0804h into its word 26
// and waits again (each wait bounded; shut-down goes on); then the board
// vector and the line's mask bit as attach found them.
void PlayBoardDetach();
bool PlayBoardAttached();

// The video driver's frame callback (status in AX).
void PlayFrameCallback(uint16_t status);
// Clears the status and waits until a callback has stored one, clearing
// the counter and the mark meanwhile; fatal 920 after 0.5 s without one.
void PlayResetFrameClock();
// Clears the status word and returns the tick counter.
int32_t PlayFrameClock();
// Waits until ticks >= mark + n (signed compare), then mark = ticks;
// returns ticks. n = 0 only moves the mark. Fatal 920 when no tick comes
// for 0.5 s.
int32_t PlayWaitFrames(int32_t n);
// Stops with fatal 920 when a callback came without its frame flag.
void PlayCheckFrameClock();
uint16_t PlayFrameStatus();

// The board interrupt handler's results.
int32_t PlayBoardIrqCount();  // clears the board status word, returns the count
// Clears the status, then waits until the handler stored a non-zero one
// (clearing the count meanwhile). 0, or -1 after 0.5 s without one.
int PlayWaitBoardIrq();
uint16_t PlayBoardStatus();
uint8_t PlayBoardVector();  // 72h or 73h while attached, 0 otherwise

// Board registers through a host pointer that VramMap returned: decoded
// into the window slot and offset and reached through the board's window
// accessors, where register writes take effect (a plain store into a
// window showing a register page lands in a shadow and does nothing). A
// pointer outside every board window reads 0 and writes nothing.
uint16_t PlayRegRead16(FarPtr p);
void PlayRegWrite16(FarPtr p, uint16_t v);
uint8_t PlayRegRead8(FarPtr p);
void PlayRegWrite8(FarPtr p, uint8_t v);

// The resident video driver at interrupt B: true, with its far entry (the
// pointer 6 bytes before the handler), when the word 2 bytes before the
// handler is the driver signature ABCDh and the entry can be called.
bool PlayVideoDriverEntry(uint8_t b, FarPtr* entry);
