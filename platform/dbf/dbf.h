// The dBASE kit: dBASE III tables (.DBF) and their single-key indexes (.NDX),
// read and written through the hosted DOS.
//
// Conventions of every call:
//   - Tables and indexes are named by handles: small positive numbers; 0 is
//     never a handle ("no index").
//   - A result >= 0 is success (a handle, a count, or one of the answers
//     below); a negative result is a failure and is minus its error code.
//     Every failure is also handed to the program's error routine once
//     (DbfSetErrorRoutine), except a field look-up the caller made quiet.
//   - Record numbers run from 1 to the record count.
//
// Position of a table: on a record (1..count), or at the end of file (record
// number count + 1, blank record buffer). The order of go top, go bottom and
// skip is the table's selected index (NdxSelect), else record order. Skip
// does not pass over deleted records; callers test the flag (DbfDeleted).
#pragma once
#include <cstdint>

// Error codes (handed to the error routine; results carry them negated).
constexpr int kDbfErrOpen = 120;          // table or index cannot be opened
constexpr int kDbfErrRead = 140;          // read failed
constexpr int kDbfErrDamaged = 150;       // table is not a valid dBASE III table
constexpr int kDbfErrWrite = 160;         // write failed (disk full)
constexpr int kDbfErrCreate = 170;        // file cannot be created
constexpr int kDbfErrTooMany = 180;       // too many open tables or indexes
constexpr int kDbfErrNotOpen = 240;       // table handle not open
constexpr int kDbfErrIndexNotOpen = 250;  // index handle not open
constexpr int kDbfErrRecord = 260;        // record number out of range
constexpr int kDbfErrField = 270;         // illegal field (unknown name, number, type, descriptor)
constexpr int kDbfErrValue = 280;         // value does not fit the field (or the type asked)
constexpr int kDbfErrExpr = 300;          // bad key expression, or key of the wrong type
constexpr int kDbfErrIndexDamaged = 310;  // index is damaged or does not match its table

// Answers of positioning calls.
constexpr int kDbfOn = 0;   // on a record
constexpr int kDbfBof = 1;  // skip backward stopped at the first record (still on it)
constexpr int kDbfEof = 2;  // at the end of file
// Answers of a seek.
constexpr int kDbfSeekExact = 0;  // on the first record with the key
constexpr int kDbfSeekAfter = 1;  // on the first record with the next greater key
constexpr int kDbfSeekEof = 2;    // every key is smaller: at the end of file

// One field of a table's structure.
struct DbfFieldDesc {
  char name[11];     // upper case, NUL-terminated, 1..10 characters
  char type;         // 'C' character, 'N' numeric, 'D' date (YYYYMMDD), 'L' logical
  uint8_t width;     // C 1..254, N 1..19, D 8, L 1
  uint8_t decimals;  // N only: 0, or 1..width-2
};

using DbfErrorRoutine = void (*)(int code);

// Starts the kit (the sizes of tables, indexes and buffers are accepted and
// not needed); ends it, closing every table. Other calls start it on first use.
void DbfInit(int tables, int indexes, int blocks, int buffer_size);
void DbfEnd();
// The program's one error routine (null: none).
void DbfSetErrorRoutine(DbfErrorRoutine fn);

// Tables. A name without an extension gets ".DBF"; DOS finds it whatever its
// case. Open and create position the table on its first record (or at end).
int DbfOpen(const char* name);
// Creates the table (replacing one of that name) with `count` fields, open.
int DbfCreate(const char* name, const DbfFieldDesc* fields, int count);
// Creates an empty table with the structure of table `t`, open.
int DbfCopyStructure(int t, const char* name);
int DbfClose(int t);  // closes its indexes too
int DbfCloseAll();
int DbfFieldCount(int t);
// Copies up to `max` field descriptors; returns the field count.
int DbfFieldList(int t, DbfFieldDesc* out, int max);
int32_t DbfRecordCount(int t);
int32_t DbfRecordNumber(int t);  // count + 1 at end of file

int DbfGo(int t, int32_t record);
int DbfGoTop(int t);
int DbfGoBottom(int t);
// Moves n records (negative: backward) in the table's order.
int DbfSkip(int t, int32_t n);

// Field handles are field numbers, 1..count. A missing name is error 270;
// with report = false it is not handed to the error routine.
int DbfFieldByName(int t, const char* name, bool report = true);
int DbfFieldByNumber(int t, int number);

// Field values of the current record. Text: the field's characters as
// stored (blank-padded), NUL-terminated, cut to size - 1. Numbers: from N
// fields, or from the digits of a C field; blanks read as 0; a value beyond
// the type asked for is error 280.
int DbfGetText(int t, int f, char* out, int size);
int DbfGetInt(int t, int f, int16_t* out);
int DbfGetLong(int t, int f, int32_t* out);
int DbfGetDouble(int t, int f, double* out);
// Replacing a field writes the record at once and keeps the open indexes
// current. Text is blank-padded (cut at the width; right-aligned in N
// fields, where a text too long is error 280). Text that other dBASE tools
// could not read as a value of the field's type (not a number in an N
// field, not a date YYYYMMDD in a D field, not T F Y N ? in an L field) is
// error 280 too. Numbers are right-aligned with the declared decimals,
// rounded half away from zero; a number wider than the field is error 280.
// An error leaves the field unchanged.
int DbfPutText(int t, int f, const char* text);
int DbfPutInt(int t, int f, int16_t v);
int DbfPutLong(int t, int f, int32_t v);
int DbfPutDouble(int t, int f, double v);

// Appends a blank record, or a copy of a record buffer of DbfRecordLength
// bytes (deleted flag first), and makes it current.
int DbfAppendBlank(int t);
int DbfAppendRecord(int t, const uint8_t* record);
// The current record as stored (deleted flag, then the fields).
const uint8_t* DbfRecordBuffer(int t);
int DbfRecordLength(int t);

int DbfDelete(int t);   // marks the current record deleted
int DbfRecall(int t);   // clears the mark
int DbfDeleted(int t);  // 1 marked, 0 not
// Removes the marked records, renumbers the rest, rebuilds the open
// indexes and goes to the top.
int DbfPack(int t);
// Writes what the kit holds of the table and its indexes.
int DbfFlush(int t);

// Indexes. A name without an extension gets ".NDX". An index belongs to one
// table; the first opened or created becomes the table's order.
int NdxOpen(int t, const char* name);
// Key expressions: a field name (character or numeric), or numeric fields and
// constants joined by + and * (e.g. "ROLL*10000000+PLAYIN").
int NdxCreate(int t, const char* name, const char* expression);
int NdxClose(int ix);
int NdxReindex(int ix);
// Makes `ix` the order of table t (0: record order).
int NdxSelect(int t, int ix);
// The order of table t: its index handle, 0 for record order.
int NdxCurrent(int t);
// Seeks a key in the index (which becomes its table's order) and positions
// the table; answers kDbfSeekExact, kDbfSeekAfter or kDbfSeekEof. A numeric
// key for a numeric index, text (blank-padded to the key length) for a
// character index.
int NdxSeek(int ix, double key);
int NdxSeekText(int ix, const char* key);
