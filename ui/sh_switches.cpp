// The device tables and the matchers.
//
// Rows the kit has no adaptor model for carry the code 4096 + row number:
// they match their switch, and starting the kit with them fails.
#include "ui/sh_switches.h"

#include <strings.h>

#include "platform/gfx/gfx.h"

namespace {

// The largest row number used here gives 4156, so these codes stay positive: the matchers stop at
// a code of 0 or less, and a marked row must not end their search.
constexpr int16_t Other(int row) { return int16_t(4096 + row); }

// Searched from the top, and the first row with the switch wins, so order matters: "s:5" stands at
// rows 39 and 53, and the matcher returns 4096 + 39 = 4135. Switches are stored without their
// leading character. The closing row's code 0 ends every walk and must stay last.
const ShTkDeviceRow kAdaptors[] = {
    {"a:6", 534, "+ ATI, VGA Wonder", 640, 480, 256},
    {"c:3", Other(1), "", 0, 0, 0},
    {"z:1", Other(2), "", 0, 0, 0},
    {"z:2", Other(3), "", 0, 0, 0},
    {"g", Other(4), "", 0, 0, 0},
    {"g:2", Other(5), "", 0, 0, 0},
    {"g:3", Other(6), "", 0, 0, 0},
    {"g:7", Other(7), "", 0, 0, 0},
    {"h", 8, "  Hercules, Monographics", 720, 348, 2},
    {"c:1", Other(9), "", 0, 0, 0},
    {"c:2", Other(10), "", 0, 0, 0},
    {"e:1", 512, "  IBM, EGA", 640, 350, 16},
    {"e:2", Other(12), "", 0, 0, 0},
    {"e:3", Other(13), "", 0, 0, 0},
    {"e:4", Other(14), "", 0, 0, 0},
    {"e:5", 563, "  IBM, MCGA", 640, 480, 2},
    {"e:6", Other(16), "", 0, 0, 0},
    {"e:7", 562, "  IBM, VGA", 640, 480, 16},
    {"e:8", Other(18), "", 0, 0, 0},
    {"f:4", Other(19), "", 0, 0, 0},
    {"y:1", 28672, "* IBM, 8514/A", 640, 480, 256},
    {"y:2", Other(21), "", 0, 0, 0},
    {"f", Other(22), "", 0, 0, 0},
    {"x:1", Other(23), "", 0, 0, 0},
    {"x:2", Other(24), "", 0, 0, 0},
    {"n:1", Other(25), "", 0, 0, 0},
    {"n:2", Other(26), "", 0, 0, 0},
    {"j:1", Other(27), "", 0, 0, 0},
    {"j:2", Other(28), "", 0, 0, 0},
    {"k:1", Other(29), "", 0, 0, 0},
    {"k:2", Other(30), "", 0, 0, 0},
    {"l:2", Other(31), "", 0, 0, 0},
    {"l:4", Other(32), "", 0, 0, 0},
    {"q:1", Other(33), "", 0, 0, 0},
    {"q:2", Other(34), "", 0, 0, 0},
    {"s:1", Other(35), "", 0, 0, 0},
    {"s:2", Other(36), "", 0, 0, 0},
    {"s:3", Other(37), "", 0, 0, 0},
    {"s:4", Other(38), "", 0, 0, 0},
    {"s:5", Other(39), "", 0, 0, 0},
    {"s:6", Other(40), "", 0, 0, 0},
    {"o:1", Other(41), "", 0, 0, 0},
    {"o:2", Other(42), "", 0, 0, 0},
    {"f", Other(43), "", 0, 0, 0},
    {"t:1", Other(44), "", 0, 0, 0},
    {"t:3", Other(45), "", 0, 0, 0},
    {"t:4", Other(46), "", 0, 0, 0},
    {"t:5", Other(47), "", 0, 0, 0},
    {"t:6", Other(48), "", 0, 0, 0},
    {"t:7", Other(49), "", 0, 0, 0},
    {"o", Other(50), "", 0, 0, 0},
    {"f:5", Other(51), "", 0, 0, 0},
    {"l:1", Other(52), "", 0, 0, 0},
    {"s:5", Other(53), "", 0, 0, 0},
    {"s:6", Other(54), "", 0, 0, 0},
    {"o:1", Other(55), "", 0, 0, 0},
    {"o:2", Other(56), "", 0, 0, 0},
    {"u:5", Other(57), "", 0, 0, 0},
    {"u:1", Other(58), "", 0, 0, 0},
    {"u:5", Other(59), "", 0, 0, 0},
    {"u:5", Other(60), "", 0, 0, 0},
    {"w:1", 66, "  Wyse, WY-700", 640, 400, 2},
    {"", 0, "*** WARNING: No graphics adaptors located. ***", 0, 0, 0},
};
// Each Other() argument is the row's own position, counted from 0, typed by hand. A row added or
// dropped shifts those after it and stops the build here; a mere swap of rows does not.
static_assert(sizeof kAdaptors / sizeof kAdaptors[0] == 63);

// These rows keep the slash, so the matcher compares the whole argument. Code 0 again ends the
// table.
const ShTkDeviceRow kMice[] = {
    {"/M:1", 17, "Microsoft serial mouse, COM1", 0, 0, 0},
    {"/M:2", 18, "Microsoft serial mouse, COM2", 0, 0, 0},
    {"/M:D", 32, "DOS driver for mouse", 0, 0, 0},
    {"/1", 1, "Mouse Systems serial mouse, COM1", 0, 0, 0},
    {"/2", 2, "Mouse Systems serial mouse, COM2", 0, 0, 0},
    {"", 0, "*** No input devices or serial ports located ***", 0, 0, 0},
};

// A null or empty argument is no switch, which lets both matchers take either.
bool IsSwitch(const char* a) { return a && (a[0] == '/' || a[0] == '-'); }

}  // namespace

