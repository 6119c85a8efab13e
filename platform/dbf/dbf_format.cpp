#include "platform/dbf/dbf_format.h"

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

int DbfParseHeader(const uint8_t* head, size_t size, int64_t file_size, DbfLayout* out) {
  if (size < 33 || file_size < 33) return kDbfErrDamaged;
  DbfHeader h;
  memcpy(&h, head, sizeof h);
  if ((h.version & 0x07) != 0x03) return kDbfErrDamaged;
  out->record_count = h.record_count;
  out->header_length = h.header_length;
  out->record_length = h.record_length;
  out->fields.clear();
  if (out->header_length < 33 || out->header_length > size) return kDbfErrDamaged;
  size_t pos = 32;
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
  if (pos >= out->header_length || head[pos] != kDbfHeaderEnd) return kDbfErrDamaged;
  if (out->fields.empty() || offset != out->record_length) return kDbfErrDamaged;
  uint64_t need = uint64_t(out->header_length) + uint64_t(out->record_count) * out->record_length;
  if (need > uint64_t(file_size)) return kDbfErrDamaged;
  return 0;
}

bool DbfFormatNumber(double v, int width, int decimals, char* out) {
  if (!std::isfinite(v) || width < 1 || decimals < 0 || decimals > 30) return false;
  char buf[400];
  // Values beyond what any field holds are refused before printing.
  if (std::fabs(v) >= 1e32) return false;
  int n = snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n <= 0 || n >= int(sizeof buf)) return false;
  // "-0" and "-0.00" are written without the sign.
  if (buf[0] == '-' && strspn(buf + 1, "0.") == size_t(n - 1)) {
    memmove(buf, buf + 1, size_t(n));
    --n;
  }
  if (n > width) return false;
  memset(out, ' ', size_t(width - n));
  memcpy(out + (width - n), buf, size_t(n));
  return true;
}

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
  return strtod(clean, nullptr);
}
