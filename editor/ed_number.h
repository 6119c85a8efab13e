// Decimal numbers in the editor's text files, read as the C library's
// "%d" reads them (blanks first, a sign, digits) but with no overflow:
// values are held at +-2^40 (and by the callers at their own ranges).
#pragma once
#include <cstdint>

// Reads one number at *p, moving *p past it; false (and *p unchanged) when
// no digit follows the blanks and sign.
bool EdScanNumber(const char** p, int64_t* out);
// Held within the range of the type.
int32_t EdClamp32(int64_t v);
int16_t EdClamp16(int64_t v);
inline int32_t EdClampRange(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
