// Shared helpers of the media-storage tests: a fatal hook that records the
// code and throws, a system header for the machine's board and drives, and
// the shared state written on the attached machine.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/board/board.h"
#include "play/play_stop.h"
#include "play/shared_writer.h"
#include "play/sys_header.h"

// Thrown by the recording hook, so a test sees the code of a fatal stop.
struct PlayStopped {
  int16_t code;
};
inline void ThrowStop(int16_t code) { throw PlayStopped{code}; }

// Runs `f` and returns the code it stopped with, or 0 when it returned.
template <class F>
int16_t StopCode(F f) {
  PlayFatalHook saved = PlayGetFatalHook();
  PlaySetFatalHook(ThrowStop);
  int16_t code = 0;
  try {
    f();
  } catch (const PlayStopped& s) {
    code = s.code;
  }
  PlaySetFatalHook(saved == ShFatalPxrss ? nullptr : saved);
  return code;
}

// A header for board 0 of the attached machine (B, ports, interrupt-line
// port, display block) with drive `drive` (0 = A:) on the given method.
inline SysHeader TestHeader(char drive = 'D', char method = 'a', uint8_t unit = 0, uint8_t partition = 0) {
  SysHeader h{};
  if (BoardPresent(0)) {
    BoardConfig c = BoardGetConfig(0);
    BoardTransferPorts p = BoardPorts(0);
    h.SetWord(kShVideoInt, c.base_int);
    h.SetWord(kShPort1, p.port1);
    h.SetWord(kShPort2, p.port2);
    h.SetWord(kShPort4, p.port4);
    h.SetWord(kShIrqPort, uint16_t(c.port + kPortIrq));
    h.SetWord(kShDisplayBlock, c.display_block ? 1 : 0);
  }
  h.SetWord(kShFps, 30);
  for (int d = 0; d < kSysDrives; ++d) h.SetByte(uint16_t(kShDriveMethod + d), kMethodNone);
  int d = drive - 'A';
  h.SetByte(uint16_t(kShDriveMethod + d), uint8_t(method));
  h.SetByte(uint16_t(kShDriveUnit + d), unit);
  h.SetByte(uint16_t(kShDrivePartition + d), partition);
  return h;
}

// Opens IRQ 14 (the ABIOS disk's line) and the cascade, and enables
// interrupts: the machine's boot leaves the slave's lines to the drivers.
void OpenDiskInterrupt();
