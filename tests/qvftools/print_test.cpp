// Header print and header field names: every name to its code, and the
// print of every header kind with the labels in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qfl_print.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

class HdrPrint : public QvtTest {
 protected:
  // What QflPrintHdr prints of `header`, and its result in *status.
  std::string Print(const void* header, StdStatus* status = nullptr) {
    // The print goes to a temporary file because QflPrintHdr writes to a FILE*. The position after
    // it is the length of the text, 0 if nothing was printed. The rewind is also required by C
    // between writing to a stream and reading from it.
    FILE* f = std::tmpfile();
    StdStatus s = QflPrintHdr(f, header);
    if (status) *status = s;
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
  }
  // Success is a positive result. The caller owns the header and releases it with QflHdrFree.
  // `strm_cnt` matters for a frame header, which holds one size for each stream.
  void* Alloc(int kind, int strm_cnt = 0) {
    void* h = nullptr;
    EXPECT_GT(QflHdrAlloc(&h, kind, strm_cnt), 0);
    return h;
  }
};

TEST_F(HdrPrint, EveryFieldNameGivesItsCodeAndNothingElseDoes) {
  // The count is pinned, so adding or removing a field name means changing this number too.
  ASSERT_EQ(QflFieldCount, 170);
  // Looks up each table name again. Two entries with the same name but different codes would fail
  // here, since one name can give only one code.
  for (int i = 0; i < QflFieldCount; ++i) EXPECT_EQ(QflFieldCode(QflFields[i].name), QflFields[i].code) << i;
  struct Case {
    const char* name;
    int32_t code;
  };
  // The names that give -1 differ in case, are one character short or one too long, or are empty,
  // so a lookup by prefix or without regard to case would fail. Two names share 0xC00C: a code
  // alone does not tell which header its field is in.
  const Case cases[] = {
      {"QflFileFrmsPerSec", 0x404E}, {"QflAudHdrID", 0x8000},      {"QflFrmStrmFrmSize", 0xC00C},
      {"QflCimDeCodeAlg", 0x4080},   {"QflAudAlg", 0xC078},        {"QflLabelLabel", 0xC000},
      {"qflfilefrmspersec", -1},     {"QflFileFrmsPerSe", -1},     {"QflFileFrmsPerSecX", -1},
      {"", -1},                      {"QflStrmGrpName", 0xC00C},
  };
  for (const Case& c : cases) EXPECT_EQ(QflFieldCode(c.name), c.code) << c.name;
  EXPECT_EQ(QflFieldCode(nullptr), -1);
}

TEST_F(HdrPrint, FileHeaderLabelsInOrderAndPatchBytesWidenedWithTheirSign) {
  // Fields not set below keep the values the allocation gives them, so the expected text also pins
  // those defaults.
  QflFile* h = static_cast<QflFile*>(Alloc(QflKindFile));
  h->FrmCnt = 30;
  // 40000 is above 32767; printed as a signed 16-bit value it would come out as -25536.
  h->VshSize = 40000;  // unsigned
  // Offsets are printed as unsigned hex, so -2 must appear as 0xFFFFFFFE.
  h->FrmDirOffset = -2;
  // 0x80 is negative as a signed char and widens to 0xFF80, while 0x7F is positive and stays as it
  // is. The other patch bytes keep their default digits, with a zero as the last of the 32.
  h->Patch[0] = char(0x80);
  h->Patch[1] = 0x7F;
  // The whole text is compared, so a missing, extra or moved line fails as well as a wrong value.
  EXPECT_EQ(Print(h),
            "Header type is QflFile\n"
            "\tID = QVFS\n"
            "\tSize = 120\n"
            "\tVersion = 3\n"
            "\tStream Group Count = 0\n"
            "\tStream Group Size = 28\n"
            "\tStream Group Offset = 0x0\n"
            "\tStream Group Version = 3\n"
            "\tFrames per Second = 30\n"
            "\tStream Size = 44\n"
            "\tStream Version = 3\n"
            "\tStream Count = 0\n"
            "\tStream Offset = 0x0\n"
            "\tHdr Pool Offset = 0x0\n"
            "\tFrame Label Count = 0\n"
            "\tFrame Label Offset = 0x0\n"
            "\tFrame Label Size = 20\n"
            "\tFrame Label Version = 3\n"
            "\tVsh Offset = 0x0\n"
            "\tVsh Size = 40000\n"
            "\tFrame Version = 3\n"
            "\tFrame Count = 30\n"
            "\tFrame Size = 0\n"
            "\tFirst Frame Offset = 0x0\n"
            "\tEnd of Frames Offset = 0x0\n"
            "\tFrame Header Size = 16\n"
            "\tFrame Index Size = 4\n"
            "\tFrame Index Offset = 0xFFFFFFFE\n"
            "\tFrame Index Version = 3\n"
            "\tFlag = 0x0\n"
            "\tFree Block Offset = 0x0\n"
            "\tPatch Bytes = 0xFF80 0x7F 0x33 0x34 0x35 0x36 0x37 0x38 0x39 0x30 0x31 0x32 0x33 0x34 0x35 0x36"
            " 0x37 0x38 0x39 0x30 0x31 0x32 0x33 0x34 0x35 0x36 0x37 0x38 0x39 0x30 0x31 0x0\n");
  QflHdrFree(h);
}

