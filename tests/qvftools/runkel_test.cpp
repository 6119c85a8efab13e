// Runkel run as a program on a fresh machine: copies of current-layout files
// (clean, frame for frame, placed as the options say), conversions of the
// older layout, and every failure leaving no new file and the old ones as
// they were.
#include <gtest/gtest.h>

#include <string>

#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

const char* const kCopyable =
    "frames 30\n"
    "stream video/YVU:1000,800:Video:5\n"
    "header FrmCnt=10\n"
    "header DeCodeAlg=5\n"
    "stream audio:200:Audio\n"
    "label Start@0\n"
    "label Mid@15\n"
    "vsh 1,0,0,0,0,0,14,0,1,0,0,0,0,0,5,0\n";

struct Layout {
  int32_t first = 0, vsh = 0, end = 0, dir = 0, labels = 0, label_cnt = 0;
};

// Where the parts of a file stand, from its file header.
Layout LayoutOf(const std::vector<uint8_t>& b) {
  Layout l;
  if (b.size() < 132) return l;
  l.label_cnt = int32_t(Peek32(b, 12 + 32));
  l.labels = int32_t(Peek32(b, 12 + 36));
  l.vsh = int32_t(Peek32(b, 12 + 44));
  l.first = int32_t(Peek32(b, 12 + 60));
  l.end = int32_t(Peek32(b, 12 + 64));
  l.dir = int32_t(Peek32(b, 12 + 72));
  return l;
}

class Runkel : public QvtTest {
 protected:
  RunResult Tressil(const char* file) { return Program("TRESSIL", {"-v", file}); }
};

TEST_F(Runkel, ACopyIsCleanAndHoldsTheSourcesFrames) {
  Make("C:\\RICH", kCopyable);
  RunResult r = Program("RUNKEL", {"C:\\RICH", "C:\\COPY"});
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("File Converted Successfully\n"), std::string::npos) << r.out;
  RunResult t = Tressil("C:\\COPY");
  EXPECT_EQ(t.rc, 0) << t.out << t.err;
  EXPECT_EQ(FrameData("C:\\RICH"), FrameData("C:\\COPY"));
  EXPECT_FALSE(Exists("COPY.$$$"));
  // Each label still names its frame: entries 0 and 15 of the directory.
  std::vector<uint8_t> b = Bytes("COPY.QVF");
  Layout l = LayoutOf(b);
  ASSERT_EQ(l.label_cnt, 2);
  EXPECT_GT(l.labels, l.end) << "the labels follow the frames";
  EXPECT_EQ(Peek32(b, size_t(l.labels) + 16), Peek32(b, size_t(l.dir)) & 0x7FFFFFFF);
  EXPECT_EQ(Peek32(b, size_t(l.labels) + 20 + 16), Peek32(b, size_t(l.dir) + 15 * 4) & 0x7FFFFFFF);
}

TEST_F(Runkel, OptionsPlaceTheFirstFrameAndTheVshBlock) {
  Make("C:\\SRC", std::string(kCopyable) + "first 5000\nno-dir\n");
  ASSERT_EQ(LayoutOf(Bytes("SRC.QVF")).first, 5000);
  struct Case {
    const char* opts;  // "" none
    int32_t mod;       // FirstFrmOffset % 2048, -1 not aligned at all
    bool vsh_after, dir;
  };
  const Case cases[] = {
      {"", 904, false, false},      // the frames keep their place within a 2048-byte block
      {"-f", -1, false, false},     // right behind the headers
      {"-c", -1, true, false},      // the VSH block after the frames
      {"-D", 904, false, true},     // a directory for a source without one (either case)
      {"-zc", 0, true, false},      // z aligns, and c leaves it so
      {"-z", 904, false, false},    // the copy's own alignment replaces z's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    std::vector<std::string> args = {"C:\\SRC", "C:\\DST"};
    if (*c.opts) args.insert(args.begin(), c.opts);
    RunResult r = Program("RUNKEL", args);
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    std::vector<uint8_t> b = Bytes("DST.QVF");
    Layout l = LayoutOf(b);
    if (c.mod >= 0) {
      EXPECT_EQ(l.first % 2048, c.mod) << l.first;
    } else {
      EXPECT_LT(l.first, 2048) << "no alignment";
    }
    EXPECT_EQ(l.vsh >= l.end, c.vsh_after) << l.vsh << " " << l.end;
    EXPECT_EQ(l.dir != 0, c.dir);
    EXPECT_EQ(Tressil("C:\\DST").rc, 0);
    EXPECT_EQ(FrameData("C:\\SRC"), FrameData("C:\\DST"));
  }
}

