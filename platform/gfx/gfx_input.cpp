// The kit's pointer (an overlay over the screen, see gfx.h invariant 3)
// and its raw input queue, fed at interrupt time by its keyboard hook
// (INT 9, chained in front of the BIOS) and its mouse event handler.
//
// Definitions:
//   shown     the nesting count is 0 (GfxShowCursor raises it, up to 0;
//             GfxHideCursor lowers it; it starts at -1).
//   drawn     shown, and not over the protected rectangle.
//
// Invariants:
//   1. The queue holds at most kQueueSize records; a record that finds it
//      full is dropped (the keyboard's own overflow).
//   2. Key records carry the shift flags as they were when INT 9 stored
//      the key; mouse records the flags at the mouse interrupt.
#include <deque>

#include "platform/gfx/gfx_internal.h"
#include "platform/input/input.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/arena.h"
#include "platform/machine/machine.h"

namespace {

constexpr size_t kQueueSize = 64;

struct Pointer {
  int count = -1;
  int x = 320, y = 240;  // screen
  bool tracking = false;
  bool protect = false;
  GfxRect protected_rect;  // screen
  int style = 0;
  int16_t colours[8] = {};
  bool mouse = false;
};

Pointer g_ptr;
std::deque<GfxInputRecord> g_queue;
bool g_on = false;
uint16_t g_buttons = 0;  // kit encoding, from the last mouse event

uint16_t KitButtons(uint16_t driver) {
  return uint16_t(((driver & kMouseRight) ? 0x100 : 0) | ((driver & kMouseMiddle) ? 0x200 : 0) |
                  ((driver & kMouseLeft) ? 0x400 : 0));
}

uint16_t Stamp() { return MachineAttached() ? Peek16(0x46C) : 0; }

void Queue(uint8_t ch, uint8_t scan, int16_t x, int16_t y) {
  if (!g_on || g_queue.size() >= kQueueSize) return;
  GfxInputRecord r;
  r.ch = ch;
  r.scan = scan;
  r.state = uint16_t(KbdShiftFlags() | g_buttons);
  r.x = x;  // screen; made port-relative when read
  r.y = y;
  r.stamp = Stamp();
  g_queue.push_back(r);
}

void DrainBios() {
  uint16_t w;
  while (g_on && KbdBufferTake(&w)) Queue(uint8_t(w), uint8_t(w >> 8), int16_t(g_ptr.x), int16_t(g_ptr.y));
}

// The kit's INT 9 hook: the BIOS handler first, then the key it stored.
void KitInt09(Regs& r, void*) {
  FarPtr next = PeekFar(MachineStateSlot("GFXKBD", 4));
  if (!next.IsNull()) CallFar(next, r);
  DrainBios();
}

// The mouse event handler (INT 33h function 0Ch): one record a motion or
// button change, at the driver's position.
void KitMouse(Regs& r, void*) {
  g_buttons = KitButtons(r.bx);
  if (g_ptr.tracking) {
    g_ptr.x = int16_t(r.cx);
    g_ptr.y = int16_t(r.dx);
  }
  Queue(0, 0, int16_t(r.cx), int16_t(r.dx));
}

void HookKeyboard() {
  // Hooked once a machine: a program that chained in after the kit keeps
  // its place, and the kit never chains to itself.
  FarPtr ours = ThunkPersistent(kThunkGfxInt09);
  uint32_t saved = MachineStateSlot("GFXKBD", 4);
  if (GetVector(0x09) == ours || !PeekFar(saved).IsNull()) return;
  PokeFar(saved, GetVector(0x09));
  SetVector(0x09, ours);
}

bool QueueBusy() { return !g_queue.empty(); }

// The driver's limits are the whole screen of the current mode (its reset
// leaves them at 640 x 480).
void LimitToScreen() {
  if (!g_ptr.mouse) return;
  GfxRect r;
  GfxScreenRect(&r);
  MouseSetLimitsX(r.x1, r.x2);
  MouseSetLimitsY(r.y1, r.y2);
  uint16_t b;
  MouseGetState(&g_ptr.x, &g_ptr.y, &b);  // the position, kept inside them
}

}  // namespace

namespace gfx {
void InputRegisterKit() {
  RegisterHandler(kThunkGfxInt09, "graphics kit keyboard hook", KitInt09);
  RegisterHandler(kThunkGfxMouse, "graphics kit mouse handler", KitMouse);
}
bool InputQueueBusy() { return QueueBusy(); }
void InputScreenChanged() { LimitToScreen(); }
void InputReset() {
  g_ptr = Pointer{};
  g_queue.clear();
  g_on = false;
  g_buttons = 0;
}
}  // namespace gfx

using namespace gfx;

