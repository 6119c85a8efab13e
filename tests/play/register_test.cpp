// Media file registration on a machine whose media disk hangs on abios0
// (512-byte clusters): ids and audio letters from names, records filled
// from the files' headers, a failed re-registration that leaves nothing
// playable, the refusals before anything is written, headers read across
// extent ends, and header offsets outside the first 2048 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/board/codec.h"
#include "platform/dos/dos_files.h"
#include "play/disk_layer.h"
#include "play/fat_register.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/shared_layout.h"
#include "play/shared_writer.h"
#include "qvf/media_material.h"
#include "qvf/media_write.h"
#include "tests/disk/disk_machine.h"
#include "tests/play/play_test_util.h"

namespace {

constexpr const char* kGeometry = "60/16/63";

class Registration : public ::testing::Test {
 protected:
  Registration()
      : m_(DiskIniText({{"disk0", std::string("disk0.img, ") + kGeometry}, {"abios0", "disk0"}},
                       {{"drive_d", "image:disk0:1"}})) {
    FormatWholeDisk("disk0", 1);
    DosMkdir("D:\\JOB");
    header_ = TestHeader('D', 'a', 0, 0);
    EXPECT_GE(PlayWriteEmptySharedState(header_), 0);
    EXPECT_EQ(PlayMediaStart(), 0);
    OpenDiskInterrupt();
  }
  ~Registration() override {
    PlayMediaStop();
    DiskClose();
  }

  static void Reel(const std::string& path, uint16_t tag, int frames, int gop = 6) {
    MediaVideo v;
    ASSERT_EQ(MediaVideoCreate(&v, path.c_str(), 30, gop), 0);
    std::vector<uint8_t> pic(kCodecRawBytes);
    for (int f = 0; f < frames; ++f) {
      MediaTestPicture(pic.data(), tag, f, 30, "");
      ASSERT_EQ(MediaVideoAdd(&v, pic.data()), 0);
    }
    ASSERT_EQ(MediaVideoClose(&v), 0);
  }
  static void Audio(const std::string& path, uint16_t id, int frames, int left, int right) {
    MediaAudio a;
    ASSERT_EQ(MediaAudioCreate(&a, path.c_str(), 30, left, right), 0);
    std::vector<uint8_t> block(kMediaAudioBlock);
    for (int f = 0; f < frames; ++f) {
      MediaToneBlock(block.data(), id, f, 30, 500);
      ASSERT_EQ(MediaAudioAdd(&a, block.data()), 0);
    }
    ASSERT_EQ(MediaAudioClose(&a), 0);
  }
  static void Poke32(const std::string& path, uint32_t at, uint32_t value) {
    uint16_t h = 0;
    ASSERT_EQ(DosOpen(path.c_str(), 2, &h), 0);
    uint8_t b[4];
    Put32(b, value);
    uint32_t pos = 0;
    uint16_t done = 0;
    ASSERT_EQ(DosSeek(h, int32_t(at), 0, &pos), 0);
    ASSERT_EQ(DosWrite(h, b, 4, &done), 0);
    DosClose(h);
  }
  static FileRec Rec(int id) { return *PlayFileRecord(id); }