TEST_F(Runkel, FailuresLeaveNoNewFileAndTheOldOnesAsTheyWere) {
  Make("C:\\A", kCopyable);
  std::vector<uint8_t> a = Bytes("A.QVF");
  // The same file by two spellings: refused before anything is made.
  for (const char* dst : {"C:\\A", "c:\\a.qvf"}) {
    RunResult r = Program("RUNKEL", {"C:\\A", dst});
    EXPECT_EQ(r.rc, 1) << dst;
    EXPECT_NE(r.err.find("Source and destination are the same file"), std::string::npos) << r.err;
    EXPECT_EQ(Bytes("A.QVF"), a);
  }
  // A truncated source: the copy fails, the new file is deleted, and a file
  // that stood under the destination's name is kept.
  std::vector<uint8_t> cut(a.begin(), a.begin() + long(LayoutOf(a).end - 300));
  PutBytes("CUT.QVF", cut);
  PutBytes("OLD.QVF", a);
  RunResult r = Program("RUNKEL", {"C:\\CUT", "C:\\OLD"});
  EXPECT_EQ(r.rc, 2) << r.out << r.err;
  EXPECT_EQ(r.out.find("File Converted Successfully"), std::string::npos);
  EXPECT_EQ(Bytes("OLD.QVF"), a);
  EXPECT_FALSE(Exists("OLD.$$$"));
  r = Program("RUNKEL", {"C:\\CUT", "C:\\NEW"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_FALSE(Exists("NEW.QVF"));
  // A complete copy replaces the file under the destination's name.
  r = Program("RUNKEL", {"C:\\A", "C:\\OLD"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(FrameData("C:\\OLD"), FrameData("C:\\A"));
}

TEST_F(Runkel, UsageErrors) {
  Make("C:\\A", kCopyable);
  const std::vector<std::vector<std::string>> cases = {
      {}, {"C:\\A"}, {"-x", "C:\\A", "C:\\B"}, {"?", "C:\\A", "C:\\B"}, {"-c", "C:\\A", "C:\\B", "C:\\C"},
      {"C:\\NONE", "C:\\B"},
  };
  for (const auto& args : cases) {
    RunResult r = Program("RUNKEL", args);
    EXPECT_EQ(r.rc, 1) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(Exists("B.QVF"));
  }
  RunResult help = Program("RUNKEL", {});
  EXPECT_NE(help.out.find(" [-cdf?] [?] srcfile dstfile\n\tOptions:\n"
                          "\tc\tMake file compatible with Pelmor's output\n"
                          "\td\tForce creation of frame directory\n"
                          "\t?\tThis help message\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(Program("RUNKEL", {"C:\\NONE", "C:\\B"}).err.find("Can't open source file for reading"), std::string::npos);
}

// An old-layout file with one stream of each kind the tests look at.
std::string Old(int version, const std::string& audio_header, const std::string& more = "") {
  return "old " + std::to_string(version) +
         "\n"
         "frames 6\n"
         "stream video:400,300:Video\n"
         "header XLen=320,YLen=200\n"
         "stream audio:80:Audio\n"
         "header " +
         audio_header + "\n" + more;
}

TEST_F(Runkel, OldLayoutFilesAreConverted) {
  struct Case {
    const char* what;
    std::string fixture;
    std::vector<std::string> out;      // Runkel's output
    std::vector<std::string> report;   // Tressil's report of the new file
  };
  const Case cases[] = {
      {"version 2, rate code 2",
       Old(2, "Rate=2"),
       {"Updating a Version 2 QFL File\n", "File Converted Successfully\n"},
       {"\tSample Rate 133333 bits/sec, Filter Cutoff 16666 Hz, 1 SubFrames/Frame\n", "\tAlgorithm adpcm4e.mpo, ",
        "X Length 320, Y Length 200, Decode Alg 0\n"}},
      {"a filter index and a timer divisor, through the driver's clock",
       Old(2, "Filter=10,Rate=131"),
       {"File Converted Successfully\n"},
       {"\tSample Rate 16000 bits/sec, Filter Cutoff 945 Hz, "}},
      {"version 1 is read as 2",
       Old(1, "Rate=0,Alg=osrcdm.mpo"),
       {"Qfl Header Version 1 converted as version 2\n This may not be correct is the file is pre 4/87\n",
        "File Converted Successfully\n"},
       {"\tSample Rate 31250 bits/sec, Filter Cutoff 3846 Hz, ", "\tAlgorithm adpcm4.mpo, "}},
      {"name lists are not converted",
       Old(2, "Rate=3,Alg=", "label In@1\nlabel Out@4\n"),
       {"*** Warning *** Can't update name lists yet!\n", "File Converted Successfully\n"},
       {"\t0 Stream Groups, 0 Frame Labels, ", "Rate 250000 bits/sec, Filter Cutoff 22372 Hz", "Algorithm adpcm4.mpo"}},
      {"the decode algorithm from the VSH block, the frame rate from a pad stream",
       Old(2, "Rate=1", "vsh 1,0,0,0,0,0,14,0,1,0,0,0,0,0,7,0\nstream pad:0\nheader ImagesPer4=100\n"),
       {"File Converted Successfully\n"},
       {": 25 fps, 3 Streams, 6 Frames\n", "Decode Alg 7\n", "\tPlay Rate 100 / 4 = 25.000000 frames/sec\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make("C:\\OLD", c.fixture);
    RunResult r = Program("RUNKEL", {"C:\\OLD", "C:\\NEW"});
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    for (const std::string& t : c.out) EXPECT_NE(r.out.find(t), std::string::npos) << t << "\n" << r.out;
    RunResult t = Program("TRESSIL", {"C:\\NEW"});
    EXPECT_EQ(t.rc, 0) << t.out << t.err;
    for (const std::string& s : c.report) EXPECT_NE(t.out.find(s), std::string::npos) << s << "\n" << t.out;
  }
  // The frames carry the old file's data: those of the same description in
  // the current layout.
  Make("C:\\OLD", Old(2, "Rate=2"));
  Make("C:\\CUR", "frames 6\nstream video:400,300:Video\nstream audio:80:Audio\n");
  ASSERT_EQ(Program("RUNKEL", {"C:\\OLD", "C:\\NEW"}).rc, 0);
  EXPECT_EQ(FrameData("C:\\NEW"), FrameData("C:\\CUR"));
}

TEST_F(Runkel, OldLayoutFilesThatCannotBeConverted) {
  struct Case {
    const char* what;
    std::string fixture;
    int rc;
    std::string out, err;  // "" nothing asked
  };
  const Case cases[] = {
      {"version 0", Old(0, "Rate=2"), 2, "Qfl Header Version 0 not supported\n", ""},
      {"a version beyond 2", Old(2, "Rate=2", "poke 6:2=3\n"), 1,
       "Standard file header version 3 undefined: file may be corrupted!\n", ""},
      {"an unknown rate code", Old(2, "Rate=4"), 2, "Unknown Audio sample rate value\n", ""},
      {"a timer divisor of 256", Old(2, "Filter=10,Rate=256"), 2, "Unknown Audio sample rate value\n", ""},
      {"a filter index beyond the table", Old(2, "Filter=64,Rate=131"), 2, "Unknown Audio sample rate value\n", ""},
      {"a wrong check word", Old(2, "Rate=2"), 2, "", "0x860d"},
      {"flags: no frame headers", "old 2\nframes 3\nflag 1\nstream audio:80\nheader Rate=2\n", 2, "", "0x8605"},
      {"a stream count beyond the file", Old(2, "Rate=2", "poke 12:2=5000\n"), 2, "", "0x860f"},
      {"a frame count beyond the file", Old(2, "Rate=2", "poke 52:4=100000\n"), 2, "", "0x860f"},
      {"a frame cut short", Old(2, "Rate=2"), 2, "", "Can't read frame 5 stream 1 data:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make("C:\\OLD", c.fixture);
    std::vector<uint8_t> b = Bytes("OLD.QVF");
    std::string what = c.what;
    if (what == "a wrong check word") {
      size_t first = Peek32(b, 64);
      Poke32(b, first + 16, Peek32(b, first + 16) ^ 1);  // frame 0: two words, two sizes, the check word
    } else if (what == "a frame cut short") {
      b.resize(b.size() - 4 * 6 - 10);  // the directory and 10 bytes of the last frame's audio
    }
    PutBytes("OLD.QVF", b);
    RunResult r = Program("RUNKEL", {"C:\\OLD", "C:\\NEW"});
    EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (!c.err.empty()) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out.find("File Converted Successfully"), std::string::npos);
    EXPECT_FALSE(Exists("NEW.QVF"));
    EXPECT_FALSE(Exists("NEW.$$$"));
  }
}

class RunkelWithoutAudioDriver : public QvtTest {
 protected:
  RunkelWithoutAudioDriver() : QvtTest({false, true}) {}
};

TEST_F(RunkelWithoutAudioDriver, AFilterIndexNeedsTheDriversClock) {
  Make("C:\\OLD", Old(2, "Filter=10,Rate=131"));
  RunResult r = Program("RUNKEL", {"C:\\OLD", "C:\\NEW"});
  EXPECT_EQ(r.rc, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("0x8a02 No audio driver at the board's base interrupt + 2"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists("NEW.QVF"));
  // A rate code needs no driver.
  Make("C:\\OLD", Old(2, "Rate=2"));
  EXPECT_EQ(Program("RUNKEL", {"C:\\OLD", "C:\\NEW"}).rc, 0);
}

}  // namespace
}  // namespace qvttest
