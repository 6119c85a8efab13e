// EDL tables: save, load, the template, the delete set and the error boxes.
#include "edl/edl_db.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edl/edl_commands.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/edl_nos.h"
#include "edl/edl_scene.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"

namespace {

// The one record that reads and writes pass through: EdlDbGetEvent fills it and EdlDbPutEvent
// writes it out. The next read overwrites it, so a caller that wants to keep an event copies it
// first.
EdlEvent g_stage;
// The last code handed to EdlDbErrorBox, also when the box was muted; -1 before the first.
int g_last_error = -1;
// False mutes the box of EdlDbErrorBox, not the recording of the code.
bool g_reporting = true;
bool g_started = false;

// EdlSave fills the new table under this name before it replaces the real one.
constexpr const char* kTempTable = "REEL$$$";

std::string TableName(int16_t n) { return "REEL" + EdlNumberDigits(n); }

// Field handle by name; 0 (after a report) when the table lacks it.
int Field(int t, const char* name, bool report = true) {
  int f = DbfFieldByName(t, name, report);
  return f > 0 ? f : 0;
}

bool GetInt(int t, const char* name, int16_t* v) {
  int f = Field(t, name);
  // False both for a missing field and for a failed read; GetLong and the Put helpers follow the
  // same rule.
  return f && DbfGetInt(t, f, v) >= 0;
}
bool GetLong(int t, const char* name, int32_t* v) {
  int f = Field(t, name);
  return f && DbfGetLong(t, f, v) >= 0;
}
bool GetChar(int t, const char* name, char* c) {
  int f = Field(t, name);
  char buf[4];
  // An empty field reads as a blank, so the caller gets a character it can compare and not a NUL.
  if (!f || DbfGetText(t, f, buf, sizeof buf) < 0) return false;
  *c = buf[0] ? buf[0] : ' ';
  return true;
}
bool PutInt(int t, const char* name, int16_t v) {
  int f = Field(t, name);
  return f && DbfPutInt(t, f, v) >= 0;
}
bool PutLong(int t, const char* name, int32_t v) {
  int f = Field(t, name);
  return f && DbfPutLong(t, f, v) >= 0;
}
bool PutChar(int t, const char* name, char c) {
  int f = Field(t, name);
  char buf[2] = {c, 0};
  return f && DbfPutText(t, f, buf) >= 0;
}

void Box(const char* title, const char* text) { EdlEd().EdMessageBox(EdlBoxPlace::kCentred, title, text); }

// Reads `count` records of table t in table order into `out`.
bool ReadRecords(int t, int32_t count, std::vector<EdlEvent>* out) {
  out->clear();
  int32_t record = 0;
  for (int32_t i = 1; i <= count; ++i) {
    // The first record is read where the table stands after opening, without a skip; each later
    // one needs a skip first.
    bool ok = i == 1 ? EdlDbReadCurrent(t, &record) : EdlDbReadNext(t, &record);
    if (!ok) return false;
    EdlEvent e = g_stage;
    // Events are numbered by their place in the table, whatever EVENT holds, so the number matches
    // the slot that CommitSlots gives them.
    e.number = int16_t(i);
    e.mark = ' ';
    out->push_back(e);
  }
  return true;
}

// Puts staged events into slots 1..n of the bank.
void CommitSlots(const std::vector<EdlEvent>& events) {
  // The bank must be in view before EdlAt is used to write the slots.
  EdlEd().MapEventBank();
  for (size_t i = 0; i < events.size(); ++i) {
    EdlEvent& slot = EdlAt(int16_t(i + 1));
    slot = events[i];
  }
  // Slots start at 1, so five events fill 1..5 and the next free number is 6; an empty EDL leaves
  // 1.
  gEdlLists.nextNumber = int16_t(events.size() + 1);
}

// The events an EDL of these records has once prepared for editing: every
// record that is not 'A' or 'V' is a 'B' event, which the retime splits in
// two.
int32_t EventsWhenSplit(const std::vector<EdlEvent>& events) {
  int32_t n = int32_t(events.size());
  for (const EdlEvent& e : events) n += e.kind != 'A' && e.kind != 'V';
  // Adds one for each record that will split: ten records with three 'B' events count as 13.
  return n;
}

void TooLarge() { Box("Cannot Load EDL", "EDL too large"); }

// Reads table `name` whole; the EDL in memory changes only on success. For
// the editor (`split`) the EDL must also fit, 'B' events split, within the
// records a table may hold, so that it can be edited and saved and loaded
// again.
bool EngineOpener(const char* table, const char*, int* handle, int* index, int32_t* count) {
  *index = 0;
  // Opens the table alone; index 0 tells the caller that there is no index.
  return EdlDbOpen(table, handle, count);
}

// Used by LoadTable and replaced through EdlSetTableOpener, where null brings EngineOpener back.
EdlTableOpener g_opener = EngineOpener;

// Reads into a vector and closes the table before touching the bank, so a table that is too large
// or fails to read leaves the events in memory as they were. Tables left open are closed and the
// scene is forgotten first, even when the load then fails; EdlLoad reopens the scene afterwards.
bool LoadTable(const char* name, const char* index_name, bool split) {
  DbfCloseAll();
  EdlSceneForget();
  int t, index;
  int32_t count;
  if (!g_opener(name, index_name, &t, &index, &count)) return false;
  // Slot 0 holds no event, so one less than the capacity can be loaded.
  int32_t room = gEdlEvents.capacity - 1;
  if (count > kEdlDbMaxRecords || count > room) {
    TooLarge();
    EdlDbClose(t);
    return false;
  }
  std::vector<EdlEvent> events;
  bool ok = ReadRecords(t, count, &events);
  EdlDbClose(t);
  // Checked after reading because it depends on the kind of each event. A table can pass the plain
  // count above and still be refused here.
  if (ok && split && (EventsWhenSplit(events) > kEdlDbMaxRecords || EventsWhenSplit(events) > room)) {
    TooLarge();
    return false;
  }
  if (ok) CommitSlots(events);
  return ok;
}

}  // namespace

