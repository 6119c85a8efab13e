// Fields of the current record: look-up, reading and replacing.
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_state.h"

namespace {

// Handles count from 1 and the vector from 0, so handle 1 is fields[0]. A bad handle is reported
// here; callers that get null return the bare negative code, or the error routine would run twice
// for one failure.
const DbfField* FieldOf(DbfTable* t, int f) {
  if (f < 1 || size_t(f) > t->layout.fields.size()) {
    DbfFail(kDbfErrField);
    return nullptr;
  }
  return &t->layout.fields[size_t(f - 1)];
}

// Type F takes the same path as N everywhere below: decimals kept, text right-aligned.
bool Numeric(char type) { return type == 'N' || type == 'F'; }

// Shared by the three numeric getters. D and L fields are refused, and *out is written only on
// success.
int GetNumber(int t, int f, double* out) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  const DbfField* fd = FieldOf(tab, f);
  if (!fd) return -kDbfErrField;
  if (!Numeric(fd->desc.type) && fd->desc.type != 'C') return DbfFail(kDbfErrField);
  *out = DbfParseNumber(tab->buffer.data() + fd->offset, fd->desc.width);
  return 0;
}

// Replaces the field's bytes with `text` (exactly its width), writes the
// record and moves the record's index entries.
int Replace(int t, DbfTable* tab, const DbfField& fd, const char* text) {
  // At end of file the record number is count + 1: the blank buffer can be read, but there is no
  // stored record to replace.
  if (tab->record < 1 || tab->record > tab->layout.record_count) return DbfFail(kDbfErrRecord);
  // The whole old record is kept, both to give the index calls the bytes before the change and to
  // undo it on failure.
  std::vector<uint8_t> old = tab->buffer;
  memcpy(tab->buffer.data() + fd.offset, text, fd.desc.width);
  // The indexes are told before the record is written, so a refusal here stops the write. Their
  // entries move only once the write has succeeded.
  int rc = NdxMarkChanging(t, old.data(), tab->buffer.data());
  if (rc == 0) rc = DbfWriteCurrent(tab);
  if (rc < 0) {
    // Without this, later reads would return a value whose replacement was reported as failed.
    tab->buffer = old;
    return rc;
  }
  NdxUpdateAll(t, old.data(), tab->buffer.data(), tab->record);
  return 0;
}

int PutNumber(int t, int f, double v) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  const DbfField* fd = FieldOf(tab, f);
  if (!fd) return -kDbfErrField;
  if (!Numeric(fd->desc.type) && fd->desc.type != 'C') return DbfFail(kDbfErrField);
  char text[256];
  // A C field declares no decimals, so numbers go into it as whole numbers.
  int decimals = Numeric(fd->desc.type) ? fd->desc.decimals : 0;
  if (!DbfFormatNumber(v, fd->desc.width, decimals, text)) return DbfFail(kDbfErrValue);
  return Replace(t, tab, *fd, text);
}

}  // namespace

int DbfFieldCount(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? int(tab->layout.fields.size()) : -kDbfErrNotOpen;
}

int DbfFieldList(int t, DbfFieldDesc* out, int max) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  int n = int(tab->layout.fields.size());
  // At most max descriptors are copied, yet the full count is returned, so a caller can tell that
  // its array was too small.
  for (int i = 0; i < n && i < max; ++i) out[i] = tab->layout.fields[size_t(i)].desc;
  return n;
}

int DbfFieldByName(int t, const char* name, bool report) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  // The zero fill ends the name, and the comparison covers all 11 bytes, so ROLL does not match
  // ROLLNO. An empty, null or overlong name skips the search and fails as unknown.
  char upper[11] = {};
  size_t len = name ? strlen(name) : 0;
  if (len >= 1 && len <= 10) {
    for (size_t i = 0; i < len; ++i) upper[i] = char(toupper(static_cast<unsigned char>(name[i])));
    for (size_t i = 0; i < tab->layout.fields.size(); ++i)
      if (strncmp(tab->layout.fields[i].desc.name, upper, sizeof upper) == 0) return int(i + 1);
  }
  return report ? DbfFail(kDbfErrField) : -kDbfErrField;
}

int DbfFieldByNumber(int t, int number) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  return FieldOf(tab, number) ? number : -kDbfErrField;
}

int DbfGetText(int t, int f, char* out, int size) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  const DbfField* fd = FieldOf(tab, f);
  if (!fd) return -kDbfErrField;
  if (!out || size < 1) return DbfFail(kDbfErrValue);
  // One byte is reserved for the NUL: width 8 with size 5 gives 4 characters, and size 1 gives an
  // empty string.
  int n = fd->desc.width < size - 1 ? fd->desc.width : size - 1;
  memcpy(out, tab->buffer.data() + fd->offset, size_t(n));
  out[n] = '\0';
  return 0;
}

int DbfGetDouble(int t, int f, double* out) { return GetNumber(t, f, out); }

int DbfGetLong(int t, int f, int32_t* out) {
  double v = 0;
  int rc = GetNumber(t, f, &v);
  if (rc < 0) return rc;
  // The fraction is dropped before the range test, so 2147483647.9 is accepted as 2147483647. The
  // test must precede the cast, which is undefined for a value out of range.
  v = std::trunc(v);
  if (v < -2147483648.0 || v > 2147483647.0) return DbfFail(kDbfErrValue);
  *out = int32_t(v);
  return 0;
}

int DbfGetInt(int t, int f, int16_t* out) {
  double v = 0;
  int rc = GetNumber(t, f, &v);
  if (rc < 0) return rc;
  v = std::trunc(v);
  // Tested after truncation: 32767.9 passes as 32767, 32768 fails.
  if (v < -32768.0 || v > 32767.0) return DbfFail(kDbfErrValue);
  *out = int16_t(v);
  return 0;
}

int DbfPutText(int t, int f, const char* text) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  const DbfField* fd = FieldOf(tab, f);
  if (!fd) return -kDbfErrField;
  // Null text blanks a C field, just as an empty string does.
  if (!text) text = "";
  char bytes[256];
  int width = fd->desc.width;
  memset(bytes, ' ', sizeof bytes);
  if (Numeric(fd->desc.type)) {
    while (*text == ' ') ++text;
    // Outer blanks don't count towards the width. In a field of width 8, " 42 " becomes two
    // characters stored at bytes 6 and 7.
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') --len;
    // A number is refused rather than cut, since losing digits would change its value.
    if (len > size_t(width)) return DbfFail(kDbfErrValue);
    memcpy(bytes + (size_t(width) - len), text, len);
  } else {
    // Longer text is cut at the width; shorter text keeps the blanks already in bytes as padding.
    size_t len = strnlen(text, size_t(width));
    memcpy(bytes, text, len);
  }
  // Nothing goes into the file that other dBASE tools could not read back.
  if (!DbfFieldTextValid(fd->desc.type, bytes, width)) return DbfFail(kDbfErrValue);
  return Replace(t, tab, *fd, bytes);
}

// Both integer types convert to double exactly, so the shared path loses no digits.
int DbfPutInt(int t, int f, int16_t v) { return PutNumber(t, f, v); }
int DbfPutLong(int t, int f, int32_t v) { return PutNumber(t, f, v); }
int DbfPutDouble(int t, int f, double v) { return PutNumber(t, f, v); }

// Returns the table's live buffer, not a copy: a later replace changes the bytes seen through it.
// Null if the table is not open.
const uint8_t* DbfRecordBuffer(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? tab->buffer.data() : nullptr;
}

int DbfRecordLength(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? tab->layout.record_length : -kDbfErrNotOpen;
}
