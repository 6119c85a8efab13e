// Indexes: open, create, close, re-index, seek, and keeping every open
// index current as its table changes. The state and its invariants are
// described in dbf_state.h.
#include <algorithm>
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/dbf_state.h"

NdxIndex g_indexes[kDbfMaxIndexes];

namespace {

constexpr int kAccessDenied = 5;
constexpr size_t kMaxExpression = 220;

int FreeSlot() {
  for (int i = 0; i < kDbfMaxIndexes; ++i)
    if (!g_indexes[i].open) return i;
  return -1;
}

int ReadBlock(void* ctx, uint32_t block, uint8_t out[kNdxBlock]) {
  uint16_t h = *static_cast<uint16_t*>(ctx);
  return DbfReadAt(h, block * uint32_t(kNdxBlock), out, kNdxBlock);
}

void Sort(NdxIndex* ix) {
  bool character = ix->expr.character;
  std::stable_sort(ix->entries.begin(), ix->entries.end(),
                   [character](const NdxEntry& a, const NdxEntry& b) { return NdxBefore(a, b, character); });
}

// The entries of every record of the index's table.
int Build(NdxIndex* ix) {
  DbfTable& t = g_tables[ix->table - 1];
  std::vector<uint8_t> rec(t.layout.record_length);
  ix->entries.clear();
  ix->entries.reserve(t.layout.record_count);
  for (uint32_t r = 1; r <= t.layout.record_count; ++r) {
    uint32_t at = uint32_t(t.layout.header_length) + (r - 1) * uint32_t(t.layout.record_length);
    if (DbfReadAt(t.file, at, rec.data(), uint32_t(rec.size())) != 0) return DbfFail(kDbfErrRead);
    ix->entries.push_back(NdxKeyOf(*ix, t, rec.data(), r));
  }
  Sort(ix);
  ix->dirty = true;
  return NdxFlush(ix);
}

std::vector<NdxEntry>::iterator Find(NdxIndex* ix, const NdxEntry& e) {
  bool character = ix->expr.character;
  return std::lower_bound(ix->entries.begin(), ix->entries.end(), e,
                          [character](const NdxEntry& a, const NdxEntry& b) { return NdxBefore(a, b, character); });
}

// The checks an index must pass to be used with its table: every record
// once, no other.
bool MatchesTable(const NdxIndex& ix, const DbfTable& t) {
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
  t.order = handle;
  auto it = Find(ix, key);  // record 0 comes before every record of the key
  if (it == ix->entries.end()) {
    t.record = t.layout.record_count + 1;
    DbfBlankBuffer(&t);
    return kDbfSeekEof;
  }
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

NdxEntry NdxKeyOf(const NdxIndex& ix, const DbfTable& t, const uint8_t* record, uint32_t number) {
  NdxEntry e;
  e.record = number;
  if (ix.expr.character)
    NdxEvalText(ix.expr, t.layout.fields, record, &e.text);
  else
    e.number = NdxEvalNumber(ix.expr, t.layout.fields, record);
  return e;
}

void NdxUpdateAll(int t, const uint8_t* old_rec, const uint8_t* new_rec, uint32_t record) {
  const DbfTable& tab = g_tables[t - 1];
  for (NdxIndex& ix : g_indexes) {
    if (!ix.open || ix.table != t) continue;
    NdxEntry now = NdxKeyOf(ix, tab, new_rec, record);
    if (old_rec) {
      NdxEntry was = NdxKeyOf(ix, tab, old_rec, record);
      if (NdxCompareKey(was, now, ix.expr.character) == 0) continue;
      auto it = Find(&ix, was);
      if (it != ix.entries.end() && it->record == record) ix.entries.erase(it);
    }
    ix.entries.insert(Find(&ix, now), now);
    ix.dirty = true;
  }
}

int NdxRebuildAll(int t) {
  int rc = 0;
  for (NdxIndex& ix : g_indexes) {
    if (!ix.open || ix.table != t) continue;
    int r = Build(&ix);
    if (rc == 0) rc = r;
  }
  return rc;
}

int NdxFlush(NdxIndex* ix) {
  if (!ix->dirty) return 0;
  std::vector<uint8_t> bytes = NdxBuildFile(ix->entries, ix->expr.character, ix->expr.key_length, ix->expression);
  if (DbfWriteAt(ix->file, 0, bytes.data(), uint32_t(bytes.size())) != 0 ||
      DbfTruncate(ix->file, uint32_t(bytes.size())) != 0)
    return DbfFail(kDbfErrWrite);
  ix->dirty = false;
  return 0;
}

size_t NdxPositionOf(const NdxIndex& ix, const DbfTable& t) {
  if (t.record < 1 || t.record > t.layout.record_count) return ix.entries.size();
  NdxEntry key = NdxKeyOf(ix, t, t.buffer.data(), t.record);
  auto it = Find(const_cast<NdxIndex*>(&ix), key);
  if (it != ix.entries.end() && it->record == t.record) return size_t(it - ix.entries.begin());
  for (size_t i = 0; i < ix.entries.size(); ++i)
    if (ix.entries[i].record == t.record) return i;
  return ix.entries.size();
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
  if (rc == kAccessDenied) rc = f.open(path.c_str(), false, &h);
  if (rc != 0) return DbfFail(kDbfErrOpen);

  int64_t size = DbfFileSize(h);
  NdxContents contents;
  int code = 0;
  if (size < 0) {
    code = kDbfErrRead;
  } else {
    int r = NdxReadFile(ReadBlock, &h, uint32_t(size / kNdxBlock), tab->layout.record_count, &contents);
    code = r == 0 ? 0 : r < 0 ? kDbfErrIndexDamaged : kDbfErrRead;
  }
  NdxIndex ix;
  if (code == 0) {
    ix.table = t;
    ix.file = h;
    ix.expression = contents.expression;
    if (NdxCompile(contents.expression.c_str(), tab->layout.fields, &ix.expr) != 0 ||
        ix.expr.character != contents.character || ix.expr.key_length != contents.key_length) {
      code = kDbfErrIndexDamaged;
    }
  }
  if (code == 0) {
    ix.entries = std::move(contents.entries);
    if (!MatchesTable(ix, *tab)) code = kDbfErrIndexDamaged;
  }
  if (code != 0) {
    f.close(h);
    return DbfFail(code);
  }
  ix.open = true;
  Sort(&ix);
  g_indexes[slot] = std::move(ix);
  if (tab->order == 0) tab->order = slot + 1;
  return slot + 1;
}

int NdxCreate(int t, const char* name, const char* expression) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  NdxExpr expr;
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
    DbfFiles().close(h);
    ix = NdxIndex{};
    return rc;
  }
  if (tab->order == 0) tab->order = slot + 1;
  return slot + 1;
}

int NdxClose(int handle) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  int rc = NdxFlush(ix);
  DbfFiles().close(ix->file);
  DbfTable& t = g_tables[ix->table - 1];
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
  if (handle != 0) {
    NdxIndex* ix = NdxIndexOf(handle);
    if (!ix) return -kDbfErrIndexNotOpen;
    if (ix->table != t) return DbfFail(kDbfErrIndexNotOpen);
  }
  tab->order = handle;
  return 0;
}

int NdxSeek(int handle, double key) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  if (ix->expr.character) return DbfFail(kDbfErrExpr);
  NdxEntry e;
  e.number = key;
  return Seek(handle, ix, e);
}

int NdxSeekText(int handle, const char* key) {
  NdxIndex* ix = NdxIndexOf(handle);
  if (!ix) return -kDbfErrIndexNotOpen;
  if (!ix->expr.character || !key) return DbfFail(kDbfErrExpr);
  NdxEntry e;
  e.text.assign(size_t(ix->expr.key_length), ' ');
  memcpy(e.text.data(), key, std::min(strlen(key), size_t(ix->expr.key_length)));
  return Seek(handle, ix, e);
}