void EdlDbInit() {
  // EdlDbOpen and EdlDbCreateFromMaster call this themselves, so the database library is set up
  // once on first use.
  if (g_started) return;
  g_started = true;
  DbfInit(2, 2, 2, 512);
  DbfSetErrorRoutine(EdlDbErrorBox);
}

EdlEvent& EdlDbStage() { return g_stage; }

bool EdlDbOpen(const char* name, int* handle, int32_t* count) {
  EdlDbInit();
  int t = DbfOpen(name);
  if (t <= 0) return false;
  *handle = t;
  *count = DbfRecordCount(t);
  return *count >= 0;
}

bool EdlDbClose(int handle) { return DbfClose(handle) >= 0; }

// Reads the fields into locals first and fills the stage only when they have been read, so a
// failure leaves the previous event staged.
bool EdlDbGetEvent(int t) {
  EdlEvent& s = g_stage;
  int16_t event, roll, fx = 0, wipe, length;
  char mode, transition, recorded;
  int32_t pin, pout, rin, rout;
  if (!GetInt(t, "EVENT", &event) || !GetInt(t, "ROLL", &roll) || !GetChar(t, "MODE", &mode)) return false;
  // FXFILE may be missing from a table: it is looked up without a report and the effect file is
  // then 0. A field that is present but cannot be read is still a failure.
  if (int f = Field(t, "FXFILE", false); f && DbfGetInt(t, f, &fx) < 0) return false;
  if (!GetChar(t, "TRANSITION", &transition) || !GetInt(t, "WIPE", &wipe) || !GetInt(t, "LENGTH", &length) ||
      !GetLong(t, "PLAYIN", &pin) || !GetLong(t, "PLAYOUT", &pout) || !GetLong(t, "RECORDIN", &rin) ||
      !GetLong(t, "RECORDOUT", &rout) || !GetChar(t, "RECORDED", &recorded))
    return false;
  s.number = event;
  s.roll = roll;
  s.kind = uint8_t(mode);
  s.channel = 1;
  // MODE holds kind and channel in one character: '3' becomes kind 'A' on channel 3, while 'A' and
  // the other letters keep their kind with channel 1.
  if (mode >= '2' && mode <= '6') {
    s.kind = 'A';
    s.channel = uint8_t(mode - '0');
  }
  s.effectFile = fx;
  uint16_t flags = 0;
  // A lower-case transition carries a flag: 'd' is staged as 'D' with 0x8000 set, and
  // EdlDbPutEvent turns it back.
  if (transition == 'd' || transition == 'c' || transition == 'w') {
    flags = 0x8000;
    transition = char(toupper(uint8_t(transition)));
  }
  s.transition = uint8_t(transition);
  s.wipe = uint8_t(wipe);
  s.length = length;
  s.sourceIn = pin;
  s.sourceOut = pout;
  s.recordIn = rin;
  s.recordOut = rout;
  // The marker moves into flag bit 0, since the mark itself is blanked below.
  if (recorded == 'D') flags |= 1;
  s.flags = flags;
  s.mark = ' ';
  return true;
}

