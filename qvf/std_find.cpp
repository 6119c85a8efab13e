// Finding a named file: the name as given, then the directories of its
// directory-kind variable, else VROOT with the kind's default subdirectory.
// Every failed try is dropped from the error log (the count is saved and
// restored), so a search that finds nothing leaves the log as it was.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/std_file_internal.h"

namespace {

int16_t ErrCount() {
  int16_t n = 0;
  StdErrGet(1, 0, &n);
  return n;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

void CopyOut(char* full, const std::string& path) {
  if (!full) return;
  std::snprintf(full, StdPathMax + 1, "%s", path.c_str());
}

// dir + "\" + name, without doubling a separator the directory ends with.
std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + "\\" + name;
}

}  // namespace

// An exact, case-sensitive match in the table wins; another kind only loses a leading v or V, so
// VXYZ gives XYZ. That fallback points into kind and lives no longer than it.
const char* StdKindSubdir(const char* kind) {
  static const struct {
    const char* kind;
    const char* sub;
  } table[] = {{"VROOT", "\\v"},       {"VAUD", "aud"},        {"VQF", "qf"},       {"VDEMO", "demo"},
               {"VDOC", "doc"},        {"VSAMP", "doc\\samp"}, {"VETC", "etc"},     {"VVID", "vid"},
               {"VFONT", "vid\\font"}, {"VIM", "vid\\im"},     {"VINC", "vid\\inc"}};
  for (const auto& t : table)
    if (std::strcmp(kind, t.kind) == 0) return t.sub;
  return (kind[0] == 'v' || kind[0] == 'V') ? kind + 1 : kind;
}

// A variable of the kind's own is used as it stands, even when it holds only blanks and so gives
// no directory; the default subdirectory is joined only to VROOT's entries. With VROOT at
// c:\v;d:\w, VQF gives c:\v\qf and d:\w\qf.
int StdKindDirs(const char* kind, char out[][StdPathMax + 1], int max) {
  std::string list;
  bool own = false;
  if (const char* v = StdGetEnv(kind)) {
    list = TrimRight(v);
    own = true;
  } else {
    const char* root = StdGetEnv("VROOT");
    list = TrimRight(root ? root : "\\v");
  }
  int n = 0;
  size_t start = 0;
  // The last entry ends at the list's length, so start then passes it and the loop stops; empty
  // entries, as in a;;b, are skipped.
  while (start <= list.size() && n < max) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = TrimRight(list.substr(start, end - start));
    if (!dir.empty()) {
      std::string path = own ? dir : Join(dir, StdKindSubdir(kind));
      if (path.size() < StdPathMax) std::snprintf(out[n++], StdPathMax + 1, "%s", path.c_str());
    }
    start = end + 1;
  }
  return n;
}

int StdOpenFull(const char* path, int flags, int perm, char* full) {
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string whole;
  // With both a colon and a backslash the path goes to DOS as it stands; otherwise the missing
  // drive or directory is filled in below.
  if (p.find('\\') != std::string::npos && p.find(':') != std::string::npos) {
    whole = p;
  } else {
    uint8_t drive = DosGetDrive();  // 0 = A:
    std::string rest = p;
    if (p.size() >= 2 && p[1] == ':') {
      // Setting bit 5 folds the letter to lower case: 'C' becomes 'c', giving drive 2.
      drive = uint8_t((p[0] | 0x20) - 'a');
      rest = p.substr(2);
    }
    std::string letter(1, char('A' + drive));
    if (!rest.empty() && rest[0] == '\\') {
      whole = letter + ":" + rest;
    } else {
      char cwd[64] = {0};
      // DosGetCwd takes drives counted from 1, one more than drive holds. If it fails, the root is
      // assumed.
      if (DosGetCwd(uint8_t(drive + 1), cwd) != 0) cwd[0] = 0;
      // The directory comes without drive or leading backslash, so both are added; for the root it
      // is empty and the separator after it is left out.
      whole = letter + ":\\" + (cwd[0] ? std::string(cwd) + "\\" : std::string()) + rest;
    }
  }
  if (whole.size() > StdPathMax) return -1;
  uint16_t dh = 0;
  int e = StdDosOpen(whole.c_str(), flags, perm, &dh);
  if (e != 0) {
    StdRtlSetDosError(e);
    StdErrLog(StdErrDos);
    return -1;
  }
  CopyOut(full, whole);
  return dh;
}

