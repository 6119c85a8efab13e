// Reading back what the library wrote: every header kind, frames by walking
// and through the directory, pieces of frame data, updates in place, and the
// field and parameter get and set.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// Files are written through the library or the fixture, then reopened and compared field by field
// and byte by byte with what went in. Hdr holds one library header block for its scope, and
// GetLong, GetWord and GetText fetch a field from it. A handle keeps a read position for the
// header kinds, so successive reads walk through the headers, and a rewrite in place has to seek
// back first. The remaining tests cover frame access, pieces of data, open modes and the rules for
// setting fields.
struct Hdr {
  void* p = nullptr;
  // The status isn't checked here. strm_cnt matters for frame headers, which hold one size per
  // stream: 12 + 7 * 4 = 40 bytes for seven streams.
  explicit Hdr(int kind, int strm_cnt = 0) { QflHdrAlloc(&p, kind, strm_cnt); }
  ~Hdr() { QflHdrFree(p); }
};

// EXPECT doesn't stop the test, so a failed get is reported with its field code in hex and the
// caller goes on with 0.
int32_t GetLong(void* h, uint16_t code) {
  int32_t v = 0;
  EXPECT_EQ(QflGet(h, code, &v), 0) << std::hex << code;
  return v;
}
// QflGet receives only an address, so the variable must have the field's width. Word fields go
// through here and long fields through GetLong.
int16_t GetWord(void* h, uint16_t code) {
  int16_t v = 0;
  EXPECT_EQ(QflGet(h, code, &v), 0) << std::hex << code;
  return v;
}
// Returns a copy, so the result doesn't depend on the library's pointer afterwards. A null pointer
// becomes an empty string.
std::string GetText(void* h, uint16_t code) {
  const char* v = nullptr;
  EXPECT_EQ(QflGet(h, code, &v), 0) << std::hex << code;
  return v ? v : "";
}

// One field per sub-stream kind that the test sets and reads back.
struct KindField {
  // Also gives the stream: kind k belongs to stream k - 2, because MakeAllKinds creates the types
  // 2 to 8 in order.
  int kind;
  uint16_t code;
  int32_t value;
};
const KindField kKindFields[] = {
    {2, QflAudParm1, 44100}, {3, QflCimXLen, 320},     {4, QflDataByteCnt, 999},         {5, QflUlayDCFId, 77},
    {6, QflUimPixBits, 16},  {7, QflPadImagesPer, 25}, {8, QflSparseNextDataFrmNum, 12},
};

