// machine.ini and the other key-and-value files of the platform.
//   [section]
//   key = value      ; comment
// Sections and keys are case-insensitive; a key may appear once a section.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct IniEntry {
  std::string section;  // lower case
  std::string key;      // lower case
  std::string value;
  int line = 0;
};

struct IniFile {
  std::string path;
  std::vector<IniEntry> entries;
  std::vector<std::string> sections;  // in file order, lower case
};

// Parses `text`. On a bad line returns false with `error` as
// "<path>:<line>: <reason>".
bool IniParse(const std::string& text, const std::string& path, IniFile* out, std::string* error);
bool IniLoad(const std::string& path, IniFile* out, std::string* error);

const IniEntry* IniFind(const IniFile& ini, const std::string& section, const std::string& key);
std::string IniGet(const IniFile& ini, const std::string& section, const std::string& key,
                   const std::string& def);
// Integers in decimal, or hex with 0x or a trailing h; sizes may end in K or
// M. A value that is present but malformed is an error with its line.
bool IniGetInt(const IniFile& ini, const std::string& section, const std::string& key,
               int64_t def, int64_t* out, std::string* error);
bool IniGetBool(const IniFile& ini, const std::string& section, const std::string& key,
                bool def, bool* out, std::string* error);
// An integer that must lie in [lo, hi]: a value outside is an error with its
// line, like a malformed one.
bool IniGetIntIn(const IniFile& ini, const std::string& section, const std::string& key, int64_t def,
                 int64_t lo, int64_t hi, int64_t* out, std::string* error);
// "<path>:<line>: " of an entry, for the messages of settings checks.
std::string IniWhere(const IniFile& ini, const IniEntry& e);
// Every key of a section, in file order.
std::vector<const IniEntry*> IniSection(const IniFile& ini, const std::string& section);
bool IniHasSection(const IniFile& ini, const std::string& section);

// `text` with `key` of `section` set to `value`: the key's line is replaced,
// or added at the end of the section, or a new section is appended.
std::string IniTextSet(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& value);
// `text` without the line of `key` in `section` (unchanged when it has none).
std::string IniTextRemove(const std::string& text, const std::string& section, const std::string& key);
