// Tressil run as a program on a fresh machine over fixtures made by qvfmake:
// the report of a rich file, the pause on the console, and damaged files
// with their findings, verdicts and exit codes.
#include <gtest/gtest.h>

#include <string>

#include "qvf/qfl.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

// A VSH block: one row of two entries of 12 data bytes; the data area's
// second word is the decode algorithm (5); byte `flags_at` + 10 of the
// second entry's data is its flag word.
std::string VshText(int row0_flag = 0) {
  // The header ends at 12, the row record is at 12, the entry records are at 16 and 24, and their
  // data is at 32 and 44, which makes the 56 bytes the header states. `row0_flag` becomes byte 54
  // with a fixed 0 after it, so it has to stay within 0 to 255.
  return "vsh 1,0,1,0,2,0,56,0,1,0,0,0,2,0,0,0,12,0,32,0,0,0,0,0,12,0,44,0,0,0,0,0,"
         "0,0,5,0,0,0,0,64,100,0,0,0,0,0,0,0,0,0,0,64,100,0," +
         std::to_string(row0_flag) + ",0\n";
}

// A YVU video stream in two runs (the second to the end of the file), still
// frames every 5, stereo adpcm4s audio, two labels, a VSH block.
std::string Rich(const std::string& more = "", int row0_flag = 0) {
  // `more` goes last, so its lines (a flag, a poke) follow the whole description they alter.
  // FrmCnt=10 in the first video header gives that run frames 0 to 9; the second header has no
  // count and covers 10 to 29.
  return "frames 30\n"
         "stream video/YVU:1000,800:Video:5\n"
         "header FrmCnt=10,DeCodeAlg=5\n"
         "header DeCodeAlg=5\n"
         "stream audio:200:Audio\n"
         "header Alg=adpcm4s.mpo,Flag=0x80000000\n"
         "label Start@0\n"
         "label Mid@15\n" +
         VshText(row0_flag) + more;
}

// The label values are file offsets of their frames. Start is 756 and Mid 17656; the 16900 bytes
// between them are fifteen frame headers of 20 bytes, fifteen audio blocks of 200, and video
// blocks of 1000 and 800 in turn, eight and seven of them. A change to a size in Rich therefore
// moves Mid, and the text here must follow.
const char* const kRichReport =
    "Tressil: Qf file examination program, version 2.20.14, 11/19/91\n"
    "Norrik QVF file utilities\n"
    "\n"
    "File C:\\RICH.qvf: 30 fps, 2 Streams, 30 Frames\n"
    "\t0 Stream Groups, 2 Frame Labels, Variable Frame size\n"
    "\t56 bytes of VSH data\n"
    "\n"
    "Stream 0: Name \"Video           \", Type Compressed Image, SubType YVU\n"
    "\tLargest Frame 1000 bytes with variable frame sizes\n"
    "\tStream is played by default\n"
    "Stream 1: Name \"Audio           \", Type Audio, SubType Undefined (normal)\n"
    "\tLargest Frame 200 bytes with fixed frame sizes\n"
    "\tStream is played by default\n"
    "\n"
    "Stream 0 SubStream 0: Applies to frames 0 - 9\n"
    "\tX Start 0, Y Start 0, X Length 256, Y Length 240, Decode Alg 5\n"
    "\tEvery 5 frames a still\n"
    "\tFrom Unknown/Non DCF system: ID = 0\n"
    "Stream 0 SubStream 1: Applies to frames 10 - 29\n"
    "\tX Start 0, Y Start 0, X Length 256, Y Length 240, Decode Alg 5\n"
    "\tEvery 5 frames a still\n"
    "\tFrom Unknown/Non DCF system: ID = 0\n"
    "Stream 1 SubStream 0: Applies to frames 0 - 29\n"
    "\tAlgorithm adpcm4s.mpo, 30 fps, Left Vol 100, Right Vol 100\n"
    "\tSample Rate 133333 bits/sec, Filter Cutoff 16666 Hz, 4 SubFrames/Frame\n"
    "\tAudio Push is 0 frames (as specified in header)\n"
    "\tFirst 0 frames of Video with no data\n"
    "\tStereo recording\n"
    "\tFrom Unknown/Non DCF system: ID = 0\n"
    "\n"
    "Frame Labels:\n"
    "Start = 0x000002f4\tMid = 0x000044f8\t\n"
    "Still Frames:\n"
    "      0         5        10        15        20        25\n"
    "\n"
    "No errors found with File.\n";