  TestMachine m_;
  SysHeader header_{};
};

TEST_F(Registration, NamesGiveTheIdAndLetterAndOnlyAcceptableNamesTouchARecord) {
  Reel("D:\\JOB\\SFXV012.QVF", 3012, 8);
  Audio("D:\\JOB\\AUDR007.QVF", 2007, 5, 100, 90);
  Audio("D:\\JOB\\AUDL007.QVF", 1007, 5, 80, 100);
  Audio("D:\\JOB\\AUDM008.QVF", 1008, 5, 100, 100);
  std::vector<uint8_t> pic(kCodecRawBytes);
  MediaTestPicture(pic.data(), 3500, 0, 30, "");
  ASSERT_EQ(MediaStillWrite("D:\\JOB\\STIL000.UVI", pic.data(), "Empty"), 0);
  struct Row {
    const char* path;
    int rc;
    int id;        // the record the name reaches (-1: none)
    char letter;   // its audio letter after the registration
    int frames;
  };
  const Row rows[] = {
      {"D:\\JOB\\SFXV012.QVF", 0, 3012, 0, 8},
      {"D:\\JOB\\AUDR007.QVF", 0, 2007, 'M', 5},
      {"D:\\JOB\\AUDL007.QVF", 0, 1007, 'L', 5},
      {"d:\\job\\audm008.qvf", 0, 1008, 'M', 5},
      {"D:\\JOB\\REEL009.QVF", kRegNoFile, 9, 0, 0},
      {"C:\\JOB\\REEL010.QVF", kRegNoMount, 10, 0, 0},  // C: is no media drive
      {"D:\\JOB\\STIL596.UVI", kRegBadName, -1, 0, 0},
      {"D:\\JOB\\REEL000.QVF", kRegBadName, -1, 0, 0},
      {"D:\\JOB\\REELAB1.QVF", kRegBadName, -1, 0, 0},
      {"D:\\JOB\\SFXV500.QVF", kRegBadName, -1, 0, 0},  // effect ids end at 3499
      {"D:\\JOB\\XXXX001.QVF", kRegBadName, -1, 0, 0},
      {"D:\\JOB\\REEL001QVF", kRegBadName, -1, 0, 0},
      {"D:EL001.QVF", kRegBadName, -1, 0, 0},  // shorter than 11 characters
      {"1:\\JOB\\REEL001.QVF", kRegBadName, -1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(FatRegisterFile(r.path), r.rc);
    if (r.id < 0) continue;
    FileRec f = Rec(r.id);
    EXPECT_EQ(int32_t(f.frames), r.frames);
    EXPECT_EQ(f.status, r.rc == 0 ? kFileReady : kFileRegistering);
    if (r.rc == 0) {
      EXPECT_EQ(f.audio_letter, uint8_t(r.letter));
    }
  }
  EXPECT_EQ(Rec(2007).left_volume, 100);
  EXPECT_EQ(Rec(2007).right_volume, 90);
  EXPECT_EQ(Rec(1007).left_volume, 80);
  EXPECT_EQ(Rec(3012).decoder, 1);
  EXPECT_EQ(Rec(3012).streams, 2);
  EXPECT_EQ(Rec(2007).streams, 1);
  EXPECT_EQ(FatRegisterFile("D:\\JOB\\STIL000.UVI"), 0);
  const StillFileRec s = reinterpret_cast<const StillFileRec&>(*PlayFileRecord(3500));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.head), 4), "Empt");
  EXPECT_EQ(s.title[0], 'y');
  // No refused name reached a record: every other record is as written.
  int touched = 0;
  for (int id = 0; id < kFileIdCount; ++id)
    if (Rec(id).status != kFileDeleted) ++touched;
  EXPECT_EQ(touched, 7);
}

TEST_F(Registration, AFailedReRegistrationLeavesNoOldExtentsPlayable) {
  const std::string reel = "D:\\JOB\\REEL001.QVF";
  Reel(reel, 1, 30);
  ASSERT_EQ(FatRegisterFile(reel.c_str()), 0);
  int32_t first = Rec(1).first_extent;
  // Replaced by a damaged file (frame count 0): the record is unusable.
  Reel(reel, 1, 30);
  Poke32(reel, 12 + 52, 0);
  EXPECT_EQ(FatRegisterFile(reel.c_str()), kRegHeaderBase + kReadNoFrames);
  EXPECT_FALSE(FileRecUsable(Rec(1)));
  // Gone from the disk: unusable again, not the old extents.
  Reel(reel, 1, 30);
  ASSERT_EQ(FatRegisterFile(reel.c_str()), 0);
  ASSERT_EQ(DosDelete(reel.c_str()), 0);
  EXPECT_EQ(FatRegisterFile(reel.c_str()), kRegNoFile);
  EXPECT_FALSE(FileRecUsable(Rec(1)));
  // A shorter one registers with its own frames and extents.
  Reel(reel, 1, 12);
  ASSERT_EQ(FatRegisterFile(reel.c_str()), 0);
  EXPECT_EQ(int32_t(Rec(1).frames), 12);
  EXPECT_GT(int32_t(Rec(1).first_extent), first);
}

