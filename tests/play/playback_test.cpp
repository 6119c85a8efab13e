// Playback's data side end to end on fresh machines: media made by nkmedia,
// spread over the volume with `nkdisk put --clusters`, registered by
// qvfprep, an EDL saved through the EDL engine, and playcat consuming the
// frames through the pipelines; asserted on the tags it decodes and on
// state/disk.log.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "tests/disk/disk_machine.h"
#include "tests/disk/disk_tools.h"
#include "tests/play/edl_fixture.h"

namespace {

struct Layout {
  const char* what;
  const char* geometry;
  bool ems;
};

class Playback : public ::testing::Test {
 protected:
  // A machine whose media disk (every cluster one sector) is D: on the
  // ABIOS, with the disk trace on.
  void Machine(const Layout& s) {
    std::string ini =
        DiskIniText({{"disk0", std::string("disk0.img, ") + s.geometry}, {"abios0", "disk0"}, {"trace", "yes"}},
                    {{"drive_d", "image:disk0:1"}});
    if (s.ems) ini = IniTextSet(ini, "qvfprep", "stream_buffers", "ems");
    m_ = std::make_unique<TestMachine>(ini, false);
    image_ = m_->Path("disk0.img");
    Tool({BuildBin("nkdisk"), "create", image_, s.geometry, "6:29M"});
    Tool({BuildBin("nkdisk"), "format", image_ + ":1", "--cluster", "1"});
    sector_ = std::string(s.geometry).find("/1024") != std::string::npos ? 1024 : 512;
    MustRun("run COMMAND /C CD \\DEMO");
  }
  void Tool(const std::vector<std::string>& argv) {
    std::string out;
    ASSERT_EQ(RunTool(argv, &out), 0) << argv[1] << ": " << out;
  }
  int Nk(const std::string& args, std::string* out = nullptr) {
    std::string text;
    int rc = m_->Run("nkmachine", "--machine " + m_->dir() + " " + args, &text);
    if (out) *out = text;
    return rc;
  }
  void MustRun(const std::string& args) {
    std::string out;
    ASSERT_EQ(Nk(args, &out), 0) << args << "\n" << out;
  }
  // Puts a file of D:\DEMO back on every other free cluster from `first`:
  // one extent a sector, so that frame headers and directory entries are
  // cut everywhere.
  void Fragment(const std::string& name, int first, const std::vector<std::pair<uint32_t, uint32_t>>& pokes = {}) {
    std::string host = scratch_.Path(name), dos = "\\DEMO\\" + name;
    Tool({BuildBin("nkdisk"), "get", image_ + ":1", dos, host});
    std::vector<uint8_t> bytes = ReadFile(host);
    for (auto [at, value] : pokes)
      for (int i = 0; i < 4; ++i) bytes[at + i] ^= uint8_t(value >> (8 * i));
    WriteFile(host, bytes);
    MustRun("run COMMAND /C DEL D:\\DEMO\\" + name);
    std::string clusters;
    size_t n = (bytes.size() + sector_ - 1) / sector_;
    for (size_t i = 0; i < n; ++i) clusters += (i ? "," : "") + std::to_string(first + 2 * i);
    Tool({BuildBin("nkdisk"), "put", image_ + ":1", host, dos, "--clusters", clusters});
  }
  std::vector<uint8_t> Bytes(const std::string& name) {
    std::string host = scratch_.Path(name + ".got");
    Tool({BuildBin("nkdisk"), "get", image_ + ":1", "\\DEMO\\" + name, host});
    return ReadFile(host);
  }
  // EDL 7 of C:\DEMO through the EDL engine: reel 1 frames 0-9, then reel 2
  // frames 100-109, on video and audio channels 1 and 2.
  void SaveEdl() {
    ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
    {
      EdlFixture edl;
      for (int t = 0; t <= 2; ++t) {
        edl.Append(t, 1, 0, 10);
        edl.Append(t, 2, 100, 10);
      }
      ASSERT_TRUE(EdlSave(7));
    }
    MachineDetach();
  }
  // playcat's frame lines by frame.
  std::map<int, std::string> Frames(const std::string& ranges, std::string* all = nullptr) {
    std::string out;
    EXPECT_EQ(Nk("run PLAYCAT C:\\DEMO 7 --frames " + ranges, &out), 0) << out;
    if (all) *all = out;
    std::map<int, std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      size_t colon = l.find(": video ");
      if (colon != std::string::npos && isdigit(uint8_t(l[0]))) lines[std::stoi(l)] = l.substr(colon + 2);
    }
    return lines;
  }
  // The absolute sectors of file `id` (its extents in the shared state).
  std::set<uint32_t> FileSectors(int id) {
    std::string out;
    EXPECT_EQ(Nk("run NKFILES show " + std::to_string(id), &out), 0) << out;
    std::set<uint32_t> sectors;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      unsigned n = 0, first = 0, count = 0;
      if (std::sscanf(l.c_str(), "  extent %u: first %u count %u", &n, &first, &count) == 3)
        for (unsigned k = 0; k < count; ++k) sectors.insert(first + k);
    }
    return sectors;
  }
  // Read requests in state/disk.log: (first sector, count).
  std::vector<std::pair<uint32_t, uint32_t>> Reads() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    std::istringstream in(m_->Read("state/disk.log"));
    for (std::string l; std::getline(in, l);) {
      size_t at = l.find(" abios unit=0 read first=");
      unsigned first = 0, count = 0;
      if (at != std::string::npos &&
          std::sscanf(l.c_str() + at, " abios unit=0 read first=%u count=%u", &first, &count) == 2)
        out.push_back({first, count});
    }
    return out;
  }

  ScratchDir scratch_;
  std::unique_ptr<TestMachine> m_;
  std::string image_;
  uint32_t sector_ = 512;
};

