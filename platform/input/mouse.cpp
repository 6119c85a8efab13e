/*
 * Models the mouse device and its driver on one shared machine record. MouseSendPacket queues an
 * absolute position with buttons and schedules IRQ 12; MouseInt74 drains the queue, updates the
 * driver's state and calls the program's event handler. MouseInt33 maps register calls to the
 * typed procedures, which read and change that same state. MouseBoot must fill the record first,
 * because most procedures do nothing while `present` is 0.
 */
#include "platform/input/mouse.h"

#include <algorithm>
#include <string>

#include "platform/input/input.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

namespace {

struct Packet {
  Le16s x, y;
  Le16 buttons;
};

// The driver's state record "MOUSE".
struct MouseState {
  uint8_t present;      // 0 with [input] mouse = none
  uint8_t count;        // packets waiting
  Le16s x, y;
  Le16 buttons;
  Le16s shown;          // cursor count: shown at 0
  Le16s xmin, xmax, ymin, ymax;
  Le16 ratio_x, ratio_y;  // mickeys per 8 pixels
  Le16 mask;
  Le16 handler_off, handler_seg;
  Packet queue[16];
};
static_assert(sizeof(MouseState) == 28 + 16 * 6);

MouseState* g_st = nullptr;

MouseState& St() {
  if (!g_st) g_st = ArenaAt<MouseState>(MachineStateSlot("MOUSE", sizeof(MouseState)));
  return *g_st;
}

// Leaves `present` and the packet queue alone, so a reset does not lose packets still waiting.
void Defaults(MouseState& s) {
  s.x = 320;
  s.y = 240;
  s.buttons = 0;
  // Hidden at first; a single MouseShow brings the count to 0.
  s.shown = -1;
  s.xmin = 0;
  s.xmax = 639;
  s.ymin = 0;
  s.ymax = 479;
  s.ratio_x = 8;
  s.ratio_y = 16;
  s.mask = 0;
  s.handler_off = 0;
  s.handler_seg = 0;
}

// The device raises its line as an event of the clock, so that the
// interrupt is taken at the next yield before time moves on.
void Raise(void*) { PicRaise(12); }

void Eoi() {
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

}  // namespace

void MouseSendPacket(int x, int y, uint16_t buttons) {
  MouseState& s = St();
  // A packet that finds 16 waiting is dropped, and the older ones are kept.
  if (!s.present || s.count >= 16) return;
  Packet& p = s.queue[s.count++];
  p.x = int16_t(x);
  p.y = int16_t(y);
  p.buttons = uint16_t(buttons & 7);
  ClockSchedule(ClockNow(), Raise, nullptr, "mouse packet");
}

bool MousePending() { return St().count != 0; }
bool MousePresent() { return St().present != 0; }

int MouseReset() {
  MouseState& s = St();
  if (!s.present) return 0;
  // Buttons survive the reset because they mirror the device: a button held across it still
  // produces its release event.
  uint16_t buttons = s.buttons;
  Defaults(s);
  s.buttons = buttons;
  return 3;
}

void MouseShow() {
  MouseState& s = St();
  // The count stops at 0, so extra shows are not saved up, while two hides need two shows.
  if (s.present && s.shown < 0) s.shown = int16_t(s.shown + 1);
}
void MouseHide() {
  MouseState& s = St();
  if (s.present) s.shown = int16_t(s.shown - 1);
}
bool MouseCursorShown() { return St().present && St().shown >= 0; }

void MouseGetState(int* x, int* y, uint16_t* buttons) {
  MouseState& s = St();
  *x = s.x;
  *y = s.y;
  *buttons = s.buttons;
}

void MouseSetPos(int x, int y) {
  MouseState& s = St();
  if (!s.present) return;
  s.x = int16_t(std::clamp(x, int(s.xmin), int(s.xmax)));
  s.y = int16_t(std::clamp(y, int(s.ymin), int(s.ymax)));
}

void MouseSetLimitsX(int a, int b) {
  MouseState& s = St();
  if (!s.present) return;
  s.xmin = int16_t(std::min(a, b));
  s.xmax = int16_t(std::max(a, b));
  // Pulls the pointer inside the new range: limits 200 and 50 are stored as 50 to 200, and an x of
  // 320 becomes 200.
  MouseSetPos(s.x, s.y);
}

void MouseSetLimitsY(int a, int b) {
  MouseState& s = St();
  if (!s.present) return;
  s.ymin = int16_t(std::min(a, b));
  s.ymax = int16_t(std::max(a, b));
  MouseSetPos(s.x, s.y);
}

void MouseSetHandler(uint16_t mask, FarPtr handler) {
  MouseState& s = St();
  if (!s.present) return;
  s.mask = mask;
  s.handler_off = handler.off;
  s.handler_seg = handler.seg;
}

void MouseSetRatio(int x, int y) {
  MouseState& s = St();
  if (!s.present || x <= 0 || y <= 0) return;
  s.ratio_x = uint16_t(x);
  s.ratio_y = uint16_t(y);
}

std::string MouseCheck() {
  const MouseState& s = St();
  if (s.count > 16) return "packet queue";
  if (!s.present) return "";
  if (s.xmin > s.xmax || s.ymin > s.ymax) return "limits";
  if (s.x < s.xmin || s.x > s.xmax || s.y < s.ymin || s.y > s.ymax) return "position outside the limits";
  if (s.shown > 0) return "cursor count above 0";
  return "";
}

void MouseInt74(Regs&, void*) {
  MouseState& s = St();
  // One interrupt takes every waiting packet, including those added while a handler runs. A later
  // interrupt may find none and only acknowledges.
  while (s.count) {
    // Copied and removed before the handler is called, so the handler sees a queue without it.
    Packet p = s.queue[0];
    for (int i = 1; i < s.count; ++i) s.queue[i - 1] = s.queue[i];
    --s.count;
    int ox = s.x, oy = s.y;
    uint16_t old = s.buttons, now = p.buttons;
    s.x = int16_t(std::clamp(int(p.x), int(s.xmin), int(s.xmax)));
    s.y = int16_t(std::clamp(int(p.y), int(s.ymin), int(s.ymax)));
    s.buttons = now;
    uint16_t events = 0;
    // Compared after clamping: pushing against a limit does not count as movement.
    if (s.x != ox || s.y != oy) events |= 1;
    // Each row holds a button, its press event and its release event. Buttons going from 1 to 0
    // give event 4.
    const uint16_t kBits[3][3] = {{kMouseLeft, 2, 4}, {kMouseRight, 8, 0x10}, {kMouseMiddle, 0x20, 0x40}};
    for (auto& b : kBits) {
      if ((now & b[0]) && !(old & b[0])) events |= b[1];
      if (!(now & b[0]) && (old & b[0])) events |= b[2];
    }
    if (events) MachineNoteInput();
    FarPtr handler = MakeFar(s.handler_seg, s.handler_off);
    if (!(events & s.mask) || handler.IsNull()) continue;
    // The handler is forgotten, but the loop goes on so that later packets still update position
    // and buttons.
    if (!ThunkCallable(handler)) {
      s.handler_off = 0;
      s.handler_seg = 0;
      s.mask = 0;
      continue;
    }
    Regs h;
    h.ax = uint16_t(events & s.mask);
    h.bx = s.buttons;
    h.cx = uint16_t(s.x);
    h.dx = uint16_t(s.y);
    // Pixels to mickeys, with the sign kept in two's complement: at the default ratios, 10 pixels
    // give 10 across and 20 down.
    h.si = uint16_t((s.x - ox) * s.ratio_x / 8);
    h.di = uint16_t((s.y - oy) * s.ratio_y / 8);
    CallFar(handler, h);
  }
  Eoi();
}

void MouseInt33(Regs& r, void*) {
  // Matches the whole of AX; other values leave the registers as they were.
  switch (r.ax) {
    case 0x00: {
      int buttons = MouseReset();
      r.ax = buttons ? 0xFFFF : 0;
      r.bx = uint16_t(buttons);
      break;
    }
    case 0x01: MouseShow(); break;
    case 0x02: MouseHide(); break;
    case 0x03: {
      int x, y;
      uint16_t b;
      MouseGetState(&x, &y, &b);
      r.bx = b;
      r.cx = uint16_t(x);
      r.dx = uint16_t(y);
      break;
    }
    // Coordinates are signed words: FFFFh means -1, which MouseSetPos then clamps.
    case 0x04: MouseSetPos(int16_t(r.cx), int16_t(r.dx)); break;
    case 0x07: MouseSetLimitsX(int16_t(r.cx), int16_t(r.dx)); break;
    case 0x08: MouseSetLimitsY(int16_t(r.cx), int16_t(r.dx)); break;
    case 0x0C: MouseSetHandler(r.cx, MakeFar(r.es, r.dx)); break;
    case 0x0F: MouseSetRatio(int16_t(r.cx), int16_t(r.dx)); break;
    default: break;
  }
}

// Changes the state only; the program's handler gets no release event.
void MouseRelease() { St().buttons = 0; }

void MouseAttach() {
  g_st = nullptr;
  // Packets left by the previous program need their interrupt raised again for this one.
  if (St().count) PicRaise(12);
}

void MouseDetach() { g_st = nullptr; }

void MouseBoot() {
  MouseState& s = St();
  std::string kind = IniGet(MachineIni(), "input", "mouse", "driver");
  s.present = kind == "none" ? 0 : 1;
  s.count = 0;
  Defaults(s);
  // The driver's two entries sit in a block of their own, as a resident
  // mouse driver's code does: a program that looks for the mouse's
  // hardware vector by the driver's segment finds 74h, not the BIOS's
  // handlers of the other lines.
  uint16_t seg = MachineDriverSegment("MOUSE", 2 * kThunkSize);
  ThunkPlace(uint32_t(seg) * 16, kThunkMouseInt33);
  ThunkPlace(uint32_t(seg) * 16 + kThunkSize, kThunkMouseInt74);
  SetVector(0x33, MakeFar(seg, 0));
  SetVector(0x74, MakeFar(seg, uint16_t(kThunkSize)));
  Out8(0xA1, uint8_t(In8(0xA1) & ~0x10));
  Out8(0x21, uint8_t(In8(0x21) & ~0x04));
}