// The reverse of EdlDbGetEvent for the staged event. The two must change together, or an EDL would
// not survive a save and load.
bool EdlDbPutEvent(int t) {
  const EdlEvent& s = g_stage;
  char mode = char(s.kind);
  // Channel 1 stays 'A'; only channels 2 to 6 are written as digits.
  if (s.kind == 'A' && s.channel >= 2 && s.channel <= 6) mode = char('0' + s.channel);
  char transition = char(s.transition);
  if ((uint16_t(s.flags) & 0x8000) && (transition == 'D' || transition == 'C' || transition == 'W'))
    transition = char(tolower(uint8_t(transition)));
  // A record the shell marked 'D' keeps its marker through a load and save.
  char recorded = char(s.mark);
  // A mark that is not blank takes precedence over the flag.
  if ((uint16_t(s.flags) & 1) && recorded == ' ') recorded = 'D';
  if (!PutInt(t, "EVENT", s.number) || !PutInt(t, "ROLL", s.roll) || !PutChar(t, "MODE", mode)) return false;
  if (int f = Field(t, "FXFILE", false); f && DbfPutInt(t, f, s.effectFile) < 0) return false;
  return PutChar(t, "TRANSITION", transition) && PutInt(t, "WIPE", s.wipe) && PutInt(t, "LENGTH", s.length) &&
         PutLong(t, "PLAYIN", s.sourceIn) && PutLong(t, "PLAYOUT", s.sourceOut) &&
         PutLong(t, "RECORDIN", s.recordIn) && PutLong(t, "RECORDOUT", s.recordOut) &&
         PutChar(t, "RECORDED", recorded);
}

bool EdlDbReadCurrent(int t, int32_t* record) {
  *record = DbfRecordNumber(t);
  return EdlDbGetEvent(t);
}

bool EdlDbReadNext(int t, int32_t* record) {
  // Running past the last record is an ordinary way for reading to end, so the skip raises no box.
  // The caller gets false for the end and for an error alike.
  g_reporting = false;
  int rc = DbfSkip(t, 1);
  g_reporting = true;
  if (rc != kDbfOn) return false;
  *record = DbfRecordNumber(t);
  return EdlDbGetEvent(t);
}

bool EdlDbAppendRecord(int t, int32_t* record) {
  if (DbfAppendBlank(t) < 0) return false;
  *record = DbfRecordNumber(t);
  return EdlDbPutEvent(t);
}

// Goes through the stage, so whatever was staged before is lost.
bool EdlDbAppendEvent(const EdlEvent& event, int t) {
  g_stage = event;
  int32_t record;
  return EdlDbAppendRecord(t, &record);
}

bool EdlDbReadAll(int t, int32_t count) {
  std::vector<EdlEvent> events;
  if (!ReadRecords(t, count, &events)) return false;
  CommitSlots(events);
  return true;
}

bool EdlDbReadInto(int t, EdlEvent* window, int32_t max, int32_t* count) {
  *count = 0;
  // Slot 0 of the window is left alone, so the caller must provide max + 1 slots.
  for (int32_t i = 1; i <= max; ++i) {
    if (i > 1) {
      g_reporting = false;
      int rc = DbfSkip(t, 1);
      g_reporting = true;
      // Reaching the end early is a success here, with *count telling how many were read; another
      // result of the skip is a failure.
      if (rc == kDbfEof) return true;
      if (rc != kDbfOn) return false;
    }
    if (DbfRecordNumber(t) > DbfRecordCount(t)) return true;  // an empty table
    if (!EdlDbGetEvent(t)) return false;
    window[i] = g_stage;
    window[i].number = int16_t(i);
    window[i].mark = ' ';
    *count = i;
  }
  return true;
}

bool EdlDbWriteAll(int t) {
  EdlEd().MapEventBank();
  int16_t c[kEdlTracks];
  EdlStartWriteCursors(c);
  int16_t e = 0;
  int16_t k = 0;
  // One pass for each slot of the bank at most, so damaged event links cannot keep the loop
  // running.
  int limit = gEdlEvents.capacity;
  while (limit-- > 0 && EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
    EdlEvent& ev = EdlAt(e);
    // Renumbers the event in the bank as well, so memory and table agree on the numbers 1, 2, 3 in
    // time order.
    ev.number = ++k;
    if (!EdlDbAppendEvent(ev, t)) return false;
  }
  // An EDL that yields no events counts as a failed write.
  return k > 0;
}

