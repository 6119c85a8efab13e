// The menu system's input: the kit's raw records become 8-byte events in a
// 32-slot ring, keys are sorted into five classes, double clicks are found
// on the tick stamps, the keyboard can drive the pointer, and up to four
// rectangles blink. All work happens when a caller polls.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"

// OFFSET SIZE DESCRIPTION
//   0    2   type: 0 nothing, 2 mouse, 4 key
//   2    2   code: mouse 256 press, 512 release, 1024 double click; key: the
//            class 1, 2, 4, 8 or 16 (translation off: the character byte)
//   4    2   value: mouse the button bits that changed; key the key's value
//            (translation off: the scan code)
//   6    2   state: low byte the BIOS shift flags, high byte the buttons held
struct MnEvent {
  uint16_t type, code, value, state;
};
static_assert(sizeof(MnEvent) == 8);

constexpr uint16_t kMnEventNone = 0, kMnEventMouse = 2, kMnEventKey = 4;
constexpr uint16_t kMnPress = 256, kMnRelease = 512, kMnDoubleClick = 1024;
constexpr uint16_t kMnButtonRight = 0x100, kMnButtonMiddle = 0x200, kMnButtonLeft = 0x400;
constexpr uint16_t kMnKeyChar = 1, kMnKeyFunction = 2, kMnKeyPage = 4, kMnKeyControl = 8, kMnKeyArrow = 16;
constexpr int kMnRingSlots = 32;
constexpr int kMnBlinkMax = 4;

// Polling and the ring.
void MnPollInput();
int16_t MnEventPending();
MnEvent* MnGetEvent();
MnEvent* MnLastEvent();
void MnPostEvent(uint16_t type, uint16_t code, uint16_t value, uint16_t state);
void MnFlushInput();
uint16_t MnPeekEventType();
uint16_t MnPeekEventCode();
uint16_t MnPeekEventValue();
uint16_t MnShiftState();
MnEvent* MnWaitEventMatch(uint16_t type_mask, uint16_t code_mask);
void MnWaitClick();
int16_t MnWaitDoubleClick();
// Slot primitives. The ring never drops an unread event: when 31 wait, a
// new one is built in a spare slot and dropped (MnQueuePutSlot returns the
// spare, and MnQueueUnput after it does nothing).
MnEvent* MnQueuePutSlot();
void MnQueueUnput();
MnEvent* MnQueueGetSlot();
MnEvent* MnQueuePeekSlot();
// Events waiting in the ring.
int MnQueuedCount();

// The raw record of the last read.
GfxInputRecord* MnRawEvent();
// Steps 2-8 of a poll for a record that came (tests feed records here).
void MnHandleRaw(const GfxInputRecord& raw);

// Pointer and time.
int16_t MnMouseX();
int16_t MnMouseY();
const int16_t* MnMousePoint(int poll);
uint16_t MnEventTime(int poll);
uint16_t MnTickDiff(uint16_t earlier, uint16_t later);

// Settings: each returns what it stored.
int16_t MnSetKeyTranslation(int16_t flag);
int16_t MnKeyTranslationFlag();
int16_t MnSetKeyboardPointer(int16_t flag);
uint16_t MnSetDoubleClickTime(uint16_t ticks);

// Input on and off.
int16_t MnInputOn(int show_pointer);
void MnInputOff();

// Keys.
// Fills code and value of a key event in `slot` from the character and
// scan bytes (the slot has type 4 and the raw state).
void MnTranslateKey(MnEvent* slot, uint8_t ch, uint8_t scan);
// The upper-case letter of a letter key's scan code; other codes unchanged.
uint16_t MnTranslateKeyCode(uint16_t scan);
int16_t MnKeysMatch(uint16_t key_a, uint16_t state_a, uint16_t key_b, uint16_t state_b);
void MnMovePointerByKey(uint16_t key, int left_shift);

// Blinking.
void MnBlinkAdd(const GfxRect& r);
void MnBlinkRemove();
void MnBlinkToggleAll();
int MnBlinkCount();
