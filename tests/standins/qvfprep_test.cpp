// The preparer qvfprep and the default machine's media, run as programs on
// fresh machines: the default job registered at creation and what the
// shared state then says (checked against nkdisk, fsck.fat and the frames
// read back through the registered extents); the chain to the target, its
// stop, a missing target and a machine without EMS; "0" against "1"; a job
// of good and bad files; replaced reels; the board's assets and list area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/board/codec.h"
#include "board/znv_board.h"
#include "platform/board/board_assets.h"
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
    // The child process inherits the variable from the test's own environment, so it is removed
    // after the run, or later runs would stop there too.
    if (stop) setenv("NK_STOP_AT", stop, 1);
    std::string text;
    int rc = m_->Run("nkmachine", "--machine " + m_->dir() + " " + args, &text);
    if (stop) unsetenv("NK_STOP_AT");
    if (out) *out = text;
    return rc;
  }
  // A failed ASSERT returns from this helper only: the test is marked as failed, but the calling
  // test goes on with its next line.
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
      // rfind from position 0 tests for a prefix, and the colon keeps file 1 from matching file
      // 10.
      if (l.rfind("file " + std::to_string(id) + ":", 0) == 0) s.line = l;
      // The label up to the colon and the blank after it is cut off, which leaves "first F count
      // C", the form NkdiskExtents returns, so the two strings can be compared whole.
      if (l.rfind("  extent ", 0) == 0) s.extents += l.substr(l.find(':') + 2) + "\n";
    }
    return s;
  }
  // A machine with a media disk of 512-byte clusters on abios0 as D:
  // (partition 1), and more machine.ini keys.
  void MediaMachine(const std::vector<std::pair<std::string, std::string>>& keys = {}) {
    std::string ini = DiskIniText({{"disk0", "disk0.img, 60/16/63"}, {"abios0", "disk0"}}, {{"drive_d", "image:disk0:1"}});
    // A key is written "section.key" and split at its first dot: "board0.fps" sets fps in section
    // board0.
    for (auto& [k, v] : keys) ini = IniTextSet(ini, k.substr(0, k.find('.')), k.substr(k.find('.') + 1), v);
    // The machine is made before its disk because the image lies in the machine's directory.
    // Nothing may use D: until the two nkdisk calls below have partitioned and formatted it.
    m_ = std::make_unique<TestMachine>(ini, false);
    image_ = m_->Path("disk0.img");
    std::string out;
    ASSERT_EQ(RunTool({BuildBin("nkdisk"), "create", image_, "60/16/63", "6:29M"}, &out), 0) << out;
    ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", image_ + ":1", "--cluster", "1"}, &out), 0) << out;
    // The preparer runs in the machine's current directory, and the tests expect it to find the
    // media of D:\DEMO from C:\DEMO. The setting lasts for the runs that follow.
    MustRun("run COMMAND /C CD \\DEMO");
  }
  std::vector<uint8_t> Get(const std::string& dos) {
    // The file is read by nkdisk straight from the image, not through the machine. Each call
    // overwrites got.bin, so only the returned bytes stay valid.
    std::string host = scratch_.Path("got.bin"), out;
    EXPECT_EQ(RunTool({BuildBin("nkdisk"), "get", image_ + ":1", dos, host}, &out), 0) << out;
    return ReadFile(host);
  }
  void Put(const std::vector<uint8_t>& bytes, const std::string& dos, const std::string& clusters = "") {
    std::string host = scratch_.Path("put.bin"), out;
    WriteFile(host, bytes);
    std::vector<std::string> argv = {BuildBin("nkdisk"), "put", image_ + ":1", host, dos};
    // With a cluster list the caller decides where the file lies, and so into how many extents it
    // falls. Without one nkdisk chooses.
    if (!clusters.empty()) argv.insert(argv.end(), {"--clusters", clusters});
    ASSERT_EQ(RunTool(argv, &out), 0) << out;
  }
  // nkdisk's extents of a file of D: in absolute sectors, as nkfiles prints them.
  std::string NkdiskExtents(const std::string& dos) {
    std::string out;
    EXPECT_EQ(RunTool({BuildBin("nkdisk"), "extents", image_ + ":1", dos}, &out), 0) << out;
    // The image is opened only to learn where partition 1 starts, since nkdisk counts sectors from
    // the partition's start and nkfiles from the disk's.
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
      // Lines starting with # are skipped. With a partition starting at sector 63, the line "100
      // 8" becomes "first 163 count 8".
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

// A field line of `nkfiles show`: the name padded to 24 columns, then the value.
std::string field(std::string name, const std::string& value) {
  // resize pads a short name with blanks and would cut one longer than 24. Callers end the value
  // with a blank or a newline, so that "30 " does not match 300.
  name.resize(24, ' ');
  return name + " " + value;
}

std::string Text(const std::string& path) {
  std::vector<uint8_t> b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

// The header of the shared state, read from the machine.
SysHeader SharedHeader(const TestMachine& m) {
  SysHeader h{};
  EXPECT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  uint16_t handle = 0;
  EXPECT_EQ(EmsSearchName("NkFiles!", &handle), kEmsOk);
  // Logical page 11, which holds the header, is mapped into window page 2, so the read below
  // starts two page sizes above the frame's base.
  EXPECT_EQ(EmsMapPage(handle, 11, 2), kEmsOk);
  ArenaRead(kEmsFrameBase + 2 * kEmsPageSize, h.bytes, kSysHeaderSize);
  MachineDetach();
  // The result is a copy: after another preparer run it has to be read again.
  return h;
}

TEST_F(Prep, ANewMachineHasItsDefaultJobRegistered) {
  // This machine is made by nkmachine create itself, and m_ stays empty. Nk, Show and Log go
  // through m_, so this test starts its tools directly and sets image_ by hand for NkdiskExtents.
  std::string dir = scratch_.Path("machine"), out;
  ASSERT_EQ(RunTool({BuildBin("nkmachine"), "create", dir}, &out), 0) << out;
  std::string exec = Text(dir + "/state/exec.log"), log = Text(dir + "/c/NK/QVFPREP.LOG");
  EXPECT_TRUE(Has(exec, "spawn C:\\NK\\QVFPREP.EXE dir=C:\\DEMO args=\"QVFPREP\" \"1\"")) << exec;
  // The id is the number in the name plus a base for its kind: none for REEL, 1000 for AUDL and
  // AUDM, 2000 for AUDR, 3500 for STIL. The blank after each id keeps 1 from matching 1001.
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
  // The counts are plain multiples of 30: 1800 a minute and 18000 in ten, where drop-frame
  // counting would give 17982.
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
  // The text is compared whole, so the number of extents and their order have to agree as well as
  // the sectors.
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
    // The old size is where this extent's bytes go. Joining the extents in their listed order
    // rebuilds the file, rounded up to whole sectors.
    size_t at = file.size();
    file.resize(at + size_t(count) * 512);
    ASSERT_EQ(DiskImageRead(img, first, count, &file[at]), 0);
  }
  PartitionInfo part;
  ASSERT_EQ(PartitionFind(img, 1, &part), 0);
  DiskImageClose(&img);
  // The header's fields start at byte 12 of the file, and the one at offset 72 holds the place of
  // the frame directory.
  uint32_t dirat = Get32(&file[12 + 72]);
  // Both buffers start as zeros, so the first frame is decoded against an all-zero reference.
  std::vector<uint8_t> ref(kCodecRawBytes), pic(kCodecRawBytes);
  for (uint32_t f = 0; f < 900; ++f) {
    // A directory entry has four bytes, and the mask keeps the bits that give the frame's place.
    // In the frame's record the data size stands at byte 12 and the data begins at byte 20.
    uint32_t at = Get32(&file[dirat + 4 * f]) & QflDirOffsetMask;
    uint32_t size = Get32(&file[at + 12]);
    ASSERT_EQ(CodecDecode(&file[at + 20], size, ref.data(), pic.data()), kCodecOk) << f;
    uint16_t reel = 0, frame = 0;
    ASSERT_TRUE(CodecReadTag(pic.data(), &reel, &frame)) << f;
    ASSERT_EQ(reel, 1);
    ASSERT_EQ(frame, f);
    // Each picture is the reference for the next, so the frames have to be decoded in order and
    // none may be left out.
    ref = pic;
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image_, part, 512, &report)) << report;
}

