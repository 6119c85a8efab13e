// Sources: the media code of a reel from the shared file table, the
// "Select QVF File" lines, and the source catalog of the picture pages
// (clips of the job's scene log).
//
// EdSourceDesc, one clip of the catalog (54 bytes):
//
//   OFFSET SIZE FIELD    DESCRIPTION
//        0    2 reel     0 or less: none
//        2    4 in       PLAYIN
//        6    4 out      PLAYOUT
//       10    4 current  current frame (starts at in)
//       14   40 text     at most 39 characters and a terminating zero
//
// Four descriptions form a catalog page (216 bytes); the four being worked
// on lie in gEdCatalogPage, all pages in logical pages 14-17 of the main
// handle (the catalog bank), page p at byte 216 x p, at most 300 pages
// (1200 clips). Clip 0 of every catalog is black (999, 0, 108000, "Black
// Video").
//
// The scene log is read from its first record in LOGKEY order, both to
// build a catalog and to continue one (the new clips follow the present
// ones).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

struct EdSourceDesc {
  Le16s reel;
  Le32s in;
  Le32s out;
  Le32s current;
  char text[40];
};
static_assert(sizeof(EdSourceDesc) == 54 && alignof(EdSourceDesc) == 1 && offsetof(EdSourceDesc, in) == 2 &&
              offsetof(EdSourceDesc, out) == 6 && offsetof(EdSourceDesc, current) == 10 &&
              offsetof(EdSourceDesc, text) == 14);

constexpr int kEdCatalogPageBytes = 4 * int(sizeof(EdSourceDesc));  // 216
constexpr int16_t kEdCatalogPages = 300;
constexpr int kEdSearchChars = 25;

// Filter modes of the catalog.
enum : int16_t { kEdFilterReel = 0, kEdFilterWords = 1, kEdFilterReelWords = 2, kEdFilterAll = 3 };

struct EdCatalog {
  int16_t count;       // clips in the catalog
  int16_t reelFilter;  // the reel of modes 0 and 2
  int16_t mode;        // filter mode
  char search[kEdSearchChars + 1];  // words separated by blanks
  int16_t refresh;     // set whenever the catalog is rebuilt
};
extern EdCatalog gEdCatalog;
extern EdSourceDesc gEdCatalogPage[4];

// Six characters: 'V' and the drive of the video file (n), 'L' or 'M' and
// the drive of the first audio file (n + 1000), 'R' and the drive of the
// right audio file (n + 2000); a status other than ' ' stands in place of
// the drive; blanks for a file whose record is absent or marked 'X'. 1 when
// any of the three exists.
int16_t EdReelMediaCode(int16_t reel, char code[6]);
// "%03d %s %s" (reel, media code, label) cut to 31 characters; false
// (nothing written) when the reel has no media.
bool EdSourceLine(int16_t reel, char line[32]);
// The lines of every reel 1-998 with media, each in slot[reel] of the work
// area, listed in `lines` in reel order. The number listed.
int16_t EdSourceLines(char (*slot)[32], const char** lines);

// Clears the four page descriptions (reel 0, empty text).
void EdClearSourceInfo();
// Fills description `slot` (0-3) from the current record of the scene log.
void EdReadSceneMarks(int16_t reel, int16_t slot);
// Tests the current scene record against the filter; when it passes it is
// read into the slot and the slot advances. 1 when it was added.
int16_t EdCatalogFilterAdd(int16_t reel, int16_t* slot, const char* description, int16_t reel_filter);
// Builds the catalog (rebuild set or *count below 1) or continues it from
// clip *count; *count is the new number of clips.
void EdSetSourceInfo(int16_t* count, int16_t reel_filter, int16_t rebuild);
// Clip i of the catalog (copied out of the catalog bank).
EdSourceDesc EdCatalogClip(int16_t i);
