// File lists: the string arrays of the list boxes built from directory
// searches, either plain file names or numbered entries "%03d %s" with the
// EDL label of each number, and the EDL lists of one kind through the job's
// "DESTTAPE.NOS".
//
// Invariants:
//   1. A list's entries array holds count entries and a null after them;
//      a failed build leaves an empty list (count 0, null pointers).
//   2. Plain entries hold at most 12 characters, numbered ones at most 35.
//   3. Kinds follow the EDL list's numbering: kind 1 the EDLs whose line
//      carries 'D' or 'S', kind 0 the others; an EDL without a line is
//      shown under both.
#pragma once
#include <cstdint>

constexpr int kMnFileNameChars = 12;
constexpr int kMnNumberedChars = 35;

struct MnFileList {
  int16_t count;
  char* pattern;
  char** entries;
};

// The label of EDL `number` for numbered entries, supplied by the program
// (the editor's and the shell's label tables); without one labels are empty.
using MnLabelHook = const char* (*)(int16_t number);
void MnSetLabelHook(MnLabelHook fn);
MnLabelHook MnGetLabelHook();

// 1 when no file matches, 0 built, -1 without memory (last error 0x701).
int MnBuildFileList(MnFileList* list, const char* pattern, int sort);
// A pattern starting "*:" is searched on every drive from C: on.
int MnBuildNumberedList(MnFileList* list, const char* pattern, int sort);
// The numbered list of the EDLs of one kind, sorted; empty (and 0) when the
// job has no "DESTTAPE.NOS".
int MnBuildDestTapeList(MnFileList* list, const char* pattern, int kind);
int MnDestTapeMatches(int16_t number, int kind);
void MnFreeFileList(MnFileList* list);
