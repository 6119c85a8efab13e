// Edit-command lists and their writer, run in the test's own process on a
// fresh machine: validation, order and overlap, the warnings, the print,
// and the files the writer makes (stream and sub-stream headers, frames,
// partial writes, refusals that leave no file).
#include "qvftools/lib/qfl_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

// 30 frames: a video stream in two runs (frames 0-9, 10 on), reference
// frames every 5, and an adpcm4s audio stream.
const char* const kSource =
    "frames 30\n"
    "stream video/Y:100,80:Video:5\n"
    "header FrmCnt=10\n"
    "header DeCodeAlg=5\n"
    "stream audio:20:Audio\n"
    "header Alg=adpcm4s.mpo\n";

// Fixture that holds one source file open and one empty command list for the tests. Copy and Empty
// add commands to the list, QflCmdListExec turns it into a file, and Counts and FrameData read
// that file back so that its headers and frames can be compared with the source's.
class CmdList : public QvtTest {
 public:
  CmdList() : QvtTest({.audres = false, .board = false}) {}
  void SetUp() override {
    Make("C:\\SRC", kSource);
    src_ = Open("C:\\SRC");
    ASSERT_EQ(QflCmdListNew(&list_), 0);
  }
  // The list goes before the files, because copy commands were added with pointers to them. The
  // progress callback is taken out since it writes through a pointer to a local of the test that
  // set it.
  void TearDown() override {
    QflCmdListFree(list_);
    for (QflOpenFile* f : open_) QflClose(f);
    QflSetProgress(nullptr);
  }
  QflOpenFile* Open(const char* path) {
    QflOpenFile* f = nullptr;
    EXPECT_EQ(QflOpen(path, QflModeRead, &f), 0) << path;
    open_.push_back(f);
    return f;
  }
  // The destination's last frame is derived from the source's length, so the two ranges match:
  // source 5 to 12 put at 0 ends at 7.
  StdStatus Copy(int s_strm, int32_t s_first, int32_t s_last, int d_strm, int32_t d_first, QflOpenFile* f = nullptr) {
    QflCmdTriple s{int16_t(s_strm), s_first, s_last}, d{int16_t(d_strm), d_first, d_first + s_last - s_first};
    return QflCmdAdd(list_, QflCmdCopy, f ? f : src_, &s, &d);
  }
  // An empty command has no source file; its destination range is passed as the source too, which
  // is why the printed list shows it in both columns.
  StdStatus Empty(int d_strm, int32_t first, int32_t last) {
    QflCmdTriple d{int16_t(d_strm), first, last};
    return QflCmdAdd(list_, QflCmdEmpty, nullptr, &d, &d);
  }
  // The frame counts of a stream's sub-stream headers in a file.
  std::vector<int32_t> Counts(const char* path, int strm) {
    std::vector<int32_t> out;
    QflOpenFile* f = nullptr;
    if (QflOpen(path, QflModeRead, &f) != 0) return out;
    void* h = nullptr;
    // The stream's type also serves as the kind of header to allocate and to look for.
    int kind = f->strms[strm].type;
    QflHdrAlloc(&h, kind, 0);
    if (QflSeek(f, strm, 0, kind, 0) == 0)
      while (QflReadHdr(f, strm, h) > 0) out.push_back(static_cast<QflSubHead*>(h)->FrmCnt);
    QflHdrFree(h);
    QflClose(f);
    StdErrSet(3, 0);
    return out;
  }

  QflOpenFile* src_ = nullptr;
  QflCmdList* list_ = nullptr;
  std::vector<QflOpenFile*> open_;
};

