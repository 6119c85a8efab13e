// The QVF media file on disk: every header as a fixed-layout record of
// little-endian fields, the header IDs, the header kinds, the flag bits and
// the frame checksum. A header in memory holds exactly the bytes it has on
// disk, so a record is read and written whole and a field code (qvf_fields.h)
// addresses a field by its byte offset.
//
// Layout of a file:
//   0    QvfStdHdr (12 bytes)
//   12   QflFile (120 bytes)
//   ...  stream headers (contiguous from StrmOffset, StrmSize apart), the
//        sub-stream headers (chained per stream by NextHdrOffset), the labels
//        (contiguous from LabelOffset) and the VSH block, in writing order
//   FirstFrmOffset  frames, each a QflFrm header ((StrmCnt + 3) x 4 bytes)
//        followed by the data of stream 0, 1, ... without gaps
//   FrmDirOffset    the frame directory (FrmCnt entries of 4 bytes)
//
// A header ID is four letters held as a 32-bit value whose most significant
// byte is the first letter; stored little-endian, the letters stand reversed
// on disk.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

constexpr uint32_t QflId(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

constexpr uint32_t QflIdStd = QflId("VZNV");
constexpr uint32_t QflIdFile = QflId("QVFS");
constexpr uint32_t QflIdStrmGrp = QflId("SEQU");
constexpr uint32_t QflIdStrm = QflId("STRM");
constexpr uint32_t QflIdAud = QflId("AUDI");
constexpr uint32_t QflIdCim = QflId("CIMG");
constexpr uint32_t QflIdData = QflId("DATA");
constexpr uint32_t QflIdUlay = QflId("UNDR");
constexpr uint32_t QflIdUim = QflId("UIMG");
constexpr uint32_t QflIdPad = QflId("PAD!");
constexpr uint32_t QflIdSparse = QflId("SPRS");
// Internal codes of the headers that carry no ID on disk.
constexpr uint32_t QflIdFrm = QflId("FRMH");  // 0x46524D48, mixed into every frame checksum
constexpr uint32_t QflIdLabel = QflId("NAME");
constexpr uint32_t QflIdFrmDir = QflId("INDX");

// Header kinds: 2-8 are the sub-stream headers (kind = stream type).
enum QflKind : int16_t {
  QflKindAud = 2,
  QflKindCim = 3,
  QflKindData = 4,
  QflKindUlay = 5,
  QflKindUim = 6,
  QflKindPad = 7,
  QflKindSparse = 8,
  QflKindFile = 9,
  QflKindStrmGrp = 10,
  QflKindStrm = 11,
  QflKindFrm = 12,
  QflKindLabel = 13,
  QflKindFrmDir = 14,
  QflKindVsh = 15,  // positioning calls only
};
constexpr bool QflIsSubKind(int kind) { return kind >= QflKindAud && kind <= QflKindSparse; }

// Stream types (the type also names the kind of the stream's sub-stream headers).
enum QflStreamType : int16_t {
  QflTypeUndefined = 0,
  QflTypeUnused = 1,
  QflTypeAudio = 2,
  QflTypeCim = 3,
  QflTypeData = 4,
  QflTypeUlay = 5,
  QflTypeUim = 6,
  QflTypePad = 7,
  QflTypeSparse = 8,
};

// File header Flag bits.
constexpr uint32_t QflFileNoFrmHdrs = 1;  // fixed-size frames without headers
constexpr uint32_t QflFileUpdating = 2;   // in-place update in progress
constexpr uint32_t QflFileStub = 4;
constexpr uint32_t QflFileHdrOnly = 8;
// Stream header Flag bits.
constexpr uint32_t QflStrmPlayed = 1;
constexpr uint32_t QflStrmNoData = 2;
constexpr uint32_t QflStrmVarSize = 4;
// Frame directory entry: bit 31 marks a reference ("still") frame.
constexpr uint32_t QflDirRefBit = 0x80000000u;
constexpr uint32_t QflDirOffsetMask = 0x7FFFFFFFu;
// A sub-stream header FrmCnt covering every frame up to the last.
constexpr int32_t QflFrmCntAll = 0x7FFFFFFF;

// Standard header, offset 0.
// OFFSET SIZE DESCRIPTION
//  0     4    ID "VZNV"
//  4     2    Size 12
//  6     2    Version: written 1, a reader refuses 2 and above
//  8     4    reserved, 0
struct QvfStdHdr {
  Le32 ID;
  Le16s Size;
  Le16s Version;
  Le32 Reserved;
};
static_assert(sizeof(QvfStdHdr) == 12);

// File header, offset 12 (120 bytes). Offsets are given by the field codes.
struct QflFile {
  Le32 HdrID;             //  0 "QVFS"
  Le16s HdrSize;          //  4 120
  Le16s HdrVer;           //  6 3
  Le16s StrmGrpCnt;       //  8
  Le16s StrmGrpSize;      // 10 28
  Le32s StrmGrpOffset;    // 12 0 = none
  Le16s StrmGrpVer;       // 16
  Le16s StrmSize;         // 18 44
  Le16s StrmVer;          // 20
  Le16s StrmCnt;          // 22
  Le32s StrmOffset;       // 24
  Le32s HdrPoolOffset;    // 28 first sub-stream header written
  Le32s LabelCnt;         // 32
  Le32s LabelOffset;      // 36 0 = none
  Le16s LabelSize;        // 40 20
  Le16s LabelVer;         // 42
  Le32s VshOffset;        // 44 0 = none
  Le16 VshSize;           // 48 unsigned
  Le16s FrmVer;           // 50
  Le32s FrmCnt;           // 52
  Le32s FrmSize;          // 56 every frame (header + data) when all equal; 0 = variable
  Le32s FirstFrmOffset;   // 60 0 = no frames
  Le32s EndOfFrmsOffset;  // 64
  Le16s FrmHdrSize;       // 68 (StrmCnt + 3) x 4
  Le16s FrmDirSize;       // 70 4
  Le32s FrmDirOffset;     // 72 0 = none
  Le16s FrmDirVer;        // 76
  Le16s FrmsPerSec;       // 78
  Le32 Flag;              // 80 QflFile* bits
  Le32s FreeBlockOffset;  // 84
  char Patch[32];         // 88
};
static_assert(sizeof(QflFile) == 120);
static_assert(offsetof(QflFile, FrmCnt) == 52 && offsetof(QflFile, FrmsPerSec) == 78);
static_assert(offsetof(QflFile, Patch) == 88);

// Stream-group header (28 bytes; no size or version field). Read, never written.
struct QflStrmGrp {
  Le32 HdrID;          //  0 "SEQU"
  Le16s StrmCnt;       //  4
  Le16s FirstStrmNum;  //  6 -1
  Le32 Flag;           //  8
  char Name[16];       // 12 "Strm Grp Name"
};
static_assert(sizeof(QflStrmGrp) == 28);

// Stream header (44 bytes).
struct QflStrm {
  Le32 HdrID;            //  0 "STRM"
  Le16s Type;            //  4 QflStreamType
  Le16s SubType;         //  6
  Le16s HdrCnt;          //  8 sub-stream headers of the stream
  Le16s NextStrmNum;     // 10 -1
  Le16s StrmGrpNum;      // 12 -1
  Le16s Pad;             // 14
  Le32 Flag;             // 16 QflStrm* bits
  Le32s FrmSize;         // 20 largest data size in any frame
  Le32s FirstHdrOffset;  // 24
  char StrmName[16];     // 28 "Stream Name"
};
static_assert(sizeof(QflStrm) == 44);
static_assert(offsetof(QflStrm, FirstHdrOffset) == 24);

// The 104-byte head shared by every sub-stream header.
struct QflSubHead {
  Le32 HdrID;           //   0 by kind
  Le16s HdrSize;        //   4 by kind
  Le16s HdrVer;         //   6 5 for AUDI, 4 for the others (forced by the writer)
  char OrigFile[80];    //   8 "Org File"
  Le32s OrigFrm;        //  88 -1
  Le16s OrigStrm;       //  92 -1
  Le16s Pad;            //  94
  Le32s FrmCnt;         //  96 QflFrmCntAll
  Le32s NextHdrOffset;  // 100 0 = last of its stream
};
static_assert(sizeof(QflSubHead) == 104);
static_assert(offsetof(QflSubHead, NextHdrOffset) == 100);

struct QflAud {  // "AUDI", stream type 2
  QflSubHead h;
  char Lib[16];      // 104
  char Alg[16];      // 120 "adpcm4e.mpo"
  Le32s Parm1;       // 136 sample rate, bits per second
  Le16s Parm2;       // 140 filter cut-off, Hz
  Le16s Parm3;       // 142 sub-frames per frame
  Le16s LeftVol;     // 144
  Le16s RightVol;    // 146
  Le32s LoopOffset;  // 148
  Le32s StartFrm;    // 152 audio push in frames
  Le32 Flag;         // 156
  Le16s Parm4;       // 160 frames per second; 0 = the file's
  Le16s Unnamed;     // 162
  Le32s DCFId;       // 164
};
static_assert(sizeof(QflAud) == 168 && offsetof(QflAud, DCFId) == 164);

struct QflCim {  // "CIMG", stream type 3
  QflSubHead h;
  Le16s XPos, YPos, XLen, YLen;  // 104 106 108 110
  Le16s XCrop, YCrop;            // 112 114
  Le16s DropFrm, DropPhase;      // 116 118
  Le32s StillPeriod;             // 120
  Le16s BufsMin, BufsMax;        // 124 126
  Le16s DeCodeAlg;               // 128
  Le16s Pad2;                    // 130
  Le32s DCFId;                   // 132
};
static_assert(sizeof(QflCim) == 136 && offsetof(QflCim, DeCodeAlg) == 128);

struct QflData {  // "DATA", stream type 4
  QflSubHead h;
  Le32s ByteCnt;  // 104
  Le32s DCFId;    // 108
};
static_assert(sizeof(QflData) == 112);

struct QflUlay {  // "UNDR", stream type 5
  QflSubHead h;
  Le32s DCFId;  // 104
};
static_assert(sizeof(QflUlay) == 108);

struct QflUim {  // "UIMG", stream type 6
  QflSubHead h;
  Le16s XPos, YPos, XLen, YLen;  // 104 106 108 110
  Le16s PixBits;                 // 112
  Le16s Pad2;                    // 114
  Le32s DCFId;                   // 116
};
static_assert(sizeof(QflUim) == 120);

struct QflPad {  // "PAD!", stream type 7
  QflSubHead h;
  Le32s ImagesPer, Seconds;                     // 104 108
  Le32s VidFast, VidVar, VidRev, VidStart;      // 112 116 120 124
  Le16s UlayFast, UlayVar, UlayRev, UlayStart;  // 128 130 132 134
  Le16s PipeDepth, PipeStart, MinSeek, MinPad;  // 136 138 140 142
  Le32s DCFId;                                  // 144
};
static_assert(sizeof(QflPad) == 148 && offsetof(QflPad, MinPad) == 142);

struct QflSparse {  // "SPRS", stream type 8
  QflSubHead h;
  Le32s NextDataFrmNum;  // 104
  Le32s DCFId;           // 108
};
static_assert(sizeof(QflSparse) == 112);

// Frame header: (StrmCnt + 3) x 4 bytes; the StrmCnt size words follow the
// fixed part and are reached with QflFrmSizes().
struct QflFrm {
  Le32s FrmNum;     // 0 from 0
  Le32s RevOffset;  // 4 previous frame's header; 0 in frame 0
  Le32 ChkSum;      // 8 FrmNum ^ RevOffset ^ "FRMH" ^ every size
};
static_assert(sizeof(QflFrm) == 12);
inline Le32s* QflFrmSizes(QflFrm* f) { return reinterpret_cast<Le32s*>(reinterpret_cast<uint8_t*>(f) + 12); }
inline const Le32s* QflFrmSizes(const QflFrm* f) {
  return reinterpret_cast<const Le32s*>(reinterpret_cast<const uint8_t*>(f) + 12);
}
constexpr int32_t QflFrmHdrBytes(int strm_cnt) { return (strm_cnt + 3) * 4; }

struct QflLabel {
  char Label[16];   //  0 "Logical Name"
  Le32s FrmOffset;  // 16 header offset of the labelled frame
};
static_assert(sizeof(QflLabel) == 20);

struct QflFrmDir {
  Le32 FrmOffset;  // bits 0-30 frame header offset, bit 31 reference frame
};
static_assert(sizeof(QflFrmDir) == 4);

// Head of the VSH block (all words 16 bits):
// OFFSET SIZE DESCRIPTION
//  0     2    version
//  2     2    row count A (4-byte row records)
//  4     2    entry count B (8-byte entry records)
//  6     2    size of the block
//  8     2    flags: bit 0 set, the row records begin at 12; clear, at 10
//  10    2    reserved (where bit 0 is set)
// The entry records follow the rows, the entries' data follow them; the
// decode-algorithm word is the data area's second word: 12 + 4A + 8B, 2
// further when bit 0 of the flags is set.
constexpr int QflVshHeadSize = 12;

// The frame checksum over the frame number, the previous header's offset and
// every size word.
uint32_t QflFrmCheckSum(int32_t frm_num, int32_t rev_offset, const Le32s* sizes, int strm_cnt);
inline uint32_t QflFrmCheckSum(const QflFrm* f, int strm_cnt) {
  return QflFrmCheckSum(f->FrmNum, f->RevOffset, QflFrmSizes(f), strm_cnt);
}

// Byte size of a header of `kind` (frame headers: for `strm_cnt` streams);
// 0 for a kind outside 2-14.
int QflHdrSizeOf(int kind, int strm_cnt);
// The ID a header of `kind` carries (internal codes for frames, labels and
// directory entries).
uint32_t QflHdrIdOf(int kind);
// Fills `hdr` (QflHdrSizeOf bytes) with the defaults a fresh header holds.
void QflHdrDefaults(int kind, void* hdr, int strm_cnt);

// Names of stream types and sub-types ("InValid" outside the tables).
const char* QflStrmTypeName(int type);
const char* QflStrmSubTypeName(int type, int sub_type);