TEST_F(Prep, TheChainGoesOnToTheTargetStopsWhereAskedAndSurvivesMissingParts) {
  m_ = std::make_unique<TestMachine>("", false);
  MustRun("run COMMAND /C CD \\DEMO");
  std::string out;
  // The exit status is 0 and the echo appears in the output, so the target runs to its end within
  // this one nkmachine call.
  ASSERT_EQ(Nk("run QVFPREP 0 C:\\NK\\COMMAND.COM /C ECHO ready", &out), 0) << out;
  EXPECT_TRUE(Has(out, "ready")) << out;
  std::string exec = m_->Read("state/exec.log");
  EXPECT_TRUE(Has(exec, "QVFPREP qvfprep args=\"0\" \"C:\\NK\\COMMAND.COM\" \"/C\" \"ECHO\" \"ready\" dir=C:\\DEMO"))
      << exec;
  EXPECT_TRUE(Has(exec, "overlay C:\\NK\\COMMAND.COM dir=C:\\DEMO args=\"C:\\NK\\COMMAND.COM\" \"/C\" \"ECHO\" \"ready\""))
      << exec;
  // The argument 0 asks to keep the header, but on this machine there is none yet, so the state is
  // built anew.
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
  // Lack of expanded memory is only logged: the target still starts, and the exit status stays 0.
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
    // The last argument, 3, picks the fourth value of export row 0. 445 differs from the 201 that
    // a fresh build writes, so the two cases can be told apart.
    Poke16(kEmsFrameBase + 2 * kEmsPageSize + ShExportWord(kExportAlgorithm, 3), 445);
  }
  // The test lets go of the machine before the next nkmachine process uses it.
  MachineDetach();
  // Reel 2 is made after the first build, so the run with 0 has to look for files again while it
  // keeps the header.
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
  // The argument 1 builds the header again, which loses the written-back 445 and brings 201 back.
  EXPECT_TRUE(Has(out, "export row 0           0 200 0 201")) << out;
}