class QflRead : public QvfTest {
 protected:
  // C:\ALL.QVF: one stream of each type 2-8, a sub-stream header each, two
  // labels, a VSH block, four frames and the directory.
  void MakeAllKinds() {
    // An ASSERT leaves only this helper, not the test that called it, and needs the helper to
    // return void.
    QflOpenFile* f = nullptr;
    ASSERT_EQ(QflOpen("C:\\ALL", QflModeCreate, &f), 0);
    Hdr file(QflKindFile);
    // Has to match the number of stream headers written below, one for each type from 2 to 8.
    QflSet(file.p, QflFileStrmCnt, 7);
    QflSet(file.p, QflFileFrmsPerSec, 25);
    ASSERT_EQ(QflWriteHdr(f, 0, file.p), 120);
    for (int t = 2; t <= 8; ++t) {
      Hdr s(QflKindStrm);
      QflSet(s.p, QflStrmType, t);
      QflSet(s.p, QflStrmSubType, t == 3 ? 13 : 0);
      QflSet(s.p, QflStrmStrmName, ("S" + std::to_string(t)).c_str());
      ASSERT_EQ(QflWriteHdr(f, 0, s.p), 44);
    }
    for (const KindField& k : kKindFields) {
      Hdr sub(k.kind);
      ASSERT_EQ(QflSet(sub.p, k.code, k.value), 0);
      // The same field code is set on every sub-stream kind, not just on type 2, and is read back
      // from each of them.
      QflSet(sub.p, QflAudOrigFile, "ORIGIN");
      // The header sizes differ by kind, so only a positive count is asked for here; the exact
      // size is checked on reading.
      ASSERT_GT(QflWriteHdr(f, k.kind - 2, sub.p), 0);
    }
    for (const char* name : {"First", "Second"}) {
      Hdr l(QflKindLabel);
      QflSet(l.p, QflLabelLabel, name);
      ASSERT_EQ(QflWriteHdr(f, 0, l.p), 20);
    }
    // The 28 at offset 6 is the length of the block. The word at 8 has bit 0 set, and the 5 in the
    // last word is what the decode test expects to find.
    const uint8_t vsh[] = {1, 0, 1, 0, 1, 0, 28, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0};
    ASSERT_EQ(QflWriteVsh(f, vsh, sizeof vsh), int32_t(sizeof vsh));
    for (int32_t n = 0; n < 4; ++n)
      for (int s = 0; s < 7; ++s) {
        uint8_t data[50];
        // The largest value is 3 * 50 + 6 + 49 = 205, so nothing wraps in a byte.
        for (int i = 0; i < 50; ++i) data[i] = uint8_t(n * 50 + s + i);
        // Stream 1 gets 50 bytes and the other six get 10, so a frame takes 40 + 50 + 60 = 150
        // bytes with its header. The directory check relies on this.
        ASSERT_EQ(QflWriteData(f, s, n, s == 1 ? 50 : 10, data), s == 1 ? 50 : 10);
      }
    ASSERT_EQ(QflBuildFrmDir(f), 0);
    ASSERT_EQ(QflClose(f), 0);
  }
};

