// The SupePXR settings the shell hands to the SupePXR program: "spxr.cfg"
// in the current directory (the job), six lines, each read as text up to
// its line end:
//
//   line  value                                   default
//   1     an integer                              0
//   2     a drive letter (its first character)    'D'
//   3     an integer, written as 0                0
//   4     automatic flag: 1 when "Do all steps    0
//         automatically?" was answered Yes
//   5     an integer                              1 (0 when the file lacks the line)
//   6     a drive letter                          'D' (also when the line is missing)
//
// Integers are read as decimal numbers (a sign, then digits; what follows
// is ignored; a value outside 16 bits is taken at the nearer end); a
// letter line that is empty keeps its default. The file is written whole
// under a temporary name that then takes its place, with DOS line ends.
#pragma once
#include <cstdint>

struct SpxrSettings {
  int16_t first = 0;
  char drive = 'D';
  int16_t third = 0;
  int16_t automatic = 0;
  int16_t fifth = 1;
  char drive2 = 'D';
};

// The settings of this program, at their defaults until loaded.
SpxrSettings& AsmSpxr();
// Reads `path` (default "spxr.cfg") when it exists: true when it was read.
bool AsmSpxrLoad(SpxrSettings* s = &AsmSpxr(), const char* path = "spxr.cfg");
// Writes the settings: true when the file took its place whole.
bool AsmSpxrSave(const SpxrSettings* s = &AsmSpxr(), const char* path = "spxr.cfg");