TEST_F(Prep, AJobOfGoodAndBadFilesRegistersTheGoodOnesAndSaysWhyForTheOthers) {
  MediaMachine();
  MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 10 --audio mono");
  MustRun("run NKMEDIA D:\\DEMO --still 1");
  std::vector<uint8_t> reel = Get("\\DEMO\\REEL001.QVF"), still = Get("\\DEMO\\STIL001.UVI");
  ASSERT_GT(reel.size(), 2048u);
  uint32_t dir = Get32(&reel[12 + 72]), frames = Get32(&reel[12 + 52]);
  // The last entry of the directory leads to the last frame's record, whose checksum is damaged
  // below.
  uint32_t last = Get32(&reel[dir + 4 * (frames - 1)]) & QflDirOffsetMask;
  struct Bad {
    const char* name;
    uint32_t at, value;  // a word written into a copy of the good reel
    int rc;
  };
  // Each row changes one 32-bit word, so each refusal has a single cause. The value is stored low
  // byte first: 00020078h at byte 16 puts 0078h at byte 16 and the version 2 at byte 18. Offsets
  // of the form 12 + n count from the header's start.
  const Bad bad[] = {
      {"REEL002.QVF", 0, 0x12345678, -97},                         // no standard header ID
      {"REEL003.QVF", 12 + 4, 0x00020078, -98},                    // HdrVer 2
      {"REEL004.QVF", 12 + 72, uint32_t(reel.size()) + 100000, -99},  // the directory past the extents
      {"REEL005.QVF", 12 + 52, 0, -100},                           // FrmCnt 0
      {"REEL006.QVF", last + 8, 0xDEADBEEF, -101},                 // the last frame's checksum
      {"REEL007.QVF", 348, 300, -102},                             // DeCodeAlg 300
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> copy = reel;
    Put32(&copy[b.at], b.value);
    Put(copy, std::string("\\DEMO\\") + b.name);
  }
  Put(std::vector<uint8_t>(still.begin(), still.begin() + 60000), "\\DEMO\\STIL002.UVI");  // truncated
  // The content is a good reel, so it is the name that rules these out: one has no number, one has
  // number 0, and STIL596 would get id 3500 + 596 = 4096.
  for (const char* skipped : {"REELAB1.QVF", "REEL000.QVF", "STIL596.UVI"}) Put(reel, std::string("\\DEMO\\") + skipped);
  // 4001 runs: every other cluster.
  std::string clusters;
  // The clusters run 20000, 20002 and so on to 28000. No two touch, so each is an extent of its
  // own, one more than the 4000 allowed.
  for (int i = 0; i < 4001; ++i) clusters += (i ? "," : "") + std::to_string(20000 + 2 * i);
  // One cluster is 512 bytes, so the file fills its list exactly. Its bytes are no reel either,
  // but the expected result is -84 and not -97: the extent limit is met before the header is
  // looked at.
  Put(std::vector<uint8_t>(4001 * 512, 0x5A), "\\DEMO\\REEL008.QVF", clusters);

  std::string out;
  // Refused files do not keep the target from starting or change the exit status.
  ASSERT_EQ(Nk("run QVFPREP 1 C:\\NK\\COMMAND.COM /C ECHO target", &out), 0) << out;
  EXPECT_TRUE(Has(out, "target")) << out;
  std::string log = Log();
  for (const Bad& b : bad) {
    // atoi starts behind the four letters and stops at the dot, so REEL002.QVF gives 2.
    int id = std::atoi(b.name + 4);
    EXPECT_TRUE(Has(log, std::string(b.name) + " id " + std::to_string(id) + " result " + std::to_string(b.rc) + " frames 0"))
        << b.name << "\n" << log;
    // A refused file still gets a record, with no frames and status e, so its id is not simply
    // absent.
    EXPECT_TRUE(Has(Show(id).line, "frames 0 status 'e'")) << b.name;
  }
  EXPECT_TRUE(Has(log, "STIL002.UVI id 3502 result -99 frames 0")) << log;
  EXPECT_TRUE(Has(log, "REEL008.QVF id 8 result -84 frames 0 drive D, refused: more than 4000 extents")) << log;
  EXPECT_TRUE(Has(Show(3502).line, "status 'e'"));
  for (const char* skipped : {"REELAB1.QVF", "REEL000.QVF", "STIL596.UVI"})
    EXPECT_TRUE(Has(log, std::string(skipped) + " skipped")) << skipped;
  for (const char* good : {"REEL001.QVF id 1 result 0 frames 10", "AUDM001.QVF id 1001 result 0 frames 10",
                           "STIL001.UVI id 3501 result 0 frames 1"})
    EXPECT_TRUE(Has(log, good)) << good << "\n" << log;
  // Registered are the reel, its mono audio and the still. Refused are the six damaged copies, the
  // cut still and the scattered reel. The skipped names are counted apart.
  EXPECT_TRUE(Has(log, "3 files registered, 8 refused, 3 skipped")) << log;
}

