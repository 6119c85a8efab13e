// The older QVF layout that only the copy program reads (header versions 1
// and 2). All numbers little-endian. The standard header's first four bytes
// differ from the current "VZNV"; the old file header (100 bytes, the 12 of
// the standard header included) stands at offset 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

// Old file header.
// OFFSET SIZE DESCRIPTION
//  6     2    header version (0, 1 or 2)
//  12    2    stream count
//  16    4    offset of the stream index
//  36    4    number of name-list entries (labels)
//  40    2    VSH size in bytes
//  44    4    VSH offset
//  48    4    frame index offset (not 0: the file had a frame index)
//  52    4    frame count
//  56    4    flags (0: every frame has a frame header)
//  64    4    offset of the first frame
//  other      not used
struct RkOldFile {
  uint8_t Unused0[6];
  Le16s Version;        //  6
  uint8_t Unused8[4];
  Le16 StrmCnt;         // 12
  uint8_t Unused14[2];
  Le32s IndexOffset;    // 16
  uint8_t Unused20[16];
  Le32s NameCnt;        // 36
  Le16 VshSize;         // 40
  uint8_t Unused42[2];
  Le32s VshOffset;      // 44
  Le32s FrmDirOffset;   // 48
  Le32s FrmCnt;         // 52
  Le32 Flags;           // 56
  uint8_t Unused60[4];
  Le32s FirstFrmOffset;  // 64
  uint8_t Unused68[32];
};
static_assert(sizeof(RkOldFile) == 100);
static_assert(offsetof(RkOldFile, NameCnt) == 36 && offsetof(RkOldFile, FirstFrmOffset) == 64);

// One stream index entry (StrmCnt of them from IndexOffset).
// OFFSET SIZE DESCRIPTION
//  0     2    type
//  2     2    subtype
//  4     2    sub-stream header count
//  6     2    unused
//  8     4    flags
//  12    4    unused
//  16    4    offset of the stream's first sub-stream header
//  20    12   name (not always ended by a zero)
struct RkOldIndex {
  Le16s Type;
  Le16s SubType;
  Le16 HdrCnt;
  uint8_t Unused6[2];
  Le32 Flag;
  uint8_t Unused12[4];
  Le32s FirstHdrOffset;
  char Name[12];
};
static_assert(sizeof(RkOldIndex) == 32);

// Old sub-stream headers, one after another from the stream's first; the
// first word is always the frame count.

// Audio (type 2).
// OFFSET SIZE DESCRIPTION
//  0     4    frame count (-1: keep the default)
//  8     9    library name
//  17    13   algorithm name
//  30    2    rate code (filter index 0) or timer divisor
//  32    2    filter index
//  34    2    left volume
//  36    2    right volume
//  38    4    loop offset
//  42    4    start frame
struct RkOldAud {
  Le32s FrmCnt;
  uint8_t Unused4[4];
  char Lib[9];
  char Alg[13];
  Le16 Rate;
  Le16 Filter;
  Le16s LeftVol;
  Le16s RightVol;
  Le32s LoopOffset;
  Le32s StartFrm;
};
static_assert(sizeof(RkOldAud) == 46 && offsetof(RkOldAud, Rate) == 30 && offsetof(RkOldAud, StartFrm) == 42);

// Compressed image (type 3): positions and lengths as 32-bit words, the
// low 16 bits taken.
struct RkOldCim {
  Le32s FrmCnt;
  uint8_t Unused4[4];
  Le32s XPos, YPos, XLen, YLen;  // 8 12 16 20
  uint8_t Unused24[4];
};
static_assert(sizeof(RkOldCim) == 28);

// Data (type 4).
struct RkOldData {
  Le32s FrmCnt;
  uint8_t Unused4[4];
  Le32s ByteCnt;  // 8
};
static_assert(sizeof(RkOldData) == 12);

// Underlay (type 5) and sparse (type 8; its next-data frame number, 4
// bytes, follows the 8).
struct RkOldShort {
  Le32s FrmCnt;
  uint8_t Unused4[4];
};
static_assert(sizeof(RkOldShort) == 8);

// Uncompressed image (type 6): note the lengths before the positions.
struct RkOldUim {
  Le32s FrmCnt;
  uint8_t Unused4[4];
  Le32s XLen, YLen, XPos, YPos, PixBits;  // 8 12 16 20 24
};
static_assert(sizeof(RkOldUim) == 28);

// Pad (type 7).
// OFFSET SIZE DESCRIPTION
//  0     4    frame count
//  8     2    images per four seconds
//  10    6    underlay fast, variable, reverse
//  16    16   video fast, variable, reverse, start (32 bits each)
//  32    10   underlay start, pipe depth, pipe start, minimum seek, minimum pad
struct RkOldPad {
  Le32s FrmCnt;
  uint8_t Unused4[4];
  Le16 ImagesPer4s;
  Le16s UlayFast, UlayVar, UlayRev;
  Le32s VidFast, VidVar, VidRev, VidStart;
  Le16s UlayStart, PipeDepth, PipeStart, MinSeek, MinPad;
  uint8_t Unused42[2];
};
static_assert(sizeof(RkOldPad) == 44 && offsetof(RkOldPad, UlayStart) == 32);

// Old frame: a header of (stream count + 3) 32-bit words (two words, one
// data size per stream, a check word), then each stream's data in order.
// The check word is the XOR of the first stream count + 2 words, starting
// from "QVFS" as a little-endian value (the first letter in the low byte).
constexpr uint32_t RkOldCheckSeed = 0x53465651u;
constexpr int32_t RkOldFrmHdrBytes(int strm_cnt) { return (strm_cnt + 3) * 4; }
