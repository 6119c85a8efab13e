// The preparer qvfprep and the default machine's media, run as programs on
// fresh machines: the default job registered at creation and what the
// shared state then says (checked against nkdisk, fsck.fat and the frames
// read back through the registered extents); the chain to the target, its
// stop, a missing target and a machine without EMS; "0" against "1"; a job
// of good and bad files; replaced reels; the board's assets and list area.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/codec.h"
#include "platform/board/dp.h"
#include "platform/disk/disk_image.h"
#include "platform/disk/partition.h"
#include "platform/ems/ems.h"
#include "platform/ems/ems_map.h"
#include "platform/machine/arena.h"
#include "platform/machine/machine.h"
#include "platform/machine/ini.h"
#include "platform/machine/le.h"
#include "play/sys_header.h"
#include "qvf/qvf_format.h"
#include "tests/disk/disk_machine.h"
#include "tests/disk/disk_tools.h"

namespace {

// A record of `nkfiles show`.
struct Shown {
  std::string line, extents;  // the record's lines; its extent lines
};

class Prep : public ::testing::Test {
 protected:
  // Runs `nkmachine --machine DIR ARGS` (arguments split on blanks).
  int Nk(const std::string& args, std::string* out = nullptr, const char* stop = nullptr) {
    if (stop) setenv("NK_STOP_AT", stop, 1);
    std::string text;
    int rc = m_->Run("nkmachine", "--machine " + m_->dir() + " " + args, &text);
    if (stop) unsetenv("NK_STOP_AT");
    if (out) *out = text;
    return rc;
  }
  void MustRun(const std::string& args) {
    std::string out;
    ASSERT_EQ(Nk(args, &out), 0) << args << "\n" << out;
  }
  std::string Log() const { return m_->Read("c/NK/QVFPREP.LOG"); }
  // The line of `nkfiles show ID` and its extents.
  Shown Show(int id) {
    std::string out;
    EXPECT_EQ(Nk("run NKFILES show " + std::to_string(id), &out), 0) << out;
    Shown s;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("file " + std::to_string(id) + ":", 0) == 0) s.line = l;
      if (l.rfind("  extent ", 0) == 0) s.extents += l.substr(l.find(':') + 2) + "\n";
    }
    return s;
  }
  // A machine with a media disk of 512-byte clusters on abios0 as D:
  // (partition 1), and more machine.ini keys.
  void MediaMachine(const std::vector<std::pair<std::string, std::string>>& keys = {}) {
    std::string ini = DiskIniText({{"disk0", "disk0.img, 60/16/63"}, {"abios0", "disk0"}}, {{"drive_d", "image:disk0:1"}});
    for (auto& [k, v] : keys) ini = IniTextSet(ini, k.substr(0, k.find('.')), k.substr(k.find('.') + 1), v);
    m_ = std::make_unique<TestMachine>(ini, false);
    image_ = m_->Path("disk0.img");
    std::string out;
    ASSERT_EQ(RunTool({BuildBin("nkdisk"), "create", image_, "60/16/63", "6:29M"}, &out), 0) << out;
    ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", image_ + ":1", "--cluster", "1"}, &out), 0) << out;
    MustRun("run COMMAND /C CD \\DEMO");
  }
  std::vector<uint8_t> Get(const std::string& dos) {
    std::string host = scratch_.Path("got.bin"), out;
    EXPECT_EQ(RunTool({BuildBin("nkdisk"), "get", image_ + ":1", dos, host}, &out), 0) << out;
    return ReadFile(host);
  }
  void Put(const std::vector<uint8_t>& bytes, const std::string& dos, const std::string& clusters = "") {
    std::string host = scratch_.Path("put.bin"), out;
    WriteFile(host, bytes);
    std::vector<std::string> argv = {BuildBin("nkdisk"), "put", image_ + ":1", host, dos};
    if (!clusters.empty()) argv.insert(argv.end(), {"--clusters", clusters});
    ASSERT_EQ(RunTool(argv, &out), 0) << out;
  }
  // nkdisk's extents of a file of D: in absolute sectors, as nkfiles prints them.
  std::string NkdiskExtents(const std::string& dos) {
    std::string out;
    EXPECT_EQ(RunTool({BuildBin("nkdisk"), "extents", image_ + ":1", dos}, &out), 0) << out;
    DiskImage img;
    PartitionInfo p;
    DiskGeometry geo;
    EXPECT_TRUE(PartitionGuessGeometry(image_, &geo));
    EXPECT_EQ(DiskImageOpen(image_, geo, false, &img), 0);
    EXPECT_EQ(PartitionFind(img, 1, &p), 0);
    DiskImageClose(&img);
    std::string r;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      unsigned first = 0, count = 0;
      if (l[0] != '#' && std::sscanf(l.c_str(), "%u %u", &first, &count) == 2)
        r += "first " + std::to_string(first + p.first) + " count " + std::to_string(count) + "\n";
    }
    return r;
  }

  ScratchDir scratch_;
  std::unique_ptr<TestMachine> m_;
  std::string image_;
};

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string Text(const std::string& path) {
  std::vector<uint8_t> b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST_F(Prep, ANewMachineHasItsDefaultJobRegistered) {
  std::string dir = scratch_.Path("machine"), out;
  ASSERT_EQ(RunTool({BuildBin("nkmachine"), "create", dir}, &out), 0) << out;
  std::string exec = Text(dir + "/state/exec.log"), log = Text(dir + "/c/NK/QVFPREP.LOG");
  EXPECT_TRUE(Has(exec, "spawn C:\\NK\\QVFPREP.EXE dir=C:\\DEMO args=\"QVFPREP\" \"1\"")) << exec;
  for (const char* f : {"REEL001.QVF id 1 ", "REEL002.QVF id 2 ", "REEL003.QVF id 3 ", "AUDL001.QVF id 1001 ",
                        "AUDR001.QVF id 2001 ", "AUDM002.QVF id 1002 ", "STIL001.UVI id 3501 "})
    EXPECT_TRUE(Has(log, std::string(f) + "result 0")) << f << "\n" << log;

  auto nkfiles = [&](const std::string& args) {
    std::string o;
    EXPECT_EQ(RunTool({BuildBin("nkmachine"), "--machine", dir, "run", "NKFILES", "show", args}, &o), 0) << o;
    return o;
  };
  std::string all = nkfiles("1");
  EXPECT_TRUE(Has(all, "file 1: frames 900 status ' ' decoder 1 streams 2 letter - volumes 0 0 drive D: sector 512"))
      << all;
  // nkfiles' field lines: the name padded to 24 columns, then the value.
  auto field = [](std::string name, const std::string& value) {
    name.resize(24, ' ');
    return name + " " + value;
  };
  for (const std::string& f :
       {field("frames a second", "30 "), field("frames per ten seconds", "300 "), field("frames per minute", "1800\n"),
        field("frames per ten minutes", "18000\n"), field("frames per hour", "108000\n"),
        field("frames per ten hours", "1080000\n"), field("drive D:", "method a unit 0 partition 0"),
        field("audio upload bytes", "888 "), field("audio tracks", "6 ")})
    EXPECT_TRUE(Has(all, f)) << f;
  EXPECT_FALSE(Has(all, "drive A:") || Has(all, "drive B:") || Has(all, "drive C:"));
  EXPECT_TRUE(Has(nkfiles("1001"), "letter L volumes 100 100"));
  EXPECT_TRUE(Has(nkfiles("2001"), "letter M volumes 100 100"));
  EXPECT_TRUE(Has(nkfiles("3501"), "title \"Still 001\""));

  // The registered extents are nkdisk's plus the partition's start, and the
  // frames read along them decode to the reel's tags in order.
  image_ = dir + "/disk0.img";
  std::string ext;
  std::istringstream in(all);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  extent ", 0) == 0) ext += l.substr(l.find(':') + 2) + "\n";
  EXPECT_EQ(ext, NkdiskExtents("\\DEMO\\REEL001.QVF"));
  DiskGeometry geo;
  ASSERT_TRUE(PartitionGuessGeometry(image_, &geo));
  DiskImage img;
  ASSERT_EQ(DiskImageOpen(image_, geo, false, &img), 0);
  std::vector<uint8_t> file;
  std::istringstream ex(ext);
  for (std::string l; std::getline(ex, l);) {
    unsigned first = 0, count = 0;
    ASSERT_EQ(std::sscanf(l.c_str(), "first %u count %u", &first, &count), 2);
    size_t at = file.size();
    file.resize(at + size_t(count) * 512);
    ASSERT_EQ(DiskImageRead(img, first, count, &file[at]), 0);
  }
  PartitionInfo part;
  ASSERT_EQ(PartitionFind(img, 1, &part), 0);
  DiskImageClose(&img);
  uint32_t dirat = Get32(&file[12 + 72]);
  std::vector<uint8_t> ref(kCodecRawBytes), pic(kCodecRawBytes);
  for (uint32_t f = 0; f < 900; ++f) {
    uint32_t at = Get32(&file[dirat + 4 * f]) & QflDirOffsetMask;
    uint32_t size = Get32(&file[at + 12]);
    ASSERT_EQ(CodecDecode(&file[at + 20], size, ref.data(), pic.data()), kCodecOk) << f;
    uint16_t reel = 0, frame = 0;
    ASSERT_TRUE(CodecReadTag(pic.data(), &reel, &frame)) << f;
    ASSERT_EQ(reel, 1);
    ASSERT_EQ(frame, f);
    ref = pic;
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image_, part, 512, &report)) << report;
}

