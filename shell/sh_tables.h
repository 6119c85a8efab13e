// The shell's side of the job's dBASE tables: an EDL table opened with its
// record-time index, saved with or without it, read backwards, sought by
// key, searched for the event that covers a record frame; the one safe
// write of a whole EDL table; the scene log SCENES with its field handles.
// Records pass through the EDL engine's staging event (EdlDbStage).
//
// Definitions:
//   EDL table     "REELnnn.DBF" of the job, the fields of REELMAST.
//   its index     the record-time index on the expression "RECORDIN"; the
//                 callers name it after the table ("REELnnn.NDX").
//   open EDL      the table (and index) of the last DbEdlOpen, which
//                 DbEdlFindEventAt searches.
//   key a, b      the numeric key a x 10,000,000 + b (EDL tables: a = 0).
//
// Invariants:
//   1. A table written without its index loses its ".NDX" (DbEdlSave with
//      no index name, ShEdlSaveTable without one), so a stale index is
//      never used for seeks; DbEdlOpen builds a missing or unusable index
//      again.
//   2. ShEdlSaveTable never destroys the stored EDL: the events are written
//      into the work table "REEL$$$" first, and only a whole work table
//      takes the place of "REELnnn.DBF" (in one step, the hosted DOS's
//      replace). A failure before the replace leaves the old table and its
//      index as they were.
#pragma once
#include <cstdint>

#include "edl/edl_event.h"

// Opens `table`; with an index name opens that index, or builds it on
// "RECORDIN" when it is missing or cannot be opened (*index 0 without a
// name). The table becomes the open EDL. False when the table (or a needed
// index) cannot be opened; the kit's error routine has shown why.
bool DbEdlOpen(const char* table, const char* index_name, int* table_handle, int* index, int32_t* count);
// Closes every table, opens `table` (which must exist), builds the index
// when named (else deletes the table's ".NDX" first), writes every event of
// the EDL in memory in record-time order (EdlDbWriteAll) and closes them.
// True when all was written (an empty EDL writes nothing and gives false).
bool DbEdlSave(const char* table, const char* index_name);
// The record before the current one into the staging event; false at the
// top of the table (or when it cannot be read).
bool DbEdlReadPrev(int table, int32_t* record);
// Seeks key a, b in the table's current index (the DbEdlOpen one): 0 exact, 1 on
// the next greater key, 2 at the end (every key smaller), negative an
// error (no index: -250). On 0 and 1 the record is read into the staging
// event and its number given.
int DbEdlSeekRead(int table, int32_t* record, int32_t a, int32_t b);

// What DbEdlFindEventAt found or why it did not: error 0 found, 1 no
// record of the kind and channel, 4 the record found does not cover the
// frame; the source in and record in of the covering event.
struct DbEdlFound {
  int16_t error;
  int32_t sourceIn, recordIn;
};
extern DbEdlFound gDbEdlFound;
// The event of the open EDL that covers record frame f (record in <= f <
// record out) of kind k ('V' or 'A'; a 'B' record is both and is reported
// as k) on channel c (0 any). True with the 52-byte event in *out.
bool DbEdlFindEventAt(int32_t frame, uint8_t kind, uint8_t channel, EdlEvent* out);

// Saves the EDL in memory as EDL n: the events into "REEL$$$" made from
// REELMAST (DbEdlSave, no index), the old "REELnnn.NDX" deleted, the work
// table put in place of "REELnnn.DBF", then, when asked, the index
// "REELnnn" built on "RECORDIN" (an index that cannot be built is left
// absent; the next DbEdlOpen builds it). True when the new table is in
// place.
bool ShEdlSaveTable(int16_t n, bool with_index);

// SCENES and the handles of its eleven fields (0 for a field the table
// lacks), with its LOGKEY index when opened with one; also the scene log
// the EDL engine reads (EdlSceneSeek, EdlSceneGet, EdlSceneLookup).
struct DbScenesHandles {
  int table, index;
  int roll, sp, scene, take, line, shotdesc, camangle, playin, playout, logkey, priority;
};
extern DbScenesHandles gDbScenes;
// Opens SCENES (and LOGKEY when `with_index` is positive), looks up the
// field handles and blanks the engine's scene reference. False when the
// table cannot be opened.
bool DbScenesOpen(int with_index);
