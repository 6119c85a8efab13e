// Tables: open, create, close, positioning, append, delete and pack.
// The state and its invariants are described in dbf_state.h.
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/dbf_state.h"

DbfTable g_tables[kDbfMaxTables];

namespace {

DbfErrorRoutine g_error_routine = nullptr;
constexpr int kAccessDenied = 5;

// Record numbers start at 1: with a 65-byte header and 11-byte records, record 3 is at 65 + 2 x 11
// = 87. For count + 1 this is the place of the end byte.
uint32_t RecordOffset(const DbfTable& t, uint32_t record) {
  return uint32_t(t.layout.header_length) + (record - 1) * uint32_t(t.layout.record_length);
}

void SetEof(DbfTable* t) {
  t->record = t->layout.record_count + 1;
  DbfBlankBuffer(t);
}

int FreeSlot() {
  for (int i = 0; i < kDbfMaxTables; ++i)
    if (!g_tables[i].open) return i;
  return -1;
}

void Today(uint8_t date[3]) {
  int y = 1980, m = 1, d = 1;
  DbfFiles().today(&y, &m, &d);
  // The header keeps the year in one byte, counted from 1900, so 2155 is the last that fits.
  if (y < 1900 || y > 2155) y = 1980;
  date[0] = uint8_t(y - 1900);
  date[1] = uint8_t(m);
  date[2] = uint8_t(d);
}

}  // namespace

int DbfFail(int code) {
  if (g_error_routine) g_error_routine(code);
  return -code;
}

void DbfSetErrorRoutine(DbfErrorRoutine fn) { g_error_routine = fn; }

void DbfInit(int, int, int, int) {}

void DbfEnd() { DbfCloseAll(); }

// Reports the error itself, so callers that get null return -kDbfErrNotOpen without DbfFail, which
// would report it twice.
DbfTable* DbfTableOf(int t) {
  if (t < 1 || t > kDbfMaxTables || !g_tables[t - 1].open) {
    DbfFail(kDbfErrNotOpen);
    return nullptr;
  }
  return &g_tables[t - 1];
}

bool DbfFileName(const char* name, const char* ext, std::string* out) {
  if (!name || !*name) return false;
  size_t len = strlen(name);
  if (len > 120) return false;
  out->assign(name);
  // Only a dot after the last path separator counts as an extension: DATA.OLD\CUST gets `ext`
  // added, CUST.DAT does not.
  size_t base = out->find_last_of("\\:/");
  base = base == std::string::npos ? 0 : base + 1;
  if (out->find('.', base) == std::string::npos) out->append(ext);
  return true;
}

void DbfBlankBuffer(DbfTable* t) { t->buffer.assign(t->layout.record_length, ' '); }

// The position moves even when the read fails. The buffer is then blanked, so it does not show the
// previous record under the new number.
int DbfReadRecord(DbfTable* t, uint32_t record) {
  t->record = record;
  t->buffer.resize(t->layout.record_length);
  int rc = DbfReadAt(t->file, RecordOffset(*t, record), t->buffer.data(), t->layout.record_length);
  if (rc != 0) {
    DbfBlankBuffer(t);
    return DbfFail(kDbfErrRead);
  }
  return kDbfOn;
}

// Date and count lie next to each other at bytes 1 to 7, so one write brings both up to date.
int DbfTouchHeader(DbfTable* t) {
  uint8_t bytes[7];
  Today(t->date);
  memcpy(bytes, t->date, 3);
  Put32(bytes + 3, t->layout.record_count);
  return DbfWriteAt(t->file, 1, bytes, sizeof bytes) == 0 ? 0 : DbfFail(kDbfErrWrite);
}

// The caller has to be on a record: at the end of file this offset is that of the end byte.
int DbfWriteCurrent(DbfTable* t) {
  if (DbfWriteAt(t->file, RecordOffset(*t, t->record), t->buffer.data(), t->layout.record_length) != 0)
    return DbfFail(kDbfErrWrite);
  return DbfTouchHeader(t);
}

