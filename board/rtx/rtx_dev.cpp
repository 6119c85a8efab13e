// The executive's device services: system values, the mouse and its
// event 6, the speaker, the clock and the CD-ROM device "/dev/CD1".
#include <cstring>
#include <initializer_list>

#include "board/rtx/rtx_internal.h"
#include "board/znv_board.h"
#include "platform/machine/le.h"
#include "platform/machine/ports.h"
#include "qvf/std_err.h"

// Reaches the hardware and drivers through software interrupts, ports and driver requests, and
// keeps what it learns in the shared g_rtx record. Mouse data flows from the hooked hardware
// interrupt through the driver to a callback that fills g_rtx, where the system-value calls read
// it and waiting tasks are woken. The CD calls share one DOS block holding the request and the
// control block, so the device must be opened first; a negative handle turns the later calls into
// no-ops. RtxDevicesReset sets the starting state, and the release and close routines give back
// thunks, handles and memory.
int16_t RtxEmsSetTable(const int16_t* table);

namespace {

// The READ LONG request of the CD-ROM driver interface (command 128).
// OFFSET SIZE DESCRIPTION
//  00h    1   length of the request (1Bh)
//  01h    1   sub-unit
//  02h    1   command (80h)
//  03h    2   status word the driver returns
//  05h    8   reserved
//  0Dh    1   addressing mode (0: High Sierra)
//  0Eh    4   transfer address (far)
//  12h    2   number of sectors
//  14h    4   starting sector
//  18h    1   data read mode (0: cooked)
//  19h    1   interleave size
//  1Ah    1   interleave skip factor
struct CdReadLong {
  uint8_t length;
  uint8_t subunit;
  uint8_t command;
  Le16 status;
  uint8_t reserved[8];
  uint8_t addressing;
  Le16 transfer_off, transfer_seg;
  Le16 sectors;
  Le32 start;
  uint8_t read_mode;
  uint8_t interleave_size;
  uint8_t interleave_skip;
};
// The struct is laid directly over DOS memory that the driver reads, so a padding byte would shift
// the fields behind it.
static_assert(sizeof(CdReadLong) == 0x1B);
static_assert(offsetof(CdReadLong, addressing) == 0x0D && offsetof(CdReadLong, start) == 0x14);

// The request header and the control block live in DOS memory while the
// device is open.
uint16_t g_cd_block = 0;
// Both areas fit the 8 paragraphs (128 bytes) that RtxCdOpen allocates: the 27-byte request ends
// before the control block at 40h.
constexpr uint32_t kCdRequest = 0, kCdControl = 0x40;

Regs Mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) { return RtxInt(0x33, ax, 0, cx, dx); }

FarPtr GetDosVector(uint8_t n) {
  Regs r = RtxInt(0x21, uint16_t(0x3500 | n));
  return MakeFar(r.es, r.bx);
}

// Called by the mouse driver with the events its mask selects.
void MouseEvent(Regs& r, void*) {
  // Runs inside the old interrupt handler that MouseInt calls; mouse_seen is how it tells MouseInt
  // that an event was delivered.
  g_rtx.mouse_mask = r.ax;
  g_rtx.mouse_seen = r.ax != 0;
  g_rtx.mouse_buttons = int16_t(r.bx);
  g_rtx.mouse_x = int16_t(r.cx);
  g_rtx.mouse_y = int16_t(r.dx);
}

void MouseInt(Regs& r, void*) {
  // Raising the lock first keeps the driver's handler from being switched away from halfway.
  g_rtx.lock = int16_t(g_rtx.lock + 1);
  g_rtx.mouse_seen = false;
  CallFar(g_rtx.hooks[kHookMouse].old, r);
  if (g_rtx.mouse_seen) {
    EvSet(RtxPendingEvents, kRtxEventMouse);
    RtxAbortRequest = true;
  }
  // A lock of 1 means nothing outside this handler held it, so a task switch may happen now. At a
  // higher count only this handler's own increment is undone, and the pending event waits for a
  // later reschedule.
  if (g_rtx.lock == 1) RtxReschedule(true);
  else g_rtx.lock = int16_t(g_rtx.lock - 1);
}

