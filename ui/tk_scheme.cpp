// The scheme table and the scheme-file reader.
//
// Invariants:
//   1. The table always holds 65 records; schemes 60-64 change only through
//      TkSetScheme and TkResetSchemeColours, never through a scheme file.
//   2. The reader never stores a byte it did not read as a number: at a bad
//      token or the end of the file it stops and the rest stays as it was.
#include "ui/tk_scheme.h"

#include <cctype>
#include <cstring>

#include "platform/dos/dos_stdio.h"
#include "ui/tk_error.h"

namespace {

// pen fill border width margin text-flags orientation placement direction pattern
constexpr TkScheme kBuiltin[kTkSchemeCount] = {
    {0, 11, 32, 3, 0, 0x04, 1, 0x01, 0, 0}, {0, 3, 32, 3, 0, 0x03, 1, 0x01, 0, 0},
    {0, 7, 32, 2, 0, 0, 1, 0, 0, 0},        {0, 11, 1, 1, 0, 0, 1, 0x04, 0, 0},
    {0, 11, 4, 2, 0, 0, 1, 0x21, 0, 0},     {0, 3, 0, 0, 0, 0, 1, 0x01, 0, 0},
    {0, 3, 32, 3, 0, 0, 1, 0x01, 0, 0},     {0, 11, 32, 3, 0, 0x03, 1, 0x01, 0, 0},
    {8, 14, 32, 3, 0, 0x03, 1, 0x01, 0, 0}, {0, 11, 2, 1, 0, 0, 3, 0x01, 0, 0},
    {0, 11, 2, 1, 0, 0, 3, 0x01, 0, 0},     {0, 3, 32, 3, 0, 0x03, 1, 0x01, 0, 3},
    {0, 3, 64, 2, 0, 0x03, 1, 0x01, 0, 3},  {0, 3, 64, 2, 0, 0x03, 1, 0x01, 0, 0},
    {0, 15, 32, 3, 0, 0x03, 1, 0x01, 0, 0}, {0, 14, 32, 3, 0, 0x03, 1, 0x01, 0, 0},
    {0, 12, 32, 3, 0, 0x80, 1, 0x01, 0, 0}, {0, 3, 0, 0, 0, 0x10, 1, 0, 0, 0},
    {0, 3, 0, 0, 0, 0x10, 2, 0x04, 0, 0},   {0, 7, 32, 2, 0, 0x10, 1, 0, 0, 0},
    {0, 11, 32, 2, 0, 0x1C, 2, 0x28, 0, 0}, {0, 11, 0, 0, 0, 0, 2, 0x04, 0, 0},
    {0, 7, 32, 2, 0, 0, 3, 0x05, 0, 0},     {0, 11, 4, 1, 2, 0x1C, 2, 0x24, 0, 0},
    {0, 7, 32, 2, 0, 0, 2, 0x28, 0x01, 0},  {0, 7, 32, 2, 0, 0, 2, 0x28, 0x02, 0},
    {0, 7, 32, 2, 0, 0, 1, 0x28, 0x04, 0},  {0, 7, 32, 2, 0, 0, 1, 0x28, 0x08, 0},
    {0, 11, 0, 0, 0, 0, 1, 0, 0x0C, 0},     {0, 11, 0, 0, 0, 0, 2, 0, 0x03, 0},
    {0, 7, 32, 1, 0, 0, 1, 0x21, 0x0C, 3},  {0, 7, 32, 1, 0, 0, 2, 0x28, 0x03, 3},
    {0, 7, 32, 2, 0, 0, 1, 0, 0x0C, 3},     {0, 7, 32, 2, 0, 0, 2, 0, 0x03, 3},
    {0, 7, 32, 2, 0, 0, 1, 0, 0, 3},        {0, 7, 32, 2, 0, 0, 2, 0, 0, 3},
    {0, 7, 32, 2, 0, 0, 1, 0, 0, 0},        {0, 7, 32, 2, 0, 0, 2, 0, 0, 0},
    {0, 11, 1, 1, 0, 0x0C, 1, 0x28, 0, 0},  {0, 11, 32, 2, 0, 0, 1, 0x21, 0, 0},
    {0, 1, 32, 1, 0, 0, 1, 0, 0, 0},        {0, 2, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 3, 32, 1, 0, 0, 1, 0, 0, 0},        {0, 4, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 5, 32, 1, 0, 0, 1, 0, 0, 0},        {0, 6, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 7, 32, 1, 0, 0, 1, 0, 0, 0},        {0, 8, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 9, 32, 1, 0, 0, 1, 0, 0, 0},        {0, 10, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 11, 32, 1, 0, 0, 1, 0, 0, 0},       {0, 12, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 13, 32, 1, 0, 0, 1, 0, 0, 0},       {0, 14, 32, 1, 0, 0, 1, 0, 0, 0},
    {0, 15, 32, 1, 0, 0, 1, 0, 0, 0},       {0, 11, 1, 1, 0, 0, 1, 0, 0, 0},
    {0, 11, 1, 1, 0, 0, 1, 0, 0, 0},        {0, 11, 1, 1, 0, 0, 1, 0, 0, 0},
    {0, 11, 1, 1, 0, 0, 1, 0, 0, 0},        {0, 11, 1, 1, 0, 0, 1, 0, 0, 0},
    {15, 8, 32, 2, 0, 0, 1, 0, 0, 0},       {0, 12, 32, 2, 0, 0, 1, 0, 0, 0},
    {0, 7, 32, 2, 0, 0, 1, 0, 0, 0},        {0, 14, 32, 2, 0, 0, 1, 0, 0, 0},
    {0, 10, 32, 2, 0, 0, 1, 0, 0, 0},
};

// The working copy that lookups and loaders share. It is all zeros until Table() or TkResetSchemes
// fills it from kBuiltin, so code that may run first must go through Table().
TkScheme g_schemes[kTkSchemeCount] = {};
bool g_ready = false;

// Fills the table on first use, so callers need no start-up call and no order between them. Later
// calls leave loaded or changed schemes alone.
TkScheme* Table() {
  if (!g_ready) {
    std::memcpy(g_schemes, kBuiltin, sizeof g_schemes);
    g_ready = true;
  }
  return g_schemes;
}

// Views a record as ten bytes, so that a file position or a field number can serve as an index.
// This relies on TkScheme being ten uint8_t members without padding, and on a caller that has
// checked n.
uint8_t* Bytes(int n) { return reinterpret_cast<uint8_t*>(&Table()[n]); }

enum class Token { kNumber, kEnd, kBad };

// The scheme file as a character stream with one character of look-ahead.
struct SchemeReader {
  // Opened and closed by LoadRange; the reader only borrows it.
  DosFile* f;
  int ahead = -2;  // -2: none kept
  int Get() {
    int c = ahead != -2 ? ahead : DosFgetc(f);
    ahead = -2;
    return c;
  }
};

// Reads the next decimal number as the run time's "%d" would: white space,
// an optional sign, digits. A number too large for the table reads as 256.
Token ReadNumber(SchemeReader* in, long* value) {
  // Characters are tested for being negative before each isspace or isdigit call, because those
  // functions do not accept arbitrary negative values.
  int c = in->Get();
  while (c >= 0 && std::isspace(c)) c = in->Get();
  if (c < 0) return Token::kEnd;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in->Get();
  }
  if (c < 0 || !std::isdigit(c)) return Token::kBad;
  long v = 0;
  while (c >= 0 && std::isdigit(c)) {
    // Digits past the limit are consumed but no longer added, so a long run cannot overflow: 99999
    // grows 9, 99, 999 and stays there, still above 255 for the range check in LoadRange.
    if (v <= 256) v = v * 10 + (c - '0');
    c = in->Get();
  }
  // The character that ended the number is already read, so it is kept for the next call. In
  // "12-5" the minus sign would otherwise be lost and the second number would read as 5.
  in->ahead = c;  // the next token starts here
  *value = negative ? -v : v;
  return Token::kNumber;
}