TEST_F(QflRead, EveryHeaderKindReadsBack) {
  MakeAllKinds();
  // A stream-group table as another writer would leave it, behind the rest.
  std::vector<uint8_t> b = Bytes("ALL.QVF");
  // Taken before the resize: the old end of the file is where the table begins.
  size_t grp_at = b.size();
  b.resize(b.size() + 28, 0);
  Poke32(b, grp_at, QflIdStrmGrp);
  Poke16(b, grp_at + 4, 7);
  std::memcpy(&b[grp_at + 12], "Group", 5);
  // The file header starts at 12; its group count is at +8 and the table's offset at +12. Without
  // both the reader wouldn't find the appended table.
  Poke16(b, 12 + 8, 1);
  Poke32(b, 12 + 12, uint32_t(grp_at));
  PutBytes("ALL.QVF", b);

  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\ALL", QflModeRead, &f), 0);
  Hdr file(QflKindFile);
  ASSERT_EQ(QflReadHdr(f, 0, file.p), 120);
  EXPECT_EQ(QflReadHdr(f, 0, file.p), QflErrAbsent) << "one file header: a read-until-end loop ends";
  EXPECT_EQ(QflSeek(f, 0, 0, QflKindFile, 0), 0);
  ASSERT_EQ(QflReadHdr(f, 0, file.p), 120);
  EXPECT_EQ(QflSeek(f, 0, 1, QflKindFile, 0), QflErrAbsent);
  EXPECT_EQ(GetWord(file.p, QflFileStrmCnt), 7);
  EXPECT_EQ(GetWord(file.p, QflFileFrmsPerSec), 25);
  EXPECT_EQ(GetLong(file.p, QflFileFrmCnt), 4);
  EXPECT_EQ(GetWord(file.p, QflFileFrmHdrSize), 40);
  EXPECT_EQ(GetLong(file.p, QflFileFlag), 0);

  Hdr grp(QflKindStrmGrp);
  ASSERT_EQ(QflReadHdr(f, 0, grp.p), 28);
  EXPECT_EQ(static_cast<QflStrmGrp*>(grp.p)->StrmCnt, 7);
  EXPECT_STREQ(static_cast<QflStrmGrp*>(grp.p)->Name, "Group");
  int16_t w = 0;
  EXPECT_EQ(QflGet(grp.p, QflStrmGrpName, &w), QflErrParm) << "stream groups are not readable fields";

  Hdr strm(QflKindStrm);
  for (int t = 2; t <= 8; ++t) {
    ASSERT_EQ(QflReadHdr(f, 0, strm.p), 44);
    EXPECT_EQ(GetWord(strm.p, QflStrmType), t);
    EXPECT_EQ(GetText(strm.p, QflStrmStrmName), "S" + std::to_string(t));
    // The test set neither this count nor the frame size below, so both were filled in by the
    // library while it wrote.
    EXPECT_EQ(GetWord(strm.p, QflStrmHdrCnt), 1);
    EXPECT_EQ(GetLong(strm.p, QflStrmFrmSize), t == 3 ? 50 : 10);
  }
  EXPECT_EQ(QflReadHdr(f, 0, strm.p), QflErrAbsent) << "past the last stream";
  EXPECT_EQ(QflSeek(f, 0, 1, QflKindStrm, 2), 0) << "the last, counted from the end";
  ASSERT_EQ(QflReadHdr(f, 0, strm.p), 44);
  EXPECT_EQ(GetWord(strm.p, QflStrmType), 8);

  for (const KindField& k : kKindFields) {
    SCOPED_TRACE(k.kind);
    Hdr sub(k.kind);
    int32_t size = QflHdrSizeOf(k.kind, 0);
    ASSERT_EQ(QflReadHdr(f, k.kind - 2, sub.p), size);
    int32_t v = 0;
    ASSERT_EQ(QflGet(sub.p, k.code, &v), 0);
    // A word field fills only part of the 32-bit variable, so the value is narrowed to 16 bits
    // with its sign before the comparison.
    if (QflCodeForm(k.code) == QflFormWord) v = int16_t(v);
    EXPECT_EQ(v, k.value);
    EXPECT_EQ(GetText(sub.p, QflAudOrigFile), "ORIGIN");
    EXPECT_EQ(GetWord(sub.p, QflAudHdrVer), k.kind == 2 ? 5 : 4);
    EXPECT_EQ(QflReadHdr(f, k.kind - 2, sub.p), QflErrAbsent);
    EXPECT_EQ(QflSeek(f, k.kind - 2, 0, k.kind, 0), 0);
    EXPECT_EQ(QflReadHdr(f, k.kind - 2, sub.p), size);
    // Kind 8 is tried with 7 instead of 9, so that the wrong kind is still one of the sub-stream
    // kinds 2 to 8.
    EXPECT_EQ(QflSeek(f, k.kind - 2, 0, k.kind == 8 ? 7 : k.kind + 1, 0), QflErrId) << "kind not the stream's";
  }

  Hdr label(QflKindLabel);
  int32_t first = static_cast<QflFile*>(file.p)->FirstFrmOffset;
  for (const char* name : {"First", "Second"}) {
    ASSERT_EQ(QflReadHdr(f, 0, label.p), QflErrFrmNum) << "a label with no frame yet points below the frames";
    (void)name;
  }
  EXPECT_EQ(QflSeek(f, 0, 5, QflKindLabel, 0), QflErrAbsent);

  Hdr frm(QflKindFrm, 7);
  Hdr dir(QflKindFrmDir);
  // Frame headers and directory entries are read in turn, which works only if each kind keeps its
  // own position.
  for (int32_t n = 0; n < 4; ++n) {
    ASSERT_EQ(QflReadHdr(f, 0, frm.p), 40);
    EXPECT_EQ(GetLong(frm.p, QflFrmFrmNum), n);
    const char* sizes = nullptr;
    ASSERT_EQ(QflGet(frm.p, QflFrmStrmFrmSize, &sizes), 0);
    // Sizes take 4 bytes per stream, so +4 is stream 1, the one with 50 bytes.
    EXPECT_EQ(Get32(sizes + 4), 50u);
    ASSERT_EQ(QflReadHdr(f, 0, dir.p), 4);
    uint32_t entry = static_cast<QflFrmDir*>(dir.p)->FrmOffset;
    // The mask removes the bits of the entry that aren't part of the offset. Frame 2, for example,
    // must lie 300 bytes after the first frame.
    EXPECT_EQ(int32_t(entry & QflDirOffsetMask), first + n * (40 + 50 + 60));
  }
  EXPECT_EQ(QflReadHdr(f, 0, frm.p), QflErrAbsent);

  uint8_t vsh[64] = {};
  EXPECT_EQ(QflSeek(f, 0, 0, QflKindVsh, 0), 0);
  ASSERT_EQ(QflReadVsh(f, vsh, 64), 28);
  EXPECT_EQ(QflReadVsh(f, vsh, 64), 0);
  // A = 1, B = 1, flag bit 0: the word at 12 + 4 + 8 + 2.
  EXPECT_EQ(QflVshDecodeAlg(vsh, 28), 5);
  // The word at 26 ends at 28, so a length of 20 has to be refused rather than read past.
  EXPECT_EQ(QflVshDecodeAlg(vsh, 20), -1) << "beyond the block";
  // Flag bit 0 (offset 8) clear: the rows begin at 10, the data's second
  // word is at 12 + 4 + 8; the word at 10 is not the flag.
  vsh[8] = 0;
  vsh[10] = 1;
  // The 5 at offset 26 is still there, so a decoder that took the wrong layout would return 5
  // instead of 7.
  vsh[24] = 7;
  EXPECT_EQ(QflVshDecodeAlg(vsh, 28), 7);
  EXPECT_EQ(QflClose(f), 0);
}