int16_t MouseSetup(uint16_t mask, int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax, int16_t mx, int16_t my,
                   int16_t x, int16_t y) {
  // The driver's segment is what identifies its hardware interrupt below: a vector pointing into
  // the same segment is taken as the mouse's.
  uint16_t driver = GetDosVector(0x33).seg;
  if (Mouse(0).ax == 0) return StdErrLog(kRtxNoMouse);
  // The mouse's hardware interrupt: the vector that points into the
  // driver (or at the executive, which hooked it before).
  bool found = false;
  // These are the PC vectors of IRQ 4, IRQ 3 and IRQ 12: the two serial ports and the PS/2 mouse.
  for (uint8_t v : {uint8_t(0x0C), uint8_t(0x0B), uint8_t(0x74)}) {
    const RtxHook& h = g_rtx.hooks[kHookMouse];
    FarPtr at = GetDosVector(v);
    // On a repeated set-up the vector already points at the executive's thunk; accepting it here
    // avoids hooking twice, which would make the thunk its own old handler.
    if (h.hooked && h.vector == v && at == h.thunk) {
      found = true;
      break;
    }
    if (at.seg == driver && !h.hooked) {
      RtxHookVector(kHookMouse, v, MouseInt);
      g_rtx.mouse_vector = v;
      found = true;
      break;
    }
  }
  if (!found) return StdErrLog(kRtxNoMouse);
  Mouse(7, uint16_t(xmin), uint16_t(xmax));
  Mouse(8, uint16_t(ymin), uint16_t(ymax));
  Mouse(0x0F, uint16_t(mx), uint16_t(my));
  Mouse(4, uint16_t(x), uint16_t(y));
  g_rtx.mouse_x = x;
  g_rtx.mouse_y = y;
  // The thunk is made once and reused by later set-ups; RtxMouseRelease frees it.
  if (g_rtx.mouse_event.IsNull()) g_rtx.mouse_event = ThunkLocal(MouseEvent, nullptr);
  Regs e;
  // Function 0Ch takes the handler's address in ES:DX, and Mouse() cannot pass ES, hence the
  // direct call.
  e.ax = 0x0C;
  e.cx = mask;
  e.es = g_rtx.mouse_event.seg;
  e.dx = g_rtx.mouse_event.off;
  Int86(0x33, e);
  return 0;
}

void MousePosition(int16_t x, int16_t y) {
  Mouse(4, uint16_t(x), uint16_t(y));
  g_rtx.mouse_x = x;
  g_rtx.mouse_y = y;
}

int32_t CdIoctl(int sub, uint16_t count) {
  return StdIoctl(g_rtx.cd_handle, sub, uint16_t(kCdControl), g_cd_block, count);
}

}  // namespace

void RtxDevicesReset() {
  g_rtx.ems_setup = g_rtx.ems_in_use = false;
  g_rtx.ems_count = 0;
  for (int16_t& p : g_rtx.ems_table) p = -1;
  g_rtx.mouse_mask = 0;
  g_rtx.mouse_seen = false;
  g_rtx.mouse_buttons = g_rtx.mouse_x = g_rtx.mouse_y = 0;
  // -1 marks the CD device as closed, which the CD calls test before touching the block.
  g_rtx.cd_handle = -1;
}

int16_t RtxSysGet(int code, void* out) {
  RtxStackCheck(__builtin_return_address(0));
  auto word = [out](int16_t v) { *static_cast<int16_t*>(out) = v; };
  switch (code) {
    case 31: word(g_rtx.mouse_x); return 0;
    case 32: word(g_rtx.mouse_y); return 0;
    case 33: word(int16_t(g_rtx.mouse_mask)); return 0;
    case 34: word(g_rtx.mouse_buttons); return 0;
    case 35:
      if (!g_rtx.ems_in_use) return StdErrLog(kRtxEmsError);
      *static_cast<uint16_t*>(out) = g_rtx.ems_segment;
      return 0;
    case 36: {
      // The tick count is 32 bits and is read with interrupts off, so a timer tick cannot change
      // it between its halves. PopF restores the caller's interrupt state instead of simply
      // enabling interrupts.
      uint16_t flags = PushF();
      Cli();
      *static_cast<uint32_t*>(out) = g_rtx.ticks;
      PopF(flags);
      return 0;
    }
    case 37: {
      if (g_rtx.lock > 0) return StdErrLog(kRtxLocked);
      Regs r;
      r.ax = 0x4800;
      // No machine has FFFFh paragraphs free, so the request fails on purpose and DOS returns the
      // largest free block in BX.
      r.bx = 0xFFFF;
      Int86(0x21, r);
      *static_cast<uint16_t*>(out) = r.bx;
      return 0;
    }
    case 44:
      if (!g_rtx.ems_in_use) return StdErrLog(kRtxEmsError);
      *static_cast<uint16_t*>(out) = uint16_t(g_rtx.ems_count & 0x7FFF);
      return 0;
    case 45:
      if (!g_rtx.ems_in_use) return StdErrLog(kRtxEmsError);
      // Copies one word per usable page, so the caller's buffer must hold as many entries as code
      // 44 reports.
      std::memcpy(out, g_rtx.ems_table, sizeof(int16_t) * size_t(g_rtx.ems_count));
      return 0;
    default: return StdErrLog(kRtxBadArgument);
  }
}

