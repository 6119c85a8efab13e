// The event ring, the poll and the mouse-button events.
//
// Definitions:
//   write, read   ring indices 0-31; the ring is empty when they are equal
//                 and full when write + 1 == read (31 unread events).
//   now stamp     the raw record's tick stamp + 32767 (16-bit).
//
// Invariants:
//   1. An unread event is never overwritten: MnQueuePutSlot on a full ring
//      hands out the spare slot and the new event is dropped.
//   2. Only a poll changes the pointer position, the now stamp and the
//      button state.
//   3. Blink due stamps are compared by signed 16-bit difference, so the
//      blinking goes on across the stamp's wrap.
#include <cstring>

#include "platform/machine/clock.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/sys_services.h"
#include "ui/tk_draw.h"

namespace {

// shown is true while the rectangle is inverted on the screen, so removal knows whether one more
// inversion is needed.
struct BlinkEntry {
  GfxRect rect;
  bool shown;
};

struct InputState {
  MnEvent ring[kMnRingSlots] = {};
  MnEvent spare = {};
  bool spare_used = false;  // the last put handed out the spare slot
  uint16_t write = 0, read = 0;
  GfxInputRecord raw{};
  int16_t point[2] = {0, 0};
  uint16_t now = 0;
  int16_t translate = 1;
  int16_t keyboard_pointer = 1;
  uint16_t double_click = 6;
  uint16_t last_left = 0xFFFF, last_right = 0xFFFF;
  uint16_t last_buttons = 0;
  MnEvent* current = nullptr;
  BlinkEntry blinks[kMnBlinkMax] = {};
  int blink_count = 0;
  uint16_t blink_due = 0;
};

InputState g;

uint16_t Next(uint16_t i) { return uint16_t((i + 1) % kMnRingSlots); }

}  // namespace

int16_t MnKeyTranslationFlag() { return g.translate; }

// A ring slot counts as queued once handed out and still holds an old event, so the caller must
// fill it completely.
MnEvent* MnQueuePutSlot() {
  if (Next(g.write) == g.read) {
    g.spare = MnEvent{};
    g.spare_used = true;
    return &g.spare;
  }
  g.spare_used = false;
  MnEvent* slot = &g.ring[g.write];
  g.write = Next(g.write);
  return slot;
}

// Takes back the latest put only. If that was the spare, write did not advance and stays;
// otherwise it steps back, from 0 to 31.
void MnQueueUnput() {
  if (g.spare_used) {
    g.spare_used = false;
    return;
  }
  g.write = uint16_t((g.write + kMnRingSlots - 1) % kMnRingSlots);
}

// Does not test for an empty ring; callers check first, as MnGetEvent does through MnEventPending.
MnEvent* MnQueueGetSlot() {
  MnEvent* slot = &g.ring[g.read];
  g.read = Next(g.read);
  return slot;
}

MnEvent* MnQueuePeekSlot() { return &g.ring[g.read]; }

int MnQueuedCount() { return (g.write + kMnRingSlots - g.read) % kMnRingSlots; }

GfxInputRecord* MnRawEvent() { return &g.raw; }

// A later stamp that is not greater counts as wrapped: 65530 to 4 gives 9. Equal stamps give
// 65535, so two presses in one tick are no double click under the default limit of 6.
uint16_t MnTickDiff(uint16_t earlier, uint16_t later) {
  return later > earlier ? uint16_t(later - earlier) : uint16_t(later - earlier - 1);
}

namespace {

// MnButtonEvent: press, release or double click from the raw buttons.
void ButtonEvent(MnEvent* slot) {
  // The button bits are compared as one number: 0x100 to 0x300 is a press with value 0x200, the
  // changed bit. With no change the slot is cleared but stays queued, so readers can meet events
  // of type 0.
  uint16_t buttons = g.raw.state & 0x700;
  if (buttons < g.last_buttons) {
    slot->code = kMnRelease;
  } else if (buttons > g.last_buttons) {
    slot->code = kMnPress;
  } else {
    *slot = MnEvent{};
  }
  if (slot->type != 0) {
    slot->value = uint16_t(buttons ^ g.last_buttons);
    // Only a press of the left or the right button alone can become a double click. The stamp is
    // renewed each time, so a third quick press is a double click again.
    if (slot->code == kMnPress && (slot->value == kMnButtonRight || slot->value == kMnButtonLeft)) {
      uint16_t& last = slot->value == kMnButtonLeft ? g.last_left : g.last_right;
      if (MnTickDiff(last, g.now) <= g.double_click) slot->code = kMnDoubleClick;
      last = g.now;
    }
  }
  if (slot->type == kMnEventMouse) g.last_buttons = buttons;
}

// The left button for left Shift, the right button for the right Shift only.
uint16_t ShiftButton(uint16_t state) { return (state & 0x02) ? kMnButtonLeft : kMnButtonRight; }

}  // namespace