TEST_F(QflRead, FramesByWalkingAndThroughTheDirectory) {
  struct Case {
    const char* what;
    bool dir;
    uint32_t flag;
    // Sizes of the video stream's data. The cases without frame headers give just one, as no
    // header could tell the reader that a frame differs.
    std::vector<int32_t> video;
  } cases[] = {{"no directory", false, 0, {300, 280, 310}},
               {"directory", true, 0, {300, 280, 310}},
               {"no frame headers: frames of fixed size", false, QflFileNoFrmHdrs, {300}},
               {"no frame headers, a directory", true, QflFileNoFrmHdrs, {300}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QvfMakeSpec spec = VideoSpec(12, c.video, {40});
    spec.dir = c.dir;
    spec.flag = c.flag;
    Make("WALK", spec);
    QflOpenFile* f = nullptr;
    ASSERT_EQ(QflOpen("C:\\WALK", QflModeRead, &f), 0);
    // Forward, backward, far jumps and neighbours.
    for (int32_t n : {5, 6, 2, 11, 0, 10, 3}) {
      ASSERT_EQ(QflSeek(f, 0, n, QflKindFrm, 0), 0) << n;
      EXPECT_EQ(f->frm_num, n);
      for (int s = 0; s < 2; ++s) {
        // Larger than the largest frame data, 310 bytes, so one read takes a stream's data whole.
        uint8_t buf[400];
        int32_t want = QvfMakeSize(spec.streams[size_t(s)], n);
        ASSERT_EQ(QflReadData(f, s, n, 400, buf), want);
        for (int32_t i = 0; i < want; ++i) ASSERT_EQ(buf[i], QvfMakeByte(spec.streams[size_t(s)], s, n, i));
        EXPECT_EQ(QflReadData(f, s, n, 400, buf), 0) << "the stream's data are used up";
      }
    }
    // Twelve frames are numbered 0 to 11, so 12 is the first one missing.
    EXPECT_EQ(QflSeek(f, 0, 12, QflKindFrm, 0), QflErrAbsent);
    EXPECT_EQ(QflSeek(f, 0, 1, QflKindFrm, 1), QflErrWhence);
    int32_t size = 0;
    EXPECT_EQ(QflGet(f, 2, &size), 0);
    EXPECT_EQ(size, 0x8000) << "32 KB buffers while reading, restored after a directory read";
    EXPECT_EQ(QflClose(f), 0);
  }
}

TEST_F(QflRead, PiecesAndTheNextStream) {
  QvfMakeSpec spec;
  QvfMakeStream big;
  big.type = 4;
  // More than a 16-bit count can hold, so the data can't come in a single chunk.
  big.sizes = {70000};
  QvfMakeStream small;
  small.type = 2;
  small.sizes = {3};
  spec.streams = {big, small};
  spec.frames = 2;
  Make("BIG", spec);
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\BIG", QflModeRead, &f), 0);
  std::vector<uint8_t> buf(80000);
  std::vector<int32_t> pieces;
  // Each call goes on where the last one stopped: 32767 + 32767 = 65534, which leaves 4466 of the
  // 70000 bytes. The call after that returns 0 and ends the loop.
  for (int32_t got; (got = QflReadChunk(f, 0, 1, 32767, buf.data())) > 0;) pieces.push_back(got);
  EXPECT_EQ(pieces, (std::vector<int32_t>{32767, 32767, 4466}));
  EXPECT_EQ(QflReadChunk(f, 0, 1, 40000, buf.data()), QflErrParm);
  // The caller may restart the current stream's data.
  f->strm_read = 0;
  // The chunks above used up the stream, so without the reset of strm_read there would be nothing
  // left to return.
  EXPECT_EQ(QflReadData(f, 0, 1, 80000, buf.data()), 70000);
  for (int32_t i = 0; i < 70000; i += 997) ASSERT_EQ(buf[size_t(i)], QvfMakeByte(big, 0, 1, i));
  // Next: stream 1 of frame 1, then stream 0 of frame 2, which is not there.
  EXPECT_EQ(QflReadNext(f, 10, buf.data()), 3);
  EXPECT_EQ(buf[2], QvfMakeByte(small, 1, 1, 2));
  EXPECT_EQ(QflReadNext(f, 10, buf.data()), QflErrAbsent);
  // The file has the streams 0 and 1 only.
  EXPECT_EQ(QflReadChunk(f, 2, 0, 1, buf.data()), QflErrCount);
  EXPECT_EQ(QflClose(f), 0);
}

TEST_F(QflRead, UpdateRewritesHeadersInPlace) {
  QvfMakeSpec spec = VideoSpec(4);
  spec.labels = {{"Start", 0}, {"End", 3}};
  std::vector<uint8_t> before = Make("UPD", spec);
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\UPD", QflModeUpdate, &f), 0);
  EXPECT_EQ(Decode(Bytes("UPD.QVF")).file["Flag"], 2) << "the update flag is on the disk at once";
  // The file header goes to disk with the update bit its writer gives it.
  Hdr file(QflKindFile);
  // Ends with 0, so that the file header is again as it was before the update, which the byte
  // comparison at the end needs.
  for (int32_t flag : {0, 2, 0}) {
    ASSERT_EQ(QflSeek(f, 0, 0, QflKindFile, 0), 0);
    ASSERT_EQ(QflReadHdr(f, 0, file.p), 120);
    QflSet(file.p, QflFileFlag, flag);
    // The read moved the position past the header, so it has to be set back before the write. The
    // stream and label updates below follow the same order.
    ASSERT_EQ(QflSeek(f, 0, 0, QflKindFile, 0), 0);
    ASSERT_EQ(QflWriteHdr(f, 0, file.p), 120);
    ASSERT_EQ(QflSet(f, 3, 0), 0);
    EXPECT_EQ(Decode(Bytes("UPD.QVF")).file["Flag"], flag);
  }

  Hdr strm(QflKindStrm);
  ASSERT_EQ(QflSeek(f, 0, 1, QflKindStrm, 0), 0);
  ASSERT_EQ(QflReadHdr(f, 0, strm.p), 44);
  QflSet(strm.p, QflStrmStrmName, "Dialogue");
  ASSERT_EQ(QflSeek(f, 0, 1, QflKindStrm, 0), 0);
  ASSERT_EQ(QflWriteHdr(f, 0, strm.p), 44);

  Hdr label(QflKindLabel);
  ASSERT_EQ(QflSeek(f, 0, 1, QflKindLabel, 0), 0);
  ASSERT_EQ(QflReadHdr(f, 0, label.p), 20);
  QflSet(label.p, QflLabelLabel, "Finish");
  ASSERT_EQ(QflSeek(f, 0, 1, QflKindLabel, 0), 0);
  ASSERT_EQ(QflWriteHdr(f, 0, label.p), 20);

  // A fresh sub-stream header keeps the chain that is on disk.
  Hdr cim(QflKindCim);
  QflSet(cim.p, QflCimDeCodeAlg, 9);
  // No read comes first here: the header is written from a new block in which only one field was
  // set.
  ASSERT_EQ(QflSeek(f, 0, 0, QflKindCim, 0), 0);
  ASSERT_EQ(QflWriteHdr(f, 0, cim.p), 136);
  uint8_t data[4] = {};
  // Frames 0 to 3 exist, so 4 would be the next one to append.
  EXPECT_EQ(QflWriteChunk(f, 0, 4, 4, data), QflErrNotAtEnd) << "frames are not added in place";
  EXPECT_EQ(QflClose(f), 0);

  std::vector<uint8_t> after = Bytes("UPD.QVF");
  ASSERT_EQ(after.size(), before.size());
  Decoded d = Decode(after);
  EXPECT_TRUE(d.problems.empty());
  EXPECT_EQ(d.file["Flag"], 0);
  EXPECT_EQ(d.streams[1].text["StrmName"], "Dialogue");
  EXPECT_EQ(d.labels[1].text["Label"], "Finish");
  EXPECT_EQ(d.subs[0][0]["DeCodeAlg"], 9);
  // Nothing else moved: every changed byte lies in a rewritten header.
  const std::pair<int64_t, int64_t> rewritten[] = {
      {d.streams[1].offset, 44}, {d.labels[1].offset, 20}, {d.subs[0][0].offset, 136}};
  // The file header isn't in the list although it was written three times, so its bytes must match
  // the original exactly.
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    bool inside = false;
    // Each range includes its first byte and excludes its end.
    for (const auto& [at, len] : rewritten) inside |= int64_t(i) >= at && int64_t(i) < at + len;
    EXPECT_TRUE(inside) << "byte " << i << " changed";
  }
}