int16_t RtxSysSet(int code, const void* value) {
  RtxStackCheck(__builtin_return_address(0));
  switch (code) {
    case 31:
    case 32: {
      if (!g_rtx.mouse_vector) return StdErrLog(kRtxNoMouse);
      int16_t v = *static_cast<const int16_t*>(value);
      // The driver sets both coordinates at once, so the one not being changed comes from the last
      // known position.
      if (code == 31) MousePosition(v, g_rtx.mouse_y);
      else MousePosition(g_rtx.mouse_x, v);
      return 0;
    }
    case 45: return RtxEmsSetTable(static_cast<const int16_t*>(value));
    default: return StdErrLog(kRtxBadArgument);
  }
}

int16_t RtxMouseSetup(uint16_t mask, int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax, int16_t mickeys_x,
                      int16_t mickeys_y, int16_t x, int16_t y) {
  RtxStackCheck(__builtin_return_address(0));
  // Ctrl-C is held off so that set-up cannot be stopped with the vector hooked but the driver not
  // yet configured; a Ctrl-C counted meanwhile is acted on once the hold is back to 0.
  g_rtx.ctrlc_hold = int16_t(g_rtx.ctrlc_hold + 1);
  int16_t rc = MouseSetup(mask, xmin, xmax, ymin, ymax, mickeys_x, mickeys_y, x, y);
  g_rtx.ctrlc_hold = int16_t(g_rtx.ctrlc_hold - 1);
  if (g_rtx.ctrlc_hold == 0 && g_rtx.ctrlc_count > 0 && RtxRunning) RtxCtrlCStop();
  return rc;
}

void RtxMouseRelease() {
  if (!g_rtx.mouse_vector) return;
  g_rtx.mouse_vector = 0;
  // The reset makes the driver forget the event handler, so it must come before the thunk is
  // freed.
  Mouse(0);
  ThunkFreeLocal(g_rtx.mouse_event);
  g_rtx.mouse_event = FarPtr{};
}

void RtxSpeakerOn(uint16_t hz) {
  RtxStackCheck(__builtin_return_address(0));
  if (hz == 0) return;
  // 1193800, not the timer's 1193182: the speaker's tones as they were.
  uint32_t divisor = 1193800u / hz;
  // Channel 2, low byte then high byte, square wave. For 440 Hz the divisor is 2713 (0A99h), sent
  // as 99h and then 0Ah.
  Out8(0x43, 0xB6);
  Out8(0x42, uint8_t(divisor));
  Out8(0x42, uint8_t(divisor >> 8));
  // Bits 0 and 1 gate the timer channel and connect it to the speaker; the port's other bits are
  // kept.
  Out8(0x61, uint8_t(In8(0x61) | 0x03));
}

void RtxSpeakerOff() { Out8(0x61, uint8_t(In8(0x61) & ~0x03)); }

void RtxSetTicks(uint16_t low, uint16_t high) {
  RtxStackCheck(__builtin_return_address(0));
  Regs r;
  r.set_ah(0x01);
  r.cx = high;
  r.dx = low;
  Int86(0x1A, r);
}

void RtxClockRead(int* hours, int* minutes, int* seconds) {
  RtxStackCheck(__builtin_return_address(0));
  Regs r;
  r.set_ah(0x02);
  Int86(0x1A, r);
  // The BIOS clock returns packed BCD: 59h becomes 5 * 10 + 9 = 59.
  auto bin = [](uint8_t b) { return (b >> 4) * 10 + (b & 15); };
  *hours = bin(r.ch());
  *minutes = bin(r.cl());
  *seconds = bin(r.dh());
}

