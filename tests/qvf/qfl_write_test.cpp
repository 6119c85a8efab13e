// Files the library writes, read back byte by byte by the independent
// decoder, and the writer's rules on sizes, order and placement.
#include <gtest/gtest.h>

#include "platform/dos/dos_faults.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// The tests pass paths without an extension, as in C:\SKIP, and read the result back as SKIP.QVF,
// because the library adds the extension itself.
class QflWrite : public QvfTest {};

TEST_F(QflWrite, VideoFileDecodesByteByByte) {
  QvfMakeSpec spec = VideoSpec(5);
  spec.labels = {{"Start", 0}, {"Mid", 3}};
  spec.vsh = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 9, 9};
  std::vector<uint8_t> b = Make("CLIP", spec);
  Decoded d = Decode(b);
  EXPECT_TRUE(d.problems.empty()) << d.problems.front();

  EXPECT_EQ(IdText(uint32_t(d.std["ID"])), "VZNV");
  // The standard header's 12 bytes push the file header to byte 12. Offsets stored in the file
  // count from byte 0 all the same, which is why StrmOffset below is 132 and not 120.
  EXPECT_EQ(d.std["Size"], 12);
  EXPECT_EQ(d.std["Version"], 1);
  EXPECT_EQ(d.std["Reserved"], 0);

  // 12 + 120, two stream headers, CIMG and AUDI, two labels, 16 VSH bytes.
  const int64_t first = 132 + 88 + 136 + 168 + 40 + 16;
  // The frame header takes 12 bytes plus a 4-byte size for both streams, so 20, and 1000 bytes of
  // video and 200 of audio follow: 1220 in all. With the first frame at 580 the frames end at 580
  // + 5 * 1220 = 6680, and the directory starts there.
  const int64_t frame = 20 + 1000 + 200;
  const std::pair<const char*, int64_t> file[] = {{"HdrSize", 120},
                                                  {"HdrVer", 3},
                                                  {"StrmGrpCnt", 0},
                                                  {"StrmGrpOffset", 0},
                                                  {"StrmGrpVer", 3},
                                                  {"StrmSize", 44},
                                                  {"StrmVer", 3},
                                                  {"StrmCnt", 2},
                                                  {"StrmOffset", 132},
                                                  {"HdrPoolOffset", 220},
                                                  {"LabelCnt", 2},
                                                  {"LabelOffset", 524},
                                                  {"LabelSize", 20},
                                                  {"LabelVer", 3},
                                                  {"VshOffset", 564},
                                                  {"VshSize", 16},
                                                  {"FrmVer", 3},
                                                  {"FrmCnt", 5},
                                                  {"FrmSize", frame},
                                                  {"FirstFrmOffset", first},
                                                  {"EndOfFrmsOffset", first + 5 * frame},
                                                  {"FrmHdrSize", 20},
                                                  {"FrmDirSize", 4},
                                                  {"FrmDirOffset", first + 5 * frame},
                                                  {"FrmDirVer", 3},
                                                  {"FrmsPerSec", 30},
                                                  {"Flag", 0}};
  for (const auto& [name, value] : file) EXPECT_EQ(d.file[name], value) << name;
  EXPECT_EQ(IdText(uint32_t(d.file["HdrID"])), "QVFS");
  // The directory is the last thing in the file: 6680 plus five entries of 4 bytes gives 6700, so
  // stray bytes at the end would fail here.
  EXPECT_EQ(int64_t(b.size()), first + 5 * frame + 5 * 4);

  ASSERT_EQ(d.streams.size(), 2u);
  // Sub-stream headers lie in stream order right behind the stream table. CIMG takes 136 bytes
  // from 220, so AUDI starts at 356, and its 168 bytes lead up to the labels at 524.
  const struct {
    int64_t type, size, first_hdr;
    const char* name;
  } strm[] = {{3, 1000, 220, "Video"}, {2, 200, 356, "Audio"}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(IdText(uint32_t(d.streams[i]["HdrID"])), "STRM");
    EXPECT_EQ(d.streams[i]["Type"], strm[i].type);
    EXPECT_EQ(d.streams[i]["HdrCnt"], 1);
    EXPECT_EQ(d.streams[i]["FirstHdrOffset"], strm[i].first_hdr);
    EXPECT_EQ(d.streams[i]["FrmSize"], strm[i].size);
    EXPECT_EQ(d.streams[i]["Flag"], 1) << "played, has data, fixed size";
    EXPECT_EQ(d.streams[i].text["StrmName"], strm[i].name);
    // This has to be an ASSERT, since the lines after it index the first sub-stream header.
    ASSERT_EQ(d.subs[i].size(), 1u);
    EXPECT_EQ(d.subs[i][0]["NextHdrOffset"], 0);
    EXPECT_EQ(d.subs[i][0]["FrmCnt"], 0x7FFFFFFF);
    EXPECT_EQ(d.subs[i][0].text["OrigFile"], "C:\\CLIP");
  }
  EXPECT_EQ(IdText(uint32_t(d.subs[0][0]["HdrID"])), "CIMG");
  EXPECT_EQ(d.subs[0][0]["HdrVer"], 4);
  EXPECT_EQ(d.subs[0][0]["StillPeriod"], 3);
  EXPECT_EQ(IdText(uint32_t(d.subs[1][0]["HdrID"])), "AUDI");
  EXPECT_EQ(d.subs[1][0]["HdrVer"], 5);
  EXPECT_EQ(d.subs[1][0].text["Alg"], "adpcm4e.mpo");

  ASSERT_EQ(d.labels.size(), 2u);
  EXPECT_EQ(d.labels[0].text["Label"], "Start");
  EXPECT_EQ(d.labels[0]["FrmOffset"], first);
  EXPECT_EQ(d.labels[1].text["Label"], "Mid");
  // A label stores the file offset of its frame and not the frame number: frame 3 lies at 580 + 3
  // * 1220 = 4240.
  EXPECT_EQ(d.labels[1]["FrmOffset"], first + 3 * frame);
  EXPECT_EQ(d.vsh, spec.vsh);

  ASSERT_EQ(d.frames.size(), 5u);
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const Frame& f = d.frames[size_t(n)];
    EXPECT_EQ(f.offset, first + n * frame);
    // The back offset names the start of the frame before, so frame 2 holds 1800. Frame 0 has none
    // and holds 0.
    EXPECT_EQ(f.rev, n == 0 ? 0 : first + (n - 1) * frame);
    EXPECT_TRUE(f.chk_ok);
    EXPECT_EQ(f.sizes, (std::vector<int64_t>{1000, 200}));
    // The expected bytes are computed again from stream, frame and position, so data stored under
    // the wrong stream or frame shows up as a mismatch.
    for (int s = 0; s < 2; ++s)
      for (int32_t i = 0; i < int32_t(f.data[size_t(s)].size()); ++i)
        ASSERT_EQ(f.data[size_t(s)][size_t(i)], QvfMakeByte(spec.streams[size_t(s)], s, n, i));
    // The video's StillPeriod of 3 makes frames 0 and 3 the reference frames. Their directory
    // entries carry the top bit on top of the offset, so frame 3 at 4240 (1090h) is stored as
    // 80001090h.
    bool ref = n % 3 == 0;
    EXPECT_EQ(d.dir[size_t(n)], uint32_t(f.offset) | (ref ? 0x80000000u : 0u));
  }
}