TEST_F(CmdList, ValidationOrderAndOverlap) {
  // Valid on its own, frames 0 to 4, so that a case fails for the one thing it changes. The source
  // has frames 0 to 29: 26 to 30 has the right length of five but ends one too far, while 0 to 5
  // exists but is six long.
  QflCmdTriple ok{0, 0, 4};
  struct Case {
    const char* what;
    int cmd;
    QflOpenFile* f;
    QflCmdTriple s, d;
    bool no_s, no_d;
    uint16_t want;
  };
  const Case cases[] = {
      {"command word", 2, src_, ok, ok, false, false, 0x8605},
      {"no destination", QflCmdCopy, src_, ok, ok, false, true, 0x861D},
      {"no destination stream", QflCmdEmpty, nullptr, ok, {-2, 0, 4}, false, false, 0x861D},
      {"negative destination", QflCmdEmpty, nullptr, ok, {0, -2, -2}, false, false, 0x861E},
      {"reversed destination", QflCmdEmpty, nullptr, ok, {0, 5, 4}, false, false, 0x861E},
      {"no source file", QflCmdCopy, nullptr, ok, ok, false, false, 0x860B},
      {"no source", QflCmdCopy, src_, ok, ok, true, false, 0x861D},
      {"source stream", QflCmdCopy, src_, {2, 0, 4}, ok, false, false, 0x8603},
      {"source beyond its frames", QflCmdCopy, src_, {0, 26, 30}, ok, false, false, 0x861E},
      {"lengths differ", QflCmdCopy, src_, {0, 0, 5}, ok, false, false, 0x861F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint16_t(QflCmdAdd(list_, c.cmd, c.f, c.no_s ? nullptr : &c.s, c.no_d ? nullptr : &c.d)), c.want)
        << c.what;
  }
  EXPECT_EQ(uint16_t(QflCmdAdd(nullptr, QflCmdEmpty, nullptr, &ok, &ok)), 0x861C);
  EXPECT_EQ(list_->head, nullptr) << "nothing was added";

  // Sorted by destination stream, then first frame; no overlap in a stream.
  EXPECT_EQ(Copy(1, 0, 9, 1, 0), 0);
  // The copies are added out of order; the print below must give them sorted.
  EXPECT_EQ(Copy(0, 10, 19, 0, 10), 0);
  EXPECT_EQ(Copy(0, 0, 9, 0, 0), 0);
  // Destination 9 to 10 shares frame 9 with 0 to 9 and frame 10 with 10 to 19.
  EXPECT_EQ(uint16_t(Copy(0, 0, 1, 0, 9)), 0x8620) << "ends in the copy before";
  EXPECT_EQ(uint16_t(Copy(0, 0, 1, 0, 19)), 0x8620) << "begins in the copy after";
  EXPECT_EQ(Empty(0, 20, 24), 0);
  // The bounds span the streams: 24 comes from the empty command in stream 0, while stream 1 ends
  // at 9.
  EXPECT_EQ(list_->first, 0);
  EXPECT_EQ(list_->last, 24);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QflCmdListPrint(list_), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\t\t      Source\t\t   Destination\n"
            "Command\t\tStrm Start  End\tStrm Start  End\n"
            "copy\t\t   0     0     9 \t   0     0     9\n"
            "copy\t\t   0    10    19 \t   0    10    19\n"
            "empty\t\t   0    20    24 \t   0    20    24\n"
            "copy\t\t   1     0     9 \t   1     0     9\n");
  QflCmdTriple s{0, 10, 19}, d{0, 10, 19}, other{0, 11, 20};
  // Same length and source, but the destination is one frame off, so nothing matches.
  EXPECT_EQ(QflCmdDelete(list_, QflCmdCopy, src_, &s, &other), QflErrCmdNotFound);
  EXPECT_EQ(QflCmdDelete(list_, QflCmdCopy, src_, &s, &d), 0);
  EXPECT_EQ(list_->head->next->cmd, QflCmdEmpty);
  // The refusal must come before anything is freed, because the list is used again. The tag is
  // then put back, or the list could not be cleared here or freed in TearDown.
  list_->head->tag = 0;
  EXPECT_EQ(QflCmdListFree(list_), QflErrMemHdr) << "a damaged command is refused";
  list_->head->tag = QflTagCmdEntry;
  EXPECT_EQ(QflCmdListClear(list_), 0);
  EXPECT_EQ(list_->tail, nullptr);
  StdErrSet(3, 0);
}