// Fills count schemes from first on, ten numbers each, writing straight into the live table. With
// first 40, the number at index 23 goes to scheme 42, byte 3, its border width. A failure
// therefore leaves the numbers read before it in place.
int LoadRange(const char* path, int first, int count) {
  DosFile* f = DosFopen(path, "r");
  if (!f) {
    TkSetLastError(kTkErrSchemeFile);
    return 0;
  }
  SchemeReader in{f};
  int result = 1;
  for (int n = first; n < first + count && result; ++n) {
    for (int b = 0; b < 10; ++b) {
      long v = 0;
      // kEnd and kBad are handled alike: a short file fails just as a malformed one does. The
      // break leaves the record, and the cleared result ends the outer loop.
      if (ReadNumber(&in, &v) != Token::kNumber) {
        TkSetLastError(kTkErrSchemeFile);
        result = 0;
        break;
      }
      // An out-of-range value does not clear result, so the load can return 1 with
      // kTkErrSchemeValue set. A caller that cares must look at the last error too.
      if (v < 0 || v > 255) {
        TkSetLastError(kTkErrSchemeValue);
        v = 0;
      }
      Bytes(n)[b] = uint8_t(v);
    }
  }
  DosFclose(f);
  return result;
}

// The shared range check for the field readers. Only n is checked; field must be 0 to 9, which the
// constant arguments below ensure.
int16_t Field(int n, int field) {
  if (n < 0 || n >= kTkSchemeCount) return 0;
  return int16_t(Bytes(n)[field]);
}

}  // namespace

