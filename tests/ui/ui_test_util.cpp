/*
 * Writes test files into the host directory behind a machine's drive C:, and turns byte vectors
 * into the strings this takes.
 */
#include "tests/ui/ui_test_util.h"

#include <sys/stat.h>

#include <fstream>

#include "tests/support/test_machine.h"

void PutCFile(const TestMachine& m, const std::string& name, const std::string& bytes) {
  std::string rel = "c/" + name;
  for (char& c : rel)
    if (c == '\\') c = '/';
  size_t slash = rel.rfind('/');
  // A root file, "c/F.ICN", has its slash at 1 and needs no directory.
  if (slash > 1) mkdir(m.Path(rel.substr(0, slash)).c_str(), 0777);
  std::ofstream(m.Path(rel), std::ios::binary) << bytes;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