TEST_F(Prep, TheChainGoesOnToTheTargetStopsWhereAskedAndSurvivesMissingParts) {
  m_ = std::make_unique<TestMachine>("", false);
  MustRun("run COMMAND /C CD \\DEMO");
  std::string out;
  ASSERT_EQ(Nk("run QVFPREP 0 C:\\NK\\COMMAND.COM /C ECHO ready", &out), 0) << out;
  EXPECT_TRUE(Has(out, "ready")) << out;
  std::string exec = m_->Read("state/exec.log");
  EXPECT_TRUE(Has(exec, "QVFPREP qvfprep args=\"0\" \"C:\\NK\\COMMAND.COM\" \"/C\" \"ECHO\" \"ready\" dir=C:\\DEMO"))
      << exec;
  EXPECT_TRUE(Has(exec, "overlay C:\\NK\\COMMAND.COM dir=C:\\DEMO args=\"C:\\NK\\COMMAND.COM\" \"/C\" \"ECHO\" \"ready\""))
      << exec;
  EXPECT_TRUE(Has(Log(), "a new shared state")) << Log();
  // The editor's launch, stopped where the test asks.
  EXPECT_EQ(Nk("run QVFPREP 1 C:\\NK\\nk3", &out, "NK3"), 125) << out;
  EXPECT_TRUE(Has(m_->Read("state/exec.log"), "stop NK3 \"C:\\NK\\nk3\"")) << m_->Read("state/exec.log");
  // A target that is not there: logged, shown, not 0.
  EXPECT_EQ(Nk("run QVFPREP 1 C:\\NK\\NOSUCH", &out), 1) << out;
  EXPECT_TRUE(Has(out, "cannot start C:\\NK\\NOSUCH")) << out;
  EXPECT_TRUE(Has(Log(), "cannot start C:\\NK\\NOSUCH")) << Log();
  EXPECT_TRUE(Has(m_->Read("state/exec.log"), "cannot start C:\\NK\\NOSUCH"));
}

