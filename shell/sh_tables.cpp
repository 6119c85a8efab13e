// The shell's EDL tables and SCENES (sh_tables.h).
#include "shell/sh_tables.h"

#include <string>

#include "edl/edl_db.h"
#include "edl/edl_lists.h"
#include "edl/edl_scene.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"

DbEdlFound gDbEdlFound{};
DbScenesHandles gDbScenes{};

namespace {

constexpr const char* kWorkTable = "REEL$$$";
constexpr const char* kRecordIn = "RECORDIN";
// The open EDL: the table of the last DbEdlOpen.
int g_open_table = 0;

// "NAME.NDX" of a table or index name given with or without an extension.
std::string NdxFile(const char* name) {
  std::string s(name);
  size_t dot = s.find('.');
  if (dot != std::string::npos) s.resize(dot);
  return s + ".NDX";
}

bool Exists(const std::string& path) {
  uint16_t attr;
  return DosGetAttr(path.c_str(), &attr) == 0;
}

// A 'B' record satisfies either kind, and channel 0 accepts every channel.
bool Matches(const EdlEvent& e, uint8_t kind, uint8_t channel) {
  return (e.kind == kind || e.kind == 'B') && (channel == 0 || e.channel == channel);
}

// Only the error is changed; the source in and record in of the last successful search stay in
// gDbEdlFound.
bool NotFound(int16_t error) {
  gDbEdlFound.error = error;
  return false;
}

}  // namespace

bool DbEdlOpen(const char* table, const char* index_name, int* table_handle, int* index, int32_t* count) {
  EdlDbInit();
  int t = DbfOpen(table);
  if (t <= 0) return false;
  int ix = 0;
  if (index_name && *index_name) {
    // A missing index is made without a box; one that cannot be used (out
    // of date, damaged) is made again.
    if (Exists(NdxFile(index_name))) {
      EdlDbSetReporting(false);
      ix = NdxOpen(t, index_name);
      EdlDbSetReporting(true);
    }
    if (ix <= 0) ix = NdxCreate(t, index_name, kRecordIn);
    if (ix <= 0) {
      DbfClose(t);
      return false;
    }
  }
  // Set only once the table and any named index are open, so a failure up to here leaves the
  // previous open EDL selected.
  g_open_table = t;
  *table_handle = t;
  *index = ix;
  *count = DbfRecordCount(t);
  return *count >= 0;
}

bool DbEdlSave(const char* table, const char* index_name) {
  DbfCloseAll();
  // Closing every table makes the engine's scene handles and the open EDL handle stale, so both
  // are forgotten before a new table can receive the same number.
  EdlSceneForget();
  g_open_table = 0;
  int t;
  int32_t count;
  if (!EdlDbOpen(table, &t, &count)) return false;
  bool named = index_name && *index_name;
  if (!named) DosDelete(NdxFile(table).c_str());
  if (named && NdxCreate(t, index_name, kRecordIn) <= 0) {
    DbfClose(t);
    DosDelete(NdxFile(index_name).c_str());
    return false;
  }
  bool ok = EdlDbWriteAll(t);
  // A failed close counts as a failed save, and a named index is then deleted so that it cannot be
  // used with an incomplete table.
  if (DbfClose(t) < 0) ok = false;
  if (!ok && named) DosDelete(NdxFile(index_name).c_str());
  return ok;
}

bool DbEdlReadPrev(int table, int32_t* record) {
  if (DbfSkip(table, -1) != kDbfOn) return false;
  *record = DbfRecordNumber(table);
  return EdlDbGetEvent(table);
}

int DbEdlSeekRead(int table, int32_t* record, int32_t a, int32_t b) {
  int order = NdxCurrent(table);
  // A negative order is already an error code and is passed on. At the end of the index there is
  // no record to read, so the staging event and *record are left alone.
  int rc = order < 0 ? order : EdlDbSeek(order, a, b);
  if (rc < 0 || rc == kDbfSeekEof) return rc;
  *record = DbfRecordNumber(table);
  return EdlDbGetEvent(table) ? rc : -kDbfErrRead;
}