TEST_F(Prep, AReplacedReelIsRegisteredAsItIsNowOrNotAtAll) {
  MediaMachine();
  MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 20");
  MustRun("run QVFPREP 1");
  EXPECT_TRUE(Has(Show(1).line, "frames 20 status ' '"));
  MustRun("run NKMEDIA D:\\DEMO --reel 1 --frames 8");
  MustRun("run QVFPREP 0");
  Shown s = Show(1);
  EXPECT_TRUE(Has(s.line, "frames 8 status ' '")) << s.line;
  // The new reel may lie on other clusters, so the extents are compared with the disk as it is
  // now, not only the frame count.
  EXPECT_EQ(s.extents, NkdiskExtents("\\DEMO\\REEL001.QVF"));
  std::vector<uint8_t> damaged = Get("\\DEMO\\REEL001.QVF");
  // Four times the file's size lies beyond its last extent however the size is rounded up to
  // clusters.
  Put32(&damaged[12 + 72], uint32_t(damaged.size()) * 4);  // the directory far past the file
  Put(damaged, "\\DEMO\\REEL001.QVF");
  MustRun("run QVFPREP 0");
  // The earlier good record with 8 frames must not survive: a failed check replaces it even though
  // 0 keeps the header.
  EXPECT_TRUE(Has(Show(1).line, "frames 0 status 'e'")) << Show(1).line;
}

