// The format's records against the byte tables: defaults of every header
// kind as the independent decoder reads them, the field-code table, the
// frame checksum and the status-word names.
#include "qvf/qvf_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "qvf/qvf_fields.h"
#include "qvf/std_status.h"
#include "tests/qvf/qvf_decoder.h"

using qvftest::DecodeHeader;
using qvftest::FieldDef;

namespace {

std::vector<uint8_t> Defaults(int kind, int strm_cnt = 0) {
  // The 0xEE fill makes a byte that QflHdrDefaults leaves unset show up as an odd value instead of
  // a lucky zero. The stream count matters for frame headers, whose size grows with it.
  std::vector<uint8_t> b(size_t(QflHdrSizeOf(kind, strm_cnt)), 0xEE);
  QflHdrDefaults(kind, b.data(), strm_cnt);
  return b;
}

TEST(QvfFormat, FileHeaderDefaultsMatchTheTable) {
  qvftest::Header h = DecodeHeader(Defaults(QflKindFile), 0, qvftest::FileHeaderDefs());
  // The record sizes in this table (28, 44, 20 and 4) must agree with what QflHdrSizeOf returns
  // further down. FrmHdrSize is 16, the size of a frame header for one stream, although StrmCnt is
  // still 0.
  const std::pair<const char*, int64_t> want[] = {
      {"HdrSize", 120},      {"HdrVer", 3},          {"StrmGrpCnt", 0},  {"StrmGrpSize", 28},   {"StrmGrpOffset", 0},
      {"StrmGrpVer", 3},     {"StrmSize", 44},       {"StrmVer", 3},     {"StrmCnt", 0},        {"StrmOffset", 0},
      {"HdrPoolOffset", 0},  {"LabelCnt", 0},        {"LabelOffset", 0}, {"LabelSize", 20},     {"LabelVer", 3},
      {"VshOffset", 0},      {"VshSize", 0},         {"FrmVer", 3},      {"FrmCnt", 0},         {"FrmSize", 0},
      {"FirstFrmOffset", 0}, {"EndOfFrmsOffset", 0}, {"FrmHdrSize", 16}, {"FrmDirSize", 4},     {"FrmDirOffset", 0},
      {"FrmDirVer", 3},      {"FrmsPerSec", 30},     {"Flag", 0},        {"FreeBlockOffset", 0}};
  for (const auto& [name, value] : want) EXPECT_EQ(h[name], value) << name;
  EXPECT_EQ(qvftest::IdText(uint32_t(h["HdrID"])), "QVFS");
  EXPECT_EQ(h.text["Patch"], "1234567890123456789012345678901");
}

TEST(QvfFormat, IdsStandReversedOnDisk) {
  std::vector<uint8_t> b = Defaults(QflKindFile);
  // An ID is a number whose highest byte is its first letter, and numbers are stored low byte
  // first. So "QVFS" is 0x51564653, stored as 53 46 56 51, which reads "SFVQ" in the file.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()), 4), "SFVQ");
  EXPECT_EQ(QflIdStd, 0x565A4E56u);
  EXPECT_EQ(QflIdFrm, 0x46524D48u);
}

TEST(QvfFormat, StreamAndSmallHeaderDefaults) {
  qvftest::Header s = DecodeHeader(Defaults(QflKindStrm), 0, qvftest::StreamHeaderDefs());
  EXPECT_EQ(qvftest::IdText(uint32_t(s["HdrID"])), "STRM");
  EXPECT_EQ(s["Type"], 0);
  EXPECT_EQ(s["HdrCnt"], 0);
  EXPECT_EQ(s["NextStrmNum"], -1);
  EXPECT_EQ(s["StrmGrpNum"], -1);
  EXPECT_EQ(s["Flag"], 0);
  EXPECT_EQ(s.text["StrmName"], "Stream Name");

  // The layout is written out here because the decoder offers no table for this kind. The text
  // field starts at 12 and takes 16 bytes, which fills the 28-byte header exactly.
  qvftest::Header g =
      DecodeHeader(Defaults(QflKindStrmGrp), 0,
                   {{"HdrID", 0, 4}, {"StrmCnt", 4, 2}, {"FirstStrmNum", 6, 2}, {"Flag", 8, 4}, {"Name", 12, -16}});
  EXPECT_EQ(qvftest::IdText(uint32_t(g["HdrID"])), "SEQU");
  EXPECT_EQ(g["FirstStrmNum"], -1);
  EXPECT_EQ(g.text["Name"], "Strm Grp Name");

  qvftest::Header l = DecodeHeader(Defaults(QflKindLabel), 0, {{"Label", 0, -16}, {"FrmOffset", 16, 4}});
  EXPECT_EQ(l.text["Label"], "Logical Name");
  EXPECT_EQ(l["FrmOffset"], 0);

  std::vector<uint8_t> f = Defaults(QflKindFrm, 2);
  // 12 fixed bytes and one 4-byte size for each stream: 12 + 2 * 4 = 20. The check is fatal
  // because the layout below reads up to the last of those bytes.
  ASSERT_EQ(f.size(), 20u);
  qvftest::Header fr =
      DecodeHeader(f, 0, {{"FrmNum", 0, 4}, {"RevOffset", 4, 4}, {"ChkSum", 8, 4}, {"S0", 12, 4}, {"S1", 16, 4}});
  EXPECT_EQ(fr["FrmNum"], -1);
  EXPECT_EQ(fr["RevOffset"], 0);
  // The decoder sign-extends 4-byte fields, so a stored 0xFFFFFFFF reads as -1.
  EXPECT_EQ(fr["ChkSum"], -1);
  EXPECT_EQ(fr["S0"], 0);
  EXPECT_EQ(fr["S1"], 0);
}

TEST(QvfFormat, SubStreamHeaderDefaultsByKind) {
  // The kind number serves both as the library's header kind and as the decoder's stream type. The
  // lists hold what is special to a kind; the fields shared by all seven kinds are checked once in
  // the loop.
  struct Case {
    int kind;
    const char* id;
    int size;
    int ver;
    std::vector<std::pair<const char*, int64_t>> fields;
    std::vector<std::pair<const char*, const char*>> texts;
  };
  const Case cases[] = {
      {2,
       "AUDI",
       168,
       5,
       {{"Parm1", 133333},
        {"Parm2", 16666},
        {"Parm3", 4},
        {"LeftVol", 100},
        {"RightVol", 100},
        {"LoopOffset", -1},
        {"StartFrm", 0},
        {"Flag", 0},
        {"Parm4", 0},
        {"DCFId", 0}},
       {{"Lib", ""}, {"Alg", "adpcm4e.mpo"}}},
      {3,
       "CIMG",
       136,
       4,
       {{"XPos", 0},
        {"YPos", 0},
        {"XLen", 256},
        {"YLen", 240},
        {"XCrop", 0},
        {"YCrop", 0},
        {"DropFrm", 0},
        {"DropPhase", 0},
        {"StillPeriod", -1},
        {"BufsMin", 9},
        {"BufsMax", 20},
        {"DeCodeAlg", 0},
        {"DCFId", 0}},
       {}},
      {4, "DATA", 112, 4, {{"ByteCnt", -1}, {"DCFId", 0}}, {}},
      {5, "UNDR", 108, 4, {{"DCFId", 0}}, {}},
      {6, "UIMG", 120, 4, {{"XLen", 256}, {"YLen", 240}, {"PixBits", 8}, {"DCFId", 0}}, {}},
      {7,
       "PAD!",
       148,
       4,
       {{"ImagesPer", 30}, {"Seconds", 1}, {"VidFast", 0}, {"UlayStart", 0}, {"MinPad", 0}, {"DCFId", 0}},
       {}},
      {8, "SPRS", 112, 4, {{"DCFId", 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint8_t> b = Defaults(c.kind);
    // The size is compared three ways: the library's buffer, the decoder's table and, below, the
    // HdrSize field in the header itself. This one is fatal, since decoding a shorter buffer would
    // read past its end.
    ASSERT_EQ(int(b.size()), qvftest::SubHeaderSize(c.kind));
    qvftest::Header h = DecodeHeader(b, 0, qvftest::SubHeaderDefs(c.kind));
    EXPECT_EQ(qvftest::IdText(uint32_t(h["HdrID"])), c.id);
    EXPECT_EQ(h["HdrSize"], c.size);
    EXPECT_EQ(h["HdrVer"], c.ver);
    EXPECT_EQ(h.text["OrigFile"], "Org File");
    EXPECT_EQ(h["OrigFrm"], -1);
    EXPECT_EQ(h["OrigStrm"], -1);
    // The largest signed 32-bit number, so a new header sets no practical limit on the frames it
    // covers.
    EXPECT_EQ(h["FrmCnt"], 0x7FFFFFFF);
    EXPECT_EQ(h["NextHdrOffset"], 0);
    for (const auto& [name, value] : c.fields) EXPECT_EQ(h[name], value) << name;
    for (const auto& [name, text] : c.texts) EXPECT_EQ(h.text[name], text) << name;
  }
}

// Every field the decoder's tables name has its code in the library's table
// under its header's kind, with the form its width gives; and the table
// holds nothing else.
TEST(QvfFormat, FieldCodeTableMatchesTheLayouts) {
  // The prefix joined to a decoder field name must give the library's field name, as in "QflFile"
  // and "FrmCnt" for QflFileFrmCnt.
  struct Hdr {
    const char* prefix;
    int kind;
    std::vector<FieldDef> defs;
  };
  // StrmFrmSize is an array with one entry per stream, so it has a single code for its start. The
  // width of -4 puts it in form 3 with the text fields: 3 << 14 | 12 = 0xC00C.
  std::vector<Hdr> hdrs = {
      {"QflFile", 9, qvftest::FileHeaderDefs()},
      {"QflStrm", 11, qvftest::StreamHeaderDefs()},
      {"QflStrmGrp",
       10,
       {{"HdrID", 0, 4}, {"StrmCnt", 4, 2}, {"FirstStrmNum", 6, 2}, {"Flag", 8, 4}, {"Name", 12, -16}}},
      {"QflFrm", 12, {{"FrmNum", 0, 4}, {"RevOffset", 4, 4}, {"ChkSum", 8, 4}, {"StrmFrmSize", 12, -4}}},
      {"QflLabel", 13, {{"Label", 0, -16}, {"FrmOffset", 16, 4}}},
      {"QflFrmDir", 14, {{"FrmOffset", 0, 4}}},
  };
  const char* subs[] = {"QflAud", "QflCim", "QflData", "QflUlay", "QflUim", "QflPad", "QflSparse"};
  // The prefixes stand in stream type order from type 2, hence the index t - 2. Pad2 of types 3
  // and 6 is added by hand because the library's table gives it a code; without these two entries
  // the total would fall short of 170.
  for (int t = 2; t <= 8; ++t) {
    std::vector<FieldDef> defs = qvftest::SubHeaderDefs(t);
    if (t == 3) defs.push_back({"Pad2", 130, 2});
    if (t == 6) defs.push_back({"Pad2", 114, 2});
    hdrs.push_back({subs[t - 2], t, defs});
  }
  int total = 0;
  for (const Hdr& h : hdrs) {
    for (const FieldDef& f : h.defs) {
      // The form goes in the top two bits: 3 for text or an array, 2 for four bytes, 1 for
      // anything shorter. The offset takes the low 14 bits. A 4-byte field at 52 gives 2 << 14 |
      // 52 = 0x8034, the code of QflFileFrmCnt.
      int form = f.width < 0 ? 3 : f.width == 4 ? 2 : 1;
      uint16_t code = uint16_t((form << 14) | f.offset);
      const QflField* found = QflFieldFind(h.kind, code);
      ASSERT_NE(found, nullptr) << h.prefix << f.name;
      EXPECT_EQ(std::string(found->name), std::string(h.prefix) + f.name);
      ++total;
    }
  }
  // The loop proves that each decoder field is in the library's table. Equal totals then show that
  // the table has no extra entries, and the set of names shows that none is repeated. A new field
  // changes all three numbers.
  EXPECT_EQ(total, 170);
  EXPECT_EQ(QflFieldCount, 170);
  std::set<std::string> names;
  for (int i = 0; i < QflFieldCount; ++i) names.insert(QflFields[i].name);
  EXPECT_EQ(names.size(), 170u);
}

TEST(QvfFormat, FieldCodeExamples) {
  // Fixed values, so a change to the coding rule can't slip through by altering both sides of the
  // test above. 0xC078 is form 3 at offset 120, and 0x4080 is form 1 at offset 128.
  EXPECT_EQ(QflFileFrmCnt, 0x8034);
  EXPECT_EQ(QflStrmType, 0x4004);
  EXPECT_EQ(QflAudAlg, 0xC078);
  EXPECT_EQ(QflCimDeCodeAlg, 0x4080);
  EXPECT_EQ(QflFrmStrmFrmSize, 0xC00C);
  EXPECT_EQ(QflLabelLabel, 0xC000);
  EXPECT_EQ(QflFrmDirFrmOffset, 0x8000);
  EXPECT_EQ(QflFileStrmCnt, 0x4016);
  EXPECT_EQ(QflCimStillPeriod, 0x8078);
  EXPECT_EQ(QflCimXLen, 0x406C);
}

TEST(QvfFormat, FrameChecksumMixesEveryWord) {
  Le32s sizes[2];
  sizes[0] = 1000;
  sizes[1] = 0x01020304;
  // The checksum is the exclusive-or of the frame number, the offset back, the frame ID and each
  // stream size. The second size has four different bytes, so dropping part of a word would change
  // the result.
  uint32_t want = 7u ^ 0x12345u ^ 0x46524D48u ^ 1000u ^ 0x01020304u;
  EXPECT_EQ(QflFrmCheckSum(7, 0x12345, sizes, 2), want);
  // A new header's checksum of zero sizes is the frame number and offset.
  EXPECT_EQ(QflFrmCheckSum(0, 132, sizes, 0), 132u ^ 0x46524D48u);
}

TEST(QvfFormat, HeaderSizesAndFrameHeaderRule) {
  // Indexed by kind, with zeros in the unused places 0 and 1. Kind 12, the frame header, is
  // skipped in the loop because its size depends on the stream count, and is checked on its own
  // below.
  const int sizes[] = {0, 0, 168, 136, 112, 108, 120, 148, 112, 120, 28, 44, 0, 20, 4};
  for (int k = 2; k <= 14; ++k) {
    if (k == 12) continue;
    EXPECT_EQ(QflHdrSizeOf(k, 0), sizes[k]) << k;
  }
  EXPECT_EQ(QflHdrSizeOf(QflKindFrm, 1), 16);
  EXPECT_EQ(QflHdrSizeOf(QflKindFrm, 2), 20);
  // The kinds just outside the range 2-14 give size 0 instead of an error code.
  EXPECT_EQ(QflHdrSizeOf(1, 0), 0);
  EXPECT_EQ(QflHdrSizeOf(15, 0), 0);
}

TEST(QvfFormat, StreamTypeNames) {
  // Names are compared letter by letter, so a change of spelling or case in the library's tables
  // fails here. Numbers outside a table must give a name too, never a null pointer.
  EXPECT_STREQ(QflStrmTypeName(3), "Compressed Image");
  EXPECT_STREQ(QflStrmTypeName(9), "InValid");
  EXPECT_STREQ(QflStrmSubTypeName(3, 14), "YUV");
  EXPECT_STREQ(QflStrmSubTypeName(6, 15), "InValid");
  EXPECT_STREQ(QflStrmSubTypeName(5, 6), "Volumn");
  EXPECT_STREQ(QflStrmSubTypeName(8, 1), "Timecode Summary");
  EXPECT_STREQ(QflStrmSubTypeName(2, 0), "Undefined (normal)");
}

TEST(QvfStatus, WordsNameTheirParts) {
  // A status word has its severity in the top three bits (100 failure, 110 warning, 111 fatal),
  // the library in the next five and the error number in the low eight. So 0x860D is a failure,
  // library 6, number 13. The top bit makes an error negative as a signed 16-bit value, which is
  // why QflErrChkSum is below 0.
  uint16_t w = 0x860D;
  EXPECT_TRUE(StdIsError(QflErrChkSum));
  EXPECT_LT(QflErrChkSum, 0);
  EXPECT_STREQ(StdLibName(StdLibrary(w)), "Qfl");
  EXPECT_STREQ(StdSeverityName(StdSeverity(w)), "Failure");
  EXPECT_EQ(StdNumber(w), 0x0D);
  EXPECT_STREQ(StdSeverityName(StdSeverity(0xE303)), "Fatal");
  EXPECT_STREQ(StdSeverityName(StdSeverity(0xC000)), "Warning");
  EXPECT_STREQ(StdLibName(31), "MSC");
  EXPECT_STREQ(StdLibName(12), "Unknown");
  EXPECT_STREQ(StdLibName(30), "App");
}

}  // namespace
