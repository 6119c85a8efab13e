// EDL tables: every stored EDL is a dBASE table "REEL%03d.DBF" of the job,
// one record per event in record-time order, with the field structure of the
// job's template "REELMAST":
//
//   FIELD       ACCESS     CONTENTS
//   EVENT       integer    event number, 1..n in record-time order
//   ROLL        integer    reel
//   MODE        character  'V', 'B', 'A' (audio on channel 1), '2'-'6' (audio on that channel)
//   FXFILE      integer    effect file number; optional
//   TRANSITION  character  'C' 'D' 'W' 'I' 'O' 'F'; 'c' 'd' 'w' for a held event
//   WIPE        integer    wipe code
//   LENGTH      integer    transition length
//   PLAYIN      long       source in
//   PLAYOUT     long       source out
//   RECORDIN    long       record in
//   RECORDOUT   long       record out
//   RECORDED    character  the event's mark ('D' kept for a record marked so)
//
// Every record passes through one staging event (EdlDbStage). Only two
// tables are open at a time: an EDL table during a load or save, and the
// scene log between them. Names are relative to the current directory, the
// job's. The current EDL number, the changes-made flag, the labels and the
// boxes go through the engine's editor interface (edl_editor.h).
//
// Invariants:
//   1. A save never destroys the old table: the new one is written under
//      "REEL$$$" and takes the old one's place in one step only when
//      complete, so a program stopped at any point leaves the old table or
//      the new one. The list line is written after the table (and removed
//      before the files of an emptied EDL): a listed EDL has its table.
//   2. A load that fails leaves the EDL in memory, its number and its lists
//      as they were.
#pragma once
#include <cstdint>

#include "edl/edl_event.h"

constexpr int32_t kEdlDbMaxRecords = 1000;

void EdlDbInit();
// Saves the EDL in memory as EDL n; false (the flag left set) on failure.
bool EdlSave(int16_t n);
// Loads EDL n and prepares it; false, with the EDL left as it was, on failure.
// A table whose EDL would hold more than 1000 events once its 'B' events are
// split is refused ("Cannot Load EDL" / "EDL too large").
bool EdlLoad(int16_t n);
// The shell's and the utilities' load: table "REELnnn", lists rebuilt, no
// preparation pass. The new current EDL number (n, or 0 on failure).
int16_t EdlDbLoadNumber(int16_t n);

// Loads table `name` into slots 1.. (no lists rebuilt): false when it cannot
// be opened or read, or, after "Cannot Load EDL" / "EDL too large", when it
// holds more records than 1000 or than the bound event array's slots past
// slot 0; the EDL in memory then stays as it was. The table is opened by the
// program's opener with the index name (the engine's own ignores it).
bool EdlDbLoad(const char* name);
bool EdlDbLoad(const char* table, const char* index);
using EdlTableOpener = bool (*)(const char* table, const char* index, int* handle, int* index_handle,
                                int32_t* count);
// Sets how every load opens its table (null: the engine's own, EdlDbOpen).
void EdlSetTableOpener(EdlTableOpener fn);
// Seeks the key a x 10,000,000 + b in index `index`: 0 exact, 1 on the next
// greater key, 2 every key is smaller (at the end of file); negative for an
// error (-250 without an index, no box).
int EdlDbSeek(int index, int32_t a, int32_t b);
bool EdlDbSave(const char* name);
bool EdlDbCreateFromMaster(const char* name);
bool EdlDbOpen(const char* name, int* handle, int32_t* count);
bool EdlDbClose(int handle);
bool EdlDbReadAll(int handle, int32_t count);
// Reads at most `max` records of table `handle` from its current record on
// into slots 1.. of `window` (window[0] is not touched; every record's
// number is its slot, its mark blank), without mapping any bank and without
// touching the EDL in memory. *count is the number of slots filled; false
// when a record could not be read.
bool EdlDbReadInto(int handle, EdlEvent* window, int32_t max, int32_t* count);
bool EdlDbWriteAll(int handle);
bool EdlDbReadCurrent(int handle, int32_t* record);
bool EdlDbReadNext(int handle, int32_t* record);
bool EdlDbGetEvent(int handle);
bool EdlDbPutEvent(int handle);
bool EdlDbAppendEvent(const EdlEvent& event, int handle);
bool EdlDbAppendRecord(int handle, int32_t* record);
EdlEvent& EdlDbStage();

// Deletes every file of one EDL ("REELnnn": table, index, six mix files and
// overlay track; "URELnnn": table and index). Missing files are passed over.
void EdlDeleteFileSet(const char* name);
// The file-control-block rename of a file of the current directory; names
// given with or without a dot ("DESTTAPE$$$" or "DESTTAPE.$$$").
bool EdlFcbRename(uint8_t drive, const char* old_name, const char* new_name);
// The stored EDLs of one kind in a list box; true with the three digits of
// the chosen one in `digits` (4 bytes).
bool EdlSelectDialog(uint8_t drive, const char* title, char* digits, int kind, int16_t x, int16_t y);

void EdlFileErrorBox(int code);
// The dBASE kit's error routine: records the code, shows "Database Error".
void EdlDbErrorBox(int code);
int EdlDbLastError();
void EdlDbSetReporting(bool on);