// The table is built in a local DbfTable and moved into its slot only once the header has passed,
// so a bad file leaves g_tables as it was. DbfGoTop works by handle and therefore comes after the
// move; if it fails, DbfClose frees the slot again.
int DbfOpen(const char* name) {
  std::string path;
  if (!DbfFileName(name, ".DBF", &path)) return DbfFail(kDbfErrOpen);
  int slot = FreeSlot();
  if (slot < 0) return DbfFail(kDbfErrTooMany);
  const DbfFileOps& f = DbfFiles();
  uint16_t h = 0;
  bool read_only = false;
  int rc = f.open(path.c_str(), true, &h);
  if (rc == kAccessDenied) {
    read_only = true;
    rc = f.open(path.c_str(), false, &h);
  }
  if (rc != 0) return DbfFail(kDbfErrOpen);

  DbfTable t;
  int64_t size = DbfFileSize(h);
  uint8_t fixed[32];
  int code = 0;
  if (size < 33) {
    code = size < 0 ? kDbfErrRead : kDbfErrDamaged;
  } else if (DbfReadAt(h, 0, fixed, 32) != 0) {
    code = kDbfErrRead;
  } else {
    uint16_t header_length = Get16(fixed + 8);
    if (header_length < 33 || header_length > size) {
      code = kDbfErrDamaged;
    } else {
      std::vector<uint8_t> head(header_length);
      if (DbfReadAt(h, 0, head.data(), header_length) != 0)
        code = kDbfErrRead;
      else
        code = DbfParseHeader(head.data(), head.size(), size, &t.layout);
      memcpy(t.date, head.data() + 1, 3);
    }
  }
  if (code != 0) {
    DbfCloseFile(h);
    return DbfFail(code);
  }
  t.open = true;
  t.file = h;
  t.read_only = read_only;
  g_tables[slot] = std::move(t);
  int handle = slot + 1;
  if (DbfGoTop(handle) < 0) {
    DbfClose(handle);
    return -kDbfErrRead;
  }
  return handle;
}

// Fields, name and slot are checked before `create`, because that call truncates an existing file.
// The new file is the header and the end byte; with no records the table starts at the end of
// file, position 1.
int DbfCreate(const char* name, const DbfFieldDesc* fields, int count) {
  if (DbfCheckFields(fields, count) != 0) return DbfFail(kDbfErrField);
  std::string path;
  if (!DbfFileName(name, ".DBF", &path)) return DbfFail(kDbfErrCreate);
  int slot = FreeSlot();
  if (slot < 0) return DbfFail(kDbfErrTooMany);
  uint16_t h = 0;
  if (DbfFiles().create(path.c_str(), &h) != 0) return DbfFail(kDbfErrCreate);
  DbfTable t;
  Today(t.date);
  std::vector<uint8_t> bytes = DbfBuildHeader(fields, count, 0, t.date[0] + 1900, t.date[1], t.date[2]);
  size_t header_length = bytes.size();
  bytes.push_back(kDbfFileEnd);
  if (DbfWriteAt(h, 0, bytes.data(), uint32_t(bytes.size())) != 0) {
    DbfCloseFile(h);
    return DbfFail(kDbfErrWrite);
  }
  // The parser gives the kit's view of the new structure (offsets included).
  if (DbfParseHeader(bytes.data(), header_length, int64_t(bytes.size()), &t.layout) != 0) {
    DbfCloseFile(h);
    return DbfFail(kDbfErrField);
  }
  t.open = true;
  t.file = h;
  g_tables[slot] = std::move(t);
  SetEof(&g_tables[slot]);
  return slot + 1;
}

int DbfCopyStructure(int t, const char* name) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  std::vector<DbfFieldDesc> fields;
  for (const DbfField& f : tab->layout.fields) fields.push_back(f.desc);
  return DbfCreate(name, fields.data(), int(fields.size()));
}

// The indexes are closed first, while the table they belong to is still open. An error does not
// stop the closing; the first one is returned.
int DbfClose(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  int rc = 0;
  for (int i = 0; i < kDbfMaxIndexes; ++i) {
    if (g_indexes[i].open && g_indexes[i].table == t) {
      int r = NdxClose(i + 1);
      if (rc == 0) rc = r;
    }
  }
  DbfCloseFile(tab->file);
  *tab = DbfTable{};
  return rc;
}

int DbfCloseAll() {
  int rc = 0;
  for (int i = 0; i < kDbfMaxTables; ++i) {
    if (!g_tables[i].open) continue;
    int r = DbfClose(i + 1);
    if (rc == 0) rc = r;
  }
  return rc;
}

