// The job's labels in the shell: the LABELS table held in the label array
// of the work area (pages 4-7 of the work handle, or a block of its own
// without EMS; sh_shared.h ShLabelArea), 32-byte entries of the editor's
// layout (EdLabelEntry: number word, at most 29 characters and their end)
// and a 32-bit count beside them.
//
// Invariants:
//   1. At most 2,048 entries (the array's 64 KB): loading stops there and
//      a new number beyond it is refused; nothing is written past it.
//   2. Records marked deleted are never loaded, so a label a save replaced
//      never comes back.
//   3. A save that fails leaves every label of the table as it was
//      (EdLabelsWriteTable: the new records first, the old ones marked
//      deleted only when all are in).
//   4. Every call maps the EDL event bank back before it returns.
#pragma once
#include <cstdint>

constexpr int32_t kDbLabelCapacity = 2048;

extern int32_t gDbLabelCount;

// Reads LABELS into the array; a table that cannot be opened (or no work
// area) leaves it empty.
void DbLabelsLoad();
// The text of the first entry with the number, or "" (a static buffer,
// valid until the next call). The file lists' label hook.
const char* DbLabelGet(int16_t number);
// Gives the first entry with the number the text (cut to 29 characters),
// or appends an entry; false when the array is full (or missing).
bool DbLabelSet(int16_t number, const char* text);
// Writes the entries with a non-blank text to LABELS; false when the table
// cannot be opened or a record could not be written.
bool DbLabelsSave();
