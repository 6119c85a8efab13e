// DOS names and canonical paths (see dos_names.h).
#include "platform/dos/dos_names.h"

#include <cstring>
#include <vector>

namespace {

// Converts between the names people type, the fixed 11-character form of directory entries, and
// full paths from the root. DosNameTo11 upper-cases, pads and checks a single name, and
// DosCanonPath applies it to each part of a path after resolving the drive, the current directory
// and the dots. Host names take a stricter route that refuses what would have to be cut. The
// canonical paths that result can be taken apart and rebuilt with the last three functions.
uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c; }

// Fills `n` places of `out` from `part`: '*' fills the rest with '?'.
// False for a bad character.
bool FillPart(const std::string& part, char* out, size_t n, bool allow_wild) {
  std::memset(out, ' ', n);
  size_t k = 0;
  for (size_t i = 0; i < part.size() && k < n; ++i) {
    uint8_t c = Upper(uint8_t(part[i]));
    if (c == '*') {
      if (!allow_wild) return false;
      while (k < n) out[k++] = '?';
      return true;
    }
    if (c == '?') {
      if (!allow_wild) return false;
    } else if (!DosNameChar(c)) {
      return false;
    }
    out[k++] = char(c);
  }
  // Characters past the cut still have to be valid.
  for (size_t i = n; i < part.size(); ++i) {
    uint8_t c = Upper(uint8_t(part[i]));
    if (c == '*' || c == '?') {
      if (!allow_wild) return false;
    } else if (!DosNameChar(c)) {
      return false;
    }
  }
  return true;
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

}  // namespace

bool DosNameChar(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c >= 128) return true;
  // strchr also finds the terminating zero, so 0 has to be excluded by hand. Lower-case letters
  // fail, so callers convert them first.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool DosNameTo11(const std::string& raw, char out11[11], bool allow_wild) {
  std::string name = TrimRight(raw);
  // The dot entries would fail the empty-base test below, so they are stored as they are, padded
  // with spaces.
  if (name == "." || name == "..") {
    std::memset(out11, ' ', 11);
    std::memcpy(out11, name.data(), name.size());
    return true;
  }
  size_t dot = name.find('.');
  std::string base = TrimRight(name.substr(0, dot));
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // ".TXT" and "A.B.C" are refused, but "FOO." passes with an empty extension. Long parts are cut:
  // "readme.text" becomes "README  TEX".
  if (base.empty() || ext.find('.') != std::string::npos) return false;
  return FillPart(base, out11, 8, allow_wild) && FillPart(ext, out11 + 8, 3, allow_wild);
}

std::string Dos11ToName(const char in11[11]) {
  std::string base(in11, 8), ext(in11 + 8, 3);
  base = TrimRight(base);
  ext = TrimRight(ext);
  return ext.empty() ? base : base + "." + ext;
}

bool DosMatch11(const char pattern11[11], const char name11[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern11[i] != '?' && pattern11[i] != name11[i]) return false;
  return true;
}

void DosApplyTemplate11(const char src11[11], const char tmpl11[11], char out11[11]) {
  for (int i = 0; i < 11; ++i) out11[i] = tmpl11[i] == '?' ? src11[i] : tmpl11[i];
}

bool DosHasWild11(const char name11[11]) { return std::memchr(name11, '?', 11) != nullptr; }

bool DosHostNameTo11(const std::string& host, char out11[11]) {
  if (host == "." || host == "..") return false;
  size_t dot = host.find('.');
  std::string base = host.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : host.substr(dot + 1);
  // Cutting is refused here because two long host names could end up as the same DOS name.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // "FOO." would become the same 11 characters as "FOO".
  if (dot != std::string::npos && ext.empty()) return false;
  // A second dot or a space is caught here, as neither is a valid name character.
  for (char c : base + ext)
    if (!DosNameChar(Upper(uint8_t(c)))) return false;
  return DosNameTo11(host, out11, false);
}

int DosCanonPath(const std::string& path, uint8_t cur_drive, DosCwdFn cwd, bool allow_wild,
                 uint8_t* drive, std::string* canon) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  uint8_t d = cur_drive;
  if (p.size() >= 2 && p[1] == ':') {
    uint8_t letter = Upper(uint8_t(p[0]));
    if (letter < 'A' || letter > 'Z') return 0x0F;
    d = uint8_t(letter - 'A');
    p = p.substr(2);
  }
  std::vector<std::string> parts;
  // A path without a leading backslash starts from the current directory of its own drive, so
  // "D:X" uses D:'s and not the current drive's.
  if (p.empty() || p[0] != '\\') {
    std::string base = cwd(d);
    size_t i = 0;
    while (i < base.size()) {
      size_t j = base.find('\\', i);
      if (j == std::string::npos) j = base.size();
      if (j > i) parts.push_back(base.substr(i, j - i));
      i = j + 1;
    }
  }
  std::vector<std::string> comps;
  {
    size_t i = 0;
    while (i <= p.size()) {
      size_t j = p.find('\\', i);
      if (j == std::string::npos) j = p.size();
      // Empty pieces are dropped, so doubled and trailing backslashes do no harm.
      if (j > i) comps.push_back(p.substr(i, j - i));
      i = j + 1;
    }
  }
  for (size_t k = 0; k < comps.size(); ++k) {
    bool last = k + 1 == comps.size();
    std::string c = TrimRight(comps[k]);
    if (c == ".") continue;
    if (c == "..") {
      // From "\A\B", "..\c.txt" gives "\A\C.TXT"; climbing above the root is error 3.
      if (parts.empty()) return 3;
      parts.pop_back();
      continue;
    }
    char n11[11];
    // Wildcards are accepted only in the last component, never in a directory on the way.
    if (!DosNameTo11(c, n11, allow_wild && last)) return 3;
    parts.push_back(Dos11ToName(n11));
  }
  std::string out;
  for (const std::string& part : parts) out += "\\" + part;
  if (out.empty()) out.push_back('\\');
  // Both outputs are written only after this last check, so a failed call leaves them untouched.
  if (out.size() > kDosMaxPath) return 3;
  *drive = d;
  *canon = out;
  return 0;
}

std::string DosCanonDir(const std::string& canon) {
  size_t k = canon.rfind('\\');
  // The parent of "\FOO" is the root, which must keep its backslash instead of becoming empty.
  if (k == 0 || k == std::string::npos) return "\\";
  return canon.substr(0, k);
}

std::string DosCanonLeaf(const std::string& canon) {
  size_t k = canon.rfind('\\');
  return k == std::string::npos ? canon : canon.substr(k + 1);
}

std::string DosCanonJoin(const std::string& dir, const std::string& leaf) {
  // The root already ends in a backslash; adding another would break the canonical form.
  if (dir.empty() || dir == "\\") return "\\" + leaf;
  return dir + "\\" + leaf;
}