int StdFindOpen(const char* name, int flags, const char* ext, const char* kind, char* full, int perm) {
  if (StdNameCheck(name) != StdOk) {
    StdErrLog(StdErrOpen);
    return -1;
  }
  int16_t saved = ErrCount();
  std::string n(name);
  if (ext && *ext) {
    size_t dot = n.rfind('.');
    // A dot counts only in the last path part: dir.x\file still gets the default extension, while
    // a name ending in a dot gets none.
    bool has_ext = dot != std::string::npos && n.find_first_of("\\/", dot) == std::string::npos;
    if (!has_ext) {
      if (ext[0] != '.') n += '.';
      n += ext;
    }
  }
  bool searchable = true;
  // A name that is too long, with or without the extension, is tried once as given and not
  // searched for.
  if (std::strlen(name) >= StdPathMax || n.size() >= StdPathMax) {
    n = name;
    searchable = false;
  }
  int dh = StdOpenFull(n.c_str(), flags, perm, full);
  bool bare = n.find_first_of("\\/:") == std::string::npos;
  // Write-only opens skip the directories, so a new output file lands where the name says and not
  // in a search directory.
  if (dh < 0 && searchable && kind && bare && (flags & StdOAccess) != StdOWrOnly) {
    char dirs[16][StdPathMax + 1];
    int count = StdKindDirs(kind, dirs, 16);
    for (int i = 0; i < count && dh < 0; ++i) {
      std::string path = Join(dirs[i], n);
      if (path.size() >= StdPathMax) continue;
      // For read-write the file must already exist and be writable here, else StdOCreat could
      // create it in a search directory.
      if ((flags & StdOAccess) == StdORdWr && DosAccess(path.c_str(), 2) != 0) continue;
      dh = StdOpenFull(path.c_str(), flags, perm, full);
    }
  }
  // Done after a success too, since earlier tries may have logged their failures.
  StdErrSet(3, saved);
  return dh;
}

DosFile* StdFopen(const char* name, const char* mode, const char* ext, const char* kind, char* full) {
  if (!name || !mode || !*mode) return nullptr;
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 't') == nullptr && std::strchr(mode, 'b') != nullptr;
  char found[StdPathMax + 1] = {0};
  int flags;
  char letter = mode[0];
  switch (letter) {
    case 'r':
      flags = plus ? StdORdWr : StdORdOnly;
      break;
    case 'w':
      flags = (plus ? StdORdWr : StdOWrOnly) | StdOCreat | StdOTrunc;
      break;
    case 'a': {
      // An existing file is looked up as for reading, and the path found used.
      int dh = StdFindOpen(name, StdORdOnly, ext, kind, found, 0);
      if (dh >= 0) {
        DosClose(uint16_t(dh));
        // found holds a drive and a backslash, so the second StdFindOpen does not search the
        // directories again.
        name = found;
      }
      flags = (plus ? StdORdWr : StdOWrOnly) | StdOCreat | StdOAppend;
      break;
    }
    case 'c':
      if (plus) return nullptr;
      flags = StdOWrOnly | StdOCreat | StdOExcl;
      letter = 'w';
      break;
    default:
      return nullptr;
  }
  // name may point at found, which the call below also fills, so it gets a copy.
  std::string nm(name);
  int dh = StdFindOpen(nm.c_str(), flags | (binary ? StdOBinary : StdOText), ext, kind, found, StdSRead | StdSWrite);
  if (dh < 0) return nullptr;
  // This open has done the creating, truncating or exclusive check; only the path is carried on to
  // DosFopen.
  DosClose(uint16_t(dh));
  // The stream is opened on the path the search found ("w" for 'c': the new
  // file is empty already).
  std::string m(1, letter);
  if (plus) m += "+";
  m += binary ? "b" : "t";
  DosFile* f = DosFopen(found, m.c_str());
  if (f) CopyOut(full, found);
  return f;
}
