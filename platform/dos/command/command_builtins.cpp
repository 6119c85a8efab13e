// COMMAND's built-in commands on files and directories.
#include <cstdio>
#include <cstring>

#include "platform/dos/command/command.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/le.h"

namespace {

// Carries out COMMAND's built-ins by turning argument lists into DOS file calls, printing messages
// through CmdLine and giving 0 or 1. COPY, DEL and REN first gather the matching names and only
// then act on them, so their own changes to the directory cannot disturb the search. A search
// returns bare names, so the directory part of the pattern is split off and joined to each name
// again. DIR prints while it searches, since it changes nothing.
bool HasWild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The directory part of a path as typed, with its separator ("A:", "C:\JOB\",
// "" for none).
std::string DirPart(const std::string& path) {
  // The separator stays on, which lets Join put a name straight behind it: "C:\JOB\A.TXT" gives
  // "C:\JOB\" and "A:X" gives "A:".
  size_t k = path.find_last_of("\\/:");
  return k == std::string::npos ? "" : path.substr(0, k + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  // A bare "A:" gets no backslash. "A:X" is a file in the current directory of A, while "A:\X"
  // would be one in its root.
  if (last == '\\' || last == '/' || last == ':') return dir + name;
  return dir + "\\" + name;
}

// Names of plain files matching `pattern`; a directory stands for all its
// files.
std::vector<std::string> Expand(std::string* pattern) {
  // The caller's pattern is rewritten too, because it takes DirPart of it afterwards. "C:\JOB"
  // becomes "C:\JOB\*.*" and so yields "C:\JOB\"; left as typed it would yield "C:\" and the names
  // would be looked for there.
  if (!HasWild(*pattern) && DosIsDir(pattern->c_str())) *pattern = Join(*pattern, "*.*");
  std::vector<std::string> names;
  DosDta dta;
  // Attribute 0 keeps directories, hidden and system files out of the search. Any error ends the
  // loop, so an empty list can also mean a bad path.
  for (int rc = DosFindFirst(pattern->c_str(), 0, &dta); rc == 0; rc = DosFindNext(&dta))
    names.emplace_back(reinterpret_cast<const char*>(dta.bytes + 30));
  return names;
}

// Works on the blank-padded 8+3 form, where each '?' position takes the character of the source
// name: "A.TXT" with "*.BAK" gives "A.BAK". If either name does not convert, the template comes
// back unchanged.
std::string ApplyTemplate(const std::string& name, const std::string& tmpl) {
  char src[11], t[11], out[11];
  if (!DosNameTo11(name, src, false) || !DosNameTo11(tmpl, t, true)) return tmpl;
  DosApplyTemplate11(src, t, out);
  return Dos11ToName(out);
}

// Drops any two-character argument that starts with '/', whatever the letter, and acts on none of
// them. A longer one such as "/VX" stays and counts as a file name.
std::vector<std::string> NoSwitches(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args)
    if (a.size() != 2 || a[0] != '/') out.push_back(a);
  return out;
}

// Copies one file (appending when `append`). 0, or a message for the user.
std::string CopyFile(const std::string& from, const std::string& to, bool append) {
  std::string f1, f2;
  // Compared before anything is opened, because creating the target would empty the source. When a
  // path does not resolve, the opens below report the trouble.
  if (DosFullPath(from.c_str(), &f1) == 0 && DosFullPath(to.c_str(), &f2) == 0 && f1 == f2)
    return "File cannot be copied onto itself";
  uint16_t in, out;
  if (DosOpen(from.c_str(), 0, &in) != 0) return "File not found - " + from;
  int rc;
  if (append) {
    rc = DosOpen(to.c_str(), 1, &out);
    uint32_t pos;
    // Method 2 seeks from the end of the file, so the new data follows what earlier calls wrote.
    if (rc == 0) DosSeek(out, 0, 2, &pos);
  } else {
    rc = DosCreate(to.c_str(), 0, &out);
  }
  if (rc != 0) {
    DosClose(in);
    return rc == 3 ? "Invalid path" : rc == 0x15 ? "Drive not ready" : "Access denied";
  }
  // One buffer shared by all calls, so CopyFile must not be entered twice at once. Its size has to
  // fit the 16-bit count of DosRead.
  static char buf[0x8000];
  std::string error;
  for (;;) {
    uint16_t n = 0, w = 0;
    if (DosRead(in, buf, sizeof buf, &n) != 0) {
      error = "Read fault";
      break;
    }
    if (n == 0) break;
    // DOS reports a full disk as a successful write of fewer bytes than asked, so the count is
    // checked as well as the result.
    if (DosWrite(out, buf, n, &w) != 0 || w < n) {
      error = "Insufficient disk space";
      break;
    }
  }
  uint16_t t, d;
  // A plain copy takes over the source's time stamp; this needs both handles still open. An
  // appended part sets none.
  if (error.empty() && !append && DosGetFileTime(in, &t, &d) == 0) DosSetFileTime(out, t, d);
  DosClose(in);
  DosClose(out);
  // Only a file created by this call is removed. After a failed append the target also holds
  // earlier sources, so it stays.
  if (!error.empty() && !append) DosDelete(to.c_str());
  return error;
}

}  // namespace

int CmdCopy(const std::vector<std::string>& raw) {
  std::vector<std::string> args = NoSwitches(raw);
  if (args.empty() || args.size() > 2) {
    CmdLine(args.empty() ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  // Expand may change src, while args[0] keeps what the user typed for the messages and the
  // wildcard test.
  std::string src = args[0];
  std::vector<std::string> names = Expand(&src);
  if (names.empty()) {
    CmdLine("File not found - " + args[0]);
    CmdLine("        0 file(s) copied");
    return 1;
  }
  std::string src_dir = DirPart(src);
  std::string dst = args.size() > 1 ? args[1] : "";
  // Where each file goes: a directory (or a bare drive) keeps the name, a
  // template with '?' or '*' takes the source's characters, a plain name is
  // one file that several sources are joined into.
  bool to_dir = dst.empty() || (dst.size() == 2 && dst[1] == ':') || DosIsDir(dst.c_str());
  bool templ = !to_dir && HasWild(DosCanonLeaf(dst));
  // Names are listed for a typed wildcard even if it matches one file, and for a directory that
  // holds more than one.
  bool several = names.size() > 1 || HasWild(args[0]);
  int copied = 0;
  bool failed = false;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string target;
    if (to_dir)
      target = Join(dst, name);
    else if (templ)
      target = Join(DirPart(dst), ApplyTemplate(name, dst.substr(DirPart(dst).size())));
    else
      target = dst;
    // For a plain target name the first source creates the file and the later ones are added to
    // it.
    bool append = !to_dir && !templ && i > 0;
    if (several) CmdLine(Join(src_dir, name));
    std::string error = CopyFile(Join(src_dir, name), target, append);
    if (!error.empty()) {
      CmdLine(error);
      failed = true;
      break;
    }
    // Counts targets, not sources: three files joined into one report 1 file copied.
    if (!append) ++copied;
  }
  char line[48];
  std::snprintf(line, sizeof line, "%9d file(s) copied", copied);
  CmdLine(line);
  return failed || copied == 0 ? 1 : 0;
}

// A file that cannot be deleted is reported and the rest are still tried; one failure makes the
// result 1. A directory name stands for all its plain files, which go without a question.
int CmdDel(const std::vector<std::string>& raw) {
  std::vector<std::string> args = NoSwitches(raw);
  if (args.size() != 1) {
    CmdLine(args.empty() ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  std::string pattern = args[0];
  std::vector<std::string> names = Expand(&pattern);
  if (names.empty()) {
    CmdLine("File not found");
    return 1;
  }
  int rc = 0;
  for (const std::string& name : names) {
    if (DosDelete(Join(DirPart(pattern), name).c_str()) != 0) {
      CmdLine("Access denied - " + name);
      rc = 1;
    }
  }
  return rc;
}

int CmdRen(const std::vector<std::string>& args) {
  // The new name may hold no path, since a file is renamed within its own directory.
  if (args.size() != 2 || args[1].find_first_of("\\/:") != std::string::npos) {
    CmdLine(args.size() < 2 ? "Required parameter missing" : "Invalid parameter");
    return 1;
  }
  std::string pattern = args[0];
  std::vector<std::string> names;
  DosDta dta;
  // Searches directly instead of through Expand, so that a directory name is not taken to mean the
  // files in it.
  for (int rc = DosFindFirst(pattern.c_str(), 0, &dta); rc == 0; rc = DosFindNext(&dta))
    names.emplace_back(reinterpret_cast<const char*>(dta.bytes + 30));
  int rc = 0;
  if (names.empty()) rc = 1;
  std::string dir = DirPart(pattern);
  for (const std::string& name : names) {
    std::string to = ApplyTemplate(name, args[1]);
    // A failure does not stop the other renames; one message after the loop covers them all.
    if (DosRename(Join(dir, name).c_str(), Join(dir, to).c_str()) != 0) rc = 1;
  }
  if (rc) CmdLine("Duplicate file name or file not found");
  return rc;
}

int CmdMd(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    CmdLine("Required parameter missing");
    return 1;
  }
  if (DosMkdir(args[0].c_str()) != 0) {
    CmdLine("Unable to create directory");
    return 1;
  }
  return 0;
}

int CmdRd(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    CmdLine("Required parameter missing");
    return 1;
  }
  if (DosRmdir(args[0].c_str()) != 0) {
    CmdLine("Invalid path, not directory,");
    CmdLine("or directory not empty");
    return 1;
  }
  return 0;
}

int CmdCd(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    CmdLine("Too many parameters");
    return 1;
  }
  const std::string a = args.empty() ? "" : args[0];
  if (a.empty() || (a.size() == 2 && a[1] == ':')) {
    // DosGetCwd takes 0 for the current drive and 1 for A, so "b:" gives 2.
    uint8_t drive = a.empty() ? 0 : uint8_t(std::toupper(uint8_t(a[0])) - 'A' + 1);
    char cwd[64];
    if (DosGetCwd(drive, cwd) != 0) {
      CmdLine("Invalid drive");
      return 1;
    }
    char letter = a.empty() ? char('A' + DosGetDrive()) : char(std::toupper(uint8_t(a[0])));
    // DOS returns the directory without drive or leading backslash, so both are put in front; in a
    // root directory cwd is empty and "C:\" remains.
    CmdLine(std::string(1, letter) + ":\\" + cwd);
    return 0;
  }
  if (DosChdir(a.c_str()) != 0) {
    CmdLine("Invalid directory");
    return 1;
  }
  return 0;
}

int CmdType(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    CmdLine(args.empty() ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  uint16_t h;
  if (DosOpen(args[0].c_str(), 0, &h) != 0) {
    CmdLine("File not found - " + args[0]);
    return 1;
  }
  char buf[4096];
  uint16_t n;
  while (DosRead(h, buf, sizeof buf, &n) == 0 && n > 0) {
    // A Ctrl-Z (1Ah) ends a text file in DOS. What precedes it in the block is shown and reading
    // stops there.
    const char* z = static_cast<const char*>(std::memchr(buf, 0x1A, n));
    CmdOut(std::string(buf, z ? size_t(z - buf) : n));
    if (z) break;
  }
  DosClose(h);
  return 0;
}

namespace {

// "NAME     EXT" of an upper-case DOS name.
void SplitName(const std::string& name, std::string* base, std::string* ext) {
  // In "." and ".." the dot is the name itself, so the whole goes into the base and the extension
  // stays empty.
  size_t dot = name[0] == '.' ? std::string::npos : name.find('.');
  *base = name.substr(0, dot);
  *ext = dot == std::string::npos ? "" : name.substr(dot + 1);
}

}  // namespace

int CmdDir(const std::vector<std::string>& raw) {
  std::vector<std::string> args = NoSwitches(raw);
  if (args.size() > 1) {
    CmdLine("Too many parameters");
    return 1;
  }
  // Widens what was typed: nothing lists all, a directory or "A:" lists its contents, and a name
  // without a dot gets any extension, so "REPORT" searches "REPORT.*".
  std::string pattern = args.empty() ? "*.*" : args[0];
  if (!HasWild(pattern) && (DosIsDir(pattern.c_str()) || (pattern.size() == 2 && pattern[1] == ':')))
    pattern = Join(pattern, "*.*");
  else if (DosCanonLeaf(pattern).find('.') == std::string::npos && !HasWild(pattern))
    pattern += ".*";
  std::string full;
  if (DosFullPath(pattern.c_str(), &full) != 0) {
    CmdLine("Invalid drive specification");
    return 1;
  }
  std::string dir = full.substr(0, full.find_last_of('\\'));
  // Cutting "A:\*.*" at its last backslash leaves "A:", so a root directory gets the backslash
  // back.
  if (dir.size() == 2) dir += "\\";
  CmdLine(std::string(" Volume in drive ") + full[0] + " has no label");
  CmdLine(" Directory of " + dir);
  CmdLine("");
  DosDta dta;
  uint32_t files = 0, bytes = 0;
  // Attribute 10h adds directories to the plain files.
  int rc = DosFindFirst(pattern.c_str(), 0x10, &dta);
  if (rc == 0x15) {
    CmdLine("Drive not ready");
    return 1;
  }
  for (; rc == 0; rc = DosFindNext(&dta)) {
    // Layout of the search record: attribute at 21, time at 22, date at 24, size at 26, name at
    // 30.
    const uint8_t* b = dta.bytes;
    std::string name(reinterpret_cast<const char*>(b + 30)), base, ext;
    SplitName(name, &base, &ext);
    uint16_t time = Get16(b + 22), date = Get16(b + 24);
    uint32_t size = Get32(b + 26);
    // The hour is in the top five bits and the minute in the next six: 6F20h is 13:57 and prints
    // as " 1:57p".
    unsigned hour = time >> 11, minute = (time >> 5) & 63;
    char ampm = hour >= 12 ? 'p' : 'a';
    unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
    char sizefield[16];
    if (b[21] & 0x10)
      std::snprintf(sizefield, sizeof sizefield, "   <DIR>  ");
    else
      std::snprintf(sizefield, sizeof sizefield, " %9u", size);
    char line[96];
    // Years count from 1980, so 25 stands for 2005: (25 + 80) % 100 prints as 05.
    std::snprintf(line, sizeof line, "%-8s %-3s%s %02u-%02u-%02u  %2u:%02u%c", base.c_str(), ext.c_str(), sizefield,
                  (date >> 5) & 15, date & 31, ((date >> 9) + 80) % 100, h12, minute, ampm);
    CmdLine(line);
    // Directories count as files here but add no bytes.
    ++files;
    if (!(b[21] & 0x10)) bytes += size;
  }
  if (files == 0) {
    CmdLine("File not found");
    return 1;
  }
  char line[64];
  std::snprintf(line, sizeof line, "%9u file(s) %10u bytes", files, bytes);
  CmdLine(line);
  uint16_t spc = 0, fc = 0, bps = 0, tc = 0;
  uint8_t drive = uint8_t(full[0] - 'A' + 1);
  if (DosFreeSpace(drive, &spc, &fc, &bps, &tc) == 0) {
    // The cast comes first so that the product is 64 bits wide: 128 * 65535 * 512 is already too
    // large for an int.
    std::snprintf(line, sizeof line, "%28llu bytes free", (unsigned long long)spc * fc * bps);
    CmdLine(line);
  }
  return 0;
}

int CmdVer() {
  CmdLine("");
  CmdLine("DOS Version 5.00");
  CmdLine("");
  return 0;
}