TEST_F(Prep, TheHeaderFollowsTheMachinesBoardDisksAndSettings) {
  std::string ini = DiskIniText({{"disk0", "disk0.img, 100/16/63"}, {"scsi0.1", "disk0"}, {"disk1", "disk1.img, 60/16/63"},
                                 {"at0", "disk1"}},
                                {{"drive_e", "image:disk0:6"}, {"drive_f", "image:disk1:1"}, {"drive_g", "image:disk0:2"}});
  // Every value here differs from what a default would hide, and each one is looked up again in
  // the header's fields below.
  for (auto [section, key, value] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"board0", "fps", "25"},
           {"timecode", "enabled", "yes"},
           {"timecode", "port", "com2"},
           {"timecode", "char1", "O"},
           {"timecode", "start", "10:00:00:00"},
           {"timecode", "user_bits", "0000ABCD"},
           {"qvfprep", "stream_buffers", "ems"},
           {"qvfprep", "video_buffer_pages", "2"},
           {"qvfprep", "optical", "EF"}})
    ini = IniTextSet(ini, section, key, value);
  m_ = std::make_unique<TestMachine>(ini, false);
  std::string out;
  // E: the second logical drive of an extended partition in entry 1 (the
  // mapper follows one link); F: a primary partition on the AT disk; G:
  // the extended partition itself, which no mapper number reaches.
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "create", m_->Path("disk0.img"), "100/16/63", "5:0", "L6:10M", "L6:12M"}, &out), 0)
      << out;
  // On disk0 only partition 6 is formatted, because only E: is used as a volume there.
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", m_->Path("disk0.img") + ":6"}, &out), 0) << out;
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "create", m_->Path("disk1.img"), "60/16/63", "6:20M"}, &out), 0) << out;
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", m_->Path("disk1.img") + ":1"}, &out), 0) << out;
  MustRun("run NKMEDIA E:\\DEMO --effect 12 --frames 6 --gop 3");
  MustRun("run NKMEDIA F:\\DEMO --reel 1 --frames 3");
  MustRun("run COMMAND /C CD \\DEMO");
  MustRun("run QVFPREP 1");
  ASSERT_EQ(Nk("run NKFILES show 1", &out), 0) << out;
  // Some values are packed. Character O is 79 and COM2's port 2F8h is 760. The start 10:00:00:00
  // has two decimal digits to a byte, 10000000h or 268435456, and user bits ABCDh are 43981. The
  // optical drives are bits counted from A: E is 16 and F is 32, together 48. The new file drive
  // is the letter E, 69.
  for (const std::string& f :
       {field("25 frames", "1 "), field("no pulldown", "1 "), field("frames a second", "25 "),
        field("frames per ten seconds", "250 "), field("frames per minute", "1500\n"),
        field("frames per ten minutes", "15000\n"), field("frames per hour", "90000\n"),
        field("frames per ten hours", "900000\n"), field("device char 1", "79 "), field("device char 2", "48 "),
        field("device start tc", "268435456\n"), field("device user bits", "43981\n"), field("device mode", "5 "),
        field("serial port", "760 "), field("buffers in EMS", "1 "), field("buffer page", "1 "),
        field("video buffer pages", "2 "), field("optical drives", "48\n"), field("new file drive", "69 "),
        field("drive E:", "method o unit 1 partition 1"), field("drive F:", "method m unit 0 partition 0"),
        field("SCSI adapters", "1 0 0 0 0 0")})
    EXPECT_TRUE(Has(out, f)) << f << "\n" << out;
  EXPECT_FALSE(Has(out, "drive G:"));
  std::string log = Log();
  EXPECT_TRUE(Has(log, "G: not used: partition 2 of disk0")) << log;
  // Through the SCSI method; an AT drive is refused while the stream
  // buffers are in EMS (below: registered once they are not).
  EXPECT_TRUE(Has(log, "E:\\DEMO\\SFXV012.QVF id 3012 result 0 frames 6 drive E")) << log;
  EXPECT_TRUE(Has(log, "F:\\DEMO\\REEL001.QVF id 1 result -88")) << log;
  // The buffer handle: named, shown at a physical address whose page 1 is
  // 4Eh, and not leaked when the state is built again.
  SysHeader h = SharedHeader(*m_);
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  uint16_t buffers = 0, total = 0, free_before = 0, free_after = 0;
  EXPECT_EQ(EmsSearchName("NkStream", &buffers), kEmsOk);
  EXPECT_EQ(buffers, h.Word(kShBufferHandle));
  uint16_t pages = 0;
  EXPECT_EQ(EmsHandlePages(buffers, &pages), kEmsOk);
  // The size follows the settings: with 2 video buffer pages it is 1 + 6 + 18 = 25.
  EXPECT_EQ(pages, 1 + 3 * 2 + 18);
  // The stored address is one page past the start of the handle's memory, in step with the buffer
  // page 1 shown above.
  EXPECT_EQ(h.Dword(kShBufferOffset), EmsPhysicalAddress(buffers) + kEmsPageSize);
  EmsPageCounts(&total, &free_before);
  MachineDetach();
  MustRun("run QVFPREP 1");
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  EmsPageCounts(&total, &free_after);
  MachineDetach();
  // The first count was taken with one buffer handle in place. If a rebuild took new pages without
  // giving back the old, this count would be lower.
  EXPECT_EQ(free_after, free_before);
  // The setting is changed in the machine's own ini between runs, so it takes effect with the next
  // process. The lambda only turns the text into the bytes WriteFile wants.
  WriteFile(m_->Path("machine.ini"), [&] {
    std::string t = IniTextSet(m_->Read("machine.ini"), "qvfprep", "stream_buffers", "host");
    return std::vector<uint8_t>(t.begin(), t.end());
  }());
  // Only a new build takes up the changed setting: with 0 the old header would be kept, and it
  // says that the buffers are in EMS.
  MustRun("run QVFPREP 1");
  EXPECT_TRUE(Has(Log(), "F:\\DEMO\\REEL001.QVF id 1 result 0 frames 3 drive F")) << Log();
  EXPECT_EQ(SharedHeader(*m_).Word(kShBuffersInEms), 0);
}