TEST_F(QflRead, ModeRulesAndHandles) {
  Make("MODES", VideoSpec(2));
  QflOpenFile* f = nullptr;
  EXPECT_EQ(QflOpen("C:\\MODES", 3, &f), QflErrMode);
  EXPECT_EQ(QflOpen("C:\\NOSUCH", QflModeRead, &f), QflErrOpen);
  ASSERT_EQ(QflOpen("C:\\MODES", QflModeRead, &f), 0);
  Hdr strm(QflKindStrm);
  EXPECT_EQ(QflWriteHdr(f, 0, strm.p), QflErrHandle);
  uint8_t data[4] = {};
  EXPECT_EQ(QflWriteChunk(f, 0, 0, 4, data), QflErrHandle);
  EXPECT_EQ(QflBuildFrmDir(f), QflErrHandle);
  int32_t mode = -1;
  EXPECT_EQ(QflGet(f, 4, &mode), 0);
  EXPECT_EQ(mode, QflModeRead);
  EXPECT_EQ(QflGet(f, 7, &mode), QflErrParm);
  // Code 2 is the buffer size, which can be set on an open handle; the next get must return the
  // new value.
  EXPECT_EQ(QflSet(f, 2, 4096), 0);
  EXPECT_EQ(QflGet(f, 2, &mode), 0);
  EXPECT_EQ(mode, 4096);
  EXPECT_EQ(QflClose(f), 0);
  EXPECT_EQ(QflFileCheck(f, -1), QflErrHandle) << "a closed handle";
  EXPECT_EQ(QflClose(f), QflErrHandle);
  // The two texts differ only in their last part, so that part has to count in the comparison.
  EXPECT_EQ(QflVersionCheck("2.20.14"), 0);
  EXPECT_EQ(QflVersionCheck("2.20.13"), QflErrVersion);

  // A read-only file is opened for reading, and refused for update.
  ASSERT_EQ(DosSetAttr("C:\\MODES.QVF", 1), 0);
  ASSERT_EQ(QflOpen("C:\\MODES", QflModeRead, &f), 0);
  EXPECT_EQ(QflClose(f), 0);
  EXPECT_EQ(QflOpen("C:\\MODES", QflModeUpdate, &f), QflErrOpen);
}

