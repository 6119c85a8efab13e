/*
 * Checks, builds and parses the header of a dBASE III table, and converts numbers to and from the
 * text its fields hold. Creating is strict and reading is lenient: DbfCheckFields and
 * CreateWidthOk limit what a new table may contain, while DbfParseHeader and ReadWidthOk accept
 * wider forms. No state is kept between calls and no file is accessed; the caller passes bytes or
 * values and gets back bytes, a layout or a result.
 */
#include "platform/dbf/dbf_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool NameChar(char c, bool first) {
  if (c >= 'A' && c <= 'Z') return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '_';
}

// Widths a field of this type may have when the kit creates it.
bool CreateWidthOk(char type, int width, int decimals) {
  switch (type) {
    case 'C':
      return width >= 1 && width <= 254 && decimals == 0;
    case 'N':
      // The point and one digit before it take two characters: width 5 allows up to 3 decimals, as
      // in 9.999, and width 1 allows none.
      return width >= 1 && width <= 19 && (decimals == 0 || decimals <= width - 2);
    case 'D':
      return width == 8 && decimals == 0;
    case 'L':
      return width == 1 && decimals == 0;
    default:
      return false;
  }
}

// Widths accepted when reading a table another program wrote.
bool ReadWidthOk(char type, int width, int decimals) {
  switch (type) {
    case 'C':
      return width >= 1;
    case 'N':
    case 'F':
      return width >= 1 && width <= 32 && decimals < width;
    case 'D':
      return width == 8;
    case 'L':
      return width == 1;
    case 'M':
      return width >= 1 && width <= 10;
    default:
      return false;
  }
}

}  // namespace

int DbfCheckFields(const DbfFieldDesc* fields, int count) {
  if (!fields || count < 1 || count > kDbfMaxFields) return kDbfErrField;
  // Starts at 1 for the deleted flag, so under the 4000 limit the fields may take 3999 bytes
  // together.
  int record_length = 1;
  for (int i = 0; i < count; ++i) {
    const DbfFieldDesc& f = fields[i];
    size_t len = strnlen(f.name, sizeof f.name);
    if (len < 1 || len > 10) return kDbfErrField;
    for (size_t k = 0; k < len; ++k)
      if (!NameChar(f.name[k], k == 0)) return kDbfErrField;
    for (int j = 0; j < i; ++j)
      if (strncmp(fields[j].name, f.name, sizeof f.name) == 0) return kDbfErrField;
    if (!CreateWidthOk(f.type, f.width, f.decimals)) return kDbfErrField;
    record_length += f.width;
  }
  return record_length <= 4000 ? 0 : kDbfErrField;
}

std::vector<uint8_t> DbfBuildHeader(const DbfFieldDesc* fields, int count, uint32_t records, int year, int month,
                                    int day) {
  std::vector<uint8_t> out(32 + 32 * size_t(count) + 1, 0);
  DbfHeader h{};
  h.version = kDbfVersion;
  h.year = uint8_t(year - 1900);
  h.month = uint8_t(month);
  h.day = uint8_t(day);
  h.record_count = records;
  h.header_length = uint16_t(out.size());
  int record_length = 1;
  for (int i = 0; i < count; ++i) record_length += fields[i].width;
  h.record_length = uint16_t(record_length);
  memcpy(out.data(), &h, sizeof h);
  for (int i = 0; i < count; ++i) {
    DbfFieldDescriptor d{};
    strncpy(d.name, fields[i].name, 10);
    d.type = fields[i].type;
    d.width = fields[i].width;
    d.decimals = fields[i].decimals;
    memcpy(out.data() + 32 + 32 * size_t(i), &d, sizeof d);
  }
  out.back() = kDbfHeaderEnd;
  return out;
}

