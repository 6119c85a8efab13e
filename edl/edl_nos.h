// The job's EDL list "DESTTAPE.NOS": one line of five characters for every
// stored EDL, in ascending order as strings:
//
//   OFFSET SIZE  DESCRIPTION
//        0    3  the EDL number, three digits with leading zeros
//        3    1  a blank
//        4    1  'D' drop-frame or 'S' non-drop time code (written by the
//                file-preparation utility); a blank when the editor wrote it
//
// This is the one reader and writer of the list for every program (editor,
// shell, utilities, file lists). The list is only rewritten whole, through
// "DESTTAPE.$$$", which then takes the old file's place. All names are
// relative to the current directory (the job).
//
// Invariants after every update that returned true:
//   1. No two lines carry the same three digits.
//   2. Lines are in ascending string order and at most five characters long.
//   3. The new list takes the old one's place in one step (DosReplace): a
//      program stopped at any point leaves the old list or the new one. A
//      failed rewrite leaves the old list. A list found only in
//      "DESTTAPE.$$$" (left so by earlier versions) is taken by every reader
//      in place of a missing "DESTTAPE.NOS".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EdlNosLine {
  int16_t number;  // from the three digits; -1 when they are not digits
  char letter;     // the fifth character, ' ' when the line is shorter
  std::string text;  // the line as kept (at most five characters)
};

// The lines of the list; an absent list is empty. False only on a read error.
bool EdlNosRead(std::vector<EdlNosLine>* lines);
// The letter of EDL n's line, or 0 when the list has no line for it.
char EdlNosLetter(int16_t n);
// Inserts or replaces the line of one EDL. `line` is five characters whose
// first three are the digits; the letter replaces its fifth. Errors show the
// "File error:" box and give false.
bool EdlNosUpdate(const char* line, char letter);
bool EdlNosUpdateNumber(int16_t n, char letter);
// Removes the line of one EDL (three digits); true when there was no list.
bool EdlNosRemove(const char* digits);

// Which EDLs a kind of list shows: kind 1 those whose line carries 'D' or
// 'S' (made by the file-preparation utility), kind 0 those whose line carries
// another letter (written by the editor); an EDL without a line is shown
// under both kinds.
bool EdlNosKindMatches(char letter, int kind);
// The numbers of the stored EDL tables ("reel???.dbf" on `drive`, 0 the
// current one) of one kind, in ascending order.
std::vector<int16_t> EdlNosListEdls(uint8_t drive, int kind);