FarPtr RtxCdOpen() {
  RtxStackCheck(__builtin_return_address(0));
  RtxDosBlock name(16);
  Regs o;
  if (name.at) {
    ArenaWrite(name.at, "/dev/CD1", 9);
    o.ax = 0x3D02;
    o.ds = name.seg;
    o.dx = 0;
    Int86(0x21, o);
  }
  if (!name.at || o.carry()) {
    RtxFprintf(stderr, "couldn't open cd\n");
    return FarPtr{};
  }
  Regs a;
  a.ax = 0x4800;
  a.bx = 8;  // the request header and the control block
  Int86(0x21, a);
  if (a.carry()) {
    // Without the block the device is unusable, so the handle just opened is closed again and
    // cd_handle stays unset.
    Regs c;
    c.ax = 0x3E00;
    c.bx = o.ax;
    Int86(0x21, c);
    RtxFprintf(stderr, "couldn't open cd\n");
    return FarPtr{};
  }
  g_cd_block = a.ax;
  g_rtx.cd_handle = int16_t(o.ax);
  uint32_t ctl = uint32_t(g_cd_block) * 16 + kCdControl;
  ArenaFill(ctl, 0, 16);
  // Control code 0, left by the fill, asks for the device header's address, which comes back as a
  // far pointer after the code byte.
  CdIoctl(2, 5);
  FarPtr header = PeekFar(ctl + 1);
  uint32_t h = Linear(header);
  g_rtx.cd_header = header;
  // A DOS device header holds the strategy and interrupt entry offsets at 6 and 8, both relative
  // to the header's own segment.
  g_rtx.cd_strategy = MakeFar(header.seg, uint16_t(header.off + Peek16(h + 6)));
  g_rtx.cd_interrupt = MakeFar(header.seg, uint16_t(header.off + Peek16(h + 8)));
  return header;
}

uint16_t RtxCdReadLong(FarPtr buffer, uint32_t start, uint32_t count_interleave) {
  RtxStackCheck(__builtin_return_address(0));
  if (g_rtx.cd_handle < 0) return 0;
  uint32_t at = uint32_t(g_cd_block) * 16 + kCdRequest;
  CdReadLong* rq = ArenaAt<CdReadLong>(at);
  std::memset(rq, 0, sizeof *rq);
  rq->length = sizeof *rq;
  rq->subunit = 0;
  rq->command = 0x80;
  rq->addressing = 0;
  rq->transfer_off = buffer.off;
  rq->transfer_seg = buffer.seg;
  // The low word is the sector count and the low byte of the high word the interleave size:
  // 00010010h means 16 sectors with interleave 1.
  rq->sectors = uint16_t(count_interleave);
  rq->start = start;
  rq->read_mode = 0;
  rq->interleave_size = uint8_t(count_interleave >> 16);
  FarPtr request = MakeFar(g_cd_block, uint16_t(kCdRequest));
  // DOS drivers take a request in two steps: the strategy entry receives its address, then the
  // interrupt entry carries it out. The status is read only after both.
  StdDevSetRoutine(g_rtx.cd_strategy);
  StdDevRequest(request);
  StdDevSetRoutine(g_rtx.cd_interrupt);
  StdDevRequest(request);
  return ArenaAt<CdReadLong>(at)->status;
}

int16_t RtxCdControl(uint32_t value1, uint32_t value2) {
  RtxStackCheck(__builtin_return_address(0));
  if (g_rtx.cd_handle < 0) return 0;
  uint32_t ctl = uint32_t(g_cd_block) * 16 + kCdControl;
  // The code byte depends on value2 alone, so RtxCdClose's call with two zeros sends 5. Nine bytes
  // go out: the code and both values.
  Poke8(ctl, value2 ? 7 : 5);
  Poke32(ctl + 1, value1);
  Poke32(ctl + 5, value2);
  int32_t rc = CdIoctl(3, 9);
  return rc < 0 ? int16_t(rc) : 0;
}

int16_t RtxCdQuery(uint32_t* value) {
  RtxStackCheck(__builtin_return_address(0));
  if (g_rtx.cd_handle < 0) return 0;
  uint32_t ctl = uint32_t(g_cd_block) * 16 + kCdControl;
  // Clears what an earlier call left, so that old bytes are not taken for the answer.
  ArenaFill(ctl, 0, 9);
  Poke8(ctl, 14);
  int32_t rc = CdIoctl(2, 5);
  *value = Peek32(ctl + 1);
  return rc < 0 ? int16_t(rc) : 0;
}

void RtxCdClose() {
  if (g_rtx.cd_handle < 0) return;
  // Needs the handle and the block, so it comes before both are given up.
  RtxCdControl(0, 0);
  Regs c;
  c.ax = 0x3E00;
  c.bx = uint16_t(g_rtx.cd_handle);
  Int86(0x21, c);
  Regs f;
  f.ax = 0x4900;
  f.es = g_cd_block;
  Int86(0x21, f);
  g_rtx.cd_handle = -1;
  g_cd_block = 0;
}
