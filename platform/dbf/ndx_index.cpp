// Indexes: open, create, close, re-index, seek, and keeping every open
// index current as its table changes. The state and its invariants are
// described in dbf_state.h.
#include <algorithm>
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/dbf_state.h"

// A handle is the slot number plus one, which leaves 0 free to mean "no index".
NdxIndex g_indexes[kDbfMaxIndexes];

namespace {

constexpr int kAccessDenied = 5;
// Well below the header's 488-byte expression field, so NdxBuildFile does not cut the text.
constexpr size_t kMaxExpression = 220;

int FreeSlot() {
  for (int i = 0; i < kDbfMaxIndexes; ++i)
    if (!g_indexes[i].open) return i;
  return -1;
}

// `ctx` points at the caller's file handle, which must outlive the NdxReadFile call.
int ReadBlock(void* ctx, uint32_t block, uint8_t out[kNdxBlock]) {
  uint16_t h = *static_cast<uint16_t*>(ctx);
  return DbfReadAt(h, block * uint32_t(kNdxBlock), out, kNdxBlock);
}

// The set's order depends on the key kind, so the expression must be compiled before the set is
// made.
NdxEntries EmptyEntries(const NdxExpr& expr) { return NdxEntries(NdxOrder{expr.character}); }

// The entries of every record of the index's table, and the file rewritten.
int Build(NdxIndex* ix) {
  DbfTable& t = g_tables[ix->table - 1];
  std::vector<uint8_t> rec(t.layout.record_length);
  ix->entries = EmptyEntries(ix->expr);
  for (uint32_t r = 1; r <= t.layout.record_count; ++r) {
    // Records count from 1: with a 129-byte header and 30-byte records, record 3 starts at 129 + 2
    // * 30 = 189.
    uint32_t at = uint32_t(t.layout.header_length) + (r - 1) * uint32_t(t.layout.record_length);
    if (DbfReadAt(t.file, at, rec.data(), uint32_t(rec.size())) != 0) return DbfFail(kDbfErrRead);
    ix->entries.insert(NdxKeyOf(*ix, t, rec.data(), r));
  }
  // Forces NdxFlush to write even if the table has no records; this is also how a newly created
  // file gets its contents.
  ix->dirty = true;
  return NdxFlush(ix);
}

// Gives the first entry not before `e`, which may be a neighbour or the end; callers must check
// what they got.
NdxEntries::iterator Find(NdxIndex* ix, const NdxEntry& e) { return ix->entries.lower_bound(e); }

// The checks an index must pass to be used with its table: every record
// once, no other.
bool MatchesTable(const NdxIndex& ix, const DbfTable& t) {
  // Equal counts, numbers in range and no repeats together mean that each record occurs exactly
  // once.
  if (ix.entries.size() != t.layout.record_count) return false;
  std::vector<uint8_t> seen(t.layout.record_count + 1, 0);
  for (const NdxEntry& e : ix.entries) {
    if (e.record < 1 || e.record > t.layout.record_count || seen[e.record]) return false;
    seen[e.record] = 1;
  }
  return true;
}

int Seek(int handle, NdxIndex* ix, const NdxEntry& key) {
  DbfTable& t = g_tables[ix->table - 1];
  // The index becomes the table's order even when the key is not found.
  t.order = handle;
  auto it = Find(ix, key);  // record 0 comes before every record of the key
  if (it == ix->entries.end()) {
    t.record = t.layout.record_count + 1;
    DbfBlankBuffer(&t);
    return kDbfSeekEof;
  }
  // With keys 10 and 20, seeking 15 lands on 20 and returns kDbfSeekAfter, while 25 takes the
  // end-of-file path above. The match is settled before DbfGo so that the iterator is not needed
  // after it.
  bool exact = NdxCompareKey(*it, key, ix->expr.character) == 0;
  int rc = DbfGo(ix->table, int32_t(it->record));
  if (rc < 0) return rc;
  return exact ? kDbfSeekExact : kDbfSeekAfter;
}

}  // namespace

NdxIndex* NdxIndexOf(int ix) {
  if (ix < 1 || ix > kDbfMaxIndexes || !g_indexes[ix - 1].open) {
    DbfFail(kDbfErrIndexNotOpen);
    return nullptr;
  }
  return &g_indexes[ix - 1];
}

// Callers that only compare keys pass 0 as the number.
NdxEntry NdxKeyOf(const NdxIndex& ix, const DbfTable& t, const uint8_t* record, uint32_t number) {
  NdxEntry e;
  e.record = number;
  if (ix.expr.character)
    NdxEvalText(ix.expr, t.layout.fields, record, &e.text);
  else
    e.number = NdxEvalNumber(ix.expr, t.layout.fields, record);
  return e;
}