void EdlSetTableOpener(EdlTableOpener fn) { g_opener = fn ? fn : EngineOpener; }

bool EdlDbLoad(const char* name) { return LoadTable(name, "", false); }
bool EdlDbLoad(const char* table, const char* index) { return LoadTable(table, index ? index : "", false); }

int EdlDbSeek(int index, int32_t a, int32_t b) {
  // Has the same negative form as a library error, so callers need one test.
  if (index <= 0) return -kDbfErrIndexNotOpen;
  // Joins both values in one numeric key: a = 5 and b = 1234 give 50001234. Keys sort by a and
  // then b as long as b stays within 0..9999999.
  return NdxSeek(index, double(a) * 10000000.0 + double(b));
}

// Appends to a table that must already exist and does not empty it, so EdlSave creates a new one
// from the master first.
bool EdlDbSave(const char* name) {
  DbfCloseAll();
  EdlSceneForget();
  int t;
  int32_t count;
  if (!EdlDbOpen(name, &t, &count)) return false;
  bool ok = EdlDbWriteAll(t);
  // A failed close makes the whole save fail, even when the records were accepted.
  if (!EdlDbClose(t)) ok = false;
  return ok;
}

bool EdlDbCreateFromMaster(const char* name) {
  EdlDbInit();
  int m = DbfOpen("REELMAST");
  if (m <= 0) return false;
  int n = DbfFieldCount(m);
  std::vector<DbfFieldDesc> fields(size_t(n > 0 ? n : 0));
  // The new table takes over the field list of the master, not its records; a partial list is
  // refused.
  bool ok = n > 0 && DbfFieldList(m, fields.data(), n) == n;
  if (ok) {
    int t = DbfCreate(name, fields.data(), n);
    ok = t > 0 && DbfClose(t) >= 0;
  }
  DbfClose(m);
  return ok;
}

bool EdlSave(int16_t n) {
  std::string digits = EdlNumberDigits(n);
  std::string table = "REEL" + digits;
  const std::string temp = std::string(kTempTable) + ".DBF";
  EdlEd().SetCurrentEdl(n);
  bool ok = true;
  bool any = false;
  // Parked events count too, so an EDL is removed only when its tracks have neither kind.
  for (int t = 0; t < kEdlTracks; ++t) any |= gEdlLists.head[t] > 0 || gEdlLists.parkedHead[t] > 0;
  if (any) {
    // The new table is filled under a temporary name and takes the old
    // one's place in one step; the list gets its line once the table is
    // there. Stopped at any point, the job holds the old table or the new
    // one, and a listed EDL always has its table.
    ok = EdlDbCreateFromMaster(kTempTable) && EdlDbSave(kTempTable);
    // The index belongs to the records of the old table and would not fit the new one.
    DosDelete((table + ".NDX").c_str());
    if (ok) {
      int rc = DosReplace(temp.c_str(), (table + ".DBF").c_str());
      if (rc != 0) {
        EdlFileErrorBox(rc);
        ok = false;
      }
    }
    if (!ok) DosDelete(temp.c_str());
    if (ok) ok = EdlNosUpdate((digits + "  ").c_str(), ' ');
  } else {
    // The line goes first: an EDL stopped half-deleted is still listed
    // only while its table is there.
    ok = EdlNosRemove(digits.c_str());
    EdlDeleteFileSet(table.c_str());
  }
  // After a failed step the changes still count as unsaved.
  if (ok) EdlEd().ClearChangesMade();
  // EdlDbSave made the scene forget its state, so it is opened again whether or not the save
  // succeeded.
  EdlSceneOpen();
  return ok;
}

bool EdlLoad(int16_t n) {
  bool ok = LoadTable(TableName(n).c_str(), "", true);
  if (ok) {
    // Must come before EdlAfterLoad, which takes the number of the mix and overlay to load from
    // the current EDL.
    EdlEd().SetCurrentEdl(n);
    EdlAfterLoad();
  }
  EdlSceneOpen();
  // Redrawn after a failure too, when the old events are still in memory.
  EdlRedraw();
  return ok;
}

// A plain load for callers that only need events and lists: no split check, no checkpoint and no
// redraw. Returns 0 on failure.
int16_t EdlDbLoadNumber(int16_t n) {
  if (!LoadTable(TableName(n).c_str(), "", false)) return 0;
  EdlRebuildLists();
  EdlEd().SetCurrentEdl(n);
  return n;
}

