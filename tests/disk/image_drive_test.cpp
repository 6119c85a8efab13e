// FAT16 image partitions as drives of the hosted DOS: every file call on
// them, checked against fsck.fat and mtools.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/disk/disk.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "tests/disk/disk_machine.h"

namespace {

// Fixture with one 80/16/63 disk whose partition 1 is drive D:. Tests change the volume through
// the DOS calls, then compare it with raw sector reads and with outside tools that open the image
// file themselves.
class ImageDriveTest : public ::testing::Test {
 protected:
  // The machine has to exist before the body runs, because formatting and lookup both go by the
  // name disk0 from its ini text. The 4 is the cluster size in sectors, which a later test reads
  // back through DosFreeSpace.
  ImageDriveTest()
      : m_(DiskIniText({{"disk0", "disk0.img, 80/16/63"}}, {{"drive_d", "image:disk0:1"}})) {
    part_ = FormatWholeDisk("disk0", 4);
    disk_ = DiskByName("disk0");
  }

  // Creates the file and writes it in pieces, so the piece size decides where writes cross sector
  // and cluster boundaries. It must fit the 16-bit count of DosWrite. Empty data makes no write
  // call at all. A failed ASSERT leaves only this helper, and the calling test goes on.
  void Put(const std::string& path, const std::vector<uint8_t>& data, size_t piece = 4000) {
    uint16_t h;
    ASSERT_EQ(DosCreate(path.c_str(), 0, &h), 0) << path;
    for (size_t at = 0; at < data.size(); at += piece) {
      // The last piece is what remains: 50000 bytes in pieces of 4000 make twelve full writes and
      // one of 2000.
      uint16_t n = uint16_t(std::min(piece, data.size() - at)), done = 0;
      ASSERT_EQ(DosWrite(h, data.data() + at, n, &done), 0);
      ASSERT_EQ(done, n);
    }
    ASSERT_EQ(DosClose(h), 0);
  }

  // Reads until a call returns less than a full buffer. A 9000-byte file takes three full reads
  // and a fourth that returns 0. The checks are EXPECT because gtest's ASSERT cannot be used in a
  // function that returns a value.
  std::vector<uint8_t> Get(const std::string& path) {
    uint16_t h;
    std::vector<uint8_t> out;
    EXPECT_EQ(DosOpen(path.c_str(), 0, &h), 0) << path;
    uint8_t buf[3000];
    uint16_t done = 0;
    do {
      EXPECT_EQ(DosRead(h, buf, sizeof(buf), &done), 0);
      out.insert(out.end(), buf, buf + done);
    } while (done == sizeof(buf));
    EXPECT_EQ(DosClose(h), 0);
    return out;
  }

  // The file read through INT 25h, cluster by cluster along its FAT chain.
  std::vector<uint8_t> GetBySectors(const std::string& path) {
    // Drive numbers count from 0 here, so 3 is D:, and INT 25h takes the same number in AL.
    // DosFreeSpace counts from 1 and takes 4.
    FatVolume* vol = DiskDriveVolume(3);
    FatFile f;
    EXPECT_EQ(FatOpen(vol, path, &f), 0);
    std::vector<uint8_t> out;
    for (uint16_t c : FatChain(vol, f.first)) {
      Regs r;
      r.set_al(3);
      // CX = FFFFh selects the packet form of INT 25h: DS:BX points to a 32-bit first sector, a
      // 16-bit count and a far buffer address. The older register form has only 16 bits for the
      // sector number.
      r.cx = 0xFFFF;
      uint32_t packet = 0x8F000;
      Poke32(packet, FatClusterToSector(vol, c));
      Poke16(packet + 4, vol->spc);
      PokeFar(packet + 6, MakeFar(0x9000, 0));
      // The packet lies on a paragraph boundary, so linear 8F000h becomes 8F00:0000 with BX = 0.
      // The buffer 9000:0000 is linear 90000h, which is where the data is picked up below.
      r.ds = uint16_t(packet >> 4);
      r.bx = 0;
      Int86(0x25, r);
      EXPECT_FALSE(r.carry()) << std::hex << r.ax;
      const uint8_t* p = ArenaPtr(0x90000, FatClusterBytes(vol));
      out.insert(out.end(), p, p + FatClusterBytes(vol));
    }
    // The chain yields whole clusters, so the tail of the last one is cut off. With 2048-byte
    // clusters a 7-byte file arrives as 2048 bytes and shrinks to 7.
    out.resize(f.size);
    return out;
  }