// Changes only the sets in memory; NdxFlush brings the files up to date. A null `old_rec` means
// there is no earlier entry to remove, while `new_rec` is required.
void NdxUpdateAll(int t, const uint8_t* old_rec, const uint8_t* new_rec, uint32_t record) {
  const DbfTable& tab = g_tables[t - 1];
  for (NdxIndex& ix : g_indexes) {
    if (!ix.open || ix.table != t) continue;
    NdxEntry now = NdxKeyOf(ix, tab, new_rec, record);
    if (old_rec) {
      NdxEntry was = NdxKeyOf(ix, tab, old_rec, record);
      // An unchanged key keeps its entry, since the record number is the same too, and the index
      // does not become dirty.
      if (NdxCompareKey(was, now, ix.expr.character) == 0) continue;
      auto it = Find(&ix, was);
      // The lookup may stop at another record's entry, which must not be erased.
      if (it != ix.entries.end() && it->record == record) ix.entries.erase(it);
    }
    ix.entries.insert(now);
    ix.dirty = true;
  }
}

// Sets the mark in the file of each index whose key would change. If either record pointer is null
// there is nothing to compare, so every open index of the table is marked.
int NdxMarkChanging(int t, const uint8_t* old_rec, const uint8_t* new_rec) {
  const DbfTable& tab = g_tables[t - 1];
  static const uint8_t kMark[4] = {1, 0, 0, 0};
  for (NdxIndex& ix : g_indexes) {
    // One write is enough until NdxFlush clears the mark.
    if (!ix.open || ix.table != t || ix.marked) continue;
    if (old_rec && new_rec &&
        NdxCompareKey(NdxKeyOf(ix, tab, old_rec, 0), NdxKeyOf(ix, tab, new_rec, 0), ix.expr.character) == 0)
      continue;
    if (DbfWriteAt(ix.file, kNdxChangingOffset, kMark, sizeof kMark) != 0) return DbfFail(kDbfErrWrite);
    ix.marked = true;
  }
  return 0;
}

int NdxRebuildAll(int t) {
  int rc = 0;
  for (NdxIndex& ix : g_indexes) {
    if (!ix.open || ix.table != t) continue;
    // A failure does not stop the remaining indexes from being rebuilt; the first error is the one
    // returned.
    int r = Build(&ix);
    if (rc == 0) rc = r;
  }
  return rc;
}

int NdxFlush(NdxIndex* ix) {
  // A marked index is rewritten even when no entry changed, because only a new header clears the
  // mark in the file.
  if (!ix->dirty && !ix->marked) return 0;
  std::vector<NdxEntry> sorted(ix->entries.begin(), ix->entries.end());
  std::vector<uint8_t> bytes = NdxBuildFile(sorted, ix->expr.character, ix->expr.key_length, ix->expression);
  // The tree first and the header last: until the header is written the
  // mark stays, so a program killed on the way leaves an index reported
  // out of date, never one that looks current.
  if (DbfWriteAt(ix->file, kNdxBlock, bytes.data() + kNdxBlock, uint32_t(bytes.size()) - kNdxBlock) != 0 ||
      DbfWriteAt(ix->file, 0, bytes.data(), kNdxBlock) != 0 || DbfTruncate(ix->file, uint32_t(bytes.size())) != 0)
    return DbfFail(kDbfErrWrite);
  // Reached only after all writes succeed; after a failure the flags stay set and a later flush
  // tries again.
  ix->dirty = false;
  ix->marked = false;
  return 0;
}

NdxEntries::const_iterator NdxEntryOf(const NdxIndex& ix, const DbfTable& t) {
  // Covers the position past the last record that a failed seek leaves behind.
  if (t.record < 1 || t.record > t.layout.record_count) return ix.entries.end();
  auto it = ix.entries.lower_bound(NdxKeyOf(ix, t, t.buffer.data(), t.record));
  if (it != ix.entries.end() && it->record == t.record) return it;
  // The buffer's key may differ from the indexed one, so the record number alone decides here, at
  // the cost of a full scan.
  for (it = ix.entries.begin(); it != ix.entries.end(); ++it)
    if (it->record == t.record) return it;
  return it;
}