// FrmSize, the streams' size flags and the frame header size over several
// shapes of file.
TEST_F(QflWrite, FrameSizeBookkeeping) {
  // When no stream varies, frm_size is header plus data, for example 20 + 1000 + 50 = 1070, and it
  // is 0 as soon as one stream varies. In strm_flags the value 2 marks a stream without data and 4
  // one of varying size. A single odd frame at the end is enough for the 4.
  struct Case {
    const char* name;
    std::vector<QvfMakeStream> streams;
    int32_t frames;
    int64_t frm_size, frm_hdr_size;
    std::vector<int64_t> strm_flags, strm_sizes;
    std::vector<bool> refs = {};  // reference bits of the directory, when given
  };
  // The sizes are used in turn over the frames, so two sizes in a four-frame case give 1000, 900,
  // 1000, 900.
  auto st = [](int type, std::vector<int32_t> sizes) {
    QvfMakeStream s;
    s.type = type;
    s.sizes = sizes;
    return s;
  };
  const Case cases[] = {
      {"one stream of equal frames", {st(3, {1000})}, 4, 1016, 16, {1}, {1000}},
      {"two streams of equal frames", {st(3, {1000}), st(2, {50})}, 3, 1070, 20, {1, 1}, {1000, 50}},
      {"varying video", {st(3, {1000, 900})}, 4, 0, 16, {1 | 4}, {1000}},
      {"only the last frame differs", {st(3, {1000, 1000, 1000, 10})}, 4, 0, 16, {1 | 4}, {1000}},
      {"a stream without data", {st(3, {100}), st(4, {0})}, 2, 120, 20, {1, 1 | 2}, {100, 0}},
      {"a single frame", {st(2, {300})}, 1, 316, 16, {1}, {300}},
      // Two bytes of video are no reference frame, whatever follows them
      // (the audio byte after them has bit 2 set in frames 1 and 3).
      {"short video data", {st(3, {2}), st(2, {50})}, 4, 72, 20, {1, 1}, {2, 50}, {false, false, false, false}},
      {"no video data", {st(3, {0}), st(2, {50})}, 2, 70, 20, {1 | 2, 1}, {0, 50}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvfMakeSpec spec;
    spec.streams = c.streams;
    spec.frames = c.frames;
    Decoded d = Decode(Make("SIZES", spec));
    EXPECT_TRUE(d.problems.empty());
    EXPECT_EQ(d.file["FrmSize"], c.frm_size);
    EXPECT_EQ(d.file["FrmHdrSize"], c.frm_hdr_size);
    for (size_t i = 0; i < c.streams.size(); ++i) {
      EXPECT_EQ(d.streams[i]["Flag"], c.strm_flags[i]) << i;
      EXPECT_EQ(d.streams[i]["FrmSize"], c.strm_sizes[i]) << i;
    }
    // A case that gives no refs skips this loop. The last two cases show the border: two bytes of
    // video make no reference frame, while frames with no video bytes at all do count as
    // references.
    for (size_t n = 0; n < c.refs.size(); ++n) EXPECT_EQ((d.dir.at(n) >> 31) != 0, c.refs[n]) << "frame " << n;
  }
}

// Writes frames 0, 1, 2 and 5 directly through the library, leaving a hole at 3 and 4. The writer
// has to fill it with frames that have a header and a size of 0, so that numbering and back
// offsets stay unbroken.
TEST_F(QflWrite, SkippedFramesAreEmptyAndAudioOnlyFramesAreReferences) {
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\SKIP", QflModeCreate, &f), 0);
  void* file = nullptr;
  void* strm = nullptr;
  void* aud = nullptr;
  ASSERT_GT(QflHdrAlloc(&file, QflKindFile, 0), 0);
  ASSERT_GT(QflHdrAlloc(&strm, QflKindStrm, 0), 0);
  ASSERT_GT(QflHdrAlloc(&aud, QflKindAud, 0), 0);
  QflSet(file, QflFileStrmCnt, 1);
  QflSet(strm, QflStrmType, 2);
  // Headers go out in the order file, stream, sub-stream, and a successful write returns the
  // number of bytes of that header.
  EXPECT_EQ(QflWriteHdr(f, 0, file), 120);
  EXPECT_EQ(QflWriteHdr(f, 0, strm), 44);
  EXPECT_EQ(QflWriteHdr(f, 0, aud), 168);
  uint8_t data[100] = {1, 2, 3};
  for (int32_t frame : {0, 1, 2, 5}) EXPECT_EQ(QflWriteData(f, 0, frame, 100, data), 100);
  EXPECT_EQ(QflBuildFrmDir(f), 0);
  EXPECT_EQ(QflClose(f), 0);
  for (void* h : {file, strm, aud}) EXPECT_EQ(QflHdrFree(h), 0);

  Decoded d = Decode(Bytes("SKIP.QVF"));
  EXPECT_TRUE(d.problems.empty());
  // The last frame written is number 5, so the file holds six frames although only four were
  // written.
  ASSERT_EQ(d.frames.size(), 6u);
  EXPECT_EQ(d.frames[3].sizes, std::vector<int64_t>{0});
  EXPECT_EQ(d.frames[4].sizes, std::vector<int64_t>{0});
  EXPECT_EQ(d.frames[5].sizes, std::vector<int64_t>{100});
  EXPECT_EQ(d.file["FrmSize"], 0);
  // The zero-size frames count as a change of size, which also sets FrmSize to 0. Bit 1 is missing
  // here, unlike in the files from Make, since this test sets only the Type of the stream header.
  EXPECT_EQ(d.streams[0]["Flag"], 4) << "variable size";
  // With no video stream there is nothing a frame could depend on, so the two empty frames are
  // marked as well.
  for (uint32_t e : d.dir) EXPECT_TRUE(e & 0x80000000u);
}

// Walks one file through its life and tries a wrong call at each stage. The order of the lines
// matters, because a refusal depends on what was accepted before it. StrmCnt is 2, so the third
// stream header is one too many.
TEST_F(QflWrite, OrderAndKindRules) {
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\ORDER", QflModeCreate, &f), 0);
  void *file, *strm, *grp, *frm, *dir, *cim;
  QflHdrAlloc(&file, QflKindFile, 0);
  QflHdrAlloc(&strm, QflKindStrm, 0);
  QflHdrAlloc(&grp, QflKindStrmGrp, 0);
  QflHdrAlloc(&frm, QflKindFrm, 2);
  QflHdrAlloc(&dir, QflKindFrmDir, 0);
  QflHdrAlloc(&cim, QflKindCim, 0);
  QflSet(file, QflFileStrmCnt, 2);
  QflSet(strm, QflStrmType, 3);
  EXPECT_EQ(QflWriteHdr(f, 0, strm), QflErrCount) << "no stream before the file header";
  EXPECT_EQ(QflWriteHdr(f, 0, file), 120);
  EXPECT_EQ(QflWriteHdr(f, 0, grp), QflErrKind);
  EXPECT_EQ(QflWriteHdr(f, 0, frm), QflErrNotHdr);
  EXPECT_EQ(QflWriteHdr(f, 0, dir), QflErrNotHdr);
  EXPECT_EQ(QflWriteHdr(f, 0, strm), 44);
  EXPECT_EQ(QflWriteHdr(f, 1, cim), QflErrStrmNum) << "stream 1 not written yet";
  // The same buffer serves for the second stream, now as audio. A CIMG header is still accepted
  // for stream 0 afterwards, so the library goes by the type that was written and not by what the
  // caller's buffer holds now.
  QflSet(strm, QflStrmType, 2);
  EXPECT_EQ(QflWriteHdr(f, 0, strm), 44);
  EXPECT_EQ(QflWriteHdr(f, 0, strm), QflErrCount) << "more stream headers than StrmCnt";
  EXPECT_EQ(QflWriteHdr(f, 0, cim), 136);
  EXPECT_EQ(QflWriteHdr(f, 1, cim), QflErrId) << "stream 1 is not compressed image";
  EXPECT_EQ(QflSeek(f, 0, 0, QflKindStrm, 0), QflErrHandle) << "no positioning while creating";

  uint8_t data[10] = {};
  // The arguments are stream, frame and size. Starting with stream 1 is allowed and passes over
  // stream 0 of frame 0, which can then no longer be written. Streams within a frame, and frames
  // within the file, only move forward.
  EXPECT_EQ(QflWriteChunk(f, 1, 0, 10, data), 10);
  EXPECT_EQ(QflWriteChunk(f, 0, 0, 10, data), QflErrOrder) << "stream 0 after stream 1";
  EXPECT_EQ(QflWriteChunk(f, 0, 1, 10, data), 10);
  EXPECT_EQ(QflWriteChunk(f, 0, 0, 10, data), QflErrOrder) << "an earlier frame";
  EXPECT_EQ(QflWriteChunk(f, 2, 1, 10, data), QflErrCount);
  EXPECT_EQ(QflWriteChunk(f, 0, 1, 40000, data), QflErrParm);
  EXPECT_EQ(QflWriteHdr(f, 0, cim), QflErrOrder) << "no header once frames began";
  EXPECT_EQ(QflSet(f, 0, 100), QflErrOrder) << "frame gap after the first frame";
  // The VSH block may follow the frames; no frame data after it.
  EXPECT_EQ(QflWriteVsh(f, data, 4), 4);
  // The count is taken after the earlier refusals, so it covers just the two writes that come too
  // late.
  int16_t before = ErrCount();
  EXPECT_EQ(QflWriteChunk(f, 0, 1, 10, data), QflErrNotAtEnd) << "behind the VSH block";
  EXPECT_EQ(QflBuildFrmDir(f), 0);
  EXPECT_EQ(QflWriteChunk(f, 0, 2, 10, data), QflErrNotAtEnd) << "behind the directory";
  EXPECT_EQ(ErrCount(), before) << "8619h is returned, not logged";
  EXPECT_EQ(QflClose(f), 0);
  for (void* h : {file, strm, grp, frm, dir, cim}) QflHdrFree(h);
  // The refused calls must leave no trace: the file still decodes with checksums, numbering and
  // back offsets in order.
  EXPECT_TRUE(Decode(Bytes("ORDER.QVF")).problems.empty());
}

// Alignment comes first and the gap is added to it. With 8/256 the headers' end at 344 goes up to
// 512 and then to 520; the other order would give 512. An end that is already a multiple still
// moves on by a full step, so 0/344 gives 688. An alignment of 0 leaves the position alone.
TEST_F(QflWrite, FrameGapAndAlignmentPlaceTheFirstFrame) {
  struct Case {
    int32_t gap, align;
    int64_t first;
  };
  // Headers end at 132 + 44 + 168 = 344.
  const Case cases[] = {{0, 0, 344}, {100, 0, 444}, {0, 512, 512}, {8, 256, 520}, {0, 344, 688}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << "/" << c.align);
    QvfMakeSpec spec;
    QvfMakeStream a;
    a.type = 2;
    a.sizes = {64};
    spec.streams = {a};
    spec.frames = 2;
    spec.gap = c.gap;
    spec.align = c.align;
    std::vector<uint8_t> b = Make("GAP", spec);
    Decoded d = Decode(b);
    EXPECT_TRUE(d.problems.empty());
    EXPECT_EQ(d.file["FirstFrmOffset"], c.first);
    // Reads the raw bytes, because the decoder jumps straight to FirstFrmOffset and never looks at
    // the gap.
    for (int64_t i = 344; i < c.first; ++i) ASSERT_EQ(b[size_t(i)], 0) << "gap bytes are zero";
  }
}

