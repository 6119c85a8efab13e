// The kit's own state: the open tables and indexes, shared by the table,
// field and index modules. Not for callers outside platform/dbf.
//
// Definitions:
//   slot      an entry of g_tables or g_indexes; handle = slot + 1.
//   position  DbfTable::record: 1..count on a record, count + 1 at the end.
//
// Invariants:
//   1. An open table's file holds its header with the record count and the
//      date of the last change, the 0Dh header end, `count` records and the
//      1Ah end byte right after the last record; every call that changes
//      the table leaves it so before it returns.
//   2. `buffer` holds the current record as stored; at the end of file it is
//      a blank record with a live flag.
//   3. An open index's `entries` hold one entry per record of its table
//      (deleted ones included) with the key of that record, in NdxBefore
//      order (a balanced tree: a change costs O(log n)). `dirty` says the
//      file lags behind them; the file is rewritten by DbfFlush, NdxClose,
//      DbfClose and DbfCloseAll.
//   5. `marked` says the file's header carries the mark "being changed".
//      It is written (NdxMarkChanging) before the first change of the
//      table that the file does not hold yet, and cleared by the rewrite
//      that brings the file up to date: dirty implies marked. So an index
//      that a program left unwritten (killed, or ended without closing it)
//      is reported out of date at its next open, whatever changed.
//   4. An index belongs to exactly one open table (`table`); closing the
//      table closes its indexes. A table's `order` is 0 or one of its
//      open indexes.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/dbf_format.h"
#include "platform/dbf/ndx_expr.h"
#include "platform/dbf/ndx_format.h"

constexpr int kDbfMaxTables = 16;
constexpr int kDbfMaxIndexes = 32;

struct DbfTable {
  bool open = false;
  uint16_t file = 0;
  bool read_only = false;
  DbfLayout layout;
  uint32_t record = 1;
  std::vector<uint8_t> buffer;
  uint8_t date[3] = {};  // the date the header holds
  int order = 0;         // index handle, 0 record order
};

// The entries of an index in their order.
struct NdxOrder {
  bool character = false;
  bool operator()(const NdxEntry& a, const NdxEntry& b) const { return NdxBefore(a, b, character); }
};
using NdxEntries = std::set<NdxEntry, NdxOrder>;

struct NdxIndex {
  bool open = false;
  int table = 0;  // table handle
  uint16_t file = 0;
  NdxExpr expr;
  std::string expression;
  NdxEntries entries;
  bool dirty = false;
  bool marked = false;
};

extern DbfTable g_tables[kDbfMaxTables];
extern NdxIndex g_indexes[kDbfMaxIndexes];

// Hands `code` to the error routine and returns -code.
int DbfFail(int code);
// The open table of handle t, or null after reporting kDbfErrNotOpen.
DbfTable* DbfTableOf(int t);
// The open index of handle ix, or null after reporting kDbfErrIndexNotOpen.
NdxIndex* NdxIndexOf(int ix);
// `name` with `ext` (".DBF") added when it has no extension; false when too long.
bool DbfFileName(const char* name, const char* ext, std::string* out);

// Table internals used by the field and index modules.
int DbfReadRecord(DbfTable* t, uint32_t record);
int DbfWriteCurrent(DbfTable* t);  // the buffer to the file and the header
int DbfTouchHeader(DbfTable* t);   // count and today's date into the header
void DbfBlankBuffer(DbfTable* t);

// Index internals used by the table module.
NdxEntry NdxKeyOf(const NdxIndex& ix, const DbfTable& t, const uint8_t* record, uint32_t number);
// Before a change of table t: marks every open index of it whose entry for
// the record changes from `old_rec` to `new_rec` (old_rec null: a new
// record; both null: every index) as being changed, unless it is already.
// 0, or -kDbfErrWrite (reported) when a mark cannot be written: then the
// change must not be made.
int NdxMarkChanging(int t, const uint8_t* old_rec, const uint8_t* new_rec);
// The indexes of table handle t: entry of `record` moves from the key of
// `old_rec` (null: a new record) to the key of `new_rec`.
void NdxUpdateAll(int t, const uint8_t* old_rec, const uint8_t* new_rec, uint32_t record);
// Rebuilds every open index of table t from its records.
int NdxRebuildAll(int t);
int NdxFlush(NdxIndex* ix);
// The entry of the current record in the order `ix`; entries.end() at the
// end of file.
NdxEntries::const_iterator NdxEntryOf(const NdxIndex& ix, const DbfTable& t);