TEST_F(Prep, TheBoardHoldsTheRoutinesImagesAndAListAreaBelowItsAvailableMemory) {
  m_ = std::make_unique<TestMachine>("", false);
  MustRun("run COMMAND /C CD \\DEMO");
  MustRun("run QVFPREP 1");
  SysHeader h = SharedHeader(*m_);
  // The board's memory is read from its file on the host, so an address in the header is used
  // directly as an index into these bytes.
  std::vector<uint8_t> dram = ReadFile(m_->Path("board0.bin"));
  ASSERT_EQ(dram.size(), 4u << 20);
  for (int i = 0; i < kBoardRoutinePairCount; ++i) {
    SCOPED_TRACE(kBoardRoutinePairs[i].header_offset);
    uint32_t at = h.Dword(kBoardRoutinePairs[i].header_offset);
    uint8_t sig[kDpSignatureBytes];
    DpSignature(kBoardRoutinePairs[i].function, sig);
    // An address outside the memory stops the test here, before the comparison could read past the
    // end of the vector.
    ASSERT_LT(at + kDpSignatureBytes, dram.size());
    EXPECT_EQ(std::memcmp(&dram[at], sig, sizeof sig), 0);
  }
  // Six addresses of four bytes each stand in a row in the header, from 136h to 14Ah, and each has
  // to lead to a block that starts with NKFN.
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(std::memcmp(&dram[h.Dword(uint16_t(0x136 + 4 * slot))], "NKFN", 4), 0);
  // The entry array names the records; its run entry is the interpreter's.
  uint32_t entries = h.Dword(kShRoutineEntries);
  uint16_t count = h.Word(kShRoutineEntryCount), run = h.Word(kShRunEntry);
  // The run entry is an index into the array, so it has to be below the count before it is used.
  ASSERT_GT(count, run);
  // An entry takes 6 bytes and begins with the address, high word first: the words 0012h and 3400h
  // give 123400h.
  uint32_t interp = uint32_t(Get16(&dram[entries + 6 * run])) << 16 | Get16(&dram[entries + 6 * run + 2]);
  uint8_t sig[kDpSignatureBytes];
  DpSignature(kDpInterp, sig);
  EXPECT_EQ(std::memcmp(&dram[interp], sig, sizeof sig), 0);
  // The layout strips and the indicators: grey bands with light titles,
  // neutral chroma.
  for (uint32_t i = 0; i < 5; ++i) {
    // A strip is 512 by 120 bytes of luma, F000h, and 256 by 31 of chroma, 1F00h, so the strips
    // lie end to end. Five luma strips from 100000h end at 14B000h, just where the chroma begins.
    uint32_t luma = 0x100000 + 0xF000 * i, chroma = 0x14B000 + 0x1F00 * i;
    EXPECT_EQ(dram[luma], 80) << i;
    // Finding 235 anywhere in the strip is enough to show that a title was drawn on the grey.
    EXPECT_NE(std::find(&dram[luma], &dram[luma + 512 * 120], 235), &dram[luma + 512 * 120]) << i;
    EXPECT_EQ(std::count(&dram[chroma], &dram[chroma + 256 * 31], 128), 256 * 31) << i;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // The sample is the second byte of row 1, at 512 bytes a row. Three indicators of 8192 bytes
    // fill E9000h to EEFFFh, so the second group starts right behind them.
    EXPECT_EQ(dram[0x0E9000 + 8192 * i + 512 + 1], 180) << i;
    EXPECT_EQ(dram[0x0EF000 + 8192 * i + 512 * 7 + 1], 180) << i;  // row 7: the picture-page indicator
  }
  // The end address is the last byte of the area and not the one after it, so these 32 KB end
  // exactly at 2 MB although the board has 4.
  EXPECT_EQ(h.Dword(kShListStart), 0x1F8000u);
  EXPECT_EQ(h.Dword(kShListEnd), 0x1FFFFFu);
}