TEST_F(QflWrite, AFileNeverClosedKeepsItsUpdateFlagAndIsRefused) {
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\OPEN", QflModeCreate, &f), 0);
  void* file = nullptr;
  QflHdrAlloc(&file, QflKindFile, 0);
  EXPECT_EQ(QflWriteHdr(f, 0, file), 120);
  // The copy is taken from the disk, so the headers must have got there first. Decode needs at
  // least 132 bytes, which is just what the two headers make up.
  EXPECT_EQ(QflSet(f, 3, 0), 0) << "flush";
  // What the disk holds while the writer is still at work.
  std::vector<uint8_t> midway = Bytes("OPEN.QVF");
  EXPECT_EQ(QflClose(f), 0);
  QflHdrFree(file);
  // Flag is 2 while the file is being written and goes back to 0 on close. That difference is how
  // the reader tells a half-made file from a finished one.
  EXPECT_EQ(Decode(midway).file["Flag"], 2);
  EXPECT_EQ(Decode(Bytes("OPEN.QVF")).file["Flag"], 0);
  // The copy gets a name of its own, since OPEN.QVF itself has been closed properly by now. A
  // refused open must also leave the handle null.
  PutBytes("HALF.QVF", midway);
  QflOpenFile* r = nullptr;
  EXPECT_EQ(QflOpen("C:\\HALF", QflModeRead, &r), QflErrUpdating);
  EXPECT_EQ(r, nullptr);
}