// No count goes with the pointer; a caller walks the rows until code 0.
const ShTkDeviceRow* ShTkAdaptorTable() { return kAdaptors; }
const ShTkDeviceRow* ShTkMouseTable() { return kMice; }

// Skips the leading character and ignores case, so "/E:7" and "-e:7" both give 562. 0 means no
// match.
int16_t ShTkMatchAdaptorSwitch(const char* argument) {
  if (!IsSwitch(argument)) return 0;
  for (const ShTkDeviceRow* r = kAdaptors; r->code > 0; ++r)
    if (strcasecmp(r->swtch, argument + 1) == 0) return r->code;
  return 0;
}

int16_t ShTkMatchMouseSwitch(const char* argument) {
  if (!IsSwitch(argument)) return 0;
  for (const ShTkDeviceRow* r = kMice; r->code > 0; ++r)
    if (strcasecmp(r->swtch, argument) == 0) return r->code;
  return 0;
}

// Turns the equipment word into one code; the tests run from specific to general, and the first
// hit decides.
int16_t ShTkDetectFromWord(uint16_t F) {
  uint8_t f = uint8_t(F), h = uint8_t(F >> 8);
  // These three words are codes already and must leave before the bit tests: 627 (0x273) would
  // otherwise come out as 560.
  if (F == 627 || F == 16704 || F == 26186) return int16_t(F);
  if ((F & 0x208) == 0x208 || (F & 0x204) == 0x204) return (f & 0x30) == 0x10 ? 512 : 560;
  // Without bits 2 and 3, bit 8 decides first: 0x310 gives 563, 0x300 gives 562, 0x210 gives 512
  // and 0x200 falls through to 528.
  if (F & 0x200) {
    if ((h & 1) && (f & 0x10)) return 563;
    if (h & 1) return 562;
    if ((f & 0x30) == 0x10) return 512;
    if ((f & 0x30) == 0x30 && (f & 0xC0)) return 560;
    return 528;
  }
  // From here bit 9 is clear, and the order ranks words with several bits set: 0x84 gives 128, not
  // 6.
  if (f & 0x80) return (f & 1) ? 130 : 128;
  if (h & 0x40) return 0x4000;
  if (f & 4) return 6;
  if (f & 8) return 8;
  if (f & 0x10) return (f & 2) ? 19 : 16;
  if (h & 4) return 1024;
  if (h & 1) return 256;
  if (h & 8) return (f & 1) ? 2049 : 2048;
  if (f & 0x20) return 32;
  if (F & 0x4000) return 0x4000;
  if (f & 0x42) return 66;
  return (f & 2) ? 2 : 0;
}

int16_t ShTkDetectAdaptor() { return ShTkDetectFromWord(GfxQueryGraphics()); }
