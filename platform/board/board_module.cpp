// The board as a platform module: its boot step, its device model (what a
// program does when it attaches to and detaches from the machine) and its
// registration.
//
// Boot (order 310, after DOS and EMS): for every configured board the record
// takes the configuration (the control port reads 80h: output on),
// board<n>.bin (zeroed DRAM) and board<n>.reg are created, both windows show
// board address 0, the display register block is ready, the VRAM driver is
// installed on B+1 and its "VRAM" device header is linked into the DOS
// device chain (board 0 first).
//
// Attach: the files are opened and mapped again, every window slot shows
// its page, the ports are claimed and the field clock runs on.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/board/vram.h"
#include "platform/dos/dos_device.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kBootOrder = 310;

void LinkDevice(int n) { DosAddDevice(MakeFar(uint16_t(BoardRecOf(n)->driver_segment), 0)); }

void AttachBoard(int n) {
  if (!BoardFilesOpen(n, false)) return;
  BoardWindowsApply(n);
  BoardPortsAttach(n);
  BoardFieldsStart(n);
  const BoardRec* r = BoardRecOf(n);
  uint64_t ready_at = (uint64_t(r->ready_at_hi) << 32) | r->ready_at_lo;
  if (ready_at != 0) {
    uint64_t at = ready_at > ClockNow() ? ready_at : ClockNow();
    ClockSchedule(
        at, [](void* ctx) { BoardDisplayReadyEvent(int(reinterpret_cast<intptr_t>(ctx))); },
        reinterpret_cast<void*>(intptr_t(n)), "board display block");
  }
}

void DetachBoard(int n) {
  BoardFieldsStop(n);
  BoardPortsDetach(n);
  BoardFilesClose(n);
}

void BoardAttachAll() {
  for (int n = 0; n < kBoardMax; ++n) AttachBoard(n);
}

void BoardDetachAll() {
  for (int n = kBoardMax - 1; n >= 0; --n) DetachBoard(n);
}

void BootBoard(int n) {
  BoardConfig c = BoardReadConfig(n);
  BoardRec* r = BoardRecOf(n);
  std::memset(r, 0, sizeof *r);
  if (!c.present) return;
  r->present = 1;
  r->base_int = c.base_int;
  r->port = c.port;
  r->irq = uint16_t(c.irq);
  r->fps = uint16_t(c.fps);
  r->single_monitor = c.single_monitor;
  r->display_block = c.display_block;
  r->dram_size = c.dram_bytes;
  r->alloc_floor = c.dram_bytes;
  r->control = 0x80;  // the output stage comes up on
  uint64_t now = ClockNow();
  r->field_base_lo = uint32_t(now);
  r->field_base_hi = uint32_t(now >> 32);
  uint16_t last = uint16_t(c.dram_bytes / kBoardPageSize - 1);
  for (int w = 0; w < 2; ++w) {
    r->slot[4 * w] = last;
    for (int k = 1; k < 4; ++k) r->slot[4 * w + k] = uint16_t(k - 1);
  }
  BoardFilesOpen(n, true);
  BoardRegistersReset(n);
  VramInstall(n);
  BoardFilesClose(n);
}

void BoardBoot() {
  BoardDetachAll();
  for (int n = 0; n < kBoardMax; ++n) BootBoard(n);
  for (int n = kBoardMax - 1; n >= 0; --n)
    if (BoardRecOf(n)->present) LinkDevice(n);
  BoardAttachAll();
}

}  // namespace

void BoardRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  VramRegisterHandlers();
  RegisterBootStep(kBootOrder, "board", BoardBoot);
  RegisterDevice(DeviceModel{"board", BoardAttachAll, BoardDetachAll});
}