TEST_F(QflWrite, WriteFailuresAreReported) {
  // Disk full in the middle of the frames: the write reports it.
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\FULL", QflModeCreate, &f), 0);
  void *file, *strm;
  QflHdrAlloc(&file, QflKindFile, 0);
  QflHdrAlloc(&strm, QflKindStrm, 0);
  QflSet(file, QflFileStrmCnt, 1);
  ASSERT_EQ(QflWriteHdr(f, 0, file), 120);
  ASSERT_EQ(QflWriteHdr(f, 0, strm), 44);
  std::vector<uint8_t> big(30000, 7);
  // The fault is set only after the headers are written, so that it strikes the frame data.
  DosFaultSet(kDosFaultDiskFull, 0);
  int32_t result = 0;
  // Stops at the first negative result. The limit of 20 frames, 600000 bytes, ends the loop if no
  // error ever comes, and the check below then fails.
  for (int32_t n = 0; n < 20 && result >= 0; ++n) result = QflWriteData(f, 0, n, 30000, big.data());
  EXPECT_LT(result, 0);
  // The fault is cleared before the close, and the close's status is not checked. The close still
  // has to happen, because the loop below expects no file to be open.
  DosFaultClear();
  QflClose(f);
  QflHdrFree(file);
  QflHdrFree(strm);

  // A write fault at every point of making a file: a status, nothing left open.
  bool made = false;
  // Moves the fault one step later in every round until the file is made without meeting it. The
  // limit of 100 keeps the loop finite, and the check on made after it shows that the end was
  // reached.
  for (int after = 0; after < 100 && !made; ++after) {
    DosFaultSet(kDosFaultWrite, after);
    StdStatus s = QvfMake("C:\\FAULT", VideoSpec(3));
    DosFaultClear();
    EXPECT_EQ(StdOpenCount(), 0) << after;
    made = s == 0;
    EXPECT_TRUE(made || StdIsError(s)) << after;
  }
  EXPECT_TRUE(made);
  // All rounds use the same name, so the run that succeeds must also replace whatever the failed
  // ones left behind.
  EXPECT_TRUE(Decode(Bytes("FAULT.QVF")).problems.empty());
}