  std::string Mtools() const { return MtoolsImage(disk_->img.path, part_, 512); }

  TestMachine m_;
  PartitionInfo part_;
  DiskUnit* disk_ = nullptr;
};

// Each successful change to the drive is repeated in a map from full path to expected bytes. At
// the end the map is compared with DOS reads, mtools copies and raw sectors, so a step added here
// must update both sides.
TEST_F(ImageDriveTest, HeavySequenceLeavesACleanVolume) {
  std::map<std::string, std::vector<uint8_t>> model;
  ASSERT_EQ(DosMkdir("D:\\JOB"), 0);
  ASSERT_EQ(DosMkdir("D:\\JOB\\MEDIA"), 0);
  ASSERT_EQ(DosChdir("D:\\JOB"), 0);
  for (int i = 0; i < 40; ++i) {
    std::string name = "D:\\JOB\\MEDIA\\REEL" + std::to_string(100 + i) + ".QVF";
    // Sizes run from 1 to 30000 and are never 0: i = 12 gives 27733 bytes, while i = 13 wraps
    // around to 44.
    model[name] = PatternBytes(uint32_t(i), size_t(i) * 2311 % 30000 + 1);
    // The piece size grows from 1000 to 2443 bytes, so writes seldom end on a sector boundary.
    Put(name, model[name], 1000 + size_t(i) * 37);
  }
  // Renames (in place and across directories), deletes, and rewrites.
  for (int i = 0; i < 40; i += 4) {
    std::string from = "D:\\JOB\\MEDIA\\REEL" + std::to_string(100 + i) + ".QVF";
    std::string to = "D:\\JOB\\R" + std::to_string(i) + ".OLD";
    ASSERT_EQ(DosRename(from.c_str(), to.c_str()), 0);
    model[to] = model[from];
    model.erase(from);
  }
  // This visits 1, 4, 7 up to 37. Files 4, 16 and 28 were already renamed away and are skipped, so
  // ten are deleted. With the ten renamed ones gone too, twenty REEL files stay in MEDIA.
  for (int i = 1; i < 40; i += 3) {
    std::string name = "D:\\JOB\\MEDIA\\REEL" + std::to_string(100 + i) + ".QVF";
    if (!model.count(name)) continue;
    ASSERT_EQ(DosDelete(name.c_str()), 0);
    model.erase(name);
  }
  // Relative paths against the current directory of D:.
  Put("D:MEDIA\\NEW.DAT", PatternBytes(77, 50000));
  // The key is the full path even though the file was created by a relative one, since the checks
  // below look files up by key.
  model["D:\\JOB\\MEDIA\\NEW.DAT"] = PatternBytes(77, 50000);
  // Seek, overwrite in the middle, extend past the end, truncate by a
  // zero-byte write.
  uint16_t h, done;
  uint32_t pos;
  ASSERT_EQ(DosOpen("D:\\JOB\\MEDIA\\NEW.DAT", 2, &h), 0);
  ASSERT_EQ(DosSeek(h, 1000, 0, &pos), 0);
  ASSERT_EQ(DosWrite(h, "ABCDEF", 6, &done), 0);
  // Origin 2 counts from the end of the file. The position must still be 50000, because the six
  // bytes written at 1000 lie inside the file.
  ASSERT_EQ(DosSeek(h, 0, 2, &pos), 0);
  EXPECT_EQ(pos, 50000u);
  ASSERT_EQ(DosSeek(h, 20000, 0, &pos), 0);
  // A DOS write of zero bytes sets the file length to the current position, here cutting 50000
  // bytes down to 20000.
  ASSERT_EQ(DosWrite(h, "", 0, &done), 0);
  ASSERT_EQ(DosClose(h), 0);
  std::vector<uint8_t>& nd = model["D:\\JOB\\MEDIA\\NEW.DAT"];
  std::memcpy(nd.data() + 1000, "ABCDEF", 6);
  nd.resize(20000);
  ASSERT_EQ(DosMkdir("D:\\TMP"), 0);
  ASSERT_EQ(DosRmdir("D:\\TMP"), 0);
  // The directory still holds files, so the removal is refused with error 5, access denied.
  EXPECT_EQ(DosRmdir("D:\\JOB\\MEDIA"), 5);
  ASSERT_EQ(DosSetAttr("D:\\JOB\\R0.OLD", 0x01), 0);
  // The read-only file must survive the refused delete, as it is still in the map and is read back
  // below.
  EXPECT_EQ(DosDelete("D:\\JOB\\R0.OLD"), 5);
  uint16_t attr;
  ASSERT_EQ(DosGetAttr("D:\\JOB\\R0.OLD", &attr), 0);
  EXPECT_EQ(attr & 0x01, 0x01);

  for (auto& [path, data] : model) EXPECT_EQ(Get(path), data) << path;
  // Find first/next sees what is left.
  DosDta dta;
  int n = 0;
  for (int rc = DosFindFirst("D:\\JOB\\MEDIA\\*.QVF", 0, &dta); rc == 0; rc = DosFindNext(&dta)) ++n;
  int expect = 0;
  for (auto& [path, data] : model)
    if (path.rfind("D:\\JOB\\MEDIA\\", 0) == 0 && path.find(".QVF") != std::string::npos) ++expect;
  EXPECT_EQ(n, expect);
  // Free space agrees with the FAT.
  uint16_t spc, free_c, bps, total;
  // The drive number counts from 1 in this call, so 4 is D:.
  ASSERT_EQ(DosFreeSpace(4, &spc, &free_c, &bps, &total), 0);
  EXPECT_EQ(free_c, FatFreeClusters(DiskDriveVolume(3)));
  EXPECT_EQ(spc, 4);

  std::string report;
  EXPECT_TRUE(FsckClean(disk_->img.path, part_, 512, &report)) << report;
  // mtools reads what we wrote; raw sectors along the chain agree.
  for (auto& [path, data] : model) {
    // Turns the DOS path into mtools form: D:\JOB\R0.OLD loses its drive and becomes
    // ::/JOB/R0.OLD. The part without the drive also serves GetBySectors, which opens it directly
    // on the volume.
    std::string inner = path.substr(2), mpath = "::";
    for (char ch : inner) mpath += ch == '\\' ? '/' : ch;
    std::string log;
    // The -n option lets mcopy overwrite out.bin without asking, which is needed because each pass
    // reuses that file.
    ASSERT_EQ(RunTool({"mcopy", "-n", "-i", Mtools(), mpath, m_.Path("out.bin")}, &log), 0) << log;
    EXPECT_EQ(ReadFile(m_.Path("out.bin")), data) << path;
    EXPECT_EQ(GetBySectors(inner), data) << path;
  }
}

// The volume is checked after each step, also while the file is still open. File size, FAT and
// directory entry therefore have to reach the image with each call and cannot wait for the close.
TEST_F(ImageDriveTest, EveryCallLeavesTheVolumeConsistent) {
  uint16_t h = 0, done = 0;
  uint32_t pos = 0;
  std::vector<uint8_t> big = PatternBytes(8, 40000);
  // The calls are stored as functions so that each runs only when the loop gets to it. They depend
  // on their order and share the handle. F.DAT grows to 40000 bytes, is cut to 5000, and then
  // reaches 30100 with a gap from 5000 to 30000.
  struct Step {
    const char* what;
    std::function<int()> call;
  } steps[] = {
      {"mkdir", [] { return DosMkdir("D:\\A"); }},
      {"create", [&] { return DosCreate("D:\\A\\F.DAT", 0, &h); }},
      {"write", [&] { return DosWrite(h, big.data(), 40000, &done); }},
      {"seek back", [&] { return DosSeek(h, 5000, 0, &pos); }},
      {"truncate", [&] { return DosWrite(h, big.data(), 0, &done); }},
      {"extend with a gap", [&] { return DosSeek(h, 30000, 0, &pos) || DosWrite(h, big.data(), 100, &done); }},
      {"close", [&] { return DosClose(h); }},
      {"rename across directories", [] { return DosRename("D:\\A\\F.DAT", "D:\\G.DAT"); }},
      {"mkdir below", [] { return DosMkdir("D:\\A\\B"); }},
      {"move a directory", [] { return DosRename("D:\\A\\B", "D:\\C"); }},
      {"set read-only", [] { return DosSetAttr("D:\\G.DAT", 1); }},
      {"clear read-only", [] { return DosSetAttr("D:\\G.DAT", 0); }},
      {"delete", [] { return DosDelete("D:\\G.DAT"); }},
      {"rmdir", [] { return DosRmdir("D:\\C"); }},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.call(), 0) << s.what;
    std::string report;
    EXPECT_TRUE(FsckClean(disk_->img.path, part_, 512, &report)) << s.what << "\n" << report;
  }
}

