// One line of an overlay-track file ("REEL%03d.OVL", its undo and recovery
// companions and "MOVE.OVL"): fourteen values in the form
// "%lu: %d (%d, %d) %d (%d, %d) %d %d (%d, %d) %d %d %d", read as the C
// library reads that format (a blank matches any run of blanks, other
// characters must match). The one reader and writer of the line for the
// editor, the shell and the player's tools; the caller gives the longest
// line it keeps.
#pragma once
#include <cstdint>
#include <string>

struct DosFile;

struct EdOverlayLine {
  int64_t start;  // as written (unsigned)
  int16_t picture;
  int16_t startX, startY;
  int16_t travelIn;
  int16_t middleX, middleY;
  int16_t hold;
  int16_t travelOut;
  int16_t endX, endY;
  int16_t transition;
  int16_t inDuration;
  int16_t outDuration;
};

// How many of the fourteen values `text` gives (a value outside the 16-bit
// range, or a start outside 0 to 2^32 - 1, ends the count).
int EdParseOverlayLine(const char* text, EdOverlayLine* out);
// The line with "\n"; the picture is written modulo 3500 (999 stays).
std::string EdFormatOverlayLine(const EdOverlayLine& line);

enum class EdOverlayRead {
  kEnd,        // no more lines
  kEvent,      // a legal line, in *out
  kMalformed,  // fewer than fourteen values, or longer than the bound
  kIllegal,    // a start above 2^31 - 1, a negative phase, or an end past
               // 2^31 - 1
};
EdOverlayRead EdReadOverlayLine(DosFile* f, int bound, EdOverlayLine* out);
// The event's length: travel-in + hold + travel-out.
inline int32_t EdOverlayLength(const EdOverlayLine& l) { return int32_t(l.travelIn) + l.hold + l.travelOut; }

// The longest line the editor keeps.
constexpr int kEdOverlayLineBound = 199;
