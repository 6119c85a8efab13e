// An in-memory file store in place of the DOS for the kit's format tests and
// the fuzz target: files by upper-case name, DOS error codes, an optional
// limit on the bytes all files may hold (a full disk).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dbf/dbf_file.h"

struct MemFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  size_t capacity = SIZE_MAX;  // total bytes before writes come up short
  int year = 2026, month = 12, day = 21;  // today
};

// Puts `store` in place of the kit's file procedures until MemFilesEnd.
void MemFilesBegin(MemFiles* store);
void MemFilesEnd();