TEST_F(QflWrite, NextStreamWritesWrapToTheNextFrameAndEmptyFilesCannotBeRead) {
  QflOpenFile* f = nullptr;
  ASSERT_EQ(QflOpen("C:\\NEXT", QflModeCreate, &f), 0);
  void *file, *strm;
  QflHdrAlloc(&file, QflKindFile, 0);
  QflHdrAlloc(&strm, QflKindStrm, 0);
  QflSet(file, QflFileStrmCnt, 2);
  ASSERT_EQ(QflWriteHdr(f, 0, file), 120);
  ASSERT_EQ(QflWriteHdr(f, 0, strm), 44);
  ASSERT_EQ(QflWriteHdr(f, 0, strm), 44);
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  // With two streams the four writes fall on frame 0 stream 0, frame 0 stream 1, frame 1 stream 0
  // and frame 1 stream 1. The sizes differ so that a wrong place would show in the lists below.
  for (int32_t n : {5, 2, 4, 1}) EXPECT_EQ(QflWriteNext(f, n, data), n);
  EXPECT_EQ(QflClose(f), 0);
  Decoded d = Decode(Bytes("NEXT.QVF"));
  EXPECT_TRUE(d.problems.empty());
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].sizes, (std::vector<int64_t>{5, 2}));
  EXPECT_EQ(d.frames[1].sizes, (std::vector<int64_t>{4, 1}));

  // The same headers without frames: a file the reader refuses.
  ASSERT_EQ(QflOpen("C:\\EMPTY", QflModeCreate, &f), 0);
  // The header buffers belong to the caller and outlive the first file, so they can be written
  // into a second one.
  ASSERT_EQ(QflWriteHdr(f, 0, file), 120);
  ASSERT_EQ(QflWriteHdr(f, 0, strm), 44);
  ASSERT_EQ(QflWriteHdr(f, 0, strm), 44);
  // With no frames there is nothing to list, so building the directory fails, yet the close still
  // succeeds and leaves a file with headers only.
  EXPECT_EQ(QflBuildFrmDir(f), QflErrAbsent);
  EXPECT_EQ(QflClose(f), 0);
  QflHdrFree(file);
  QflHdrFree(strm);
  EXPECT_EQ(QflOpen("C:\\EMPTY", QflModeRead, &f), QflErrAbsent);
  EXPECT_EQ(QflOpen("C:\\EMPTY", QflModeUpdate, &f), QflErrAbsent);
  // Opening for update must not leave the update flag of 2 behind when the open is refused, or the
  // next open would report the wrong reason.
  EXPECT_EQ(Decode(Bytes("EMPTY.QVF")).file["Flag"], 0) << "a refused update leaves the file as it was";
}

