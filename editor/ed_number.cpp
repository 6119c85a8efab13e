/*
 * Scans decimal numbers without overflow and narrows 64-bit values by holding them at the type's
 * ends.
 */
#include "editor/ed_number.h"

#include <cctype>
#include <climits>

bool EdScanNumber(const char** p, int64_t* out) {
  const char* s = *p;
  while (isspace(uint8_t(*s))) ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (!isdigit(uint8_t(*s))) return false;
  int64_t v = 0;
  constexpr int64_t kHold = int64_t(1) << 40;
  for (; isdigit(uint8_t(*s)); ++s) {
    v = v * 10 + (*s - '0');
    // Holding at each digit keeps v * 10 within 64 bits however many digits follow.
    if (v > kHold) v = kHold;
  }
  *out = negative ? -v : v;
  *p = s;
  return true;
}

int32_t EdClamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

int16_t EdClamp16(int64_t v) { return v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : int16_t(v); }