int32_t DbfRecordCount(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? int32_t(tab->layout.record_count) : -kDbfErrNotOpen;
}

int32_t DbfRecordNumber(int t) {
  DbfTable* tab = DbfTableOf(t);
  return tab ? int32_t(tab->record) : -kDbfErrNotOpen;
}

// `record` is the number in the file, whatever the index order. The end-of-file position, count +
// 1, is refused.
int DbfGo(int t, int32_t record) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (record < 1 || uint32_t(record) > tab->layout.record_count) return DbfFail(kDbfErrRecord);
  return DbfReadRecord(tab, uint32_t(record));
}

int DbfGoTop(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (tab->order) {
    const NdxIndex& ix = g_indexes[tab->order - 1];
    if (ix.entries.empty()) return SetEof(tab), kDbfEof;
    return DbfReadRecord(tab, ix.entries.begin()->record);
  }
  if (tab->layout.record_count == 0) return SetEof(tab), kDbfEof;
  return DbfReadRecord(tab, 1);
}

int DbfGoBottom(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (tab->order) {
    const NdxIndex& ix = g_indexes[tab->order - 1];
    if (ix.entries.empty()) return SetEof(tab), kDbfEof;
    return DbfReadRecord(tab, ix.entries.rbegin()->record);
  }
  if (tab->layout.record_count == 0) return SetEof(tab), kDbfEof;
  return DbfReadRecord(tab, tab->layout.record_count);
}

int DbfSkip(int t, int32_t n) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (!tab->order) {
    // Positions in record order: 0..count-1 on a record, count at the end.
    int64_t size = int64_t(tab->layout.record_count);
    // 64 bits keep a large n from overflowing. On record 5, n = -10 gives -6, so record 1 is read
    // and kDbfBof returned. On record 9 of 10, n = 2 gives 10, the end of file.
    int64_t target = int64_t(tab->record) - 1 + n;
    if (target >= size) return SetEof(tab), kDbfEof;
    if (target < 0) {
      if (size == 0) return SetEof(tab), kDbfEof;
      int rc = DbfReadRecord(tab, 1);
      return rc < 0 ? rc : kDbfBof;
    }
    return DbfReadRecord(tab, uint32_t(target + 1));
  }
  // In index order: |n| steps from the current record's entry.
  const NdxIndex& ix = g_indexes[tab->order - 1];
  // At the end of file this is entries.end(), and one step back from there is the last entry. That
  // is why the test after the next loop lets a negative n pass.
  auto it = NdxEntryOf(ix, *tab);
  for (int64_t i = 0; i < n && it != ix.entries.end(); ++i) ++it;
  if (it == ix.entries.end() && n >= 0) return SetEof(tab), kDbfEof;
  for (int64_t i = 0; i > n; --i) {
    // Tested before each step, since a set iterator must not go below begin(). From the second
    // entry, n = -3 steps to the first and stops there with kDbfBof. In an empty set begin() is
    // end(), which has no record to read.
    if (it == ix.entries.begin()) {
      if (ix.entries.empty()) return SetEof(tab), kDbfEof;
      int rc = DbfReadRecord(tab, it->record);
      return rc < 0 ? rc : kDbfBof;
    }
    --it;
  }
  return DbfReadRecord(tab, it->record);
}

int DbfAppendBlank(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  std::vector<uint8_t> blank(tab->layout.record_length, ' ');
  return DbfAppendRecord(t, blank.data());
}