TEST_F(Prep, OnA2MbBoardTheListAreaStaysClearOfTheVideoDriversMemory) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "board0", "dram", "2M");
  m_ = std::make_unique<TestMachine>(IniTextSet(ini, "drivers", "vidres", "-N"), false);
  MustRun("run COMMAND /C CD \\DEMO");
  MustRun("run QVFPREP 1");
  SysHeader h = SharedHeader(*m_);
  uint32_t start = h.Dword(kShListStart), end = h.Dword(kShListEnd);
  // The end is inclusive, hence the 1 added: the area is still 32 KB on the smaller board.
  EXPECT_EQ(end - start + 1, 0x8000u);
  EXPECT_EQ(start >> 16, end >> 16);  // one 64 KB bank
  // The area used with 4 MB, 1F8000h to 1FFFFFh, would cover the driver's part, so here it has to
  // lie lower and ends at 1EFFFFh.
  EXPECT_LT(end, 0x1FE000u);           // below the video driver's 8 KB at the top
  EXPECT_EQ(start, 0x1E8000u);         // clear of the still slots and work areas below 1DF000h
  // The driver takes the routine table the header names (service 20h).
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  uint32_t entries = h.Dword(kShRoutineEntries);
  // The table's address goes to the driver as two words, low word first, then the first entry and
  // the count. The call needs the attached machine, and 0 means the table was accepted.
  EXPECT_EQ(VidDrvCallInit(32, {uint16_t(entries), uint16_t(entries >> 16), h.Word(kShRoutineEntryFirst),
                                h.Word(kShRoutineEntryCount)}),
            0u);
  MachineDetach();
}

}  // namespace