// Works out the free space as a disk utility would, from the boot sector and the zero entries of
// the first FAT, and expects the same number of bytes as DosFreeSpace reports.
TEST_F(ImageDriveTest, FreeSpaceByAbsoluteReadsAgreesWithDos) {
  Put("D:\\A.DAT", PatternBytes(1, 100000));
  Put("D:\\B.DAT", PatternBytes(2, 7));
  ASSERT_EQ(DosMkdir("D:\\SUB"), 0);
  // The boot sector, then the whole first FAT, through INT 25h packets.
  auto read = [](uint32_t first, uint16_t count) {
    Poke32(0x8F000, first);
    Poke16(0x8F004, count);
    PokeFar(0x8F006, MakeFar(0x6000, 0));
    Regs r;
    r.set_al(3);
    r.cx = 0xFFFF;
    r.ds = 0x8F00;
    Int86(0x25, r);
    return r.carry() ? -1 : 0;
  };
  ASSERT_EQ(read(0, 1), 0);
  const uint8_t* boot = ArenaPtr(0x60000, 512);
  uint32_t bps = Get16(boot + 11), spc = boot[13], reserved = Get16(boot + 14), fats = boot[16];
  uint32_t root = Get16(boot + 17), fat_sectors = Get16(boot + 22);
  // The 16-bit sector count is 0 when the volume has more than 65535 sectors, and the 32-bit field
  // at offset 32 then holds the total.
  uint32_t total = Get16(boot + 19) ? Get16(boot + 19) : Get32(boot + 32);
  uint32_t first_data = reserved + fats * fat_sectors + root * 32 / bps;
  // This is the highest cluster number, not the number of clusters. Numbering starts at 2, so 100
  // data clusters would be 2 to 101. The comparison with the DOS total therefore subtracts 1.
  uint32_t clusters = (total - first_data) / spc + 1;
  ASSERT_LE(fat_sectors * bps, 0x20000u);
  uint32_t zeros = 0;
  // With 512-byte sectors, 64 of them are 32 KB, which fits in the buffer's segment and stays
  // below the packet at 8F000h.
  for (uint32_t s = 0; s < fat_sectors; s += 64) {
    uint16_t n = uint16_t(std::min<uint32_t>(64, fat_sectors - s));
    ASSERT_EQ(read(reserved + s, n), 0);
    const uint8_t* fat = ArenaPtr(0x60000, n * bps);
    for (uint32_t i = 0; i < n * bps / 2; ++i) {
      uint32_t entry = s * bps / 2 + i;
      // The last FAT sector may have entries beyond the highest cluster. They can be zero without
      // standing for free space, so they are left out.
      if (entry <= clusters && Get16(fat + 2 * i) == 0) ++zeros;
    }
  }
  uint16_t dspc, free_c, dbps, dtotal;
  ASSERT_EQ(DosFreeSpace(4, &dspc, &free_c, &dbps, &dtotal), 0);
  // Both sides are compared in bytes, so the result holds even if DOS reports other cluster and
  // sector units. The 64-bit products cannot overflow.
  EXPECT_EQ(uint64_t(zeros) * spc * bps, uint64_t(free_c) * dspc * dbps);
  EXPECT_EQ(clusters - 1, dtotal);
}