// Fills `out` while it walks the descriptors, so after an error the layout is only partly set and
// must not be used.
int DbfParseHeader(const uint8_t* head, size_t size, int64_t file_size, DbfLayout* out) {
  if (size < 33 || file_size < 33) return kDbfErrDamaged;
  DbfHeader h;
  memcpy(&h, head, sizeof h);
  // Only the low three bits are compared, so 03h and 83h both pass.
  if ((h.version & 0x07) != 0x03) return kDbfErrDamaged;
  out->record_count = h.record_count;
  out->header_length = h.header_length;
  out->record_length = h.record_length;
  out->fields.clear();
  if (out->header_length < 33 || out->header_length > size) return kDbfErrDamaged;
  size_t pos = 32;
  // Offset of the next field. Widths 10 and 5 put the fields at 1 and 11 and leave 16 here, which
  // must equal the stored record length.
  uint32_t offset = 1;
  while (pos < out->header_length && head[pos] != kDbfHeaderEnd) {
    if (pos + 32 > out->header_length || out->fields.size() >= size_t(kDbfMaxFields)) return kDbfErrDamaged;
    DbfFieldDescriptor d;
    memcpy(&d, head + pos, sizeof d);
    DbfField f{};
    size_t len = strnlen(d.name, sizeof d.name);
    if (len < 1 || len > 10) return kDbfErrDamaged;
    for (size_t k = 0; k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(d.name[k]);
      // Names are held to a looser rule than NameChar: printable characters other than the blank
      // pass, and are raised to upper case.
      if (c <= ' ' || c >= 0x7F) return kDbfErrDamaged;
      f.desc.name[k] = char(toupper(c));
    }
    f.desc.type = char(toupper(static_cast<unsigned char>(d.type)));
    f.desc.width = d.width;
    f.desc.decimals = f.desc.type == 'N' || f.desc.type == 'F' ? d.decimals : 0;
    if (!ReadWidthOk(f.desc.type, f.desc.width, f.desc.decimals)) return kDbfErrDamaged;
    f.offset = uint16_t(offset);
    offset += f.desc.width;
    out->fields.push_back(f);
    pos += 32;
  }
  // The loop also stops when the header runs out, so the end byte is tested here. Bytes between it
  // and the header length are ignored.
  if (pos >= out->header_length || head[pos] != kDbfHeaderEnd) return kDbfErrDamaged;
  if (out->fields.empty() || offset != out->record_length) return kDbfErrDamaged;
  // Computed in 64 bits so that a large count cannot wrap. A 65-byte header and 3 records of 11
  // need 98; the 1Ah byte is not counted, so a file lacking it still opens.
  uint64_t need = uint64_t(out->header_length) + uint64_t(out->record_count) * out->record_length;
  if (need > uint64_t(file_size)) return kDbfErrDamaged;
  return 0;
}

bool DbfFormatNumber(double v, int width, int decimals, char* out) {
  if (!std::isfinite(v) || width < 1 || decimals < 0 || decimals > 30) return false;
  // Values beyond what any field holds are refused before printing.
  if (std::fabs(v) >= 1e32) return false;
  // The magnitude with enough digits that the one after the last decimal
  // kept is the value's own (printing rounds only far beyond it), then
  // rounded half away from zero as dBASE does: 0.125 with 2 decimals is
  // 0.13 (the C library would give 0.12, rounding ties to even).
  char buf[256];
  // The limits above keep this inside the buffer: at most 32 digits before the point and 2 x 30 +
  // 24 = 84 after it.
  int n = snprintf(buf, sizeof buf, "%.*f", 2 * decimals + 24, std::fabs(v));
  if (n <= 0 || n >= int(sizeof buf)) return false;
  char* point = strchr(buf, '.');
  if (!point) return false;
  const bool up = point[1 + decimals] >= '5';
  int len = int(point - buf) + (decimals ? 1 + decimals : 0);
  buf[len] = '\0';
  if (up) {
    int i = len - 1;
    for (; i >= 0; --i) {
      if (buf[i] == '.') continue;
      if (buf[i] != '9') {
        ++buf[i];
        break;
      }
      buf[i] = '0';
    }
    if (i < 0) {
      // The carry ran through all the digits, each a 9 that became 0. 9.96 with 1 decimal is cut
      // to 9.9, turns into 0.0 and gets a 1 in front: 10.0. The extra byte moved is the NUL.
      memmove(buf + 1, buf, size_t(len) + 1);
      buf[0] = '1';
      ++len;
    }
  }
  // "-0" and "-0.00" are written without the sign.
  const bool negative = v < 0 && strspn(buf, "0.") != size_t(len);
  const int total = len + (negative ? 1 : 0);
  if (total > width) return false;
  memset(out, ' ', size_t(width - total));
  if (negative) out[width - total] = '-';
  memcpy(out + (width - len), buf, size_t(len));
  return true;
}