TEST_F(QflRead, MemoryHeaderPrint) {
  Hdr strm(QflKindStrm);
  // Has to start before the first print, as both messages are compared as one text at the end.
  testing::internal::CaptureStdout();
  EXPECT_EQ(QflMemPrint(QflMemOf(strm.p)), 0);
  // All zeros, so the block lacks the MMID mark that a header of the library carries.
  uint8_t junk[32] = {};
  EXPECT_EQ(QflMemPrint(reinterpret_cast<QflMemHdr*>(junk)), QflErrMemHdr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Header type is QflMem\n\tHdrID = MMID\n\tType = 11\n\tSize = 44\n"
            "Corrupted Memory Structure\n");
}

TEST_F(QflRead, FieldSetAndGetRulesKeepTheErrorLog) {
  // Two entries are logged in advance, to show that later refusals add to the log and don't clear
  // it.
  StdErrLog(QflErrRead);
  StdErrLog(QflErrSeek);
  Hdr file(QflKindFile);
  Hdr strm(QflKindStrm);
  Hdr frm(QflKindFrm, 2);
  EXPECT_EQ(QflSet(file.p, QflFileStrmCnt, 2), 0);
  EXPECT_EQ(QflSet(file.p, QflFileHdrSize, 2), QflErrParm);
  EXPECT_EQ(QflSet(strm.p, QflStrmPad, 1), QflErrParm);
  EXPECT_EQ(QflSet(frm.p, QflFrmFrmNum, 1), QflErrParm);
  // Too long a text isn't an error: it is cut to 15 characters plus the NUL, 16 bytes in all.
  EXPECT_EQ(QflSet(strm.p, QflStrmStrmName, "A name longer than sixteen"), 0);
  EXPECT_EQ(GetText(strm.p, QflStrmStrmName), "A name longer t") << "cut, the last byte NUL";
  int16_t w = 0;
  EXPECT_EQ(QflGet(strm.p, QflStrmPad, &w), QflErrParm);
  EXPECT_EQ(QflGet(strm.p, 0x4100, &w), QflErrParm) << "no such field";
  EXPECT_EQ(QflSet(nullptr, QflFileStrmCnt, 1), QflErrNull);
  uint8_t not_a_header[32] = {};
  // The pointer is set 16 bytes into the array so that memory of the test's own lies in front of
  // it, where the library looks for its memory header.
  EXPECT_EQ(QflSet(not_a_header + 16, QflFileStrmCnt, 1), QflErrMemHdr);
  void* none = nullptr;
  EXPECT_EQ(QflHdrAlloc(&none, 15, 0), QflErrKind);
  EXPECT_EQ(none, nullptr);
  int16_t count = 0;
  StdErrGet(1, 0, &count);
  // The eight are three refused sets, two refused gets, the null header, the foreign block and the
  // unknown kind. The successful calls add nothing.
  EXPECT_EQ(count, 2 + 8) << "the earlier entries stay; each refusal adds one";
  int16_t first = 0;
  StdErrGet(2, 0, &first);
  // Index 0 is the oldest entry, so the first error logged is still in its place.
  EXPECT_EQ(first, QflErrRead);
}

}  // namespace
}  // namespace qvftest
