/*
 * Turns INI text into a flat list of entries and section names, answers typed lookups from it, and
 * edits INI text directly. Parsing stores section and key names in lower case and lookups lower
 * their arguments, so names match in any case while values keep theirs. Numbers and booleans stay
 * text until a getter converts them, so a malformed value is reported only when asked for, with
 * the path and line kept from parsing. The two text editors work on raw lines instead of the
 * parsed form, which keeps comments, blank lines and order.
 */
#include "platform/machine/ini.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// The cast matters because tolower is undefined for negative values, which a plain char above 7Fh
// can be.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A value loses its trailing "; comment" (a ';' after a blank).
std::string StripComment(const std::string& v) {
  // The blank before ';' is required so that a value may contain one: "a;b" stays whole, while "a
  // ;b" becomes "a ". A value that begins with ';' becomes empty.
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == ';' && (i == 0 || std::isspace(static_cast<unsigned char>(v[i - 1])))) return v.substr(0, i);
  return v;
}

std::string Where(const IniEntry& e, const std::string& path) {
  return path + ":" + std::to_string(e.line) + ": ";
}


}  // namespace

// Stops at the first error and returns false with *error set; *out then holds what was read before
// that line. *error is left untouched on success.
bool IniParse(const std::string& text, const std::string& path, IniFile* out, std::string* error) {
  *out = IniFile{};
  out->path = path;
  std::istringstream in(text);
  std::string raw, section;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string s = Trim(raw);
    if (s.empty() || s[0] == ';' || s[0] == '#') continue;
    if (s[0] == '[') {
      // The size test rejects "[]"; s is not empty here, so back() is valid.
      if (s.back() != ']' || s.size() < 3) {
        *error = path + ":" + std::to_string(line) + ": section header must look like [name]";
        return false;
      }
      section = Lower(Trim(s.substr(1, s.size() - 2)));
      if (std::find(out->sections.begin(), out->sections.end(), section) != out->sections.end()) {
        *error = path + ":" + std::to_string(line) + ": section [" + section + "] appears twice";
        return false;
      }
      out->sections.push_back(section);
      continue;
    }
    size_t eq = s.find('=');
    // Since s is trimmed, a '=' at index 0 means there is no key, so stored keys are never empty.
    if (eq == std::string::npos || eq == 0) {
      *error = path + ":" + std::to_string(line) + ": expected 'key = value' or '[section]', found '" + s + "'";
      return false;
    }
    if (section.empty()) {
      *error = path + ":" + std::to_string(line) + ": key outside any [section]";
      return false;
    }
    IniEntry e;
    e.section = section;
    e.key = Lower(Trim(s.substr(0, eq)));
    e.value = Trim(StripComment(s.substr(eq + 1)));
    e.line = line;
    // Checked before the push, so a section and key pair occurs once and IniFind's first match is
    // the only one.
    if (IniFind(*out, e.section, e.key)) {
      *error = path + ":" + std::to_string(line) + ": key '" + e.key + "' appears twice in [" + section + "]";
      return false;
    }
    out->entries.push_back(e);
  }
  return true;
}

bool IniLoad(const std::string& path, IniFile* out, std::string* error) {
  // Binary mode leaves line ends as they are; IniParse drops the '\r' itself.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return IniParse(ss.str(), path, out, error);
}

// The result points into ini.entries, so it is good only while ini lives and its entries are not
// changed.
const IniEntry* IniFind(const IniFile& ini, const std::string& section, const std::string& key) {
  std::string s = Lower(section), k = Lower(key);
  for (const IniEntry& e : ini.entries)
    if (e.section == s && e.key == k) return &e;
  return nullptr;
}

// def stands in only for a missing key; a key with an empty value gives the empty string.
std::string IniGet(const IniFile& ini, const std::string& section, const std::string& key,
                   const std::string& def) {
  const IniEntry* e = IniFind(ini, section, key);
  return e ? e->value : def;
}

// A missing key succeeds with def. A value that is not a number fails and leaves *out as it was.
bool IniGetInt(const IniFile& ini, const std::string& section, const std::string& key, int64_t def,
               int64_t* out, std::string* error) {
  const IniEntry* e = IniFind(ini, section, key);
  if (!e) {
    *out = def;
    return true;
  }
  std::string v = Lower(e->value);
  int64_t mul = 1;
  int base = 10;
  // One prefix or suffix is taken: "0x10" and "10h" give 16, "4k" gives 4096. In "0x1k" the k
  // remains and fails as a digit.
  if (v.size() > 2 && v[0] == '0' && v[1] == 'x') {
    v = v.substr(2);
    base = 16;
  } else if (v.size() > 1 && v.back() == 'h') {
    v.pop_back();
    base = 16;
  } else if (v.size() > 1 && v.back() == 'k') {
    v.pop_back();
    mul = 1024;
  } else if (v.size() > 1 && v.back() == 'm') {
    v.pop_back();
    mul = 1024 * 1024;
  }
  // Only decimal values take a sign, so "-2k" gives -2048 but "-10h" is refused.
  bool neg = base == 10 && !v.empty() && v[0] == '-';
  if (neg) v = v.substr(1);
  int64_t n = 0;
  bool ok = !v.empty();
  for (char c : v) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    // Once n has passed 2^50 a further digit is refused, which keeps n * base + d within int64_t.
    if (d < 0 || n > (int64_t(1) << 50)) {
      ok = false;
      break;
    }
    n = n * base + d;
  }
  if (!ok) {
    *error = Where(*e, ini.path) + "[" + e->section + "] " + e->key + " = '" + e->value + "' is not a number";
    return false;
  }
  *out = (neg ? -n : n) * mul;
  return true;
}

