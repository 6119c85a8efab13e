/*
 * Keeps a text list that ties three-digit EDL numbers to a letter, and uses the letters to choose
 * among the EDL tables on a drive. Lookups and edits load the entire list into memory, and an edit
 * writes it all back through a temporary file. When the list itself is absent, the temporary file
 * is read in its place.
 */
#include "edl/edl_nos.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "edl/edl_db.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"

namespace {

constexpr const char* kList = "DESTTAPE.NOS";
constexpr const char* kTemp = "DESTTAPE.$$$";

// Keeps five characters: "012 D" gives number 12 and letter 'D'. A line not starting with three
// digits gets number -1 but is still carried through rewrites.
EdlNosLine ParseLine(const std::string& raw) {
  EdlNosLine l;
  l.text = raw.substr(0, 5);
  l.letter = l.text.size() >= 5 ? l.text[4] : ' ';
  l.number = -1;
  if (l.text.size() >= 3 && isdigit(uint8_t(l.text[0])) && isdigit(uint8_t(l.text[1])) && isdigit(uint8_t(l.text[2])))
    l.number = int16_t((l.text[0] - '0') * 100 + (l.text[1] - '0') * 10 + (l.text[2] - '0'));
  return l;
}

// A file that cannot be opened is reported through `exists` with a true result; false means a read
// error.
bool ReadFrom(const char* name, std::vector<EdlNosLine>* lines, bool* exists) {
  lines->clear();
  DosFile* f = DosFopen(name, "r");
  *exists = f != nullptr;
  if (!f) return true;
  char buf[256];
  while (DosFgets(buf, sizeof buf, f)) {
    std::string s = buf;
    // Noted before the line end is stripped, since it decides whether the rest of an overlong line
    // must be skipped.
    bool whole = !s.empty() && s.back() == '\n';
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line longer than the buffer: keep its start, drop the rest.
    while (!whole && DosFgets(buf, sizeof buf, f)) whole = strchr(buf, '\n') != nullptr;
    if (s.empty()) continue;
    lines->push_back(ParseLine(s));
  }
  bool ok = !DosFerror(f);
  DosFclose(f);
  return ok;
}

// Writes `lines` whole through the temporary file and puts it in place.
bool Rewrite(const std::vector<EdlNosLine>& lines, bool list_exists) {
  DosFile* f = DosFopen(kTemp, "w");
  if (!f) {
    EdlFileErrorBox(DosFlastError());
    return false;
  }
  for (const EdlNosLine& l : lines) DosFprintf(f, "%s\n", l.text.c_str());
  bool write_failed = DosFerror(f) != 0;
  int err = DosFlastError();
  // The close runs whether or not writing failed, as buffered text may fail only now and the file
  // must be closed before deletion.
  if (DosFclose(f) != 0 || write_failed) {
    EdlFileErrorBox(err ? err : DosFlastError());
    DosDelete(kTemp);
    return false;
  }
  // The new list takes the old one's place in one step.
  if (int rc = DosReplace(kTemp, kList); rc != 0) {
    EdlFileErrorBox(rc);
    // The old list stays; without one, the list stands in DESTTAPE.$$$,
    // which readers take.
    if (list_exists) DosDelete(kTemp);
    return false;
  }
  return true;
}

}  // namespace

bool EdlNosRead(std::vector<EdlNosLine>* lines) {
  bool exists;
  if (!ReadFrom(kList, lines, &exists)) return false;
  if (!exists) return ReadFrom(kTemp, lines, &exists);
  return true;
}

// Returns 0 both when the number has no line and when the list cannot be read.
char EdlNosLetter(int16_t n) {
  std::vector<EdlNosLine> lines;
  if (!EdlNosRead(&lines)) return 0;
  for (const EdlNosLine& l : lines)
    if (l.number == n) return l.letter;
  return 0;
}