// The video sizes 500 and 400 are used in turn, which gives frame 2 its 500 bytes and makes
// FrmSize 0. The 2 at the end of the video stream makes frames 0 and 2 references, so frame 1
// lacks the top bit in the directory.
TEST_F(QflWrite, QvfmakeToolWritesFixtureFiles) {
  std::string out;
  ASSERT_EQ(machine_.Run("qvfmake",
                         "C:\\TOOL --frames 3 --stream video:500,400:Pictures:2 --stream audio:60 "
                         "--label In@1 --fps 25",
                         &out),
            0)
      << out;
  Decoded d = Decode(Bytes("TOOL.QVF"));
  EXPECT_TRUE(d.problems.empty());
  EXPECT_EQ(d.file["FrmsPerSec"], 25);
  EXPECT_EQ(d.file["FrmSize"], 0);
  ASSERT_EQ(d.streams.size(), 2u);
  EXPECT_EQ(d.streams[0].text["StrmName"], "Pictures");
  EXPECT_EQ(d.streams[0]["Flag"], 1 | 4);
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.frames[2].sizes, (std::vector<int64_t>{500, 60}));
  EXPECT_EQ(d.labels.at(0)["FrmOffset"], d.frames[1].offset);
  EXPECT_EQ(d.dir.size(), 3u);
  EXPECT_EQ(d.dir[1] & 0x80000000u, 0u);
  EXPECT_NE(d.dir[2] & 0x80000000u, 0u);
  // A stream kind the tool does not know ends it with exit code 2 and a message, both of which
  // callers can test.
  EXPECT_EQ(machine_.Run("qvfmake", "C:\\TOOL --stream nothing:1", &out), 2);
  EXPECT_NE(out.find("bad stream"), std::string::npos);
}

}  // namespace
}  // namespace qvftest