std::string Want(int f) {
  int reel = f < 10 ? 1 : 2, frame = f < 10 ? f : 100 + f - 10;
  std::string r = std::to_string(reel), n = std::to_string(frame);
  return "video " + r + "," + n + " a1 100" + r + ":" + n + " a2 200" + r + ":" + n +
         " a3 silent a4 silent a5 silent a6 silent overlay -";
}

TEST_F(Playback, TagsForwardAndBackwardInBothLayoutsOnFragmentedFiles) {
  const Layout setups[] = {{"conventional, 512-byte sectors", "60/16/63", false},
                           {"conventional, 1024-byte sectors", "60/16/63/1024", false},
                           {"EMS, 512-byte sectors", "60/16/63", true},
                           {"EMS, 1024-byte sectors", "60/16/63/1024", true}};
  for (const Layout& s : setups) {
    SCOPED_TRACE(s.what);
    Machine(s);
    MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 30 --audio stereo --gop 6");
    MustRun("run NKMEDIA D:\\DEMO --reel 2 --frames 120 --audio stereo --gop 6");
    int first = 2001;
    for (const char* f : {"REEL001.QVF", "REEL002.QVF", "AUDL001.QVF", "AUDR001.QVF", "AUDL002.QVF", "AUDR002.QVF"}) {
      Fragment(f, first);
      first += 5000;
    }
    SaveEdl();
    MustRun("run QVFPREP 1");
    for (const char* range : {"0-19", "19-0"}) {
      SCOPED_TRACE(range);
      std::map<int, std::string> got = Frames(range);
      ASSERT_EQ(got.size(), 20u);
      for (int f = 0; f < 20; ++f) EXPECT_EQ(got[f], Want(f)) << f;
    }
  }
}

TEST_F(Playback, TurningBackAStillOnTheOverlayAJumpAndADamagedFrame) {
  Machine({"conventional", "60/16/63", false});
  MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 30 --audio stereo --gop 6");
  MustRun("run NKMEDIA D:\\DEMO --reel 2 --frames 120 --audio stereo --gop 6");
  SaveEdl();
  MustRun("run QVFPREP 1");
  // Forward into the second event, then back again into the first: the
  // video turns back inside the buffer it is in and reads nothing again.
  std::set<uint32_t> video = FileSectors(1);
  ASSERT_FALSE(video.empty());
  size_t before = Reads().size();
  Frames("0-14");
  size_t first_run = Reads().size() - before;
  before = Reads().size();
  std::map<int, std::string> turned = Frames("0-14,13-0");
  std::vector<std::pair<uint32_t, uint32_t>> reads = Reads();
  ASSERT_GT(reads.size() - before, first_run);  // the audio buffers behind were restarted
  int again = 0;
  for (size_t i = before + first_run; i < reads.size(); ++i)
    for (uint32_t k = 0; k < reads[i].second; ++k) again += int(video.count(reads[i].first + k));
  EXPECT_EQ(again, 0) << "video sectors read again after turning back";
  for (int f = 0; f <= 14; ++f) EXPECT_EQ(turned[f], Want(f)) << f;
  // A still on the overlay track from frame 5 to 15 is read into a still
  // slot while the streams play.
  MustRun("run NKMEDIA D:\\DEMO --still 5");
  MustRun("run QVFPREP 1");
  {
    FILE* f = std::fopen(m_->Path("c/DEMO/REEL007.OVL").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("5: 5 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n", f);
    std::fclose(f);
  }
  std::map<int, std::string> still = Frames("0-19");
  for (int f = 0; f < 20; ++f) {
    std::string want = Want(f);
    if (f >= 5 && f < 15) want.replace(want.find("overlay -"), 9, "overlay 3505,0");
    EXPECT_EQ(still[f], want) << f;
  }
  std::remove(m_->Path("c/DEMO/REEL007.OVL").c_str());
  // A jump two buffers away is cued again there.
  std::map<int, std::string> jump = Frames("0-2,19-17");
  for (int f : {0, 1, 2, 17, 18, 19}) EXPECT_EQ(jump[f], Want(f)) << f;

  // Frame 104's header damaged: its event shows status 7, the rest plays.
  std::vector<uint8_t> reel = Bytes("REEL002.QVF");
  uint32_t dir = uint32_t(reel[84]) | uint32_t(reel[85]) << 8 | uint32_t(reel[86]) << 16 | uint32_t(reel[87]) << 24;
  uint32_t at = (uint32_t(reel[dir + 416]) | uint32_t(reel[dir + 417]) << 8 | uint32_t(reel[dir + 418]) << 16 |
                 uint32_t(reel[dir + 419]) << 24) &
                0x7FFFFFFFu;
  Fragment("REEL002.QVF", 20001, {{at + 8, 0x00010000}});
  MustRun("run QVFPREP 1");
  std::map<int, std::string> damaged = Frames("0-19");
  for (int f = 0; f < 10; ++f) EXPECT_EQ(damaged[f], Want(f)) << f;
  for (int f = 10; f < 20; ++f) {
    std::string tail = Want(f).substr(Want(f).find(" a1 "));
    EXPECT_NE(damaged[f].find(tail), std::string::npos) << f << ": the audio plays on";
    bool shown = damaged[f] == Want(f), bad = damaged[f].rfind("video status 7 ", 0) == 0;
    EXPECT_TRUE(shown || bad) << f << ": " << damaged[f];
    if (f >= 14) {
      EXPECT_TRUE(bad) << f << ": " << damaged[f];
    }
  }
}

}  // namespace