void MnHandleRaw(const GfxInputRecord& raw) {
  g.raw = raw;
  g.now = uint16_t(raw.stamp + 32767);
  if (g.blink_count > 0 && int16_t(g.now - g.blink_due) > 0) {
    MnBlinkToggleAll();
    g.blink_due = uint16_t(g.now + 5);
  }
  g.point[0] = raw.x;
  g.point[1] = raw.y;
  // On a full ring this is the spare, and the work below still runs: the event is lost, but
  // pointer and button state stay current.
  MnEvent* slot = MnQueuePutSlot();
  g.current = slot;
  slot->state = g.raw.state;
  slot->type = kMnEventMouse;
  if (raw.ch != 0 || raw.scan != 0) {
    slot->type = kMnEventKey;
    MnTranslateKey(slot, raw.ch, raw.scan);
    if ((slot->state & 0x03) && g.keyboard_pointer && g.translate) {
      uint16_t cls = slot->code, value = slot->value;
      if (cls == kMnKeyArrow) {
        MnMovePointerByKey(value, slot->state & 0x02);
        // The arrow key is used up by the pointer move, so its slot is taken back; nothing else
        // may be queued in between.
        MnQueueUnput();
        return;
      }
      if (cls == kMnKeyPage && (value == 73 || value == 81)) {
        // The key becomes a mouse event: 81 sets the button's bit in the raw state, 73 clears it,
        // and the ButtonEvent call at the end turns the change into a press or release.
        slot->type = kMnEventMouse;
        uint16_t bit = ShiftButton(slot->state);
        if (value == 81)
          g.raw.state |= bit;
        else
          g.raw.state &= uint16_t(~bit);
      } else if (cls == kMnKeyControl && value == 13) {
        // One key makes a whole click. The press is completed here with the bit set; then the bit
        // is cleared and a second slot goes to the final ButtonEvent, which sees a release.
        slot->type = kMnEventMouse;
        uint16_t bit = ShiftButton(slot->state);
        g.raw.state |= bit;
        ButtonEvent(slot);
        g.raw.state &= uint16_t(~bit);
        slot = MnQueuePutSlot();
        g.current = slot;
        *slot = MnEvent{kMnEventMouse, 0, 0, g.raw.state};
      }
    }
  }
  if (slot->type == kMnEventMouse) ButtonEvent(slot);
}

// Handles at most one raw record per call, so a backlog takes several polls to reach the ring.
void MnPollInput() {
  GfxInputRecord raw;
  if (GfxReadInput(&raw)) {
    MnHandleRaw(raw);
    return;
  }
  // No record: the stamp and the pointer still follow the kit.
  g.now = uint16_t(uint16_t(SysTicks()) + 32767);
  if (g.blink_count > 0 && int16_t(g.now - g.blink_due) > 0) {
    MnBlinkToggleAll();
    g.blink_due = uint16_t(g.now + 5);
  }
  int x, y;
  GfxCursorPos(&x, &y);
  g.point[0] = int16_t(x);
  g.point[1] = int16_t(y);
}

int16_t MnEventPending() {
  MnPollInput();
  return g.write != g.read ? 1 : 0;
}

MnEvent* MnGetEvent() {
  while (!MnEventPending()) HostYield();
  return MnQueueGetSlot();
}

// The slot before read is the one a full ring leaves unwritten, so this event stays intact until
// the next MnQueueGetSlot or a reset of the ring.
MnEvent* MnLastEvent() { return &g.ring[(g.read + kMnRingSlots - 1) % kMnRingSlots]; }

void MnPostEvent(uint16_t type, uint16_t code, uint16_t value, uint16_t state) {
  *MnQueuePutSlot() = MnEvent{type, code, value, state};
}

// Raw records are dropped without ButtonEvent seeing them, so last_buttons keeps its value from
// before the flush.
void MnFlushInput() {
  GfxInputRecord raw;
  while (GfxReadInput(&raw)) {
  }
  g.write = g.read = 0;
}

