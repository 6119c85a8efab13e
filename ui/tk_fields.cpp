// Text measuring: fields of item and dialog texts (separated by newline)
// and of scale labels (separated by ':'), and the sizes of item texts in
// character cells of the current font.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"

namespace {

// Field n (from 0) of the text: its start and length; false past the end.
bool Field(const char* text, char sep, int n, const char** start, int* length) {
  // Empty fields count here: "a::b" has three fields, field 1 has length 0, and asking for field 3
  // returns false with start and length untouched.
  if (!text) return false;
  const char* p = text;
  for (int i = 0; i < n; ++i) {
    const char* s = std::strchr(p, sep);
    if (!s) return false;
    p = s + 1;
  }
  // The last field has no separator after it, so its length runs to the terminator.
  const char* e = std::strchr(p, sep);
  *start = p;
  *length = int(e ? e - p : std::strlen(p));
  return true;
}

}  // namespace

// The count restarts at each separator, so "ab:abcd" gives 4; null or empty text gives 0.
int TkLongestField(const char* text, char separator) {
  int longest = 0, run = 0;
  for (const char* p = text; p && *p; ++p) {
    if (*p == separator) {
      run = 0;
      continue;
    }
    longest = std::max(longest, ++run);
  }
  return longest;
}

// Separators are left out of the sum, so this is not an index into the text: for "ab:cde:f" and n
// = 2 it gives 5, though the field begins at index 7. An n past the end gives the total of all
// fields.
int TkFieldOffset(const char* text, char separator, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const char* s;
    int len;
    if (!Field(text, separator, i, &s, &len)) break;
    total += len;
  }
  return total;
}

const char* TkFieldPtr(const char* text, char separator, int n) {
  const char* s = nullptr;
  int len;
  return Field(text, separator, n, &s, &len) ? s : nullptr;
}

int TkFieldLength(const char* text, char separator, int n) {
  const char* s;
  int len = 0;
  return Field(text, separator, n, &s, &len) ? len : 0;
}

// The iterator is filled in even when the result is 0, so its fields can be read after an empty or
// null text.
int TkFirstField(const char* text, char separator, TkFieldIter* it) {
  it->separator = separator;
  it->next = text;
  it->start = text;
  it->length = 0;
  if (!text || !*text) return 0;
  return TkNextField(it);
}

// Inner empty fields are returned with length 0, but a trailing separator ends the walk: "a:"
// yields one field here and two through TkFieldPtr.
int TkNextField(TkFieldIter* it) {
  if (!it->next || !*it->next) return 0;
  const char* p = it->next;
  const char* e = std::strchr(p, char(it->separator));
  it->start = p;
  it->length = int16_t(e ? e - p : std::strlen(p));
  it->next = e ? e + 1 : p + it->length;
  return 1;
}

int TkWidestItemText(const TkItem* items, int n) {
  int w = 0, cw = MnScreenState().cw;
  for (int i = 0; items && i < n; ++i) w = std::max(w, TkLongestField(items[i].text, '\n') * cw);
  return w;
}

int TkSumItemTextWidths(const TkItem* items, int n) {
  int w = 0, cw = MnScreenState().cw;
  for (int i = 0; items && i < n; ++i) w += TkLongestField(items[i].text, '\n') * cw;
  return w;
}

// Only non-empty lines are counted, so a blank line inside a text adds no height.
int TkTallestItemText(const TkItem* items, int n) {
  int h = 0, ch = MnScreenState().ch;
  for (int i = 0; items && i < n; ++i) h = std::max(h, TkCountFields(items[i].text, '\n') * ch);
  return h;
}

int TkSumItemTextHeights(const TkItem* items, int n) {
  int h = 0, ch = MnScreenState().ch;
  for (int i = 0; items && i < n; ++i) h += TkCountFields(items[i].text, '\n') * ch;
  return h;
}

// Unlike the item measures above, this uses the drawn string width rather than cells times cell
// width.
int TkWidestTextLine(const TkTextLine* lines, int n) {
  int w = 0;
  for (int i = 0; lines && i < n; ++i)
    if (lines[i].text) w = std::max(w, GfxStringWidth(lines[i].text));
  return w;
}

// The maximum starts at 0, so a list of only negative values gives 0.
int16_t TkMaxOf(const int16_t* words, int n) {
  int16_t m = 0;
  for (int i = 0; words && i < n; ++i) m = std::max(m, words[i]);
  return m;
}