TEST_F(ImageDriveTest, FilesMtoolsWritesReadBackThroughDosAndSectors) {
  std::string log;
  ASSERT_EQ(RunTool({"mmd", "-i", Mtools(), "::/IN"}, &log), 0) << log;
  std::vector<uint8_t> a = PatternBytes(5, 123456), b = PatternBytes(6, 3);
  WriteFile(m_.Path("a.bin"), a);
  WriteFile(m_.Path("b.bin"), b);
  ASSERT_EQ(RunTool({"mcopy", "-i", Mtools(), m_.Path("a.bin"), "::/IN/AUDL001.QVF"}, &log), 0) << log;
  ASSERT_EQ(RunTool({"mcopy", "-i", Mtools(), m_.Path("b.bin"), "::/TINY.TXT"}, &log), 0) << log;
  // Another program changed the image: what this one cached is stale.
  DiskBumpGeneration();
  EXPECT_EQ(Get("D:\\IN\\AUDL001.QVF"), a);
  EXPECT_EQ(Get("D:\\TINY.TXT"), b);
  EXPECT_EQ(GetBySectors("\\IN\\AUDL001.QVF"), a);
  // And we can change it under mtools' eyes.
  ASSERT_EQ(DosDelete("D:\\TINY.TXT"), 0);
  // mdir opens the image itself, so the deleted entry must already be on disk.
  ASSERT_EQ(RunTool({"mdir", "-i", Mtools(), "::/"}, &log), 0) << log;
  EXPECT_EQ(log.find("TINY"), std::string::npos) << log;
}