int TkLoadSchemes(const char* path) { return LoadRange(path, 0, kTkSchemesFromFile); }

int TkLoadSchemes40(const char* path) { return LoadRange(path, 40, 20); }

TkScheme* TkSchemePtr(int n) { return n >= 0 && n < kTkSchemeCount ? &Table()[n] : nullptr; }

void TkSetScheme(int n, const uint8_t bytes[10]) {
  if (n >= 0 && n < kTkSchemeCount) std::memcpy(Bytes(n), bytes, 10);
}

// Copies without going through Table(), so it must set g_ready itself; otherwise the next Table()
// call would copy the built-in values again and wipe out changes made in between.
void TkResetSchemes() {
  std::memcpy(g_schemes, kBuiltin, sizeof g_schemes);
  g_ready = true;
}

// Border, margin and the other fields survive, since Table() has put the built-in records in place
// before the first write.
void TkResetSchemeColours(int pen, int fill) {
  for (int n = 0; n < kTkSchemeCount; ++n) {
    Table()[n].pen = uint8_t(pen);
    Table()[n].fill = uint8_t(fill);
  }
}

int16_t TkSchemePen(int n) { return Field(n, 0); }
int16_t TkSchemeFill(int n) { return Field(n, 1); }
int16_t TkSchemeBorder(int n) { return Field(n, 2); }
int16_t TkSchemeBorderWidth(int n) { return Field(n, 3); }
int16_t TkSchemeMargin(int n) { return Field(n, 4); }
// The test for kTkNoScheme comes first because Field would turn -1 into 0 and hot keys would lose
// their mark in text without a scheme.
int16_t TkSchemeTextFlags(int n) { return n == kTkNoScheme ? 16 : Field(n, 5); }
int16_t TkSchemeOrientation(int n) { return Field(n, 6); }
int16_t TkSchemePlacement(int n) { return Field(n, 7); }
int16_t TkSchemeDirection(int n) { return Field(n, 8); }
int16_t TkSchemePattern(int n) { return Field(n, 9); }

// Reads kBuiltin rather than the working table, so loaded or changed schemes do not affect the
// result. Numbers outside either range give 0.
uint8_t TkBuiltinSchemeByte(int n, int field) {
  if (n < 0 || n >= kTkSchemeCount || field < 0 || field > 9) return 0;
  return reinterpret_cast<const uint8_t*>(&kBuiltin[n])[field];
}