TEST_F(CmdList, WarningsForCopiesThatMayNotPlay) {
  Make("C:\\PCM", "frames 30\nstream audio:20:Audio\nheader Alg=pcm16.mpo\n");
  QflOpenFile* pcm = Open("C:\\PCM");
  struct Case {
    const char* what;
    QflOpenFile* f;
    int strm;
    int32_t first;
    uint16_t want;
  };
  const Case cases[] = {
      {"adpcm4s audio from frame 5", src_, 1, 5, 0},
      {"another algorithm from frame 0", pcm, 0, 0, 0},
      {"another algorithm from frame 5", pcm, 0, 5, 0xC61A},
      {"video from a reference frame", src_, 0, 10, 0},
      {"video from a frame that is no reference frame", src_, 0, 11, 0xC61A},
  };
  // A destination stream of its own for each case, so that no copy can overlap another and fail
  // for that.
  int d = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(uint16_t(Copy(c.strm, c.first, c.first + 2, d, 0, c.f)), c.want) << c.what;
    ++d;
  }
  int n = 0;
  for (const QflCmdEntry* e = list_->head; e; e = e->next) ++n;
  EXPECT_EQ(n, 5) << "a warning adds the command all the same";
  StdErrSet(3, 0);
}

TEST_F(CmdList, HeadersDescribeTheFramesWritten) {
  // A copy that ends inside a source header, an empty command after it,
  // then another copy: the headers count 5, 3 + 4 (the empty), and the last
  // runs to the end.
  ASSERT_EQ(Copy(0, 5, 12, 0, 0), 0);
  ASSERT_EQ(Empty(0, 8, 11), 0);
  ASSERT_EQ(Copy(0, 20, 24, 0, 12), 0);
  // Audio: empty frames first, then the copy whose header takes them.
  ASSERT_EQ(Empty(1, 0, 2), 0);
  ASSERT_EQ(Copy(1, 0, 13, 1, 3), 0);
  ASSERT_EQ(QflCmdListExec("C:\\OUT", list_, 0, 16), 0);
  // The first split falls at source frame 10, where the first header of 10 frames in kSource ends.
  EXPECT_EQ(Counts("C:\\OUT", 0), (std::vector<int32_t>{5, 7, QflFrmCntAll}));
  EXPECT_EQ(Counts("C:\\OUT", 1), (std::vector<int32_t>{QflFrmCntAll}));
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\OUT"}).rc, 0);
  std::vector<std::vector<uint8_t>> in = FrameData("C:\\SRC"), out = FrameData("C:\\OUT");
  ASSERT_EQ(out.size(), 17u * 2);
  // FrameData gives one entry per frame and stream, so with two streams frame n of stream s is at
  // n * 2 + s.
  auto frame = [](const std::vector<std::vector<uint8_t>>& f, int n, int s) { return f[size_t(n * 2 + s)]; };
  EXPECT_EQ(frame(out, 0, 0), frame(in, 5, 0));
  // Output 7 is source 5 + 7 = 12, the copy's last frame.
  EXPECT_EQ(frame(out, 7, 0), frame(in, 12, 0));
  EXPECT_TRUE(frame(out, 8, 0).empty()) << "an empty frame";
  EXPECT_EQ(frame(out, 12, 0), frame(in, 20, 0));
  EXPECT_TRUE(frame(out, 2, 1).empty());
  EXPECT_EQ(frame(out, 3, 1), frame(in, 0, 1));
  EXPECT_EQ(frame(out, 16, 1), frame(in, 13, 1));
}

