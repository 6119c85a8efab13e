/*
 * Converts between a line of mix-point text and four 32-bit numbers; the bounded reader passes
 * each line it gets to the parser and reports end, point or malformed.
 */
#include "editor/ed_mix_line.h"

#include <cctype>
#include <climits>
#include <vector>

#include "editor/ed_files.h"
#include "editor/ed_number.h"

bool EdParseMixLine(const char* text, EdMixLine* out) {
  const char* p = text;
  // All four numbers are scanned before any is stored, so a failed parse leaves *out untouched.
  int64_t v[4];
  for (int64_t& x : v)
    if (!EdScanNumber(&p, &x)) return false;
  out->time = EdClamp32(v[0]);
  out->level = EdClamp32(v[1]);
  out->pan = EdClamp32(v[2]);
  out->fade = EdClamp32(v[3]);
  return true;
}

std::string EdFormatMixLine(const EdMixLine& l) {
  return std::to_string(l.time) + " " + std::to_string(l.level) + " " + std::to_string(l.pan) + " " +
         std::to_string(l.fade) + "\n";
}

EdMixRead EdReadMixLine(DosFile* f, int bound, EdMixLine* out) {
  std::vector<char> buf(size_t(bound) + 1);
  EdLine r = EdReadLine(f, buf.data(), bound);
  if (r == EdLine::kEnd) return EdMixRead::kEnd;
  if (r == EdLine::kLong || !EdParseMixLine(buf.data(), out)) return EdMixRead::kMalformed;
  return EdMixRead::kPoint;
}