TEST_F(Prep, WithoutExpandedMemoryTheTargetStillStarts) {
  m_ = std::make_unique<TestMachine>(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"), false);
  MustRun("run COMMAND /C CD \\DEMO");
  std::string out;
  ASSERT_EQ(Nk("run QVFPREP 1 C:\\NK\\COMMAND.COM /C ECHO started", &out), 0) << out;
  EXPECT_TRUE(Has(out, "started")) << out;
  EXPECT_TRUE(Has(Log(), "no shared state: no expanded memory driver")) << Log();
}

TEST_F(Prep, ZeroKeepsTheWrittenBackHeaderAndOneBuildsItAgain) {
  MediaMachine();
  MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 10");
  MustRun("run QVFPREP 1");
  // The shell's write-back of an export setting: the current export
  // algorithm (C6h) set to 445 in logical page 11.
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  {
    uint16_t h = 0;
    ASSERT_EQ(EmsSearchName("NkFiles!", &h), kEmsOk);
    ASSERT_EQ(EmsMapPage(h, 11, 2), kEmsOk);
    Poke16(kEmsFrameBase + 2 * kEmsPageSize + ShExportWord(kExportAlgorithm, 3), 445);
  }
  MachineDetach();
  MustRun("run NKMEDIA D:\\DEMO --reel 2 --frames 5");
  MustRun("run QVFPREP 0");
  std::string out;
  ASSERT_EQ(Nk("run NKFILES show 1 2", &out), 0);
  EXPECT_TRUE(Has(out, "export row 0           0 200 0 445")) << out;
  EXPECT_TRUE(Has(out, "file 2: frames 5 status ' '")) << out;
  EXPECT_TRUE(Has(out, "file 1: frames 10 status ' '")) << out;
  EXPECT_TRUE(Has(Log(), "the header kept")) << Log();
  MustRun("run QVFPREP 1");
  ASSERT_EQ(Nk("run NKFILES show 1", &out), 0);
  EXPECT_TRUE(Has(out, "export row 0           0 200 0 201")) << out;
}

}  // namespace