// The order of steps matters. Indexes are marked before the file changes; the record then replaces
// the old end byte and brings a new one; the header count follows, and last the buffer and index
// entries. Until the header is written, its count still describes the old records.
int DbfAppendRecord(int t, const uint8_t* record) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (!record) return DbfFail(kDbfErrRecord);
  // Keeps the end-of-file position, count + 1, within the int32_t that DbfRecordNumber returns.
  if (tab->layout.record_count >= 0x7FFFFFFEu) return DbfFail(kDbfErrWrite);
  if (int rc = NdxMarkChanging(t, nullptr, record)) return rc;
  uint32_t count = tab->layout.record_count;
  uint32_t at = RecordOffset(*tab, count + 1);
  std::vector<uint8_t> bytes(record, record + tab->layout.record_length);
  bytes.push_back(kDbfFileEnd);
  if (DbfWriteAt(tab->file, at, bytes.data(), uint32_t(bytes.size())) != 0) {
    // Leave the file as it was: the end byte after the last record.
    DbfWriteAt(tab->file, at, &kDbfFileEnd, 1);
    DbfTruncate(tab->file, at + 1);
    return DbfFail(kDbfErrWrite);
  }
  tab->layout.record_count = count + 1;
  if (DbfTouchHeader(tab) != 0) {
    // Undoes the count in memory and the record in the file. DbfTouchHeader has reported the error
    // already, so the code is returned directly.
    tab->layout.record_count = count;
    DbfWriteAt(tab->file, at, &kDbfFileEnd, 1);
    DbfTruncate(tab->file, at + 1);
    return -kDbfErrWrite;
  }
  tab->record = count + 1;
  tab->buffer.assign(bytes.begin(), bytes.end() - 1);
  NdxUpdateAll(t, nullptr, tab->buffer.data(), tab->record);
  return kDbfOn;
}

namespace {

// Writes the flag byte alone, then the header. Indexes hold entries for deleted records too, so
// none is marked or updated.
int SetDeleted(int t, uint8_t flag) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  if (tab->record < 1 || tab->record > tab->layout.record_count) return DbfFail(kDbfErrRecord);
  uint8_t old = tab->buffer[0];
  tab->buffer[0] = flag;
  if (DbfWriteAt(tab->file, RecordOffset(*tab, tab->record), &flag, 1) != 0) {
    tab->buffer[0] = old;
    return DbfFail(kDbfErrWrite);
  }
  return DbfTouchHeader(tab);
}

}  // namespace

int DbfDelete(int t) { return SetDeleted(t, '*'); }
int DbfRecall(int t) { return SetDeleted(t, ' '); }

int DbfDeleted(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  return tab->buffer.empty() ? 0 : tab->buffer[0] == '*';
}

// Moves the live records down within the same file. `kept` never exceeds `r`, so no write reaches
// a record still to be read. With record 2 of 3 deleted, record 3 goes to place 2, the end byte to
// place 3, and the count becomes 2.
int DbfPack(int t) {
  DbfTable* tab = DbfTableOf(t);
  if (!tab) return -kDbfErrNotOpen;
  // Two nulls mark every open index of the table, because record numbers shift even where keys
  // stay the same.
  if (int rc = NdxMarkChanging(t, nullptr, nullptr)) return rc;
  std::vector<uint8_t> rec(tab->layout.record_length);
  uint32_t kept = 0;
  for (uint32_t r = 1; r <= tab->layout.record_count; ++r) {
    if (DbfReadAt(tab->file, RecordOffset(*tab, r), rec.data(), uint32_t(rec.size())) != 0) return DbfFail(kDbfErrRead);
    if (rec[0] == '*') continue;
    ++kept;
    if (kept != r && DbfWriteAt(tab->file, RecordOffset(*tab, kept), rec.data(), uint32_t(rec.size())) != 0)
      return DbfFail(kDbfErrWrite);
  }
  uint32_t end = RecordOffset(*tab, kept + 1);
  if (DbfWriteAt(tab->file, end, &kDbfFileEnd, 1) != 0 || DbfTruncate(tab->file, end + 1) != 0)
    return DbfFail(kDbfErrWrite);
  tab->layout.record_count = kept;
  int rc = DbfTouchHeader(tab);
  if (rc < 0) return rc;
  // Has to come before DbfGoTop, which may follow an index whose entries still carry the old
  // record numbers.
  rc = NdxRebuildAll(t);
  if (rc < 0) return rc;
  rc = DbfGoTop(t);
  return rc < 0 ? rc : 0;
}

// Only indexes are written, since changed records and the header go to the file within the call
// that changes them. After an error the remaining indexes are still tried, and the first error is
// returned.
int DbfFlush(int t) {
  if (!DbfTableOf(t)) return -kDbfErrNotOpen;
  int rc = 0;
  for (int i = 0; i < kDbfMaxIndexes; ++i) {
    if (g_indexes[i].open && g_indexes[i].table == t) {
      int r = NdxFlush(&g_indexes[i]);
      if (rc == 0) rc = r;
    }
  }
  return rc;
}