TEST_F(HdrPrint, GroupsStreamsLabelsAndDirectoryEntries) {
  QflStrmGrp* g = static_cast<QflStrmGrp*>(Alloc(QflKindStrmGrp));
  // All 16 bytes are filled, so no terminator is left and the print has to stop at the field's
  // width.
  std::memcpy(g->Name, "SixteenCharsLong", 16);  // no zero: at most the field
  EXPECT_EQ(Print(g),
            "Header type is QflStrmGrp\n"
            "\tHdrID = SEQU\n"
            "\tStream Count = 0\n"
            "\tFirst Stream = -1\n"
            "\tFlag = 0x0\n"
            "\tStream Group Name = \"SixteenCharsLong\"\n");
  QflStrm* s = static_cast<QflStrm*>(Alloc(QflKindStrm));
  s->Type = 3;
  s->SubType = 13;
  s->Flag = 5;
  s->FrmSize = 1000;
  EXPECT_EQ(Print(s),
            "Header type is QflStrm\n"
            "\tHdrID = STRM\n"
            "\tType = 3\n"
            "\tSubType = 13\n"
            "\tHdr Count = 0\n"
            "\tNext Stream = -1\n"
            "\tStream Group = -1\n"
            "\tFlag = 0x5\n"
            "\tFrame Size = 1000\n"
            "\tFirst Header Offset = 0x0\n"
            "\tStream Name = \"Stream Name\"\n");
  QflLabel* l = static_cast<QflLabel*>(Alloc(QflKindLabel));
  l->FrmOffset = 0x25C;
  EXPECT_EQ(Print(l),
            "Header type is QflLabel\n"
            "\tLogical Name = \"Logical Name\"\n"
            "\tFrame Offset = 0x25C\n");
  QflFrmDir* d = static_cast<QflFrmDir*>(Alloc(QflKindFrmDir));
  // One 32-bit word gives two printed lines: the top bit alone as the still mark, and the rest,
  // 0x4460, as the offset.
  d->FrmOffset = 0x80004460u;
  EXPECT_EQ(Print(d),
            "Header type is QflFrmDir\n"
            "\tStill Frame  = 0x80000000\n"
            "\tFrame Offset = 0x4460\n");
  // Allocated for three streams, so three sizes follow the header and the print must list exactly
  // those.
  QflFrm* f = static_cast<QflFrm*>(Alloc(QflKindFrm, 3));
  f->FrmNum = 7;
  f->RevOffset = 0x1000;
  for (int i = 0; i < 3; ++i) QflFrmSizes(f)[i] = 100 * (i + 1);
  // Computed after the number, offset and sizes are set, because it is taken from the header as it
  // then stands.
  f->ChkSum = QflFrmCheckSum(f, 3);
  char sum[40];
  // The expected line is built from the stored field, so this checks how the sum is printed and
  // not whether its value is right. The cast to unsigned suits %X and prints a negative sum as
  // plain 32-bit hex.
  std::snprintf(sum, sizeof sum, "\tChkSum = 0x%X\n", unsigned(uint32_t(f->ChkSum)));
  EXPECT_EQ(Print(f), std::string("Header type is QflFrm\n"
                                  "\tFrame Number = 7\n"
                                  "\tRev Offset = 0x1000\n") +
                          sum +
                          "\tStreamFrameSize[0] = 100\n"
                          "\tStreamFrameSize[1] = 200\n"
                          "\tStreamFrameSize[2] = 300\n");
  for (void* h : {static_cast<void*>(g), static_cast<void*>(s), static_cast<void*>(l), static_cast<void*>(d),
                  static_cast<void*>(f)})
    QflHdrFree(h);
}

