// The fixture tool: every kind of file the later readers need, described in
// the text form, made on the machine by qvfmake, checked byte by byte by the
// independent decoder and, where it is a current-layout file, read back by
// the library; bad descriptions are refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "qvf/std_err.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// Drives the tool as a user would, through a command line and a description file, so its parsing
// is tested together with its writing. The cases share C:\FIX, and each run has to replace the
// FIX.QVF left by the one before.
class QvfMakeTool : public QvfTest {
 protected:
  // Runs qvfmake on C:\FIX with the description `text` in C:\FIX.TXT.
  int MakeFromText(const std::string& text, std::string* out) {
    PutBytes("FIX.TXT", std::vector<uint8_t>(text.begin(), text.end()));
    // Returns the tool's exit status: 0 when the file was made, 2 when the description was
    // refused. What it printed goes to `out`, where a refusal's reason is looked for.
    return machine_.Run("qvfmake", "C:\\FIX --from C:\\FIX.TXT", out);
  }
};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// What the library says to the file: 0 when it opens, else the status.
StdStatus LibraryOpens(const char* name) {
  // The file is closed only if it was opened, and the status of the close is passed on, so 0 means
  // that both steps worked.
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen(name, QflModeRead, &f);
  if (s == 0) s = QflClose(f);
  return s;
}

