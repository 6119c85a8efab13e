#include "ui/help_view.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/gfx/gfx.h"
#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_scheme.h"

namespace {

HelpState g_help;
int16_t g_half_row = -1;  // -1: from the font and the box

TkDialog g_box = {0,      0x0D08, 0, 13, kTkDlgScale, -1,
                  "Help Options -    Esc: Exit   T: Topics   Cursor Keys to Move",
                  {36, 51, 594, 316}, 0, nullptr, 0, nullptr, 0, nullptr};

constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanEnd = 0x4F, kScanDown = 0x50,
                  kScanPgDn = 0x51;
constexpr uint8_t kEsc = 27;

// One key without echo; Esc when no key is left, so that the viewer never
// waits on input that cannot come.
void ReadKey(uint8_t* ch, uint8_t* scan) {
  *scan = 0;
  if (DosReadKey(false, true, ch) != 0) {
    *ch = kEsc;
    return;
  }
  if (*ch == 0 || *ch == 0xE0) {
    *ch = 0;
    if (DosReadKey(false, true, scan) != 0) *ch = kEsc;
  }
}

// Without the editor's unit the lines are spaced a cell height apart (the
// half-row rounded up), at most so far that the 16th still lies inside the
// box as it stands (it is scaled to the font at its first open).
int16_t HalfRow() {
  if (g_half_row >= 0) return g_half_row;
  int u = (MnScreenState().ch + 1) / 2 - 1;
  int room = (g_box.rect.y2 - 51) / (2 * (kHelpPageLines + 3)) - 1;
  return int16_t(std::max(0, std::min(u, room)));
}

int16_t TopicLineY(int k) { return int16_t(2 * (HalfRow() + 1) * (k + 3) + 51); }

constexpr int kTextX = 44;

// The characters of `line` that fit between the text's left edge and the
// box's right edge: a longer line is cut there, so nothing is drawn outside
// the box (where closing the box would not take it away).
int FittingChars(const char* line) {
  int room = g_box.rect.x2 - kTextX + 1, n = int(strlen(line));
  while (n > 0 && GfxTextWidth(line, 0, n) > room) --n;
  return n;
}

void DrawPage() {
  HelpState& h = g_help;
  HelpRewind();
  int16_t heading;
  for (int32_t i = 0; i < h.top && HelpReadLine(&heading); ++i) {
  }
  TkDrawDialog(&g_box);
  GfxSetPen(MnScreenState().map[TkSchemePen(13) & 15]);
  GfxSetBack(MnScreenState().map[TkSchemeFill(13) & 15]);
  h.drawn = 0;
  for (int32_t at = h.top; at < h.end && h.drawn < kHelpPageLines; ++at) {
    if (!HelpReadLine(&heading)) break;
    ++h.drawn;
    GfxMoveTo(kTextX, TopicLineY(h.drawn));
    GfxDrawText(h.line, 0, FittingChars(h.line));
  }
  if (h.drawn == 0) GfxMoveTo(kTextX, TopicLineY(1));
}

}  // namespace

HelpState& HelpCurrent() { return g_help; }
TkDialog* HelpBox() { return &g_box; }
void HelpSetHalfRow(int16_t u) { g_half_row = u; }
int16_t HelpHalfRow() { return HalfRow(); }

int16_t HelpHeadingNumber(const char* line) {
  if (line[0] < '0' || line[0] > '9') return -1;
  int32_t n = 0;
  for (const char* p = line; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > 32767) n = 32767;
  }
  return int16_t(n);
}

void HelpRewind() {
  HelpState& h = g_help;
  uint32_t pos;
  DosSeek(h.file, 0, 0, &pos);
  h.buf_len = h.buf_at = 0;
  h.at_eof = 0;
}

bool HelpReadLine(int16_t* heading) {
  HelpState& h = g_help;
  int kept = 0;
  bool any = false;
  for (;;) {
    if (h.buf_at == h.buf_len) {
      if (h.at_eof) break;
      uint16_t done = 0;
      if (DosRead(h.file, h.buf, sizeof h.buf, &done) != 0 || done == 0) {
        h.at_eof = 1;
        break;
      }
      h.buf_len = done;
      h.buf_at = 0;
    }
    uint8_t c = h.buf[h.buf_at++];
    if (c == 0x1A) {  // the end of a text file
      h.at_eof = 1;
      h.buf_at = h.buf_len;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (kept < kHelpLineChars) h.line[kept++] = char(c);
  }
  h.line[kept] = 0;
  *heading = any ? HelpHeadingNumber(h.line) : -1;
  return any;
}

void HelpFindTopic() {
  HelpState& h = g_help;
  HelpRewind();
  int32_t n = 0;
  int16_t heading;
  while (HelpReadLine(&heading)) {
    ++n;
    if (heading >= 0 && heading == h.topic) break;
  }
  h.first = n;
  while (HelpReadLine(&heading)) {
    if (heading >= 0) break;
    ++n;
  }
  h.end = n;
  h.top = h.first;
}

void HelpAskTopic() {
  HelpState& h = g_help;
  char digits[kHelpDigitsMax + 1];
  int n = 0;
  for (;;) {
    uint8_t ch, scan;
    ReadKey(&ch, &scan);
    if (ch == kEsc) h.leave = 1;
    if (n == kHelpDigitsMax || ch < '0' || ch > '9') break;
    digits[n++] = char(ch);
    GfxDrawText(digits, n - 1, 1);
  }
  digits[n] = 0;
  h.topic = n ? HelpHeadingNumber(digits) : 0;
  HelpFindTopic();
}

void HelpTopicKey(uint8_t ch, uint8_t scan) {
  HelpState& h = g_help;
  if (ch == 'x' || ch == 'X' || ch == kEsc) {
    h.leave = 1;
  } else if (ch == 'T' || ch == 't') {
    h.topic = 0;
    HelpFindTopic();
  } else if (ch == 0) {
    switch (scan) {
      case kScanHome: h.top = h.first; break;
      case kScanUp: h.top -= 1; break;
      case kScanPgUp: h.top -= kHelpPageStep; break;
      case kScanEnd: h.top = h.end - kHelpPageStep; break;
      case kScanDown: h.top += 1; break;
      case kScanPgDn: h.top += kHelpPageStep; break;
      default: break;
    }
  }
}

void HelpClamp() {
  HelpState& h = g_help;
  if (h.top > h.end - kHelpPageStep) h.top = h.end - kHelpPageStep;
  if (h.top < h.first) h.top = h.first;
}

void HelpShowFile(const char* name, int16_t topic, int16_t last_direct) {
  HelpState& h = g_help;
  char path[kHelpNameSize];
  h.leave = 0;
  h.topic = (topic < 1 || topic > last_direct) ? int16_t(0) : topic;
  if (!MnMetaPath(name, path, sizeof path)) return;
  if (DosOpen(path, 0, &h.file) != 0) return;
  h.open = 1;
  HelpFindTopic();
  while (!h.leave) {
    DrawPage();
    if (h.topic != 0) {
      uint8_t ch, scan;
      ReadKey(&ch, &scan);
      HelpTopicKey(ch, scan);
    } else {
      HelpAskTopic();
    }
    HelpClamp();
  }
  DosClose(h.file);
  h.open = 0;
}

void HelpShow(int16_t topic) { HelpShowFile("edhelp.hlp", topic, kHelpEditorTopics); }