// Looks first at events starting exactly at the frame, then walks back to the nearest earlier
// match. With video 0-120 and audio 100-150, a search for 'V' at 100 meets the audio event first,
// steps back to the video event and accepts it, as 0 <= 100 < 120.
bool DbEdlFindEventAt(int32_t frame, uint8_t kind, uint8_t channel, EdlEvent* out) {
  // A reference to the staging event, so each seek or read below changes what s shows.
  const EdlEvent& s = EdlDbStage();
  int t = g_open_table;
  int32_t record = 0;
  int rc = t > 0 ? DbEdlSeekRead(t, &record, 0, frame) : -kDbfErrNotOpen;
  if (rc < 0) return NotFound(1);
  bool found = false;
  if (rc == kDbfSeekExact) {
    // The events that start at the frame, in index order.
    while (!found && s.recordIn == frame) {
      found = Matches(s, kind, channel);
      if (!found && !EdlDbReadNext(t, &record)) break;
    }
    // None of them: one that started before may cover it, as for a frame
    // between keys.
    if (!found && DbEdlSeekRead(t, &record, 0, frame) < 0) return NotFound(1);
  }
  while (!found) {
    if (!DbEdlReadPrev(t, &record)) return NotFound(1);
    found = Matches(s, kind, channel);
  }
  // The nearest match decides the result. The record out is exclusive: an event 0-120 covers frame
  // 119 but not 120.
  if (!(s.recordIn <= frame && frame < s.recordOut)) return NotFound(4);
  *out = s;
  if (out->kind == 'B') out->kind = kind;
  gDbEdlFound = DbEdlFound{0, s.sourceIn, s.recordIn};
  return true;
}

bool ShEdlSaveTable(int16_t n, bool with_index) {
  const std::string table = "REEL" + EdlNumberDigits(n), work = std::string(kWorkTable) + ".DBF";
  if (!EdlDbCreateFromMaster(kWorkTable) || !DbEdlSave(kWorkTable, "")) {
    DbfCloseAll();
    DosDelete(work.c_str());
    return false;
  }
  // The old index goes before the table is replaced, so a new table never stands beside an old
  // index. If the replace fails, the old table only lacks an index that DbEdlOpen can build again.
  DosDelete(NdxFile(table.c_str()).c_str());
  if (int rc = DosReplace(work.c_str(), (table + ".DBF").c_str()); rc != 0) {
    EdlFileErrorBox(rc);
    DosDelete(work.c_str());
    return false;
  }
  if (with_index) {
    int t = DbfOpen(table.c_str());
    // The events are already stored at this point, so an index failure removes the partial index
    // but does not change the result.
    bool built = t > 0 && NdxCreate(t, table.c_str(), kRecordIn) > 0;
    if (t > 0 && DbfClose(t) < 0) built = false;
    if (!built) DosDelete(NdxFile(table.c_str()).c_str());
  }
  return true;
}

bool DbScenesOpen(int with_index) {
  EdlDbInit();
  EdlSceneForget();
  if (gDbScenes.table > 0) DbfClose(gDbScenes.table);
  gDbScenes = DbScenesHandles{};
  EdlSceneBlank(&EdlSceneRef());
  int t = DbfOpen("SCENES");
  if (t <= 0) return false;
  DbScenesHandles& h = gDbScenes;
  h.table = t;
  if (with_index > 0) {
    // A missing or unusable LOGKEY index is no failure: the table stays open with index 0.
    int ix = NdxOpen(t, "LOGKEY");
    h.index = ix > 0 ? ix : 0;
  }
  auto field = [t](const char* name) {
    int f = DbfFieldByName(t, name);
    return f > 0 ? f : 0;
  };
  h.roll = field("ROLL");
  h.sp = field("SP");
  h.scene = field("SCENE");
  h.take = field("TAKE");
  h.line = field("LINE");
  h.shotdesc = field("SHOTDESC");
  h.camangle = field("CAMANGLE");
  h.playin = field("PLAYIN");
  h.playout = field("PLAYOUT");
  h.logkey = field("LOGKEY");
  h.priority = field("PRIORITY");
  EdlSceneUse(t, h.index);
  return true;
}