TEST_F(HdrPrint, SubStreamHeadersShareTheirHeadAndEndWithTheDcfId) {
  // A format string: the two %d take each case's size and version, and the other values are
  // defaults common to all the kinds.
  const std::string head =
      "\tSize = %d\n"
      "\tVersion = %d\n"
      "\tOriginal File Name = \"Org File\"\n"
      "\tFirst Frame = -1\n"
      "\tOriginal Stream Number = -1\n"
      "\tFrame Count = 2147483647\n"
      "\tNext Header Offset = 0x0\n";
  struct Case {
    int kind;
    const char* name;
    const char* id;
    int size, version;
    const char* body;
  };
  // `body` holds the lines between the shared head and the DCF Id line. It is empty for kinds that
  // print nothing of their own there.
  const Case cases[] = {
      {QflKindAud, "QflAud", "AUDI", 168, 5,
       "\tLibrary = \"\"\n"
       "\tAlgorithm = \"adpcm4e.mpo\"\n"
       "\tSample Rate = 133333 Bits/Sec\n"
       "\tFrequence Cutoff = 16666 Hz\n"
       "\tSub Frames = 4 / Frame\n"
       "\tFrames per Second = 0\n"
       "\tLeft Vol = 100\n"
       "\tRight Vol = 100\n"
       "\tLoop Offset = 0xFFFFFFFF\n"
       "\tStart Frame = 0\n"
       "\tFlag = 0x0\n"},
      {QflKindCim, "QflCim", "CIMG", 136, 4,
       "\tX Pos = 0\n"
       "\tY Pos = 0\n"
       "\tX Size = 256\n"
       "\tY Size = 240\n"
       "\tX Crop = 0\n"
       "\tY Crop = 0\n"
       "\tDrop Frame = 0\n"
       "\tDrop Phase = 0\n"
       "\tStill Period = -1\n"
       "\tMinimum Buffers = 9\n"
       "\tMaximum Buffers = 20\n"
       "\tDecompression Alg = 0\n"},
      {QflKindData, "QflData", "DATA", 112, 4, "\tByte Count = -1\n"},
      {QflKindUlay, "QflUlay", "UNDR", 108, 4, ""},
      {QflKindUim, "QflUim", "UIMG", 120, 4,
       "\tX Pos = 0\n"
       "\tY Pos = 0\n"
       "\tX Size = 256\n"
       "\tY Size = 240\n"
       "\tPixel Width = 8\n"},
      {QflKindPad, "QflPad", "PAD!", 148, 4,
       "\tImages Per Seconds = 30 / 1\n"
       "\tVideo Fast = 0\n"
       "\tVideo Variable = 0\n"
       "\tVideo Reverse = 0\n"
       "\tVideo Start = 0\n"
       "\tUnderlay Fast = 0\n"
       "\tUnderlay Variable = 0\n"
       "\tUnderlay Reverse = 0\n"
       "\tUnderlay Start = 0\n"
       "\tPipe Depth = 0\n"
       "\tPipe Start = 0\n"
       "\tMinimum Seek = 0\n"
       "\tMinimum Pad = 0\n"},
      {QflKindSparse, "QflSparse", "SPRS", 112, 4, ""},  // NextDataFrmNum is not printed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* h = Alloc(c.kind);
    // Each of these kinds starts with the same fields, so one view of the head serves them all.
    QflSubHead* sub = static_cast<QflSubHead*>(h);
    // The version is set here so that the expected text does not rest on the allocation's default.
    // The size is left alone and must already be right for the kind.
    sub->HdrVer = int16_t(c.version);
    char top[600];
    std::snprintf(top, sizeof top, head.c_str(), c.size, c.version);
    // The order is type line, HdrID, shared head, the kind's own lines and then DCF Id, so a field
    // printed on the wrong side of the head fails.
    EXPECT_EQ(Print(h), std::string("Header type is ") + c.name + "\n\tHdrID = " + c.id + "\n" + top + c.body +
                            "\tDCF Id = 0\n");
    QflHdrFree(h);
  }
}

TEST_F(HdrPrint, NoHeaderADamagedOneAndAKindWithoutAPrint) {
  StdStatus s = 0;
  // No header gives an error status and no text at all, not even a type line.
  EXPECT_EQ(Print(nullptr, &s), "");
  EXPECT_EQ(s, QflErrNull);
  void* h = Alloc(QflKindLabel);
  // The memory header belongs to the allocation and carries the kind and a check byte; the print
  // consults it before it reads any field.
  QflMemHdr* mem = QflMemOf(h);
  // One flipped bit is enough for the check to fail. The same XOR below puts the byte back.
  mem->Check = uint8_t(mem->Check ^ 1);
  EXPECT_EQ(Print(h, &s), "");
  EXPECT_EQ(s, QflErrMemHdr);
  mem->Check = uint8_t(mem->Check ^ 1);
  // A memory header of a kind that has no print (15 names the VSH block).
  mem->Kind = 15;
  // The check byte is the XOR of the first 8 bytes, and those change with Kind. Without a new
  // check the print would stop with QflErrMemHdr and not reach the test for the kind.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(mem);
  uint8_t x = 0;
  for (int i = 0; i < 8; ++i) x ^= b[i];
  mem->Check = x;
  EXPECT_EQ(Print(h, &s), "Undefined Structure Type\n");
  // An unknown kind is reported in the text only; the status stays 0.
  EXPECT_EQ(s, 0);
  // The kind and its check are put back before the free, so the header is released as it was
  // allocated. `x` has to start from 0 again, or the previous sum would be mixed in.
  mem->Kind = QflKindLabel;
  x = 0;
  for (int i = 0; i < 8; ++i) x ^= b[i];
  mem->Check = x;
  QflHdrFree(h);
}

}  // namespace
}  // namespace qvttest