bool IniGetBool(const IniFile& ini, const std::string& section, const std::string& key, bool def, bool* out,
                std::string* error) {
  const IniEntry* e = IniFind(ini, section, key);
  if (!e) {
    *out = def;
    return true;
  }
  std::string v = Lower(e->value);
  if (v == "yes" || v == "on" || v == "true" || v == "1") {
    *out = true;
  } else if (v == "no" || v == "off" || v == "false" || v == "0") {
    *out = false;
  } else {
    *error = Where(*e, ini.path) + "[" + e->section + "] " + e->key + " = '" + e->value + "' is not yes or no";
    return false;
  }
  return true;
}

// Both bounds are inclusive and apply only to a value from the file; def is not checked against
// them. On a range error *out already holds the rejected number.
bool IniGetIntIn(const IniFile& ini, const std::string& section, const std::string& key, int64_t def,
                 int64_t lo, int64_t hi, int64_t* out, std::string* error) {
  if (!IniGetInt(ini, section, key, def, out, error)) return false;
  const IniEntry* e = IniFind(ini, section, key);
  if (e && (*out < lo || *out > hi)) {
    *error = Where(*e, ini.path) + "[" + e->section + "] " + e->key + " = '" + e->value + "' must be from " +
             std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  return true;
}

std::string IniWhere(const IniFile& ini, const IniEntry& e) { return Where(e, ini.path); }

std::vector<const IniEntry*> IniSection(const IniFile& ini, const std::string& section) {
  std::vector<const IniEntry*> r;
  std::string s = Lower(section);
  for (const IniEntry& e : ini.entries)
    if (e.section == s) r.push_back(&e);
  return r;
}

// Looks at the recorded headers, not the entries, so a section without keys counts as present.
bool IniHasSection(const IniFile& ini, const std::string& section) {
  return std::find(ini.sections.begin(), ini.sections.end(), Lower(section)) != ini.sections.end();
}

// Replaces the first matching key line, or else adds one to the section, or else appends a new
// section. The result ends each line with a newline, even if the last one had none.
std::string IniTextSet(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& value) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  std::string want = Lower(section), wkey = Lower(key);
  std::string cur;
  int section_end = -1;  // index after the last line of the wanted section
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string s = Trim(lines[i]);
    if (!s.empty() && s[0] == '[' && s.back() == ']') {
      cur = Lower(Trim(s.substr(1, s.size() - 2)));
      if (cur == want) section_end = int(i) + 1;
      continue;
    }
    if (cur != want) continue;
    // Blank and comment lines do not move the insertion point. With "[a]", "x = 1", "", "[b]", a
    // new key for a goes to index 2, above the blank line that separates the sections.
    if (!s.empty() && s[0] != ';' && s[0] != '#') section_end = int(i) + 1;
    size_t eq = s.find('=');
    if (eq != std::string::npos && Lower(Trim(s.substr(0, eq))) == wkey) {
      // The whole line is rewritten with the caller's spelling of the key, so a trailing comment
      // on it is lost.
      lines[i] = key + " = " + value;
      std::string r;
      for (auto& x : lines) r += x + "\n";
      return r;
    }
  }
  if (section_end < 0) {
    lines.push_back("");
    lines.push_back("[" + section + "]");
    lines.push_back(key + " = " + value);
  } else {
    lines.insert(lines.begin() + section_end, key + " = " + value);
  }
  std::string r;
  for (auto& x : lines) r += x + "\n";
  return r;
}

// Drops every matching key line rather than just the first; the section header stays even when no
// keys are left under it.
std::string IniTextRemove(const std::string& text, const std::string& section, const std::string& key) {
  std::istringstream in(text);
  std::string l, cur, r, want = Lower(section), wkey = Lower(key);
  while (std::getline(in, l)) {
    std::string s = Trim(l);
    if (!s.empty() && s[0] == '[' && s.back() == ']') cur = Lower(Trim(s.substr(1, s.size() - 2)));
    size_t eq = s.find('=');
    bool hit = cur == want && !s.empty() && s[0] != ';' && s[0] != '#' && eq != std::string::npos &&
               Lower(Trim(s.substr(0, eq))) == wkey;
    if (!hit) r += l + "\n";
  }
  return r;
}
