// Key translation: BIOS character and scan bytes to key classes and values,
// hot-key matching and the keyboard-driven pointer.
#include <cctype>

#include "ui/mn_input.h"
#include "ui/mn_startup.h"

namespace {

// The letter keys of the US keyboard, A to Z.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr uint16_t kLeftShift = 0x02;
// A marker in the tables, which Set replaces by 9 with Shift held and 10 without.
constexpr uint16_t kTab = 0xFFFF;  // class 8, value by the Shift bits

struct ScanRow {
  uint8_t scan;
  uint16_t cls, value;
};

// Ctrl held.
constexpr ScanRow kCtrlRows[] = {{0x77, 4, 71},   {0x84, 4, 73},  {0x75, 4, 79},  {0x76, 4, 81},  {0x8D, 16, 72},
                                 {0x91, 16, 80},  {0x73, 16, 75}, {0x74, 16, 77}, {0x92, 8, 130}, {0x93, 8, 131},
                                 {0x94, 8, kTab}, {0x1C, 8, 13},  {0x01, 8, 27},  {0x0E, 8, 8}};
// Alt held.
constexpr ScanRow kAltRows[] = {{0x01, 8, 27}, {0x0E, 8, 8}, {0x1C, 8, 13}, {0xA5, 8, kTab}};
// Neither: step 7 (0x4E and 0x37 are handled before the table).
constexpr ScanRow kPlainRows[] = {{0x48, 16, 72}, {0x49, 4, 73}, {0x4B, 16, 75}, {0x4D, 16, 77}, {0x4F, 4, 79},
                                  {0x50, 16, 80}, {0x51, 4, 81}, {0x52, 8, 130}, {0x1C, 8, 13},  {0x47, 4, 71},
                                  {0x01, 8, 27},  {0x0E, 8, 8},  {0x0F, 8, kTab}};

// Returns null for a scan code that has no row, and the callers then fall back to a plain
// character.
template <size_t N>
const ScanRow* Find(const ScanRow (&rows)[N], uint8_t scan) {
  for (const ScanRow& r : rows)
    if (r.scan == scan) return &r;
  return nullptr;
}

// The slot's state must be filled in first, because the Tab value depends on its Shift bits.
void Set(MnEvent* slot, uint16_t cls, uint16_t value) {
  if (value == kTab) value = (slot->state & 0x03) ? 9 : 10;
  slot->code = cls;
  slot->value = value;
}

// '+' and '*' of the keypad carry the left-Shift bit.
void KeypadChar(MnEvent* slot, uint16_t ch) {
  Set(slot, kMnKeyChar, ch);
  slot->state |= kLeftShift;
  // The raw record gets the same bit, so code that reads it later agrees with the event.
  MnRawEvent()->state |= kLeftShift;
}

}  // namespace

uint16_t MnTranslateKeyCode(uint16_t scan) {
  for (int i = 0; i < 26; ++i)
    if (kLetterScans[i] == scan) return uint16_t('A' + i);
  return scan;
}

// The first matching test wins, so their order is part of the mapping. Ctrl is tested before Alt,
// and with both held the key counts as a Ctrl key. Under either one the character byte is ignored
// and letters come from the scan code.
void MnTranslateKey(MnEvent* slot, uint8_t ch, uint8_t scan) {
  if (!MnKeyTranslationFlag()) {
    slot->code = ch;
    slot->value = scan;
    return;
  }
  uint16_t state = slot->state;
  if (state & 0x04) {  // Ctrl
    // Scan 0x5E gives function key 1 and 0x67 gives 10; the Alt and Shift ranges below work the
    // same way.
    if (scan >= 0x5E && scan <= 0x67) return Set(slot, kMnKeyFunction, uint16_t(scan - 0x5D));
    if (const ScanRow* r = Find(kCtrlRows, scan)) return Set(slot, r->cls, r->value);
    return Set(slot, kMnKeyChar, MnTranslateKeyCode(scan));
  }
  if (state & 0x08) {  // Alt
    if (scan >= 0x68 && scan <= 0x71) return Set(slot, kMnKeyFunction, uint16_t(scan - 0x67));
    if (const ScanRow* r = Find(kAltRows, scan)) return Set(slot, r->cls, r->value);
    return Set(slot, kMnKeyChar, MnTranslateKeyCode(scan));
  }
  // The BIOS gives 0xE0 as the character of the extra cursor keys. Left in place it would count as
  // printable with Num Lock on, and an arrow would arrive as a character.
  if (ch == 0xE0) ch = 0;
  if ((state & 0x03) && scan >= 0x54 && scan <= 0x5D) return Set(slot, kMnKeyFunction, uint16_t(scan - 0x53));
  if (scan >= 0x3B && scan <= 0x44) return Set(slot, kMnKeyFunction, uint16_t(scan - 0x3A));
  // Keypad characters count as text only with Num Lock on (0x20). With it off, a '7' on scan 0x47
  // goes on to the table and becomes value 71.
  if (ch > 31 && (scan < 0x3A || (state & 0x20))) {
    if (ch == '+' || ch == '*') return KeypadChar(slot, ch);
    return Set(slot, kMnKeyChar, ch);
  }
  // Tested before the scan codes, because the keypad's Enter can come with scan 0xE0, which the
  // test for codes above 0x53 would turn into a character.
  if (ch == 13) return Set(slot, kMnKeyControl, 13);
  if (scan == 0x53) return Set(slot, kMnKeyControl, 131);
  if (scan > 0x53) return Set(slot, kMnKeyChar, ch);
  if (scan == 0x4E) return KeypadChar(slot, '+');
  if (scan == 0x37) return KeypadChar(slot, '*');
  if (const ScanRow* r = Find(kPlainRows, scan)) return Set(slot, r->cls, r->value);
  Set(slot, kMnKeyChar, ch);
}

// Letter case is ignored. The states match when they share a bit or when their low four bits are
// equal: 0x06 matches 0x04, and 0 matches 0, but 0x01 does not match 0x02.
int16_t MnKeysMatch(uint16_t key_a, uint16_t state_a, uint16_t key_b, uint16_t state_b) {
  // The limit of 256 keeps the argument within the range islower is defined for.
  auto upper = [](uint16_t k) { return k < 256 && std::islower(k) ? uint16_t(std::toupper(k)) : k; };
  if (upper(key_a) != upper(key_b)) return 0;
  return ((state_a & state_b) != 0 || (state_a & 0x0F) == (state_b & 0x0F)) ? 1 : 0;
}

void MnMovePointerByKey(uint16_t key, int left_shift) {
  const MnScreen& s = MnScreenState();
  int step = left_shift ? 8 : 1;
  int x = MnMouseX(), y = MnMouseY();
  if (key == 72) y -= step;
  if (key == 80) y += step;
  if (key == 75) x -= step;
  if (key == 77) x += step;
  // A screen size of 0 pins the pointer to 0 instead of giving a negative limit.
  int max_x = s.width > 0 ? s.width - 1 : 0, max_y = s.height > 0 ? s.height - 1 : 0;
  x = x < 0 ? 0 : (x > max_x ? max_x : x);
  y = y < 0 ? 0 : (y > max_y ? max_y : y);
  GfxMoveCursor(x, y);
}
