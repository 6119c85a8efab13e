// An image drive whose FAT chain is damaged gives read errors, never the
// wrong data; what COMMAND redirects to an image drive is kept, with CR LF;
// files there take the machine's date and time.
#include <gtest/gtest.h>

#include <string>

#include "platform/disk/disk.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/machine.h"
#include "tests/disk/disk_machine.h"
#include "tests/machine/program_runs.h"

namespace {

// D: is the first partition of disk0. The fixed start time is what lets the date test below
// compare exact values.
std::string DriveIni() {
  return IniTextSet(DiskIniText({{"disk0", "disk0.img, 60/16/63"}}, {{"drive_d", "image:disk0:1"}}), "machine",
                    "start", "2001-09-10 14:30:00");
}

// Returns nothing because the ASSERT macros need a void function; after a failure the caller
// carries on. The length is passed as 16 bits, so data must stay below 64 KB.
void Put(const std::string& path, const std::vector<uint8_t>& data) {
  uint16_t h, done;
  ASSERT_EQ(DosCreate(path.c_str(), 0, &h), 0) << path;
  ASSERT_EQ(DosWrite(h, data.data(), uint16_t(data.size()), &done), 0);
  DosClose(h);
}

// Reads once, so at most 65535 bytes come back. A file that cannot be opened gives "(missing)",
// which keeps it distinct from an empty one.
std::string Get(const std::string& path) {
  uint16_t h, done = 0;
  std::string out(65535, '\0');
  if (DosOpen(path.c_str(), 0, &h) != 0) return "(missing)";
  DosRead(h, out.data(), 65535, &done);
  DosClose(h);
  out.resize(done);
  return out;
}

TEST(DamagedVolume, ALoopingOrOverlongChainIsAReadError) {
  TestMachine m(DriveIni());
  PartitionInfo part = FormatWholeDisk("disk0", 2);  // 1 KB clusters
  // At 1 KB per cluster, 3000 bytes take three clusters, so each file starts with a chain first,
  // second, third.
  Put("D:\\GOOD.DAT", PatternBytes(1, 3000));
  Put("D:\\LOOP.DAT", PatternBytes(2, 3000));
  Put("D:\\LONG.DAT", PatternBytes(3, 3000));
  // The machine lets go of the disk before the test opens the image for writing and before the
  // tools run on the same directory as separate processes.
  MachineDetach();
  // Damage two chains behind the DOS's back: LOOP's second cluster leads
  // back to its first, LONG's last one on to a cluster of its own.
  {
    DiskImage img;
    DiskGeometry g;
    ASSERT_TRUE(GeometryParse("60/16/63", &g));
    ASSERT_EQ(DiskImageOpen(m.Path("disk0.img"), g, true, &img), 0);
    FatVolume vol;
    std::string why;
    ASSERT_EQ(FatMount(&img, part, &vol, &why), 0) << why;
    FatFile loop, llong;
    ASSERT_EQ(FatOpen(&vol, "\\LOOP.DAT", &loop), 0);
    ASSERT_EQ(FatOpen(&vol, "\\LONG.DAT", &llong), 0);
    EXPECT_FALSE(loop.damaged);
    // The entry of a cluster holds the number of the next one. Pointing the second back at the
    // first makes a chain that never reaches an end.
    uint16_t second = FatGetEntry(&vol, loop.first);
    ASSERT_EQ(FatSetEntry(&vol, second, loop.first), 0);
    // Two steps from the first cluster give the third and last. Linking a fourth makes the chain
    // 4096 bytes long, where a size of 3000 needs only three clusters.
    uint16_t last = FatGetEntry(&vol, FatGetEntry(&vol, llong.first));
    uint16_t extra;
    ASSERT_EQ(FatAllocCluster(&vol, &extra), 0);
    ASSERT_EQ(FatSetEntry(&vol, last, extra), 0);
    DiskImageClose(&img);
  }
  // Three ways of reading the file are tried: straight from the image, by export, and by COPY
  // inside DOS. All must fail without leaving an output file, since a partial one could be
  // mistaken for good data.
  for (const char* name : {"LOOP.DAT", "LONG.DAT"}) {
    std::string dos = std::string("D:\\") + name;
    ProgramRun get(m.dir(), "nkdisk", {"get", m.Path("disk0.img") + ":1", std::string("\\") + name, m.Path("got")});
    EXPECT_NE(get.Wait(), 0) << name;
    EXPECT_FALSE(HostFileExists(m.Path("got"))) << name;
    ProgramRun exported(m.dir(), "nkmachine", {"export", dos, m.Path("exported")});
    EXPECT_EQ(exported.Wait(), 1) << exported.out();
    EXPECT_FALSE(HostFileExists(m.Path("exported"))) << "no partial file of " << name;
    ProgramRun copy(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "COPY", dos, "C:\\"});
    EXPECT_EQ(copy.Wait(), 1) << copy.out();
    EXPECT_NE(copy.out().find("Read fault"), std::string::npos) << copy.out();
    EXPECT_FALSE(HostFileExists(m.Path(std::string("c/") + name)));
  }
  // The undamaged file on the same volume still copies, so the errors belong to the damaged chains
  // and not to the whole drive.
  ProgramRun good(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "COPY", "D:\\GOOD.DAT", "C:\\"});
  EXPECT_EQ(good.Wait(), 0) << good.out();
  EXPECT_EQ(ReadFile(m.Path("c/GOOD.DAT")), PatternBytes(1, 3000));
}

TEST(ImageDrive, RedirectedOutputIsKeptWithCrLfAndDatedByTheMachine) {
  TestMachine m(DriveIni());
  FormatWholeDisk("disk0", 2);
  MachineDetach();
  // The two print steps end their lines with CR LF, while hwrite sends its three bytes to handle 1
  // as they are. The expected text therefore has no line end after "dos".
  ProgramRun run(m.dir(), "nkmachine",
                 {"run", "COMMAND", "/C", "DOSPROBE print:hello print:world hwrite:1:dos > D:\\OUT.TXT"});
  EXPECT_EQ(run.Wait(), 0) << run.out();
  // The file was written by another process, so the test attaches the machine again to read it
  // through DOS.
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  EXPECT_EQ(Get("D:\\OUT.TXT"), "hello\r\nworld\r\ndos");
  DosDta dta;
  ASSERT_EQ(DosFindFirst("D:\\OUT.TXT", 0, &dta), 0);
  // A DOS date packs years since 1980, month and day: 21 << 9 | 9 << 5 | 10 = 11050.
  EXPECT_EQ(Get16(dta.bytes + 24), ((2001 - 1980) << 9) | (9 << 5) | 10);
  // Only the hour, the top five bits, is compared. Starting at 14:30 leaves half an hour of
  // machine time before it would change.
  EXPECT_EQ(Get16(dta.bytes + 22) >> 11, 14);
}

}  // namespace
