/*
 * Turns directory searches into a heap-allocated array of strings for a list box. One shared
 * builder counts the matches, allocates the array, then searches again and asks a callback for the
 * text of a file. The public builders differ in that callback: the bare name, the number with its
 * label, or the numbered text filtered by the letter in the EDL list. The list owns its pattern
 * and strings, and a failed allocation releases what was built so far.
 */
#include "ui/mn_filelist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edl/edl_nos.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "ui/mn_bars.h"
#include "ui/sys_services.h"
#include "ui/tk_error.h"

namespace {

MnLabelHook g_label = nullptr;

char* Dup(const std::string& s) {
  if (DosFaultHit(kDosFaultAlloc)) return nullptr;
  char* p = static_cast<char*>(malloc(s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The patterns a search walks: one, or one a drive for "*:".
std::vector<std::string> Patterns(const char* pattern) {
  std::vector<std::string> out;
  // "*:\A.EDL" becomes "C:\A.EDL", "D:\A.EDL" and so on to Z:, 24 patterns in all.
  if (pattern[0] == '*' && pattern[1] == ':') {
    for (char d = 'C'; d <= 'Z'; ++d) {
      std::string p = pattern;
      p[0] = d;
      out.push_back(p);
    }
  } else {
    out.push_back(pattern);
  }
  return out;
}

// Reads up to three digits from the fifth character on and stops at the first other character:
// "FILE012.EDL" gives 12, "FILE7.EDL" gives 7. A short name gives 0, because the caller's buffer
// is zero-filled past its end.
int16_t NumberOf(const char* name) {
  int n = 0;
  for (int i = 4; i < 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return int16_t(n);
    n = n * 10 + (name[i] - '0');
  }
  return int16_t(n);
}

std::string Numbered(int16_t number) {
  const char* label = g_label ? g_label(number) : "";
  char entry[kMnNumberedChars + 1];
  // The number and its space take four characters, so a label longer than 31 is cut.
  snprintf(entry, sizeof entry, "%03d %s", int(number), label ? label : "");
  return entry;
}

// Builds the list from the entries `make` gives for the matching files
// (an empty string: the file is left out).
template <class Make>
int Build(MnFileList* list, const char* pattern, int sort, Make make) {
  *list = MnFileList{0, nullptr, nullptr};
  std::vector<std::string> patterns = Patterns(pattern);
  int count = 0;
  for (const std::string& p : patterns) count += SysCountFiles(p.c_str());
  if (count == 0) return 1;
  list->pattern = Dup(pattern);
  // One zeroed slot more than the count keeps a null after the last entry, even when the callback
  // leaves files out.
  list->entries = DosFaultHit(kDosFaultAlloc) ? nullptr : static_cast<char**>(calloc(size_t(count) + 1, sizeof(char*)));
  bool failed = !list->pattern || !list->entries;
  for (const std::string& p : patterns) {
    // The bound on count matters if files appear between the two searches: surplus matches are
    // dropped instead of running over the array.
    for (const char* name = SysFindFirst(p.c_str()); !failed && name && list->count < count; name = SysFindNext()) {
      char cut[kMnFileNameChars + 1] = {};
      memcpy(cut, name, strnlen(name, kMnFileNameChars));
      std::string e = make(cut);
      if (e.empty()) continue;
      char* d = Dup(e);
      if (!d) failed = true;
      else list->entries[list->count++] = d;
    }
  }
  if (failed) {
    MnFreeFileList(list);
    TkSetLastError(kMnErrTypeMemory);
    return -1;
  }
  if (sort) SysSortStrings(const_cast<const char**>(list->entries), list->count);
  return 0;
}

bool HaveDestTape() {
  uint16_t attr;
  return DosGetAttr("DESTTAPE.NOS", &attr) == 0 || DosGetAttr("DESTTAPE.$$$", &attr) == 0;
}

}  // namespace

void MnSetLabelHook(MnLabelHook fn) { g_label = fn; }
MnLabelHook MnGetLabelHook() { return g_label; }

int MnBuildFileList(MnFileList* list, const char* pattern, int sort) {
  return Build(list, pattern, sort, [](const char* name) { return std::string(name); });
}

int MnBuildNumberedList(MnFileList* list, const char* pattern, int sort) {
  return Build(list, pattern, sort, [](const char* name) { return Numbered(NumberOf(name)); });
}

int MnDestTapeMatches(int16_t number, int kind) { return EdlNosKindMatches(EdlNosLetter(number), kind) ? 1 : 0; }

int MnBuildDestTapeList(MnFileList* list, const char* pattern, int kind) {
  *list = MnFileList{0, nullptr, nullptr};
  std::vector<EdlNosLine> lines;
  if (!HaveDestTape() || !EdlNosRead(&lines)) return 0;
  return Build(list, pattern, 1, [&](const char* name) {
    int16_t number = NumberOf(name);
    char letter = 0;
    // With several lines for one number the last one counts; without a line the letter stays 0.
    for (const EdlNosLine& l : lines)
      if (l.number == number) letter = l.letter;
    return EdlNosKindMatches(letter, kind) ? Numbered(number) : std::string();
  });
}

void MnFreeFileList(MnFileList* list) {
  if (!list) return;
  // The null after the last entry ends the walk, so a half-built list can be freed too.
  if (list->entries)
    for (int i = 0; list->entries[i]; ++i) free(list->entries[i]);
  free(list->entries);
  free(list->pattern);
  *list = MnFileList{0, nullptr, nullptr};
}