TEST_F(Registration, RefusalsBeforeAnythingIsWrittenAndADamagedRecordAreaIsRefused) {
  const std::string reel = "D:\\JOB\\REEL002.QVF";
  Reel(reel, 2, 10);
  ASSERT_EQ(FatRegisterFile(reel.c_str()), 0);
  FileRec before = Rec(2);
  // An AT-disk drive while the stream buffers are in EMS: -88, the record
  // as it was.
  SysHeader& h = PlaySysHeader();
  h.SetWord(kShBuffersInEms, 1);
  h.SetByte(kShDriveMethod + 3, uint8_t(kMethodAt));
  EXPECT_EQ(FatRegisterFile(reel.c_str()), kRegAtWithEmsBuffers);
  EXPECT_EQ(std::memcmp(&before, PlayFileRecord(2), sizeof before), 0);
  h = header_;
  // Record 95 below 96, or an area that cannot hold the list: -90, and
  // the record is left unusable.
  int32_t next = PlayExtentRecord(kNextFreeRecord)->first;
  for (int32_t bad : {50, int32_t(SharedRecordCount(kSharedPages)) - 1}) {
    SCOPED_TRACE(bad);
    PlayExtentRecord(kNextFreeRecord)->first = bad;
    EXPECT_EQ(FatRegisterFile(reel.c_str()), kRegNoRoom);
    EXPECT_FALSE(FileRecUsable(Rec(2)));
    EXPECT_EQ(PlayExtentRecord(kNextFreeRecord)->first, bad);
  }
  PlayExtentRecord(kNextFreeRecord)->first = next;
  EXPECT_EQ(FatRegisterFile(reel.c_str()), 0);
}

TEST_F(Registration, HeaderOffsetsOutsideTheFirst2048BytesAreRefused) {
  struct Case {
    const char* what;
    uint32_t at, value;
  };
  const Case cases[] = {
      {"stream headers past the bytes read", 12 + 24, 2040},
      {"a stream header at a negative offset", 12 + 24, 0xFFFFFFF0u},
      {"the first sub-stream header past them", 132 + 24, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reel("D:\\JOB\\REEL003.QVF", 3, 6);
    Poke32("D:\\JOB\\REEL003.QVF", c.at, c.value);
    EXPECT_EQ(FatRegisterFile("D:\\JOB\\REEL003.QVF"), kRegHeaderBase + kReadVersion);
    EXPECT_FALSE(FileRecUsable(Rec(3)));
  }
}

TEST_F(Registration, ALastFrameHeaderAcrossTwoExtentsIsChecked) {
  // A reel whose last frame header crosses a sector end: the frame count
  // found from the offsets of a longer one (the frames are the same).
  Reel("C:\\LONG.QVF", 4, 200);
  std::vector<uint8_t> bytes = ReadFile(m_.Path("c/LONG.QVF"));
  ASSERT_GT(bytes.size(), 2048u);
  uint32_t dir = Get32(&bytes[12 + 72]);
  int frames = 0;
  uint32_t last = 0;
  for (int n = 2; n <= 200 && !frames; ++n) {
    uint32_t at = Get32(&bytes[dir + 4u * uint32_t(n - 1)]) & QflDirOffsetMask;
    if (at % 512 > 512 - 20) frames = n, last = at;
  }
  ASSERT_GT(frames, 0);
  Reel("C:\\REEL004.QVF", 4, frames);
  // Every cluster (one sector) a run of its own: the first extent is far
  // shorter than 2048 bytes and the header lies in two extents.
  std::string host = m_.Path("c/REEL004.QVF");
  auto put = [&](const std::string& file, const std::string& name, size_t first) {
    size_t clusters = (ReadFile(file).size() + 511) / 512;
    std::string list;
    for (size_t i = 0; i < clusters; ++i) list += (i ? "," : "") + std::to_string(first + 2 * i);
    std::string out;
    ASSERT_EQ(RunTool({BuildBin("nkdisk"), "put", m_.Path("disk0.img") + ":1", file, "\\JOB\\" + name, "--clusters",
                       list, "--geometry", kGeometry},
                      &out),
              0)
        << out;
  };
  put(host, "REEL004.QVF", 3000);
  ASSERT_EQ(FatRegisterFile("D:\\JOB\\REEL004.QVF"), 0);
  EXPECT_EQ(int32_t(Rec(4).frames), frames);
  EXPECT_EQ(uint32_t(Rec(4).last_frame), last);
  // The size word behind the sector end is part of the check.
  std::vector<uint8_t> bad = ReadFile(host);
  Put32(&bad[last + 12], 1);
  WriteFile(m_.Path("c/REEL005.QVF"), bad);
  put(m_.Path("c/REEL005.QVF"), "REEL005.QVF", 9000);
  EXPECT_EQ(FatRegisterFile("D:\\JOB\\REEL005.QVF"), kRegHeaderBase + kReadChecksum);
}

}  // namespace
