/*
 * Turns one line of an overlay-track file into an EdOverlayLine and back. Reading fetches a line
 * within the caller's bound, walks it against kForm, then checks the numbers. Formatting spells
 * the same pattern out for snprintf, so kForm and that format string must change together.
 */
#include "editor/ed_overlay_line.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "editor/ed_files.h"
#include "editor/ed_number.h"

namespace {

constexpr const char* kForm = "%: % (%, %) % (%, %) % % (%, %) % % %";

}  // namespace

int EdParseOverlayLine(const char* text, EdOverlayLine* out) {
  // Targets of values 2 to 14 in file order; start is wider and stored apart, hence the index
  // count - 1.
  int16_t* words[13] = {&out->picture, &out->startX,    &out->startY, &out->travelIn,   &out->middleX,
                        &out->middleY, &out->hold,      &out->travelOut, &out->endX,    &out->endY,
                        &out->transition, &out->inDuration, &out->outDuration};
  const char* p = text;
  int count = 0;
  for (const char* f = kForm; *f; ++f) {
    if (*f == ' ') {
      while (isspace(uint8_t(*p))) ++p;
    } else if (*f == '%') {
      int64_t v = 0;
      if (!EdScanNumber(&p, &v)) return count;
      if (count == 0) {
        // For example, -1 becomes 4294967295, which parses but is then refused by
        // EdReadOverlayLine as above INT32_MAX.
        if (v < 0) v += int64_t(1) << 32;  // "%lu" takes a minus sign modulo 2^32
        if (v < 0 || v > int64_t(UINT32_MAX)) return count;
        out->start = v;
      } else {
        if (v < INT16_MIN || v > INT16_MAX) return count;
        *words[count - 1] = int16_t(v);
      }
      ++count;
    } else if (*p == *f) {
      ++p;
    } else {
      return count;
    }
  }
  return count;
}

std::string EdFormatOverlayLine(const EdOverlayLine& l) {
  char line[160];
  int picture = l.picture == 999 ? 999 : l.picture % 3500;
  std::snprintf(line, sizeof line, "%lu: %d (%d, %d) %d (%d, %d) %d %d (%d, %d) %d %d %d\n",
                static_cast<unsigned long>(l.start), picture, l.startX, l.startY, l.travelIn, l.middleX, l.middleY,
                l.hold, l.travelOut, l.endX, l.endY, l.transition, l.inDuration, l.outDuration);
  return line;
}

EdOverlayRead EdReadOverlayLine(DosFile* f, int bound, EdOverlayLine* out) {
  std::vector<char> buf(size_t(bound) + 1);
  EdLine r = EdReadLine(f, buf.data(), bound);
  if (r == EdLine::kEnd) return EdOverlayRead::kEnd;
  // Values before a mismatch are already stored, so *out is meaningful only with kEvent.
  if (r == EdLine::kLong || EdParseOverlayLine(buf.data(), out) < 14) return EdOverlayRead::kMalformed;
  // The sum is 64-bit and cannot wrap: start 2147483600 with phases 10, 30, 10 ends at 2147483650
  // and is illegal.
  if (out->start > INT32_MAX || out->travelIn < 0 || out->hold < 0 || out->travelOut < 0 ||
      out->start + EdOverlayLength(*out) > INT32_MAX)
    return EdOverlayRead::kIllegal;
  return EdOverlayRead::kEvent;
}