TEST_F(ImageDriveTest, DiskFullAndErrorsReachTheCaller) {
  uint16_t spc, free_c, bps, total;
  ASSERT_EQ(DosFreeSpace(4, &spc, &free_c, &bps, &total), 0);
  uint32_t capacity = uint32_t(free_c) * spc * bps;
  uint16_t h, done = 0;
  ASSERT_EQ(DosCreate("D:\\FILL", 0, &h), 0);
  std::vector<uint8_t> chunk(32768, 0x5A);
  uint32_t written = 0;
  // A full disk is not an error code: the write succeeds with a short count. If the space is an
  // exact multiple of 32768, the last call returns 0 bytes and still ends the loop.
  for (;;) {
    ASSERT_EQ(DosWrite(h, chunk.data(), uint16_t(chunk.size()), &done), 0);
    written += done;
    if (done < chunk.size()) break;
  }
  // The whole free space goes to the file, since its entry lies in the fixed root directory and
  // takes no cluster.
  EXPECT_EQ(written, capacity);
  ASSERT_EQ(DosClose(h), 0);
  // These calls run while the table is being built, and they need FILL to exist and the disk to be
  // full. The new directory fails because it would need a cluster of its own.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"open missing", DosOpen("D:\\NONE", 0, &h), 2},
      {"open in a missing directory", DosOpen("D:\\NO\\NONE", 0, &h), 3},
      {"create new over existing", DosCreateNew("D:\\FILL", 0, &h), 0x50},
      {"rename onto existing", DosRename("D:\\FILL", "D:\\FILL"), 5},
      {"mkdir on a full disk", DosMkdir("D:\\DIR"), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  std::string report;
  EXPECT_TRUE(FsckClean(disk_->img.path, part_, 512, &report)) << report;
}

// DosReplace on a host drive (C:) and on an image drive (D:) alike.
TEST_F(ImageDriveTest, ReplaceSwitchesTheNameToTheNewFileOnBothDriveKinds) {
  // The new content is shorter than the old, so a tail left over from the old file would show up
  // in the comparison.
  const std::vector<uint8_t> old_bytes = PatternBytes(61, 9000), new_bytes = PatternBytes(62, 5000);
  for (const char* d : {"C:", "D:"}) {
    SCOPED_TRACE(d);
    std::string dir = std::string(d) + "\\R";
    ASSERT_EQ(DosMkdir(dir.c_str()), 0);
    ASSERT_EQ(DosMkdir((dir + "\\SUB").c_str()), 0);
    auto at = [&](const char* name) { return dir + "\\" + name; };
    Put(at("LIST.NOS"), old_bytes);
    Put(at("LIST.$$$"), new_bytes);
    ASSERT_EQ(DosReplace(at("LIST.$$$").c_str(), at("LIST.NOS").c_str()), 0);
    EXPECT_EQ(Get(at("LIST.NOS")), new_bytes);
    uint16_t attr;
    EXPECT_EQ(DosGetAttr(at("LIST.$$$").c_str(), &attr), 2);
    // No file of the name yet: a plain rename. Into another directory too.
    Put(at("A.$$$"), old_bytes);
    ASSERT_EQ(DosReplace(at("A.$$$").c_str(), at("SUB\\A.DAT").c_str()), 0);
    EXPECT_EQ(Get(at("SUB\\A.DAT")), old_bytes);
    Put(at("B.$$$"), new_bytes);
    ASSERT_EQ(DosReplace(at("B.$$$").c_str(), at("SUB\\A.DAT").c_str()), 0);
    EXPECT_EQ(Get(at("SUB\\A.DAT")), new_bytes);
    // Refusals change nothing.
    Put(at("RO.DAT"), old_bytes);
    ASSERT_EQ(DosSetAttr(at("RO.DAT").c_str(), kDosAttrReadOnly), 0);
    // The calls run in this order as the table is built. LIST.NOS is source or target in most of
    // them and must keep its content throughout. Replacing a file by itself counts as success, and
    // 11h is the DOS error for a different device.
    struct Case {
      const char* what;
      int got, want;
    } cases[] = {
        {"no such file", DosReplace(at("NONE.$$$").c_str(), at("LIST.NOS").c_str()), 2},
        {"over a directory", DosReplace(at("LIST.NOS").c_str(), at("SUB").c_str()), 5},
        {"a directory", DosReplace(at("SUB").c_str(), at("X.DAT").c_str()), 5},
        {"over a read-only file", DosReplace(at("LIST.NOS").c_str(), at("RO.DAT").c_str()), 5},
        {"onto another drive", DosReplace(at("LIST.NOS").c_str(), d[0] == 'C' ? "D:\\X" : "C:\\X"), 0x11},
        {"onto itself", DosReplace(at("LIST.NOS").c_str(), at("LIST.NOS").c_str()), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(Get(at("LIST.NOS")), new_bytes);
    EXPECT_EQ(Get(at("RO.DAT")), old_bytes);
  }
  std::string report;
  EXPECT_TRUE(FsckClean(disk_->img.path, part_, 512, &report)) << report;
}

}  // namespace

namespace {

// D: names its disk by ini key and E: by image file name. Number 5 is the first logical drive,
// whatever the number of primaries.
TEST(ImageDriveMountTest, DrivesNamedByImageFileAndUnformattedPartitions) {
  TestMachine m(DiskIniText({{"disk0", "disk0.img, 40/16/63"}, {"disk1", "media.img, 40/16/63"}},
                            {{"drive_d", "image:disk0:1"}, {"drive_e", "image:media.img:5"}}));
  uint16_t h;
  // Nothing is on the disks yet: the drives are not ready.
  EXPECT_EQ(DosCreate("D:\\A.TXT", 0, &h), 0x15);
  // A logical drive of an extended partition, named by its image file.
  DiskUnit* d = DiskByName("disk1");
  ASSERT_NE(d, nullptr);
  std::vector<PartitionInfo> made;
  std::string error;
  ASSERT_EQ(PartitionWriteTable(d->img, {{kPartFat16, 10000, false}, {kPartExtended, 0, false}, {kPartFat16, 20000, true}},
                                &made, &error),
            0)
      << error;
  // The extended partition gets no entry in the result list, so index 1 is the logical drive. Once
  // it is formatted, E: works without the machine being started again.
  ASSERT_EQ(FatFormat(d->img, made[1], FatFormatOptions{}, &error), 0) << error;
  ASSERT_EQ(DosCreate("E:\\ON.LOG", 0, &h), 0);
  uint16_t done;
  ASSERT_EQ(DosWrite(h, "logical", 7, &done), 0);
  ASSERT_EQ(DosClose(h), 0);
  FatVolume* vol = DiskDriveVolume(4);
  ASSERT_NE(vol, nullptr);
  // The volume base is a byte offset into the image, hence the sector number times 512.
  EXPECT_EQ(vol->base, uint64_t(made[1].first) * 512);
  std::string report;
  EXPECT_TRUE(FsckClean(d->img.path, made[1], 512, &report)) << report;
}

}  // namespace
