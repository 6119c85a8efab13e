/*
 * Turns the bytes of a QVF file into named numbers, texts and frames, and collects what does not
 * fit together as lines of text instead of stopping the test. Tables of field name, offset and
 * width drive DecodeHeader, which reads its numbers through Int. Decode reads the file header
 * first, since it holds the offsets, counts and sizes that lead to the streams, labels, VSH block,
 * frames and directory. DecodeOld does the same for the older layout with tables of its own.
 * Nothing is kept between calls but the constant tables, and an empty problem list means only that
 * the checks made here passed.
 */
#include "tests/qvf/qvf_decoder.h"

#include <cstdio>

namespace qvftest {

namespace {

// Reads a little-endian signed number of 1, 2 or 4 bytes. A field that does not lie wholly inside
// the file gives 0, so callers cannot tell it from a stored 0. The sign is extended: the bytes 40h
// 9Ch, 40000 unsigned, come back as -25536, and callers that want the unsigned value must mask or
// cast.
int64_t Int(const std::vector<uint8_t>& b, int64_t at, int width) {
  if (at < 0 || at + width > int64_t(b.size())) return 0;
  uint32_t v = 0;
  // Goes from the last byte down to the first, so the first byte ends up lowest: 78h 00h gives
  // 120.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[size_t(at + i)];
  if (width == 1) return int8_t(v);
  if (width == 2) return int16_t(v);
  return int32_t(v);
}

// The front part shared by the sub-stream headers. It fills bytes 0 to 103, which is why the
// fields added to it start at 104.
std::vector<FieldDef> Head(const char* id) {
  (void)id;
  // A negative width marks a text field of that many bytes, here 80 for OrigFile.
  return {{"HdrID", 0, 4},     {"HdrSize", 4, 2}, {"HdrVer", 6, 2},  {"OrigFile", 8, -80},     {"OrigFrm", 88, 4},
          {"OrigStrm", 92, 2}, {"Pad", 94, 2},    {"FrmCnt", 96, 4}, {"NextHdrOffset", 100, 4}};
}

// Takes the first table by value, so it can be extended and returned without touching the caller's
// copy.
std::vector<FieldDef> With(std::vector<FieldDef> a, const std::vector<FieldDef>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Puts the top byte first, so 5354524Dh gives STRM. In the file the same id is stored lowest byte
// first, as 4D 52 54 53. Int returns ids sign-extended, so callers cast to uint32_t before passing
// them in.
std::string IdText(uint32_t id) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char((id >> (8 * i)) & 0xFF);
  return s;
}

// Offsets count from the start of this header, which lies at byte 12 of the file: FrmCnt at 52 is
// byte 64 of the file. The last field ends at 88 + 32 = 120, the size of the header. The table is
// built once and the reference stays valid for the rest of the run.
const std::vector<FieldDef>& FileHeaderDefs() {
  static const std::vector<FieldDef> d = {
      {"HdrID", 0, 4},        {"HdrSize", 4, 2},          {"HdrVer", 6, 2},           {"StrmGrpCnt", 8, 2},
      {"StrmGrpSize", 10, 2}, {"StrmGrpOffset", 12, 4},   {"StrmGrpVer", 16, 2},      {"StrmSize", 18, 2},
      {"StrmVer", 20, 2},     {"StrmCnt", 22, 2},         {"StrmOffset", 24, 4},      {"HdrPoolOffset", 28, 4},
      {"LabelCnt", 32, 4},    {"LabelOffset", 36, 4},     {"LabelSize", 40, 2},       {"LabelVer", 42, 2},
      {"VshOffset", 44, 4},   {"VshSize", 48, 2},         {"FrmVer", 50, 2},          {"FrmCnt", 52, 4},
      {"FrmSize", 56, 4},     {"FirstFrmOffset", 60, 4},  {"EndOfFrmsOffset", 64, 4}, {"FrmHdrSize", 68, 2},
      {"FrmDirSize", 70, 2},  {"FrmDirOffset", 72, 4},    {"FrmDirVer", 76, 2},       {"FrmsPerSec", 78, 2},
      {"Flag", 80, 4},        {"FreeBlockOffset", 84, 4}, {"Patch", 88, -32}};
  return d;
}

// The name field ends at 28 + 16 = 44, the size of one entry in the stream table.
const std::vector<FieldDef>& StreamHeaderDefs() {
  static const std::vector<FieldDef> d = {
      {"HdrID", 0, 4},       {"Type", 4, 2}, {"SubType", 6, 2}, {"HdrCnt", 8, 2},   {"NextStrmNum", 10, 2},
      {"StrmGrpNum", 12, 2}, {"Pad", 14, 2}, {"Flag", 16, 4},   {"FrmSize", 20, 4}, {"FirstHdrOffset", 24, 4},
      {"StrmName", 28, -16}};
  return d;
}

// Picks the table by stream type, 2 to 8; other types get an empty one, from which DecodeHeader
// reads no fields. DCFId closes the tables as a 4-byte field, so its offset plus 4 is the header's
// size, such as 164 + 4 = 168 for type 2. Bytes between fields, like 162 and 163 there, are not
// decoded.
const std::vector<FieldDef>& SubHeaderDefs(int type) {
  static const std::vector<FieldDef> aud = With(Head("AUDI"), {{"Lib", 104, -16},
                                                               {"Alg", 120, -16},
                                                               {"Parm1", 136, 4},
                                                               {"Parm2", 140, 2},
                                                               {"Parm3", 142, 2},
                                                               {"LeftVol", 144, 2},
                                                               {"RightVol", 146, 2},
                                                               {"LoopOffset", 148, 4},
                                                               {"StartFrm", 152, 4},
                                                               {"Flag", 156, 4},
                                                               {"Parm4", 160, 2},
                                                               {"DCFId", 164, 4}});
  static const std::vector<FieldDef> cim = With(Head("CIMG"), {{"XPos", 104, 2},
                                                               {"YPos", 106, 2},
                                                               {"XLen", 108, 2},
                                                               {"YLen", 110, 2},
                                                               {"XCrop", 112, 2},
                                                               {"YCrop", 114, 2},
                                                               {"DropFrm", 116, 2},
                                                               {"DropPhase", 118, 2},
                                                               {"StillPeriod", 120, 4},
                                                               {"BufsMin", 124, 2},
                                                               {"BufsMax", 126, 2},
                                                               {"DeCodeAlg", 128, 2},
                                                               {"DCFId", 132, 4}});
  static const std::vector<FieldDef> data = With(Head("DATA"), {{"ByteCnt", 104, 4}, {"DCFId", 108, 4}});
  static const std::vector<FieldDef> ulay = With(Head("UNDR"), {{"DCFId", 104, 4}});
  static const std::vector<FieldDef> uim = With(
      Head("UIMG"),
      {{"XPos", 104, 2}, {"YPos", 106, 2}, {"XLen", 108, 2}, {"YLen", 110, 2}, {"PixBits", 112, 2}, {"DCFId", 116, 4}});
  static const std::vector<FieldDef> pad = With(Head("PAD!"), {{"ImagesPer", 104, 4},
                                                               {"Seconds", 108, 4},
                                                               {"VidFast", 112, 4},
                                                               {"VidVar", 116, 4},
                                                               {"VidRev", 120, 4},
                                                               {"VidStart", 124, 4},
                                                               {"UlayFast", 128, 2},
                                                               {"UlayVar", 130, 2},
                                                               {"UlayRev", 132, 2},
                                                               {"UlayStart", 134, 2},
                                                               {"PipeDepth", 136, 2},
                                                               {"PipeStart", 138, 2},
                                                               {"MinSeek", 140, 2},
                                                               {"MinPad", 142, 2},
                                                               {"DCFId", 144, 4}});
  static const std::vector<FieldDef> sparse = With(Head("SPRS"), {{"NextDataFrmNum", 104, 4}, {"DCFId", 108, 4}});
  static const std::vector<FieldDef> none;
  switch (type) {
    case 2:
      return aud;
    case 3:
      return cim;
    case 4:
      return data;
    case 5:
      return ulay;
    case 6:
      return uim;
    case 7:
      return pad;
    case 8:
      return sparse;
    default:
      return none;
  }
}

// The sizes must agree with the tables of SubHeaderDefs: type 3 ends with DCFId at 132, so 136.
// Types without a header give 0.
int SubHeaderSize(int type) {
  static const int sizes[] = {0, 0, 168, 136, 112, 108, 120, 148, 112};
  // The range is tested before the array is indexed, since a type may come straight out of a file.
  return type >= 0 && type <= 8 ? sizes[type] : 0;
}

// Does not report a header that runs past the end of the file: numbers out there read as 0 and
// texts come out shorter. A caller that cares has to check the offset itself.
Header DecodeHeader(const std::vector<uint8_t>& b, int64_t offset, const std::vector<FieldDef>& defs) {
  Header h;
  h.offset = offset;
  for (const FieldDef& f : defs) {
    if (f.width > 0) {
      h.num[f.name] = Int(b, offset + f.offset, f.width);
    } else {
      std::string t;
      // Text ends at the first zero byte or at the full width, so a name that fills all 16 bytes
      // needs no closing zero.
      for (int i = 0; i < -f.width; ++i) {
        int64_t at = offset + f.offset + i;
        if (at >= int64_t(b.size()) || b[size_t(at)] == 0) break;
        t += char(b[size_t(at)]);
      }
      h.text[f.name] = t;
    }
  }
  return h;
}

// Keeps going after most problems, so a test sees as much of a damaged file as can be read. Only a
// file too short for its two headers ends the work at once.
Decoded Decode(const std::vector<uint8_t>& b) {
  Decoded d;
  auto problem = [&](const std::string& s) { d.problems.push_back(s); };
  // 12 bytes of standard header and 120 of file header.
  if (b.size() < 132) {
    problem("file shorter than its two headers");
    return d;
  }
  d.std = DecodeHeader(b, 0, {{"ID", 0, 4}, {"Size", 4, 2}, {"Version", 6, 2}, {"Reserved", 8, 4}});
  d.file = DecodeHeader(b, 12, FileHeaderDefs());
  const Header& f = d.file;
  int64_t n_strm = f["StrmCnt"];
  // The limit of 64 bounds the work when the count is damaged. The same holds for the 10000 labels
  // below.
  for (int64_t i = 0; i < n_strm && i < 64; ++i) {
    // Steps by the StrmSize stored in the file and not by a fixed 44, so a wrong stored size shows
    // up as wrong fields.
    Header s = DecodeHeader(b, f["StrmOffset"] + i * f["StrmSize"], StreamHeaderDefs());
    std::vector<Header> chain;
    int64_t at = s["FirstHdrOffset"];
    // The loop is bounded by HdrCnt, so a chain that leads back into itself still ends.
    for (int64_t k = 0; k < s["HdrCnt"]; ++k) {
      // An offset of 0 ends a chain. Met here it means that fewer headers are linked than HdrCnt
      // says, for instance a count of 2 with a first header that links to nothing.
      if (at <= 0 || at >= int64_t(b.size())) {
        problem("sub-stream chain broken");
        break;
      }
      Header sub = DecodeHeader(b, at, SubHeaderDefs(int(s["Type"])));
      chain.push_back(sub);
      at = sub["NextHdrOffset"];
    }
    // The opposite case: the count is used up but the last header still points on.
    if (!chain.empty() && chain.back()["NextHdrOffset"] != 0) problem("last sub-stream header chained on");
    // Streams and chains are added in pairs, so the same index finds a stream and its sub-stream
    // headers.
    d.streams.push_back(s);
    d.subs.push_back(chain);
  }
  for (int64_t i = 0; i < f["LabelCnt"] && i < 10000; ++i)
    d.labels.push_back(
        DecodeHeader(b, f["LabelOffset"] + i * f["LabelSize"], {{"Label", 0, -16}, {"FrmOffset", 16, 4}}));
  // The size is an unsigned 16-bit value that Int has sign-extended. The mask turns -25536 back
  // into 40000.
  int64_t vsh_size = f["VshSize"] & 0xFFFF;
  if (f["VshOffset"] != 0)
    for (int64_t i = 0; i < vsh_size && f["VshOffset"] + i < int64_t(b.size()); ++i)
      d.vsh.push_back(b[size_t(f["VshOffset"] + i)]);
  int64_t at = f["FirstFrmOffset"];
  int64_t prev = at;
  if (f["Flag"] & 1) {
    // No frame headers: fixed frames of FrmSize bytes.
    int64_t each = 0;
    // The streams' sizes may add up to less than FrmSize; the rest of the frame is then passed
    // over, because the step to the next one is FrmSize.
    for (const Header& s : d.streams) each += s["FrmSize"];
    if (each > f["FrmSize"]) problem("streams' sizes larger than FrmSize");
    for (int64_t n = 0; n < f["FrmCnt"]; ++n) {
      Frame fr;
      fr.offset = at + n * f["FrmSize"];
      fr.num = n;
      // There is no header and so no checksum that could fail.
      fr.chk_ok = true;
      // Tests the sum of the streams' sizes once, before the range copies below, which do no
      // checking of their own.
      if (fr.offset < 0 || fr.offset + each > int64_t(b.size())) {
        problem("frame " + std::to_string(n) + " beyond the file");
        break;
      }
      int64_t data_at = fr.offset;
      for (const Header& s : d.streams) {
        fr.sizes.push_back(s["FrmSize"]);
        fr.data.emplace_back(b.begin() + data_at, b.begin() + data_at + s["FrmSize"]);
        data_at += s["FrmSize"];
      }
      d.frames.push_back(fr);
    }
  }
  // Runs only when bit 0 of Flag is clear. Frames are followed from one to the next by their
  // stored sizes, so FrmSize plays no part and frames may differ in length.
  for (int64_t n = 0; n < f["FrmCnt"] && !(f["Flag"] & 1); ++n) {
    // The header must fit before it is read: with two streams that is 12 + 8 = 20 bytes. Otherwise
    // Int would return zeros that look like a real header.
    if (at <= 0 || at + 12 + 4 * n_strm > int64_t(b.size())) {
      problem("frame " + std::to_string(n) + " beyond the file");
      break;
    }
    Frame fr;
    fr.offset = at;
    fr.num = Int(b, at, 4);
    fr.rev = Int(b, at + 4, 4);
    fr.chk = uint32_t(Int(b, at + 8, 4));
    // The checksum is the exclusive or of a constant, the number, the back offset and the sizes.
    // Frame 1 with back offset 580 and sizes 1000 and 200 gives 46524C2Dh. The data bytes are not
    // covered, so tests have to compare those themselves.
    uint32_t sum = uint32_t(fr.num) ^ uint32_t(fr.rev) ^ 0x46524D48u;
    int64_t data_at = at + 12 + 4 * n_strm;
    for (int64_t s = 0; s < n_strm; ++s) {
      int64_t size = Int(b, at + 12 + 4 * s, 4);
      fr.sizes.push_back(size);
      sum ^= uint32_t(size);
      std::vector<uint8_t> bytes;
      // Copying stops at the end of the file. In a frame that is cut off there, sizes keeps the
      // stored size while data holds fewer bytes.
      for (int64_t i = 0; i < size && data_at + i < int64_t(b.size()); ++i) bytes.push_back(b[size_t(data_at + i)]);
      fr.data.push_back(bytes);
      data_at += size;
    }
    fr.chk_ok = sum == fr.chk;
    if (!fr.chk_ok) problem("frame " + std::to_string(n) + " checksum");
    // Numbers must run from 0 without a hole, so frames that were skipped in writing need headers
    // too.
    if (fr.num != n) problem("frame " + std::to_string(n) + " numbered " + std::to_string(fr.num));
    if (n > 0 && fr.rev != prev) problem("frame " + std::to_string(n) + " RevOffset");
    if (n == 0 && fr.rev != 0) problem("frame 0 RevOffset not 0");
    // A frame with problems is kept as well, so that tests can look at it.
    d.frames.push_back(fr);
    // The start of this frame must be saved before the position moves on, because the next back
    // offset is compared with it.
    prev = at;
    at = data_at;
  }
  // An offset of 0 stands for a file without a directory, which is no problem in itself.
  if (f["FrmDirOffset"] != 0)
    for (int64_t n = 0; n < f["FrmCnt"]; ++n) {
      int64_t e = f["FrmDirOffset"] + n * f["FrmDirSize"];
      if (e < 0 || e + 4 > int64_t(b.size())) {
        problem("directory entry " + std::to_string(n) + " beyond the file");
        break;
      }
      // The entry is kept raw, with the reference mark in the top bit and the offset below it. The
      // cast undoes the sign extension of entries that have the mark. Whether offsets match the
      // frames is left to the tests.
      d.dir.push_back(uint32_t(Int(b, e, 4)));
    }
  return d;
}

// Reads the older layout, whose header starts at byte 0 with no standard header before it. Of the
// frames it checks only the position and the check word; numbers and back offsets are returned for
// the caller to compare.
DecodedOld DecodeOld(const std::vector<uint8_t>& b) {
  DecodedOld d;
  auto problem = [&](const std::string& s) { d.problems.push_back(s); };
  if (b.size() < 100) {
    problem("file shorter than its header");
    return d;
  }
  d.file = DecodeHeader(b, 0,
                        {{"ID", 0, 4},
                         {"Version", 6, 2},
                         {"StrmCnt", 12, 2},
                         {"IndexOffset", 16, 4},
                         {"NameCnt", 36, 4},
                         {"VshSize", 40, 2},
                         {"VshOffset", 44, 4},
                         {"FrmIndexOffset", 48, 4},
                         {"FrmCnt", 52, 4},
                         {"Flags", 56, 4},
                         {"FirstFrmOffset", 64, 4}});
  const Header& f = d.file;
  // Older sub-stream headers: offset and width of each field by stream type.
  static const std::vector<FieldDef> kSubs[9] = {
      {},
      {},
      {{"FrmCnt", 0, 4},
       {"Lib", 8, -9},
       {"Alg", 17, -13},
       {"Rate", 30, 2},
       {"Filter", 32, 2},
       {"LeftVol", 34, 2},
       {"RightVol", 36, 2},
       {"LoopOffset", 38, 4},
       {"StartFrm", 42, 4}},
      {{"FrmCnt", 0, 4}, {"XPos", 8, 4}, {"YPos", 12, 4}, {"XLen", 16, 4}, {"YLen", 20, 4}},
      {{"FrmCnt", 0, 4}, {"ByteCnt", 8, 4}},
      {{"FrmCnt", 0, 4}},
      {{"FrmCnt", 0, 4}, {"XLen", 8, 4}, {"YLen", 12, 4}, {"XPos", 16, 4}, {"YPos", 20, 4}, {"PixBits", 24, 4}},
      {{"FrmCnt", 0, 4},
       {"ImagesPer4", 8, 2},
       {"UlayFast", 10, 2},
       {"UlayVar", 12, 2},
       {"UlayRev", 14, 2},
       {"VidFast", 16, 4},
       {"VidVar", 20, 4},
       {"VidRev", 24, 4},
       {"VidStart", 28, 4},
       {"UlayStart", 32, 2},
       {"PipeDepth", 34, 2},
       {"PipeStart", 36, 2},
       {"MinSeek", 38, 2},
       {"MinPad", 40, 2}},
      {{"FrmCnt", 0, 4}, {"NextDataFrmNum", 8, 4}}};
  // The older sub-stream headers lie one after another without links, so the size is the step
  // between them: the third header of type 3 starts 2 * 28 = 56 bytes after the first. A size may
  // exceed the last decoded field, as 44 does for type 7, where the fields end at 42.
  static const int kSizes[9] = {0, 0, 46, 28, 12, 8, 28, 44, 12};
  int64_t n_strm = f["StrmCnt"];
  for (int64_t i = 0; i < n_strm && i < 64; ++i) {
    // Entries of the stream index are 32 bytes apart, and the name in the last 12 fills them up.
    Header s = DecodeHeader(b, f["IndexOffset"] + 32 * i,
                            {{"Type", 0, 2},
                             {"SubType", 2, 2},
                             {"HdrCnt", 4, 2},
                             {"Flags", 8, 4},
                             {"FirstHdrOffset", 16, 4},
                             {"Name", 20, -12}});
    std::vector<Header> chain;
    int64_t type = s["Type"];
    // Guards the two tables, which have nothing for types 0 and 1 and end at 8. A stream of
    // another type is a problem only if it claims to have headers.
    if (type < 2 || type > 8) {
      if (s["HdrCnt"] != 0) problem("sub-stream headers of a stream of type " + std::to_string(type));
    } else {
      for (int64_t k = 0; k < s["HdrCnt"]; ++k)
        chain.push_back(DecodeHeader(b, s["FirstHdrOffset"] + k * kSizes[type], kSubs[type]));
    }
    d.streams.push_back(s);
    d.subs.push_back(chain);
  }
  if (f["VshOffset"] != 0)
    for (int64_t i = 0; i < (f["VshSize"] & 0xFFFF) && f["VshOffset"] + i < int64_t(b.size()); ++i)
      d.vsh.push_back(b[size_t(f["VshOffset"] + i)]);
  int64_t at = f["FirstFrmOffset"];
  for (int64_t n = 0; n < f["FrmCnt"]; ++n) {
    if (at <= 0 || at > int64_t(b.size())) {
      problem("frame " + std::to_string(n) + " beyond the file");
      break;
    }
    Frame fr;
    fr.offset = at;
    int64_t data_at = at;
    // Only files with Flags 0 have their frame headers read. Otherwise sizes stays empty, and the
    // data loop below adds nothing.
    if (f["Flags"] == 0) {
      fr.num = Int(b, at, 4);
      fr.rev = Int(b, at + 4, 4);
      uint32_t sum = 0x53465651u ^ uint32_t(fr.num) ^ uint32_t(fr.rev);
      for (int64_t s = 0; s < n_strm; ++s) {
        fr.sizes.push_back(Int(b, at + 8 + 4 * s, 4));
        sum ^= uint32_t(fr.sizes.back());
      }
      // The check word comes after the sizes here, not before them as in the newer layout. With
      // two streams the sizes are at 8 and 12, the check word at 16 and the data at 20.
      fr.chk = uint32_t(Int(b, at + 8 + 4 * n_strm, 4));
      fr.chk_ok = sum == fr.chk;
      if (!fr.chk_ok) problem("frame " + std::to_string(n) + " check word");
      data_at = at + 12 + 4 * n_strm;
    }
    // Counts by the sizes that were read and not by the stream count, so a frame without a header
    // passes through with no data.
    for (int64_t s = 0; s < int64_t(fr.sizes.size()); ++s) {
      std::vector<uint8_t> bytes;
      for (int64_t i = 0; i < fr.sizes[size_t(s)] && data_at + i < int64_t(b.size()); ++i)
        bytes.push_back(b[size_t(data_at + i)]);
      fr.data.push_back(bytes);
      data_at += fr.sizes[size_t(s)];
    }
    d.frames.push_back(fr);
    at = data_at;
  }
  // An entry is read only if all its 4 bytes lie in the file. A cut index ends the loop without a
  // problem line and shows as fewer entries than FrmCnt.
  if (f["FrmIndexOffset"] != 0)
    for (int64_t n = 0; n < f["FrmCnt"] && f["FrmIndexOffset"] + 4 * n + 4 <= int64_t(b.size()); ++n)
      d.index.push_back(uint32_t(Int(b, f["FrmIndexOffset"] + 4 * n, 4)));
  return d;
}

}  // namespace qvftest