uint16_t GfxQueryInput() {
  if (!MachineAttached()) return 0;
  uint16_t bits = 0;
  if (MousePresent()) bits |= 0x20;
  if (Peek16(0x400)) bits |= 1;
  if (Peek16(0x402)) bits |= 2;
  return bits;
}

void GfxShowCursor() {
  if (g_ptr.count < 0) ++g_ptr.count;
}
void GfxHideCursor() { --g_ptr.count; }

void GfxProtectRect(const GfxRect& r) {
  GfxPort* p = Port();
  g_ptr.protect = true;
  g_ptr.protected_rect = GfxRect{int16_t(std::min(r.x1, r.x2) + p->ox), int16_t(std::min(r.y1, r.y2) + p->oy),
                                 int16_t(std::max(r.x1, r.x2) + p->ox), int16_t(std::max(r.y1, r.y2) + p->oy)};
}
void GfxProtectEnd() { g_ptr.protect = false; }

void GfxMoveCursor(int x, int y) {
  GfxPort* p = Port();
  g_ptr.x = x + p->ox;
  g_ptr.y = y + p->oy;
  if (g_ptr.mouse) {
    MouseSetPos(g_ptr.x, g_ptr.y);
    int mx, my;
    uint16_t b;
    MouseGetState(&mx, &my, &b);
    g_ptr.x = mx;
    g_ptr.y = my;
  }
}

void GfxLimitCursor(const GfxRect& r) {
  GfxPort* p = Port();
  if (!g_ptr.mouse) return;
  MouseSetLimitsX(r.x1 + p->ox, r.x2 + p->ox);
  MouseSetLimitsY(r.y1 + p->oy, r.y2 + p->oy);
}

void GfxTrackCursor(bool on) {
  g_ptr.tracking = on;
  if (on && g_ptr.mouse) {
    uint16_t b;
    MouseGetState(&g_ptr.x, &g_ptr.y, &b);
  }
}

void GfxCursorColours(const int16_t table[8]) {
  for (int i = 0; i < 8; ++i) g_ptr.colours[i] = table[i];
}
void GfxCursorStyle(int value) { g_ptr.style = value; }

int GfxMouseStart(int device) {
  if (!MachineAttached() || device == 0) return -1;
  if (MouseReset() == 0) return -1;
  MouseSetHandler(0x7F, ThunkPersistent(kThunkGfxMouse));
  g_ptr.mouse = true;
  LimitToScreen();
  uint16_t b;
  MouseGetState(&g_ptr.x, &g_ptr.y, &b);
  g_buttons = KitButtons(b);
  return 0;
}

void GfxMouseStop() {
  if (!g_ptr.mouse) return;
  MouseSetHandler(0, FarPtr{});
  g_ptr.mouse = false;
}

void GfxMouseRatio(int x, int y) {
  if (g_ptr.mouse) MouseSetRatio(x, y);
}

void GfxCursorPos(int* x, int* y) {
  GfxPort* p = Port();
  *x = g_ptr.x - p->ox;
  *y = g_ptr.y - p->oy;
}

bool GfxCursorDrawn(int* sx, int* sy) {
  *sx = g_ptr.x;
  *sy = g_ptr.y;
  if (g_ptr.count < 0) return false;
  if (g_ptr.protect) {
    // The pointer's picture covers (x, y) to (x + 11, y + 15).
    const GfxRect& r = g_ptr.protected_rect;
    bool apart = g_ptr.x > r.x2 || g_ptr.x + 11 < r.x1 || g_ptr.y > r.y2 || g_ptr.y + 15 < r.y1;
    if (!apart) return false;
  }
  return true;
}

void GfxInputOn() {
  g_on = true;
  g_queue.clear();
  if (MachineAttached()) HookKeyboard();
}

void GfxInputOff() {
  g_on = false;
  g_queue.clear();
}

bool GfxInputIsOn() { return g_on; }

int GfxReadInput(GfxInputRecord* out) {
  if (MachineAttached()) DrainBios();
  if (!g_on || g_queue.empty()) {
    // No record: the record says where the pointer is and what time it is.
    GfxInputRecord now;
    now.state = uint16_t((MachineAttached() ? KbdShiftFlags() : 0) | g_buttons);
    now.stamp = Stamp();
    int px, py;
    GfxCursorPos(&px, &py);
    now.x = int16_t(px);
    now.y = int16_t(py);
    *out = now;
    InputIdle(false);
    return 0;
  }
  *out = g_queue.front();
  g_queue.pop_front();
  GfxPort* p = Port();
  out->x = int16_t(out->x - p->ox);
  out->y = int16_t(out->y - p->oy);
  InputTaken();
  return 1;
}
