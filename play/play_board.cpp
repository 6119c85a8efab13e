// The board link (see play_board.h).
#include "play/play_board.h"

#include "board/znv_board.h"
#include "platform/board/board.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/play_pic.h"
#include "play/play_pump.h"
#include "play/play_stop.h"

namespace {

// Connects the engine to the resident video and VRAM drivers and turns their interrupt-time calls
// into counters that the main thread can wait on. The header must be named before attaching, which
// otherwise does nothing. The frame callback and the interrupt handler write their results into
// the shared record g, and the wait functions poll it while running the pump. Register access
// takes a mapped pointer, finds the board window it falls in and goes through that window's
// accessors.
constexpr uint8_t kVectorIrq10 = 0x72, kVectorIrq11 = 0x73;
constexpr uint16_t kReadyByte = 27;
constexpr uint8_t kReadyBit = 0x40;
constexpr uint16_t kDisplayCommand = 26;
constexpr uint16_t kDetachCommand = 0x0804;

// The three 8-byte VRAM save areas live in one DOS block: the main
// thread's, the board interrupt's and the frame callback's.
enum SaveArea { kSaveMain = 0, kSaveIrq = 1, kSaveCallback = 2 };

struct BoardLink {
  const SysHeader* header = nullptr;
  bool attached = false;
  // Also tells whether the save areas exist: while it is 0, the mapping is neither saved nor
  // restored.
  uint16_t block = 0;  // DOS segment of the save areas
  FarPtr callback;     // thunk of PlayFrameCallback
  FarPtr irq_thunk;
  FarPtr irq_previous;
  uint8_t vector = 0;
  bool was_masked = true;
  // Shared with the interrupt-time paths.
  int32_t ticks = 0;
  // Zero stands for no status since the last clear, which is what PlayResetFrameClock waits on.
  uint16_t frame_status = 0;
  bool callback_error = false;
  uint16_t error_status = 0;
  int32_t mark = 0;
  int32_t irq_count = 0;
  uint16_t board_status = 0;
};
BoardLink g;

// Offsets 0, 8 and 16: with an area for each path, an interrupt arriving in the middle of another
// path's access does not overwrite the mapping saved there.
FarPtr Area(SaveArea a) { return MakeFar(g.block, uint16_t(8 * a)); }

// Reads the board status word through a mapping, keeping the caller's.
uint16_t ReadStatusWord(SaveArea area) {
  // Stays 0 when the mapping fails, which PlayWaitBoardIrq takes as no status yet.
  uint16_t v = 0;
  bool saved = g.block != 0 && VramSaveMap(Area(area)) == 0;
  FarPtr p;
  if (VramMap(uint16_t(kBoardStatusAddress), uint16_t(kBoardStatusAddress >> 16), &p) == 0) v = PlayRegRead16(p);
  if (saved) VramRestoreMap(Area(area));
  return v;
}

void CallbackThunk(Regs& r, void*) { PlayFrameCallback(r.ax); }

void IrqThunk(Regs& r, void*) {
  g.irq_count = g.irq_count + 1;
  g.board_status = ReadStatusWord(kSaveIrq);
  // Exactly one side acknowledges the interrupt: the previous handler when it can be called,
  // otherwise the EOI here, without which the controller would hold back further interrupts.
  if (!g.irq_previous.IsNull() && ThunkCallable(g.irq_previous))
    CallFar(g.irq_previous, r);
  else
    PlayPicEoi(g.vector);
}

// Waits until bit 6 of byte 27 of the display block is set; false after
// the bound.
bool WaitDisplayReady(FarPtr block) {
  uint64_t until = ClockNow() + kPlayWaitLimitUs;
  while (!(PlayRegRead8(MakeFar(block.seg, uint16_t(block.off + kReadyByte))) & kReadyBit)) {
    if (ClockNow() >= until) return false;
    PlayPump();
  }
  return true;
}

// The board and slot of a window address.
bool WindowOf(FarPtr p, int* board, int* slot, uint16_t* off) {
  // Comparing linear addresses accepts any segment and offset pair that reaches the window. A
  // board has two windows of four pages, so page 2 of the second window is slot 4 * 1 + 2 = 6. The
  // outputs are left unset when false is returned.
  uint32_t lin = Linear(p);
  for (int n = 0; n < kBoardMax; ++n) {
    if (!BoardPresent(n)) continue;
    for (int w = 0; w < 2; ++w) {
      uint32_t base = BoardWindowLinear(n, w);
      if (lin >= base && lin < base + 4 * kBoardPageSize) {
        *board = n;
        *slot = 4 * w + int((lin - base) / kBoardPageSize);
        *off = uint16_t(lin & (kBoardPageSize - 1));
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void PlayBoardUseHeader(const SysHeader* header) { g.header = header; }
bool PlayBoardAttached() { return g.attached; }

void PlayBoardAttach() {
  // A second attach does nothing, so the vector is not hooked twice and the saved previous handler
  // stays the one found first.
  if (g.attached || !g.header) return;
  g.irq_count = 0;
  g.ticks = 0;
  g.mark = 0;
  g.frame_status = 0;
  g.callback_error = false;
  uint8_t b = uint8_t(g.header->Word(kShVideoInt));
  FarPtr video;
  FarPtr vram = GetVector(uint8_t(b + 1));
  if (!PlayVideoDriverEntry(b, &video) || ZnvGetSwIntBase() < 0 || !ThunkCallable(vram)) {
    PlayPrintf("Video driver not installed\n");
    PlayStop(kFatalFrameCallback);
  }
  if (g.block == 0) {
    uint16_t largest = 0;
    if (DosAllocMem(3, DosCurrentPsp(), &g.block, &largest) != 0) PlayStop(kFatalHostMemory);
  }
  VidDrvSetEntry(video);
  VramSetEntry(vram);
  g.callback = ThunkLocal(CallbackThunk, nullptr);
  VidDrvCall(0, {g.callback.off, g.callback.seg, 0, 0, 0, 0, 0, 0});
  g.vector = (In8(g.header->Word(kShIrqPort)) & 1) ? kVectorIrq11 : kVectorIrq10;
  // The mask state has to be read before the line is opened below, since detach restores it. The
  // hook also comes before the unmask, so the first interrupt let through already finds the
  // handler.
  g.was_masked = PlayPicMasked(g.vector);
  g.irq_thunk = ThunkLocalHook(g.vector, IrqThunk, nullptr, &g.irq_previous);
  PlayPicUnmask(g.vector);
  g.attached = true;
  g.board_status = ReadStatusWord(kSaveMain);
}

void PlayBoardDetach() {
  if (!g.attached) return;
  // The callback is withdrawn first, so that the driver no longer holds the thunk when it is freed
  // below.
  VidDrvCall(0, {0, 0, 0, 0, 0, 0, 0, 0});
  if (g.header->Word(kShDisplayBlock)) {
    FarPtr block;
    if (VramMap(uint16_t(kDisplayRegisterBlock), uint16_t(kDisplayRegisterBlock >> 16), &block) == 0) {
      WaitDisplayReady(block);
      PlayRegWrite16(MakeFar(block.seg, uint16_t(block.off + kDisplayCommand)), kDetachCommand);
      WaitDisplayReady(block);
    }
  }
  // Interrupts stay off while the mask and vector change, so none arrives between the two. PopF
  // brings back the caller's interrupt flag instead of simply enabling interrupts.
  uint16_t flags = PushF();
  Cli();
  PlayPicMask(g.vector);
  SetVector(g.vector, g.irq_previous);
  if (!g.was_masked) PlayPicUnmask(g.vector);
  PopF(flags);
  // The thunks may go only now that neither the vector nor the driver refers to them.
  ThunkFreeLocal(g.irq_thunk);
  ThunkFreeLocal(g.callback);
  g.irq_thunk = g.callback = g.irq_previous = FarPtr{};
  if (g.block) DosFreeMem(g.block);
  g.block = 0;
  g.vector = 0;
  g.attached = false;
}

void PlayFrameCallback(uint16_t status) {
  bool saved = g.block != 0 && VramSaveMap(Area(kSaveCallback)) == 0;
  g.frame_status = status;
  if (status & kBoardStatusFrame) {
    g.ticks = g.ticks + 1;
  } else {
    g.error_status = status;
    g.callback_error = true;
  }
  if (saved) VramRestoreMap(Area(kSaveCallback));
}

void PlayCheckFrameClock() {
  if (!g.callback_error) return;
  // Cleared before the stop, so a later check does not raise the same error again.
  g.callback_error = false;
  PlayStop(kFatalFrameCallback);
}

uint16_t PlayFrameStatus() { return g.frame_status; }

void PlayResetFrameClock() {
  g.frame_status = 0;
  uint64_t until = ClockNow() + kPlayWaitLimitUs;
  do {
    g.mark = 0;
    g.ticks = 0;
    PlayCheckFrameClock();
    // Tested before the time limit, so a status that arrives just at the bound still counts. A
    // callback with status 0 leaves this at 0 but sets the error flag, which the check above
    // catches on the next round.
    if (g.frame_status != 0) break;
    if (ClockNow() >= until) PlayStop(kFatalFrameCallback);
    PlayPump();
  } while (g.frame_status == 0);
  // The callback that ended the wait may already have counted a tick, so the counts are cleared
  // once more.
  g.mark = 0;
  g.ticks = 0;
}

int32_t PlayFrameClock() {
  g.frame_status = 0;
  return g.ticks;
}

int32_t PlayWaitFrames(int32_t n) {
  int32_t seen = g.ticks;
  uint64_t quiet_until = ClockNow() + kPlayWaitLimitUs;
  // With mark 100 and n 3 this waits for tick 103. If ticks is already 105 it returns at once and
  // the mark moves to 105, so late frames are not carried into the next wait.
  while (int32_t(uint32_t(g.ticks) - uint32_t(g.mark + n)) < 0) {
    PlayCheckFrameClock();
    if (g.ticks != seen) {
      seen = g.ticks;
      // Each new tick renews the bound, so it limits the silence between frames and not the length
      // of the whole wait.
      quiet_until = ClockNow() + kPlayWaitLimitUs;
    } else if (ClockNow() >= quiet_until) {
      PlayStop(kFatalFrameCallback);
    }
    PlayPump();
  }
  PlayCheckFrameClock();
  g.mark = g.ticks;
  return g.mark;
}

int32_t PlayBoardIrqCount() {
  g.board_status = 0;
  return g.irq_count;
}

int PlayWaitBoardIrq() {
  g.board_status = 0;
  uint64_t until = ClockNow() + kPlayWaitLimitUs;
  while (g.board_status == 0) {
    // Callers lose any earlier interrupt count here. An interrupt whose status word reads 0 does
    // not end the wait.
    g.irq_count = 0;
    if (ClockNow() >= until) return -1;
    PlayPump();
  }
  return 0;
}

uint16_t PlayBoardStatus() { return g.board_status; }
uint8_t PlayBoardVector() { return g.vector; }

uint16_t PlayRegRead16(FarPtr p) {
  int n, slot;
  uint16_t off;
  return WindowOf(p, &n, &slot, &off) ? BoardWindowRead16(n, slot, off) : 0;
}

void PlayRegWrite16(FarPtr p, uint16_t v) {
  int n, slot;
  uint16_t off;
  if (WindowOf(p, &n, &slot, &off)) BoardWindowWrite16(n, slot, off, v);
}

void PlayRegWrite8(FarPtr p, uint8_t v) {
  int n, slot;
  uint16_t off;
  if (WindowOf(p, &n, &slot, &off)) BoardWindowWrite8(n, slot, off, v);
}

bool PlayVideoDriverEntry(uint8_t b, FarPtr* entry) {
  uint32_t handler = Linear(GetVector(b));
  // The lower bound keeps the subtractions from wrapping, and the six bytes are checked before
  // they are read: a 4-byte far pointer, then the signature word. Once the signature matches,
  // *entry is written even if the result is false.
  if (handler < 8 || !ArenaValid(handler - 6, 6) || Peek16(handler - 2) != kVidDrvSignature) return false;
  *entry = PeekFar(handler - 6);
  return ThunkCallable(*entry);
}

uint8_t PlayRegRead8(FarPtr p) {
  // Reads the aligned word and picks the byte: offset 27 reads the word at 26 and returns its high
  // half.
  uint16_t w = PlayRegRead16(MakeFar(p.seg, uint16_t(p.off & ~1u)));
  return uint8_t((p.off & 1) ? w >> 8 : w);
}
