// The dBASE III table file, byte by byte, and the text form of its values.
//
// File layout:
//   header (32 bytes), field descriptors (32 bytes each), 0Dh,
//   records (record length each, from the header length on), 1Ah.
//
// Header:
//   OFFSET SIZE DESCRIPTION
//   0      1    version: 03h (83h when a memo file belongs to the table)
//   1      3    date of the last change: year - 1900, month, day
//   4      4    record count
//   8      2    header length: 32 + 32 x fields + 1
//   10     2    record length: 1 + the sum of the field widths
//   12     20   reserved, zero
//
// Field descriptor:
//   OFFSET SIZE DESCRIPTION
//   0      11   name, upper case, NUL-padded
//   11     1    type: C N D L (read also: F numeric, M memo block number)
//   12     4    reserved (field address in memory), zero
//   16     1    width
//   17     1    decimals
//   18     14   reserved, zero
//
// Record: a deleted flag ('*' deleted, ' ' live), then the fields' text in
// descriptor order, without separators.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/machine/le.h"

struct DbfHeader {
  uint8_t version;
  uint8_t year, month, day;
  Le32 record_count;
  Le16 header_length;
  Le16 record_length;
  uint8_t reserved[20];
};
static_assert(sizeof(DbfHeader) == 32);
static_assert(offsetof(DbfHeader, record_count) == 4);
static_assert(offsetof(DbfHeader, header_length) == 8);
static_assert(offsetof(DbfHeader, record_length) == 10);

struct DbfFieldDescriptor {
  char name[11];
  char type;
  Le32 address;
  uint8_t width;
  uint8_t decimals;
  uint8_t reserved[14];
};
static_assert(sizeof(DbfFieldDescriptor) == 32);
static_assert(offsetof(DbfFieldDescriptor, width) == 16);

constexpr uint8_t kDbfHeaderEnd = 0x0D;
constexpr uint8_t kDbfFileEnd = 0x1A;
constexpr uint8_t kDbfVersion = 0x03;
constexpr int kDbfMaxFields = 128;

// A field as the kit keeps it: descriptor values and its offset in the record.
struct DbfField {
  DbfFieldDesc desc;
  uint16_t offset;  // from the start of the record (the deleted flag is byte 0)
};

// The structure of a table read from its first bytes.
struct DbfLayout {
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  std::vector<DbfField> fields;
};

// Checks a field list for a new table: names (a letter, then letters, digits
// or '_', at most 10, unique), types and widths. 0 or kDbfErrField.
int DbfCheckFields(const DbfFieldDesc* fields, int count);
// The header and descriptors of a new table (header end byte included).
std::vector<uint8_t> DbfBuildHeader(const DbfFieldDesc* fields, int count, uint32_t records, int year, int month,
                                    int day);
// Parses `head` (the first bytes of a file, at most the header length) of a
// file of `file_size` bytes. 0, or kDbfErrDamaged for anything that is not
// a readable table: a wrong version, header or record length, descriptors
// of unknown type or impossible width, a missing header end, or records
// beyond the end of the file.
int DbfParseHeader(const uint8_t* head, size_t size, int64_t file_size, DbfLayout* out);

// Numeric text: the value right-aligned in `width` characters with
// `decimals` decimals, rounded half away from zero. False (nothing
// written) when it does not fit or is not a finite number.
bool DbfFormatNumber(double v, int width, int decimals, char* out);
// The value of a numeric field's text: leading blanks skipped; blank is 0.
double DbfParseNumber(const uint8_t* text, int width);
// Whether other dBASE readers take `text` (exactly `width` characters) as a
// value of a field of `type`: N and F a blank field or a plain decimal
// number (sign, digits, one point), D a calendar date YYYYMMDD or no date
// (only blanks and zeros), L one of T F Y N (either case), ? or blank.
// Other types take anything.
bool DbfFieldTextValid(char type, const char* text, int width);
