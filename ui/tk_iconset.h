// Icon sets: files holding a row of equally sized pictures, one bit plane
// after the other, optionally run-length packed; up to four are loaded at a
// time into slots, as images of the graphics kit.
#pragma once
#include <cstdint>

#include "platform/machine/le.h"

// The first 24 bytes of an icon-set file.
// OFFSET SIZE DESCRIPTION
//   0    2   magic "IS" (word 5349h)
//   2    2   icon count n
//   4    2   icon width w in pixels
//   6    2   icon height h in rows
//   8    2   r: bytes of one icon row in one plane
//  10    2   strip length: one row of all icons in one plane (normally n x r)
//  12    1   plane count p
//  13    1   bits per pixel b
//  14    1   not read
//  15    1   flags: bit 7 strips are run-length packed
//  16    8   not read
// Body: for each plane, for each row, one strip; icon k's row is bytes
// k x r .. k x r + r - 1 of the strip. A packed strip is a run of count
// bytes c: c with bit 7 repeats the next byte (c & 7Fh) times, else the next
// (c & 7Fh) bytes are copied; the strip ends when its length is filled.
struct TkIconSetHeader {
  Le16 magic;
  Le16 count;
  Le16 width;
  Le16 height;
  Le16 row_bytes;
  Le16 strip_bytes;
  uint8_t planes;
  uint8_t bits;
  uint8_t unused14;
  uint8_t flags;
  uint8_t unused16[8];
};
static_assert(sizeof(TkIconSetHeader) == 24);

constexpr uint16_t kTkIconMagic = 0x5349;
constexpr uint8_t kTkIconPacked = 0x80;
constexpr int kTkIconSlots = 4;
// Sizes the loader accepts (a file outside them is refused with 0x303).
constexpr int kTkIconMaxCount = 1024;
constexpr int kTkIconMaxSide = 640;
// The most image memory one set may take (n image blocks); a header that
// claims more, or a body shorter than its strips need, is refused before
// anything is allocated.
constexpr uint32_t kTkIconSetBudget = 512u * 1024u;

// Loads the set at `path` (a DOS path) into the first free slot and makes
// it current: the slot, or -1 with 0x301 (cannot open or read the header),
// 0x302 (bad magic), 0x303 (sizes that do not fit, no memory, or a body
// that cannot be read) or 0x304 (four sets loaded). A failed load leaves
// nothing allocated and the current set as it was.
int TkLoadIconSet(const char* path);
void TkFreeIconSet(int slot);
void TkSelectIconSet(int slot);
int TkCurrentIconSet();
const TkIconSetHeader* TkCurrentIconHeader();
int TkIconCount();
void TkIconSize(int* w, int* h);
// The kit image of icon k (from 1) of the current set; null for k outside
// 1..n or without a current set.
const uint8_t* TkIconImagePtr(int k);

void TkSetIconAnchor(int h, int v);
void TkGetIconAnchor(int* h, int* v);
void TkGetIconOffset(int* x, int* y);
void TkSetIconMode(int mode);
int TkGetIconMode();

// Draws icon k (from 1; other numbers draw no picture) of the current set
// with its anchor point at (x, y), inside the border of `scheme` (-1: none).
void TkDrawIcon(int k, int x, int y, int scheme);
void TkInvertIconCell(int x, int y);
void TkFillIconCell(int x, int y, int colour);

// 256 for 8 bits a pixel, 16 for four planes, else 2; 0 when the file
// cannot be opened, -1 when its header cannot be read.
int TkIconSetColours(const char* path);

// Fills `length` bytes of `buffer` from a packed strip: the bytes filled,
// or -1 when the file ends early or holds a copy count of 0. A run that
// reaches past the end is cut at the end (its bytes are still consumed).
struct DosFile;
int TkReadPackedRow(DosFile* f, uint8_t* buffer, int length);
// dst[i] ^= src[i] for n bytes.
void TkXorBytes(uint8_t* dst, const uint8_t* src, int n);
