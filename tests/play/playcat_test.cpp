// playcat on a machine: an EDL saved through the EDL engine with its
// overlay track, played from registered media on the ABIOS disk; the
// chains it prints, the second build that reads nothing, the refusal of an
// empty EDL, the single-source list and a run of frames.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "platform/dos/dos_stdio.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/play/edl_fixture.h"
#include "tests/play/play_media.h"

namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

// Lines of a frame ("N: video ...").
int FrameLines(const std::string& out) {
  std::istringstream in(out);
  int n = 0;
  for (std::string l; std::getline(in, l);)
    n += !l.empty() && isdigit(uint8_t(l[0])) && l.find(": video ") != std::string::npos;
  return n;
}

class Playcat : public ::testing::Test {
 protected:
  Playcat() {
    const std::vector<int32_t> sizes = {2000, 3333, 1200};
    media_.AddClip(1, VideoSpec(300, 6, sizes));
    media_.AddClip(1001, AudioSpec(300, 40), 1, 'L');
    media_.AddClip(2001, AudioSpec(300, 40), 1, 'M');
    media_.AddClip(3001, VideoSpec(5, 1, sizes));
    media_.AddStill(5, std::vector<uint8_t>(69120, 9), "Five");
    EXPECT_EQ(DosChdir("C:\\DEMO"), 0);
  }
  ~Playcat() override { DosChdir("C:\\"); }
  RunResult Run(std::vector<std::string> args) { return RunProgram(media_.machine(), "PLAYCAT", std::move(args)); }

  PlayMedia media_;
};

TEST_F(Playcat, ChainsOfASavedEdlAndASecondBuildThatReadsNothing) {
  {
    EdlFixture edl;
    edl.Append(0, 1, 0, 30);
    edl.Append(0, 1, 100, 30, 'D', 5, 1);
    edl.Append(1, 1, 0, 60);
    edl.Append(2, 1, 0, 60);
    ASSERT_TRUE(EdlSave(7));
  }
  DosFile* f = DosFopen("REEL007.OVL", "w");
  ASSERT_NE(f, nullptr);
  DosFputs("10: 5 (0, 0) 0 (0, 0) 20 0 (0, 0) 0 0 0\n", f);
  DosFclose(f);
  int before = media_.DiskReads();
  RunResult once = Run({"C:\\DEMO", "7", "--spfx"});
  ASSERT_EQ(once.rc, 0) << once.out;
  int first_build = media_.DiskReads() - before;
  EXPECT_GT(first_build, 0);
  // Saved in record-time order: channel 1's event is 1, channel 2's 2, the
  // two video events 3 and 4.
  for (const char* line :
       {"build 1: directory sectors ", "edl end 60", "stream 0 head 3", "  3 0 27 file 1 source 0 tc 0 offsets ",
        "  2500 27 32 file 3001 source 0 tc 0 offsets ", "  4 32 60 file 1 source 102 tc 0 offsets ", "stream 1 head 1",
        "  1 0 60 file 1001 source 0 ", "stream 2 head 2", "  2 0 60 file 2001 source 0 ", "stream 3 head 2996",
        "  2996 0 60 file 0 ", "stream 7 head 1901", "  1901 0 10 picture 999 ",
        "  1902 10 30 picture 3505 prev 1901 next 2992 status 0", "  2992 30 60 picture 0 prev 1902 next 0 status 1"})
    EXPECT_TRUE(Has(once.out, line)) << line << "\n" << once.out;
  EXPECT_FALSE(Has(once.out, "build 1: directory sectors 0\n")) << once.out;
  before = media_.DiskReads();
  RunResult twice = Run({"C:\\DEMO", "7", "--spfx", "--builds", "2"});
  ASSERT_EQ(twice.rc, 0) << twice.out;
  EXPECT_TRUE(Has(twice.out, "build 2: directory sectors 0\n")) << twice.out;
  EXPECT_EQ(media_.DiskReads() - before, first_build);  // the second build read no sector
  // Streams switched off become fillers; without SPFX the dissolve is a cut.
  RunResult some = Run({"C:\\DEMO", "7", "--streams", "0,2"});
  ASSERT_EQ(some.rc, 0) << some.out;
  EXPECT_TRUE(Has(some.out, "  3 0 30 file 1 source 0 ")) << some.out;
  EXPECT_TRUE(Has(some.out, "stream 1 head 2998\n  2998 0 60 file 0 ")) << some.out;
  EXPECT_TRUE(Has(some.out, "  1902 10 30 picture 5 prev 1901 next 2992 status 1")) << some.out;
}

TEST_F(Playcat, RefusalsTheSingleSourceListAndFrames) {
  ASSERT_TRUE(EdlDbCreateFromMaster("REEL009"));
  RunResult empty = Run({"C:\\DEMO", "9"});
  EXPECT_EQ(empty.rc, 1);
  RunResult missing = Run({"C:\\DEMO", "8"});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_EQ(Run({"C:\\DEMO"}).rc, 2);
  EXPECT_EQ(Run({"--source", "1", "--spfx"}).rc, 2);

  RunResult source = Run({"--source", "1"});
  ASSERT_EQ(source.rc, 0) << source.out;
  // The machine's current drive and directory are as they were.
  char cwd[64] = {};
  DosGetCwd(0, cwd);
  EXPECT_EQ(DosGetDrive(), 2);
  EXPECT_STREQ(cwd, "DEMO");
  for (const char* line : {"stream 0 head 2999\n  2999 0 300 file 1 source 0 ", "  2998 0 300 file 1001 source 0 ",
                           "levels 100 0 prev 0 next 0 status 0", "  2997 0 300 file 2001 ",
                           "stream 7 head 2992\n  2992 0 300 picture 0 "})
    EXPECT_TRUE(Has(source.out, line)) << line << "\n" << source.out;
  RunResult still = Run({"--source", "5", "--still"});
  ASSERT_EQ(still.rc, 0) << still.out;
  EXPECT_TRUE(Has(still.out, "  2992 0 18000 picture 3505 prev 0 next 0 status 0")) << still.out;

  // Frames through the pipelines of a program of its own: one line a frame;
  // channels without audio are silent.
  RunResult frames = Run({"--source", "1", "--frames", "100-40"});
  ASSERT_EQ(frames.rc, 0) << frames.out;
  EXPECT_EQ(FrameLines(frames.out), 61) << frames.out;
  EXPECT_TRUE(Has(frames.out, "\n40: video ")) << frames.out;
  EXPECT_TRUE(Has(frames.out, " a3 silent a4 silent a5 silent a6 silent overlay -\n")) << frames.out;
  EXPECT_FALSE(Has(frames.out, "bad")) << frames.out;
  EXPECT_EQ(Run({"--source", "1", "--frames", "0-300"}).rc, 1);  // past the end
}

}  // namespace
