// One line of a mix-point file ("AUD%1d%03d.MIX" and its undo, recovery and
// lift companions): time, level, pan and fade flag as four decimal numbers,
// "%ld %d %d %d". The one reader and writer of the line for the editor and
// the shell; the caller gives the longest line it keeps.
#pragma once
#include <cstdint>
#include <string>

struct DosFile;

struct EdMixLine {
  int32_t time;
  int32_t level;
  int32_t pan;
  int32_t fade;
};

// The four numbers at the start of `text` (blanks before each, a sign
// allowed, digits; values beyond 32 bits held at the ends). False when the
// text does not start with four numbers.
bool EdParseMixLine(const char* text, EdMixLine* out);
// "time level pan fade\n".
std::string EdFormatMixLine(const EdMixLine& line);

enum class EdMixRead {
  kEnd,        // no more lines
  kPoint,      // a line of four numbers, in *out
  kMalformed,  // a line without four numbers, or longer than the bound
};
// Reads one line of at most `bound` characters (a longer one is consumed
// whole and is malformed).
EdMixRead EdReadMixLine(DosFile* f, int bound, EdMixLine* out);

// The longest line the editor keeps.
constexpr int kEdMixLineBound = 199;