uint16_t MnPeekEventType() { return MnEventPending() ? MnQueuePeekSlot()->type : 0; }
uint16_t MnPeekEventCode() { return MnEventPending() ? MnQueuePeekSlot()->code : 0; }
uint16_t MnPeekEventValue() { return MnEventPending() ? MnQueuePeekSlot()->value : 0; }
uint16_t MnShiftState() { return MnEventPending() ? MnQueuePeekSlot()->state : g.raw.state; }

// Type and code must each share a bit with their mask; events that don't match are consumed and
// lost.
MnEvent* MnWaitEventMatch(uint16_t type_mask, uint16_t code_mask) {
  for (;;) {
    MnEvent* e = MnGetEvent();
    if ((e->type & type_mask) && (e->code & code_mask)) return e;
  }
}

void MnWaitClick() {
  for (;;) {
    MnEvent* e = MnGetEvent();
    if (e->type == kMnEventMouse && e->code == kMnPress) return;
  }
}

int16_t MnWaitDoubleClick() {
  MnEvent* last = MnLastEvent();
  if (!(last->type == kMnEventMouse && last->code == kMnPress)) MnWaitClick();
  // The time allowed runs from this call, not from the press itself; other events read meanwhile
  // are discarded.
  uint32_t end = SysTicks() + g.double_click;
  for (;;) {
    if (SysTicks() > end) return 0;
    if (MnEventPending()) {
      MnEvent* e = MnQueueGetSlot();
      if (e->type == kMnEventMouse && e->code == kMnDoubleClick) return 1;
    } else {
      HostYield();
    }
  }
}

int16_t MnMouseX() { return g.point[0]; }
int16_t MnMouseY() { return g.point[1]; }

// The result points into the shared state and changes with later polls, so callers copy the values
// they want to keep.
const int16_t* MnMousePoint(int poll) {
  if (poll) MnPollInput();
  return g.point;
}

uint16_t MnEventTime(int poll) {
  if (poll) MnPollInput();
  return g.now;
}

// These setters return the new value, not the previous one.
int16_t MnSetKeyTranslation(int16_t flag) { return g.translate = flag; }
int16_t MnSetKeyboardPointer(int16_t flag) { return g.keyboard_pointer = flag; }
uint16_t MnSetDoubleClickTime(uint16_t ticks) { return g.double_click = ticks; }

int16_t MnInputOn(int show_pointer) {
  MnScreen& s = MnScreenState();
  if (s.mouse != 0 && GfxMouseStart(s.mouse) == 0) {
    g.last_buttons = 0;
    GfxLimitCursor(s.rect);
    GfxMoveCursor((s.rect.x1 + s.rect.x2) / 2, (s.rect.y1 + s.rect.y2) / 2);
    GfxTrackCursor(true);
    if (show_pointer) GfxShowCursor();
  }
  GfxInputOn();
  GfxInputRecord raw{};
  if (!GfxReadInput(&raw))
    raw.stamp = uint16_t(SysTicks());
  else
    g.raw = raw;
  g.last_left = g.last_right = uint16_t(raw.stamp - 10);
  g.write = g.read = 0;
  return 0;
}

void MnInputOff() {
  if (MnScreenState().mouse != 0) {
    GfxHideCursor();
    GfxTrackCursor(false);
    GfxMouseStop();
  }
  GfxInputOff();
}

void MnBlinkAdd(const GfxRect& r) {
  if (g.blink_count >= kMnBlinkMax) return;
  // The poll inside MnEventTime runs while blink_count is still 0, so it cannot toggle anything
  // against an old due stamp.
  if (g.blink_count == 0) g.blink_due = uint16_t(MnEventTime(1) + 5);
  g.blinks[g.blink_count] = BlinkEntry{r, true};
  TkInvertRectSafe(r, 2);
  ++g.blink_count;
}

void MnBlinkRemove() {
  // Entries leave in reverse order of adding, and one that is inverted at the moment is inverted
  // back.
  if (g.blink_count == 0) return;
  BlinkEntry& e = g.blinks[--g.blink_count];
  if (e.shown) TkInvertRectSafe(e.rect, 2);
}

void MnBlinkToggleAll() {
  for (int i = 0; i < g.blink_count; ++i) {
    TkInvertRectSafe(g.blinks[i].rect, 2);
    g.blinks[i].shown = !g.blinks[i].shown;
  }
}

int MnBlinkCount() { return g.blink_count; }
