// Labels (titles) of reels and EDLs: the job's LABELS table (NUMBER, LABEL)
// held in the editor's label bank while it runs.
//
// Label bank: logical pages 8-9 of the main handle in physical pages 1-2
// (EmsMapLabelBank), entries packed from the start of physical page 1:
//
//   OFFSET SIZE FIELD   DESCRIPTION
//        0    2 number  reel or EDL number
//        2   30 label   at most 29 characters and a terminating zero
//
// At most 1024 entries (the two pages); a 1025th is refused, never written
// past the bank. Every call maps the label bank and then the event bank
// back.
//
// Saving never leaves the job without its labels: the new records are
// appended first, and the old ones are marked deleted only when every
// append succeeded (else the new ones are marked deleted). Records are not
// packed out (the shell packs the table).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine/le.h"

struct EdLabelEntry {
  Le16s number;
  char label[30];
};
static_assert(sizeof(EdLabelEntry) == 32 && alignof(EdLabelEntry) == 1 && offsetof(EdLabelEntry, label) == 2);

constexpr int16_t kEdLabelCapacity = 1024;
constexpr int kEdLabelChars = 29;

extern int16_t gEdLabelCount;

// The table LABELS read into and written from a label array of the
// program's own (the editor's bank here, the shell's label pages):
// reading takes the records not marked deleted, at most `capacity`, and
// gives their count (0 when the table cannot be opened); writing appends
// the entries with a non-blank text and then marks the old records
// deleted, or, when an append failed, its own new records (false).
int EdLabelsReadTable(EdLabelEntry* list, int capacity);
// The index of the first of `count` entries with the number, or -1.
int EdLabelFind(const EdLabelEntry* list, int count, int16_t number);
// The entry's text: at most 29 characters, zero-filled to its end.
void EdLabelSetText(EdLabelEntry* e, const char* text);
// Gives the first entry with the number the text, or appends an entry
// while *count is below `capacity`; false (nothing changed) when full.
bool EdLabelPut(EdLabelEntry* list, int* count, int capacity, int16_t number, const char* text);
bool EdLabelsWriteTable(const EdLabelEntry* list, int count);

// Reads every record of LABELS not marked deleted (at most 1024); a table
// that cannot be opened leaves an empty list.
void EdLoadLabels();
// The label of the first entry with the number, " " when there is none.
std::string EdGetLabel(int16_t number);
// Gives the first entry with the number the text (cut to 29 characters),
// or adds an entry; 1, or 0 when the list is full.
int16_t EdSetLabel(int16_t number, const char* text);
// 1, or 0 when LABELS cannot be opened or a record could not be written.
int16_t EdSaveLabels();
// The label of the number or "" when none, for the file lists and the EDL
// engine (valid until the next call).
const char* EdLabelOf(int16_t number);