// Only the first three characters of `line` count. The letter comes from the second argument, with
// 0 stored as a space.
bool EdlNosUpdate(const char* line, char letter) {
  std::string digits(line, strnlen(line, 3));
  std::vector<EdlNosLine> lines;
  bool exists;
  if (!ReadFrom(kList, &lines, &exists)) {
    EdlFileErrorBox(DosFlastError());
    return false;
  }
  bool from_temp = false;
  if (!exists) {
    ReadFrom(kTemp, &lines, &from_temp);
  }
  EdlNosLine fresh = ParseLine(digits + " " + std::string(1, letter ? letter : ' '));
  // Every old line of the same EDL goes; the new one stands before the first
  // line that does not compare below it.
  std::vector<EdlNosLine> out;
  bool placed = false;
  for (const EdlNosLine& l : lines) {
    if (l.text.compare(0, 3, digits) == 0 && l.text.size() >= 3) continue;
    // In a sorted list this keeps the order: "015 D" goes between "010 D" and "020 D".
    if (!placed && l.text >= fresh.text) {
      out.push_back(fresh);
      placed = true;
    }
    out.push_back(l);
  }
  if (!placed) out.push_back(fresh);
  return Rewrite(out, exists);
}

bool EdlNosUpdateNumber(int16_t n, char letter) {
  char line[6];
  // Numbers wrap to three digits, so 1012 updates the line for 012.
  snprintf(line, sizeof line, "%03u  ", unsigned(n) % 1000u);
  return EdlNosUpdate(line, letter);
}

bool EdlNosRemove(const char* digits) {
  std::vector<EdlNosLine> lines;
  bool exists;
  if (!ReadFrom(kList, &lines, &exists)) {
    EdlFileErrorBox(DosFlastError());
    return false;
  }
  if (!exists) {
    bool temp;
    ReadFrom(kTemp, &lines, &temp);
    // With neither file present there is nothing to remove, which counts as success.
    if (!temp) return true;
  }
  std::string d(digits, strnlen(digits, 3));
  std::vector<EdlNosLine> out;
  for (const EdlNosLine& l : lines)
    if (l.text.compare(0, 3, d) != 0) out.push_back(l);
  return Rewrite(out, exists);
}

// Kind 1 takes letters 'D' and 'S', any other kind takes the rest, and an EDL without a line
// (letter 0) matches both.
bool EdlNosKindMatches(char letter, int kind) {
  if (letter == 0) return true;
  bool prep = letter == 'D' || letter == 'S';
  return kind == 1 ? prep : !prep;
}

std::vector<int16_t> EdlNosListEdls(uint8_t drive, int kind) {
  std::vector<int16_t> numbers;
  std::string pattern;
  // Drive 1 is A, so 3 gives "C:"; 0 searches the current drive.
  if (drive) pattern = std::string(1, char('A' + drive - 1)) + ":";
  pattern += "reel???.dbf";
  std::vector<EdlNosLine> lines;
  EdlNosRead(&lines);
  DosDta dta;
  for (int rc = DosFindFirst(pattern.c_str(), 0, &dta); rc == 0; rc = DosFindNext(&dta)) {
    // DOS puts the found name at offset 30 of the transfer area; the digits follow the four
    // letters of "reel". The wildcards accept other characters too, hence the digit test.
    const char* name = reinterpret_cast<const char*>(dta.bytes + 30);
    if (!isdigit(uint8_t(name[4])) || !isdigit(uint8_t(name[5])) || !isdigit(uint8_t(name[6]))) continue;
    int16_t n = int16_t((name[4] - '0') * 100 + (name[5] - '0') * 10 + (name[6] - '0'));
    char letter = 0;
    for (const EdlNosLine& l : lines)
      if (l.number == n) {
        // The first line for a number wins, as in EdlNosLetter.
        letter = l.letter;
        break;
      }
    if (EdlNosKindMatches(letter, kind)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  // `unique` drops only adjacent repeats, so the sort must come first.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