void EdlDeleteFileSet(const char* name) {
  std::string base(name);
  bool work = base.rfind("UREL", 0) == 0 || base.rfind("urel", 0) == 0;
  std::vector<std::string> files = {base + ".DBF", base + ".NDX"};
  // "REEL007" gives the digits 007, and so AUD1007.MIX to AUD6007.MIX and REEL007.OVL. Work tables
  // have just the table and its index here. Results of the deletes are ignored, as a set need not
  // be complete.
  if (!work && base.size() >= 7) {
    std::string digits = base.substr(4, 3);
    for (int ch = 1; ch <= 6; ++ch) files.push_back("AUD" + std::to_string(ch) + digits + ".MIX");
    files.push_back(base + ".OVL");
  }
  for (const std::string& f : files) DosDelete(f.c_str());
}

bool EdlFcbRename(uint8_t drive, const char* old_name, const char* new_name) {
  // Eleven characters: eight of the name and three of the extension,
  // blank-padded, no dot.
  auto fcb = [](const char* s, char out[11]) {
    memset(out, ' ', 11);
    const char* dot = strchr(s, '.');
    size_t len = strlen(s);
    // "reel007.dbf" becomes "REEL007 DBF": the name is cut or padded to eight characters, the
    // extension to three.
    if (dot) {
      size_t n = size_t(dot - s);
      memcpy(out, s, n < 8 ? n : 8);
      size_t e = strlen(dot + 1);
      memcpy(out + 8, dot + 1, e < 3 ? e : 3);
    } else {
      memcpy(out, s, len < 11 ? len : 11);
    }
    for (int i = 0; i < 11; ++i) out[i] = char(toupper(uint8_t(out[i])));
  };
  char from[11], to[11];
  fcb(old_name, from);
  fcb(new_name, to);
  return DosFcbRename(drive, from, to) == 0;
}

bool EdlSelectDialog(uint8_t drive, const char* title, char* digits, int kind, int16_t x, int16_t y) {
  (void)x;
  (void)y;
  std::vector<int16_t> numbers = EdlNosListEdls(drive, kind);
  if (numbers.empty()) {
    Box("Cannot Select EDL", "No EDLs Present");
    return false;
  }
  std::vector<std::string> rows;
  for (int16_t n : numbers) {
    char row[48];
    snprintf(row, sizeof row, "%03d %.29s", n, EdlEd().LabelOf(n));
    rows.push_back(row);
  }
  // The pointers are taken only once the rows are complete, because a growing vector may move its
  // strings.
  std::vector<const char*> ptrs;
  for (const std::string& r : rows) ptrs.push_back(r.c_str());
  int16_t pick = EdlEd().ListBoxChoose(title, ptrs.data(), int16_t(ptrs.size()), 7, 35);
  // A choice outside the list leaves digits untouched.
  if (pick < 0 || pick >= int16_t(rows.size())) return false;
  // Each row starts with the three-digit number, so digits needs room for four characters with the
  // end mark.
  memcpy(digits, rows[size_t(pick)].c_str(), 3);
  digits[3] = 0;
  return true;
}

void EdlFileErrorBox(int code) {
  char number[8];
  // Keeps the number to four digits: a negative code shows as 999 and 12345 as 2345.
  snprintf(number, sizeof number, "%4d", code < 0 ? 999 : code % 10000);
  Box("File error:", number);
}

void EdlDbErrorBox(int code) {
  // Recorded before the mute test, so EdlDbLastError also knows errors that raised no box.
  g_last_error = code;
  if (!g_reporting) return;
  char text[32];
  switch (code) {
    case 120:
      snprintf(text, sizeof text, "Opening File");
      break;
    case 160:
      snprintf(text, sizeof text, "Write error: Disk full");
      break;
    case 240:
      snprintf(text, sizeof text, "File Not Open");
      break;
    case 270:
      snprintf(text, sizeof text, "Illegal Field");
      break;
    default:
      snprintf(text, sizeof text, "Error: %d", code);
  }
  // The box comes on the screen's port with the default font, also when the
  // error arrives while the timeline draws through its own.
  const EdlEditor& ed = EdlEd();
  bool drawing = ed.TimelineDrawing();
  if (drawing) ed.UseScreenPortAndFont();
  Box("Database Error", text);
  // The timeline's port and font come back only if they were in use before the box.
  if (drawing) ed.UseTimelinePortAndFont();
}

int EdlDbLastError() { return g_last_error; }
void EdlDbSetReporting(bool on) { g_reporting = on; }