TEST_F(CmdList, PartialWritesKeepTheirRangeNumberedFromItsFirstFrame) {
  // Two copies into stream 0 with a gap, written from frame 15 on: output
  // frame 5 is the second copy's first source frame.
  ASSERT_EQ(Copy(0, 0, 9, 0, 0), 0);
  // Goes to 20 to 29, so frames 10 to 19 are the gap. Written from 15, destination 20 becomes
  // output 5, and output 0 to 4 is empty.
  ASSERT_EQ(Copy(0, 5, 14, 0, 20), 0);
  std::vector<int32_t> seen;
  // The callback is a plain function pointer and its lambda can't capture, so it reaches the
  // vector through this static.
  static std::vector<int32_t>* progress;
  progress = &seen;
  QflSetProgress([](int32_t frame, int) { progress->push_back(frame); });
  ASSERT_EQ(QflCmdListExec("C:\\PART", list_, 15, 29), 0);
  std::vector<int32_t> want;
  for (int32_t f = 5; f <= 14; ++f) want.push_back(f);
  EXPECT_EQ(seen, want) << "one call a frame with data, numbered from the range's first";
  std::vector<std::vector<uint8_t>> in = FrameData("C:\\SRC"), out = FrameData("C:\\PART");
  ASSERT_EQ(out.size(), 15u);
  EXPECT_TRUE(out[4].empty());
  // The output has one stream and the source two, hence the doubled index on the source side
  // alone.
  EXPECT_EQ(out[5], in[5 * 2]);
  EXPECT_EQ(out[14], in[14 * 2]);
  // The headers over the range: the first copy's (with the gap after it)
  // from 0, then the second copy's, split where its source's headers are.
  EXPECT_EQ(Counts("C:\\PART", 0), (std::vector<int32_t>{5, 5, QflFrmCntAll}));
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\PART"}).rc, 0);
}

TEST_F(CmdList, RefusedListsLeaveNoFileAndTheOldOneAsItWas) {
  Make("C:\\OTHER", "frames 30\nstream video/YUV:100:Video\nstream audio:20\n");
  QflOpenFile* other = Open("C:\\OTHER");
  PutBytes("OLD.QVF", {1, 2, 3});
  struct Case {
    const char* what;
    void (*build)(CmdList* t, QflOpenFile* other);
    uint16_t want;
  };
  const Case cases[] = {
      {"streams 0 and 2 only",
       [](CmdList* t, QflOpenFile*) {
         t->Copy(0, 0, 9, 0, 0);
         t->Copy(1, 0, 9, 2, 0);
       },
       0x861A},
      {"no stream 0", [](CmdList* t, QflOpenFile*) { t->Copy(0, 0, 9, 1, 0); }, 0x861A},
      {"a stream of empty commands only",
       [](CmdList* t, QflOpenFile*) {
         t->Empty(0, 0, 9);
         t->Copy(1, 0, 9, 1, 0);
       },
       0x861A},
      {"sub-types differ in one stream",
       [](CmdList* t, QflOpenFile* o) {
         t->Copy(0, 0, 9, 0, 0);
         // The differing copy lands at 10 to 19, outside the 0 to 9 that is written, and is
         // refused all the same: the check covers the whole list.
         t->Copy(0, 0, 9, 0, 10, o);
       },
       0x860C},
      {"an empty list", [](CmdList*, QflOpenFile*) {}, 0x861C},
  };
  for (const Case& c : cases) {
    // Commands from the case before would otherwise mix with the new ones.
    QflCmdListClear(list_);
    c.build(this, other);
    EXPECT_EQ(uint16_t(QflCmdListExec("C:\\OLD", list_, 0, 9)), c.want) << c.what;
    EXPECT_EQ(Bytes("OLD.QVF"), (std::vector<uint8_t>{1, 2, 3})) << c.what;
    // A half-made output under this name must not stay behind.
    EXPECT_FALSE(Exists("OLD.$$$")) << c.what;
  }
  StdErrSet(3, 0);
}

TEST_F(CmdList, EveryStatusOfTheListsAndTheMergeHasItsText) {
  for (int n : {0x16, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
                0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31}) {
    std::string text = StdErrText(0x8600 | n);
    EXPECT_FALSE(text.empty()) << std::hex << n;
    // A missing message file also gives a text, so a non-empty result alone proves nothing.
    EXPECT_EQ(text.find("Message file unavailable"), std::string::npos) << std::hex << n;
  }
  EXPECT_STREQ(StdErrText(0x861A), "Destination streams do not start at 0 or have a gap");
}

}  // namespace
}  // namespace qvttest