int NdxOpen(int t, const char* name) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  std::string path;
  if (!DbfFileName(name, ".NDX", &path)) return DbfFail(kDbfErrOpen);
  int slot = FreeSlot();
  if (slot < 0) return DbfFail(kDbfErrTooMany);
  const DbfFileOps& f = DbfFiles();
  uint16_t h = 0;
  int rc = f.open(path.c_str(), true, &h);
  // A file that denies the first kind of access is tried once more with the flag off.
  if (rc == kAccessDenied) rc = f.open(path.c_str(), false, &h);
  if (rc != 0) return DbfFail(kDbfErrOpen);

  int64_t size = DbfFileSize(h);
  NdxContents contents;
  int code = 0;
  if (size < 0) {
    code = kDbfErrRead;
  } else {
    // The table's record count caps the entries, so an index with more of them fails during the
    // walk.
    int r = NdxReadFile(ReadBlock, &h, uint32_t(size / kNdxBlock), tab->layout.record_count, &contents);
    code = r == 0 ? 0 : r < 0 ? kDbfErrIndexDamaged : kDbfErrRead;
  }
  // Built in a local, so a failure only has to close the file and leaves the slot untouched.
  NdxIndex ix;
  // Changes a program made were never written: the index is out of date.
  if (code == 0 && contents.changing) code = kDbfErrIndexDamaged;
  if (code == 0) {
    ix.table = t;
    ix.file = h;
    ix.expression = contents.expression;
    // The table's fields may no longer fit the index: a key field whose width changed gives
    // another key length and is caught here.
    if (NdxCompile(contents.expression.c_str(), tab->layout.fields, &ix.expr) != 0 ||
        ix.expr.character != contents.character || ix.expr.key_length != contents.key_length) {
      code = kDbfErrIndexDamaged;
    }
  }
  if (code == 0) {
    ix.entries = EmptyEntries(ix.expr);
    // Entries arrive in key order, so the end is a good insertion hint.
    for (NdxEntry& e : contents.entries) ix.entries.insert(ix.entries.end(), std::move(e));
    if (!MatchesTable(ix, *tab)) code = kDbfErrIndexDamaged;
  }
  if (code != 0) {
    DbfCloseFile(h);
    return DbfFail(code);
  }
  ix.open = true;
  g_indexes[slot] = std::move(ix);
  // The first index opened takes control of the order; later ones leave it as it is.
  if (tab->order == 0) tab->order = slot + 1;
  return slot + 1;
}

int NdxCreate(int t, const char* name, const char* expression) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  NdxExpr expr;
  // Expression, name and slot are all checked before the file is created, so a bad call creates
  // nothing.
  if (!expression || strlen(expression) > kMaxExpression || NdxCompile(expression, tab->layout.fields, &expr) != 0)
    return DbfFail(kDbfErrExpr);
  std::string path;
  if (!DbfFileName(name, ".NDX", &path)) return DbfFail(kDbfErrCreate);
  int slot = FreeSlot();
  if (slot < 0) return DbfFail(kDbfErrTooMany);
  uint16_t h = 0;
  if (DbfFiles().create(path.c_str(), &h) != 0) return DbfFail(kDbfErrCreate);
  NdxIndex& ix = g_indexes[slot];
  ix = NdxIndex{};
  ix.open = true;
  ix.table = t;
  ix.file = h;
  ix.expr = expr;
  ix.expression = expression;
  int rc = Build(&ix);
  if (rc < 0) {
    DbfCloseFile(h);
    ix = NdxIndex{};
    return rc;
  }
  if (tab->order == 0) tab->order = slot + 1;
  return slot + 1;
}

int NdxClose(int handle) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  // Flushed while the slot and file are still open. The index is closed even if this fails, and
  // the error is returned.
  int rc = NdxFlush(ix);
  DbfCloseFile(ix->file);
  DbfTable& t = g_tables[ix->table - 1];
  // The slot can be reused, so the table must not keep this handle as its order.
  if (t.order == handle) t.order = 0;
  *ix = NdxIndex{};
  return rc;
}

int NdxReindex(int handle) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  return Build(ix);
}

int NdxSelect(int t, int handle) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  // Handle 0 goes back to no index; any other must belong to this very table.
  if (handle != 0) {
    NdxIndex* ix = NdxIndexOf(handle);
    if (!ix) return -kDbfErrIndexNotOpen;
    if (ix->table != t) return DbfFail(kDbfErrIndexNotOpen);
  }
  tab->order = handle;
  return 0;
}

int NdxCurrent(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? tab->order : -kDbfErrNotOpen;
}

int NdxSeek(int handle, double key) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  if (ix->expr.character) return DbfFail(kDbfErrExpr);
  // The record number stays 0, so Seek finds the first of several equal keys.
  NdxEntry e;
  e.number = key;
  return Seek(handle, ix, e);
}

int NdxSeekText(int handle, const char* key) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  if (!ix->expr.character || !key) return DbfFail(kDbfErrExpr);
  NdxEntry e;
  // Stored keys have the field's full width, so a short key is padded with blanks and a long one
  // cut. In a 5-byte field "AB" is sought as "AB   ", and "ABLE " counts as a later key, not an
  // exact match.
  e.text.assign(size_t(ix->expr.key_length), ' ');
  memcpy(e.text.data(), key, std::min(strlen(key), size_t(ix->expr.key_length)));
  return Seek(handle, ix, e);
}