// Reads up to the first character that does not fit and uses what came before: 12A4 gives 12. Text
// without a digit gives 0.
double DbfParseNumber(const uint8_t* text, int width) {
  char buf[256];
  int n = width < int(sizeof buf) - 1 ? width : int(sizeof buf) - 1;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    char c = char(text[i]);
    if (c == '\0') break;
    buf[k++] = c;
  }
  buf[k] = '\0';
  const char* p = buf;
  while (*p == ' ') ++p;
  if (*p == '\0') return 0.0;
  // Only a plain decimal number is read: no hexadecimal, no infinity.
  char clean[256];
  int m = 0;
  if (*p == '-' || *p == '+') clean[m++] = *p++;
  bool digits = false, point = false;
  while (*p) {
    if (*p >= '0' && *p <= '9') {
      digits = true;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
    clean[m++] = *p;
    ++p;
  }
  clean[m] = '\0';
  if (!digits) return 0.0;
  // Up to 15 digits with at most 22 decimals: the digits as an integer
  // divided by an exact power of ten, one correctly rounded division, which
  // is what strtod gives too.
  static const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = clean;
  bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  uint64_t mantissa = 0;
  int count = 0, decimals = -1;
  for (; *q; ++q) {
    if (*q == '.') {
      decimals = 0;
      continue;
    }
    // Leading zeros are not significant: 0.00125 counts 3 digits but 5 decimals.
    if (count > 0 || *q != '0') ++count;
    mantissa = mantissa * 10 + uint64_t(*q - '0');
    if (decimals >= 0) ++decimals;
    // More than 15 digits may not be exact in a double, and kTens ends at 22 decimals, so strtod
    // takes over. Leaving here also keeps `mantissa` from overflowing.
    if (count > 15 || decimals > 22) return strtod(clean, nullptr);
  }
  // For -12.50 this is 1250 / 100 = 12.5, negated below.
  double value = double(mantissa) / kTens[decimals < 0 ? 0 : decimals];
  return negative ? -value : value;
}

namespace {

// Stricter than DbfParseNumber: the whole field has to match. Blanks may surround the number but
// not split it, and a lone sign or point fails for want of a digit.
bool PlainNumber(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  while (end > p && end[-1] == ' ') --end;
  if (p == end) return true;
  if (*p == '-' || *p == '+') ++p;
  bool digits = false, point = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits = true;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool CalendarDate(const char* p) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v[i] = p[i] - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], month = v[4] * 10 + v[5], day = v[6] * 10 + v[7];
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // 1900 is no leap year but 2000 is: 19000229 fails and 20000229 passes.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

bool DbfFieldTextValid(char type, const char* text, int width) {
  switch (type) {
    case 'N':
    case 'F':
      return PlainNumber(text, text + width);
    case 'D':
      if (width == 8 && CalendarDate(text)) return true;
      return std::all_of(text, text + width, [](char c) { return c == ' ' || c == '0'; });
    case 'L':
      // strchr also finds the NUL that ends its string, so a NUL character has to be refused
      // separately.
      return width == 1 && strchr("TtFfYyNn? ", text[0]) != nullptr && text[0] != '\0';
    default:
      return true;
  }
}