TEST_F(QvfMakeTool, TextDescriptionsMakeEveryKindOfFixture) {
  using Check = std::function<void(const std::vector<uint8_t>&)>;
  // The check gets the bytes of the finished file. It may also open C:\FIX through the library,
  // because the file is still on the machine while it runs.
  struct Case {
    const char* what;
    const char* text;
    Check check;
  };
  const Case cases[] = {
      {"video and audio streams with sub-types and several sub-stream headers",
       "# a reel: YUV video in two runs, stereo audio\n"
       "frames 8\n"
       "stream video/YUV:600,500:Video:4\n"
       "header FrmCnt=5,DeCodeAlg=200\n"
       "header DeCodeAlg=201,XLen=320\n"
       "stream audio:100:Audio\n"
       "header Alg=adpcm4s.mpo,LeftVol=80,RightVol=60,Flag=0x80000000,Parm4=25\n",
       [](const std::vector<uint8_t>& b) {
         Decoded d = Decode(b);
         // A failed ASSERT leaves only this lambda, so the loop at the end still goes on to the
         // next case. Printing the first problem tells what the decoder objected to.
         ASSERT_TRUE(d.problems.empty()) << d.problems.front();
         ASSERT_EQ(d.streams.size(), 2u);
         EXPECT_EQ(d.streams[0]["Type"], 3);
         EXPECT_EQ(d.streams[0]["SubType"], 14);
         EXPECT_STREQ(QflStrmSubTypeName(3, int(d.streams[0]["SubType"])), "YUV");
         EXPECT_EQ(d.streams[0]["HdrCnt"], 2);
         ASSERT_EQ(d.subs[0].size(), 2u);
         // The first header covers 5 frames as described, while the second names no FrmCnt and so
         // keeps the open-ended default.
         EXPECT_EQ(d.subs[0][0]["FrmCnt"], 5);
         EXPECT_EQ(d.subs[0][0]["DeCodeAlg"], 200);
         // This comes from the ":4" at the end of the stream line, not from a header line.
         EXPECT_EQ(d.subs[0][0]["StillPeriod"], 4);
         EXPECT_EQ(d.subs[0][1]["FrmCnt"], 0x7FFFFFFF);
         EXPECT_EQ(d.subs[0][1]["DeCodeAlg"], 201);
         EXPECT_EQ(d.subs[0][1]["XLen"], 320);
         EXPECT_EQ(d.subs[1][0].text.at("Alg"), "adpcm4s.mpo");
         EXPECT_EQ(d.subs[1][0]["LeftVol"], 80);
         EXPECT_EQ(d.subs[1][0]["RightVol"], 60);
         // The decoder sign-extends, so a flag with its top bit set comes back negative. The cast
         // brings it back to 32 bits before the comparison.
         EXPECT_EQ(uint32_t(d.subs[1][0]["Flag"]), 0x80000000u);
         EXPECT_EQ(d.subs[1][0]["Parm4"], 25);
         ASSERT_EQ(d.frames.size(), 8u);
         // Sizes are taken in turn, frame by frame, and start over at the end of the list. Frame 1
         // gets the second video size, 500, while the single audio size repeats.
         EXPECT_EQ(d.frames[1].sizes, (std::vector<int64_t>{500, 100}));
         // The top bit of a directory entry marks a still frame. With a period of 4 that is frames
         // 0 and 4 of the eight.
         for (size_t n = 0; n < 8; ++n) EXPECT_EQ((d.dir[n] >> 31) != 0, n % 4 == 0) << n;
         // The library follows the chain to the second header.
         QflOpenFile* f = nullptr;
         ASSERT_EQ(QflOpen("C:\\FIX", QflModeRead, &f), 0);
         // The header buffer belongs to the test and is released with QflHdrFree, apart from
         // closing the file. The read returns the header's size in bytes, 136 for this kind.
         void* cim = nullptr;
         QflHdrAlloc(&cim, QflKindCim, 0);
         ASSERT_EQ(QflSeek(f, 0, 1, QflKindCim, 0), 0);
         ASSERT_EQ(QflReadHdr(f, 0, cim), 136);
         EXPECT_EQ(static_cast<QflCim*>(cim)->DeCodeAlg, 201);
         QflHdrFree(cim);
         EXPECT_EQ(QflClose(f), 0);
       }},
      {"a still stream",
       "frames 1\nstream still/Mono:2000:Still\nheader PixBits=16,XLen=128\n",
       [](const std::vector<uint8_t>& b) {
         Decoded d = Decode(b);
         EXPECT_TRUE(d.problems.empty());
         EXPECT_EQ(d.streams.at(0)["Type"], 6);
         EXPECT_EQ(d.streams[0]["SubType"], 7);
         EXPECT_EQ(d.subs[0].at(0)["PixBits"], 16);
         EXPECT_EQ(d.subs[0][0]["XLen"], 128);
         EXPECT_EQ(LibraryOpens("C:\\FIX"), 0);
       }},
      {"stub and header-only flags",
       "frames 2\nflag 12\nstream data:10\n",
       [](const std::vector<uint8_t>& b) {
         EXPECT_EQ(Decode(b).file["Flag"], 12);
         // Unlike Flag 2 in the next case, these bits don't keep the library from opening the
         // file.
         EXPECT_EQ(LibraryOpens("C:\\FIX"), 0);
       }},
      {"a file left being updated",
       "frames 2\nflag 2\nstream data:10\n",
       [](const std::vector<uint8_t>& b) {
         EXPECT_EQ(Decode(b).file["Flag"], 2);
         // The file is otherwise complete; the flag alone makes the library refuse it.
         EXPECT_EQ(LibraryOpens("C:\\FIX"), QflErrUpdating);
       }},
      {"a stream without sub-stream headers",
       "frames 2\nstream video:100\nheader none\n",
       [](const std::vector<uint8_t>& b) {
         Decoded d = Decode(b);
         EXPECT_TRUE(d.problems.empty());
         EXPECT_EQ(d.streams.at(0)["HdrCnt"], 0);
         // No stream has a sub-stream header, so there is no pool to point at and the offset stays
         // 0.
         EXPECT_EQ(d.file["HdrPoolOffset"], 0);
         EXPECT_EQ(LibraryOpens("C:\\FIX"), 0);
       }},
      {"frames without frame headers",
       "frames 3\nflag 1\nstream video:300:Video:1\nstream audio:40\n",
       [](const std::vector<uint8_t>& b) {
         Decoded d = Decode(b);
         ASSERT_TRUE(d.problems.empty()) << d.problems.front();
         EXPECT_EQ(d.file["Flag"], 1);
         // 300 + 40: without frame headers a frame is just its streams' data, back to back.
         EXPECT_EQ(d.file["FrmSize"], 340);
         // The whole file is accounted for: the headers, three frames of 340 bytes and three
         // directory entries of 4 bytes. Any padding between or after the frames would break this
         // sum.
         EXPECT_EQ(int64_t(b.size()), d.file["FirstFrmOffset"] + 3 * 340 + 3 * 4);
         QvfMakeStream v;
         v.type = 3;
         v.still_period = 1;
         ASSERT_EQ(d.frames.size(), 3u);
         // Compares the last frame with the pattern the tool generates for stream 0, frame 2. As
         // these frames have no headers to recognise, a wrong distance between them would show up
         // only in their data.
         for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(d.frames[2].data[0][size_t(i)], QvfMakeByte(v, 0, 2, i));
       }},
      {"the effect template",
       "stream video/YUV:0:Video\nheader DeCodeAlg=445,StillPeriod=1\n"
       "stream pad:0:Pad\nheader at=412,ImagesPer=30\nfirst 1024\n",
       [](const std::vector<uint8_t>& b) {
         // There are no frames, yet the file is filled up to the 1024 bytes asked for by "first
         // 1024".
         ASSERT_EQ(b.size(), 1024u);
         Decoded d = Decode(b);
         EXPECT_TRUE(d.problems.empty());
         EXPECT_EQ(d.file["StrmOffset"], 132);
         // The two 44-byte stream headers start at 132, so the first sub-stream header follows
         // directly at 132 + 2 * 44 = 220. The second stands at 412 because the description puts
         // it there with "at=412".
         EXPECT_EQ(d.streams.at(0)["FirstHdrOffset"], 220);
         EXPECT_EQ(d.streams.at(1)["FirstHdrOffset"], 412);
         EXPECT_EQ(IdText(uint32_t(d.subs[1].at(0)["HdrID"])), "PAD!");
         // The places the effect renderer patches.
         EXPECT_EQ(Word(b, 348), 445) << "DeCodeAlg";
         EXPECT_EQ(Word(b, 340), 1) << "StillPeriod";
         EXPECT_EQ(Word(b, 516), 30) << "ImagesPer";
         EXPECT_EQ(Word(b, 90), 30) << "FrmsPerSec";
         // The first sub-stream header ends at 220 + 136 = 356, and the gap up to the second one
         // must be zero.
         for (size_t i = 356; i < 412; ++i) ASSERT_EQ(b[i], 0) << i;
       }},
      {"an effect file",
       "frames 6\nstream video/YUV:3000,2800:Video:1\nheader DeCodeAlg=445\n"
       "stream pad:0:Pad\nheader at=412,ImagesPer=30\nfirst 1024\n",
       [](const std::vector<uint8_t>& b) {
         Decoded d = Decode(b);
         ASSERT_TRUE(d.problems.empty()) << d.problems.front();
         ASSERT_EQ(d.frames.size(), 6u);
         EXPECT_EQ(d.frames[0].offset, 1024);
         EXPECT_EQ(d.frames[1].sizes, (std::vector<int64_t>{2800, 0}));
         // Each frame has a 20-byte header for two streams, and the pad stream adds no data.
         // Frames 0, 2 and 4 take 3020 bytes and frames 1 and 3 take 2820, so frame 5 starts at
         // 1024 + 9060 + 5640 = 15724.
         EXPECT_EQ(d.frames[5].offset, 1024 + 3 * 3020 + 2 * 2820);
         EXPECT_EQ(d.file["FrmDirOffset"], d.file["EndOfFrmsOffset"]);
         // A still period of 1 marks every frame in the directory.
         for (uint32_t e : d.dir) EXPECT_NE(e & 0x80000000u, 0u);
         EXPECT_EQ(d.streams[0]["Flag"], 1 | 4);
         EXPECT_EQ(d.streams[1]["Flag"], 1 | 2);
         QflOpenFile* f = nullptr;
         ASSERT_EQ(QflOpen("C:\\FIX", QflModeRead, &f), 0);
         std::vector<uint8_t> buf(4000);
         // Frame 5 is odd and takes the second size. The read returns the 2800 bytes the frame
         // has, not the 4000 there is room for.
         EXPECT_EQ(QflReadData(f, 0, 5, 4000, buf.data()), 2800);
         EXPECT_EQ(QflClose(f), 0);
       }},
      {"the older layout",
       "old 2\nframes 3\n"
       "stream video:400:Video\nheader XLen=320,YLen=200\n"
       "stream audio:80,60:Audio\nheader Rate=2,Alg=osrcdm.mpo,LeftVol=90\n"
       "stream pad:0:Pad\nheader ImagesPer4=100\n"
       "vsh 1,0,0,0,0,0,0,0,0,0,0,0,195,0\nlabel In@1\n",
       [](const std::vector<uint8_t>& b) {
         DecodedOld d = DecodeOld(b);
         ASSERT_TRUE(d.problems.empty()) << d.problems.front();
         EXPECT_NE(uint32_t(d.file["ID"]), QflIdStd);
         EXPECT_EQ(d.file["Version"], 2);
         EXPECT_EQ(d.file["StrmCnt"], 3);
         EXPECT_EQ(d.file["NameCnt"], 1);
         EXPECT_EQ(d.file["Flags"], 0);
         ASSERT_EQ(d.streams.size(), 3u);
         EXPECT_EQ(d.streams[1]["Type"], 2);
         EXPECT_EQ(d.streams[1].text.at("Name"), "Audio");
         EXPECT_EQ(d.subs[0].at(0)["XLen"], 320);
         EXPECT_EQ(d.subs[0][0]["YLen"], 200);
         EXPECT_EQ(d.subs[1].at(0)["Rate"], 2);
         EXPECT_EQ(d.subs[1][0].text.at("Alg"), "osrcdm.mpo");
         EXPECT_EQ(d.subs[1][0]["LeftVol"], 90);
         EXPECT_EQ(d.subs[1][0]["FrmCnt"], -1) << "keeps the new header's default";
         EXPECT_EQ(d.subs[2].at(0)["ImagesPer4"], 100);
         EXPECT_EQ(d.vsh.size(), 14u);
         ASSERT_EQ(d.frames.size(), 3u);
         for (const Frame& f : d.frames) EXPECT_TRUE(f.chk_ok);
         // Frame 1 takes the second audio size, while the single video size repeats. The pad
         // stream has no data but still has an entry of 0.
         EXPECT_EQ(d.frames[1].sizes, (std::vector<int64_t>{400, 60, 0}));
         EXPECT_EQ(d.index.size(), 3u);
         // Compared whole, without masking: the entry for this frame is the plain offset.
         EXPECT_EQ(d.index[2], uint32_t(d.frames[2].offset));
         EXPECT_EQ(LibraryOpens("C:\\FIX"), StdErrStdHdr) << "not a current file";
       }},
      {"pokes after the file is made",
       "frames 4\nstream video:100\npoke file.FrmCnt=0x7F00000A\npoke 6:2=0\n",
       [](const std::vector<uint8_t>& b) {
         // The decoder has to return even with a frame count above two billion in a file of four
         // frames, so it can't rely on the count to size its work.
         EXPECT_EQ(Decode(b).file["FrmCnt"], 0x7F00000A);
         EXPECT_EQ(Word(b, 6), 0);
         EXPECT_EQ(LibraryOpens("C:\\FIX"), QflErrRead) << "more frames than the file holds";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    // Fatal, because after a failed run the check would read the FIX.QVF of the case before.
    ASSERT_EQ(MakeFromText(c.text, &out), 0) << out;
    c.check(Bytes("FIX.QVF"));
  }
}

TEST_F(QvfMakeTool, BadDescriptionsAreRefusedWithAReason) {
  // `says` is just a part of the expected message, so the rest of the wording can change freely.
  // The values sit beyond a limit or break a rule: 70000 doesn't fit the 16 bits of DeCodeAlg, and
  // with Flag 1 the frames stand a fixed distance apart, so a stream can't have two sizes.
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--stream video:100 --header NoSuchField=1", "header field"},
      {"--stream video:100 --header DeCodeAlg=70000", "bad value"},
      {"--header FrmCnt=1 --stream video:100", "before the first --stream"},
      {"--stream 0:100 --header FrmCnt=1", "has no sub-stream headers"},
      {"--stream video/Chroma:100", "bad sub-type"},
      {"--flag 1 --frames 2 --stream video:100,90", "one size"},
      {"--old 2 --stream video:100 --header at=300", "current layout"},
      {"--stream audio:10 --poke file.NoSuch=1", "no number field"},
      {"--stream audio:10 --poke 12:3=1", "bad poke"},
      {"--from C:\\NOSUCH.TXT", "cannot read"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Status 2 is a refused description. A crash or another failure would give a different status
    // and not pass as a refusal.
    EXPECT_EQ(machine_.Run("qvfmake", std::string("C:\\BAD ") + c.args, &out), 2) << c.args;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
}  // namespace qvftest