class Tressil : public QvtTest {};

// The shell sends the report to R.TXT, so it is read from there and not from `r.out`. With a file
// as standard output there is no pause, which is why the whole text can be compared without the
// Enter prompt in it.
TEST_F(Tressil, ReportOfARichFileRedirectedByCommand) {
  Make("C:\\RICH", Rich());
  RunResult r = Command("TRESSIL C:\\RICH > C:\\R.TXT");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(machine_->Read("c/R.TXT"), kRichReport);
  EXPECT_EQ(r.err, "");
}

TEST_F(Tressil, OnTheConsoleTheReportWaitsForEnter) {
  Make("C:\\RICH", Rich());
  RunResult r = Console("TRESSIL", {"C:\\RICH"}, "key Enter\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  // The position of the prompt splits the output: stream descriptions have to stand before it and
  // sub-stream details after it.
  size_t pause = r.out.find("\n\nHit Enter to display more information ...");
  ASSERT_NE(pause, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("Stream 1: Name"), pause) << "the streams come before the pause";
  EXPECT_GT(r.out.find("Stream 0 SubStream 0"), pause) << "the sub-streams after it";
  EXPECT_NE(r.out.find("No errors found with File."), std::string::npos) << r.out;
  // Without the key the program waits at the pause until the input ends.
  RunResult waiting = Console("TRESSIL", {"C:\\RICH"}, "");
  // The script holds no key, so the run ends with 122 at the prompt, and no sub-stream text may
  // have been printed by then.
  EXPECT_EQ(waiting.rc, 122) << waiting.out;
  EXPECT_EQ(waiting.out.find("SubStream"), std::string::npos) << waiting.out;
}

// In these cases 0 means the check passed, 1 that the file could not be opened, 2 that the frames
// are damaged, and 3 a usage error or an unsupported VSH block.
TEST_F(Tressil, FindingsVerdictsAndExitCodes) {
  struct Case {
    const char* what;
    // The cases without a fixture do not name C:\F, so a file left there by an earlier case cannot
    // affect them.
    std::string fixture;  // "" none
    std::vector<std::string> args;
    int rc;
    std::vector<std::string> out, err;  // texts that must appear
    std::vector<std::string> absent;    // texts that must not (in either)
  };
  // The eight-byte dump shows the VSH header as four words: version 1, one row, two entries, 0x38
  // = 56 bytes. The poked count of 31 sends the walk after a header beyond the 30 frames. The odd
  // size is reported for frame 2 as well as frame 0, so that finding does not stop the walk,
  // unlike a corrupted directory entry.
  const Case cases[] = {
      {"header-only file: the frame walk is skipped",
       Rich("flag 8\n"),
       {"C:\\F"},
       0,
       {"\tThis is a HEADER ONLY file\n", "No errors found with File.\n"},
       {},
       {"Wrong number of Frames"}},
      {"a row-0 entry of the VSH block with its flag word set",
       Rich("", 1),
       {"C:\\F"},
       3,
       {"File is invalid!\n"},
       {"File unsupported:", "0x8632 Video sequence header block not supported by this program"},
       {}},
      {"a dump of no words",
       Rich(),
       {"-d", "-b0", "C:\\F"},
       0,
       {"Header type is QflFile\n", "Header type is QflFrm\n", "Vsh header\n\n", "Header type is QflFrmDir\n"},
       {},
       {"Frame 0 Stream 0", "File C:\\F.qvf:"}},
      {"a dump of eight bytes a stream",
       Rich(),
       {"-d", "-b", "8", "C:\\F"},
       0,
       {"Frame 29 Stream 1\n", "Vsh header\n0001 0001 0002 0038 \n"},
       {},
       {}},
      {"a frame count one more than the frames",
       Rich("poke file.FrmCnt=31\n"),
       {"-v", "C:\\F"},
       2,
       {"File is invalid!\n"},
       {"Can't read frame header"},
       {"Stream 0 SubStream"}},
      {"an odd data size",
       "frames 3\nstream audio:201\n",
       {"-v", "C:\\F"},
       2,
       {},
       {"\n*** Frame 0, stream 0: odd data size\n", "\n*** Frame 2, stream 0: odd data size\n"},
       {}},
      {"a file left being updated is refused by the library",
       Rich("flag 2\n"),
       {"C:\\F"},
       1,
       {},
       {"Can't open file:", "0x8617"},
       {"No errors found", "File is invalid"}},
      {"no such file", "", {"C:\\NONE"}, 1, {}, {"Can't open file:"}, {}},
      {"no argument", "", {}, 3, {"Usage: ", " [-? | ? | -v | -i ] filename\n", "Both -i & -v are set by default\n"}, {}, {}},
      {"options without a file", "", {"-v", "-i"}, 3, {"Usage: "}, {}, {}},
      {"a dump length beyond 32767", Rich(), {"-b40000", "C:\\F"}, 3, {"Usage: "}, {}, {"File C:"}},
      {"an unknown option prints the help and goes on", Rich(), {"-x", "C:\\F"}, 0, {"Usage: ", "No errors found"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.fixture.empty()) Make("C:\\F", c.fixture);
    RunResult r = Program("TRESSIL", c.args);
    EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
    for (const std::string& t : c.out) EXPECT_NE(r.out.find(t), std::string::npos) << t << "\n" << r.out;
    for (const std::string& t : c.err) EXPECT_NE(r.err.find(t), std::string::npos) << t << "\n" << r.err;
    // Both streams are searched together, so an unwanted text fails the case wherever it was
    // printed.
    for (const std::string& t : c.absent) EXPECT_EQ((r.out + r.err).find(t), std::string::npos) << t;
  }
}

TEST_F(Tressil, ACorruptedDirectoryEntryStopsTheCheckAtItsNumber) {
  Make("C:\\F", Rich());
  std::vector<uint8_t> b = Bytes("F.QVF");
  uint32_t dir = Peek32(b, 12 + 72);
  // An offset of 0 means the file has no directory; the change below would then land in the file
  // header.
  ASSERT_NE(dir, 0u);
  // Entries are four bytes each, so entry 10 is at dir + 40. Adding 4 makes it differ from the
  // offset where the walk finds frame 10.
  Poke32(b, dir + 40, Peek32(b, dir + 40) + 4);  // entry 10 no longer frame 10's offset
  PutBytes("F.QVF", b);
  RunResult r = Program("TRESSIL", {"C:\\F"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("\n*** Frame directory corrupted @ 10. Processing Stopped\n"), std::string::npos) << r.err;
  // The check stops at the bad entry, so no second finding about the number of entries may follow.
  EXPECT_EQ(r.err.find("Wrong number of Frame Directory entries"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("File is invalid!\n"), std::string::npos);
}

// The two 3s come from different places: the push from StartFrm in the audio header, the empty
// frames from the three zero sizes that open the video stream. Change one without the other and
// the two report lines differ.
TEST_F(Tressil, AudioPushCountsTheFramesOfVideoWithoutData) {
  Make("C:\\F",
       "frames 8\n"
       "stream video/Y:0,0,0,500:Video\n"
       "stream audio:100\n"
       "header StartFrm=3\n");
  RunResult r = Program("TRESSIL", {"-i", "C:\\F"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("\tAudio Push is 3 frames (as specified in header)\n\tFirst 3 frames of Video with no data\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace qvttest
