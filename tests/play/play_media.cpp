/*
 * Sets up a machine with a formatted media disk, starts the engine's media side on it and adds
 * files that tests can play, damage and inspect. AddClip and AddStill both go through Register,
 * which places the bytes, then writes the file record. A copy of the bytes and the sector runs are
 * kept by file id; Poke changes both the copy and the disk, and the accessors answer from what is
 * kept.
 */
#include "tests/play/play_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/disk/disk_units.h"
#include "platform/ems/ems.h"
#include "platform/machine/le.h"
#include "play/disk_layer.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/shared_layout.h"
#include "play/shared_writer.h"
#include "qvf/qvf_format.h"
#include "tests/disk/disk_machine.h"
#include "tests/play/play_test_util.h"

PlayMedia::PlayMedia(const MediaOptions& o) {
  std::string text =
      DiskIniText({{"disk0", "disk0.img, " + o.geometry}, {"abios0", "disk0"}, {"trace", o.trace ? "yes" : "no"}},
                  {{"drive_d", "image:disk0:1"}});
  m_ = std::make_unique<TestMachine>(text);
  std::string error;
  EXPECT_TRUE(MediaMount(&volume_, "disk0", FormatWholeDisk("disk0", o.cluster), &error)) << error;
  SysHeader h = MediaSysHeader(o.ems, o.video_pages);
  // MediaSysHeader leaves this word unset when EMS allocation fails, so the check catches a silent
  // fall back to conventional buffers.
  EXPECT_EQ(h.Word(kShBuffersInEms), o.ems ? 1 : 0);
  // The shared state has to be written before the media start, and the disk interrupt is opened
  // last.
  EXPECT_GE(PlayWriteEmptySharedState(h), 0);
  EXPECT_EQ(PlayMediaStart(true), 0);
  OpenDiskInterrupt();
}

PlayMedia::~PlayMedia() {
  DiskClose();
  PlayMediaStop();
}

void PlayMedia::Register(int id, const std::vector<uint8_t>& data, std::vector<uint16_t> clusters, bool video,
                         uint8_t letter, uint8_t left, uint8_t right, int step) {
  std::string error;
  std::vector<FatExtent> x = MediaPlace(&volume_, MediaFileName(id, letter), data, std::move(clusters), step, &error);
  // A failed placement returns here, before anything is recorded under the id.
  ASSERT_FALSE(x.empty()) << MediaFileName(id, letter) << ": " << error;
  bytes_[id] = data;
  extents_[id] = x;
  MediaRegister(&volume_, id, data, x, video, letter, left, right);
}

std::vector<uint8_t> PlayMedia::Make(const QvfMakeSpec& spec) {
  std::vector<uint8_t> data = MediaMake(m_->dir(), spec);
  EXPECT_FALSE(data.empty());
  return data;
}

void PlayMedia::AddClip(int id, const QvfMakeSpec& spec, int step, uint8_t letter, uint8_t left, uint8_t right) {
  std::vector<uint8_t> data = Make(spec);
  ASSERT_GT(data.size(), 132u);
  // Ids in the two audio ranges are registered as audio, all others as video.
  Register(id, data, {}, id < kFirstAudioLeftId || id >= kFirstEffectId, letter, left, right, step);
}

// The range must lie inside the file, as the copy is not bounds-checked. Each byte is located and
// rewritten on its own, so a patch may cross sectors and runs. With 512-byte sectors and a first
// run of 2 sectors, offset 1100 becomes byte 76 of the second run. The file record is not updated,
// even if header bytes change.
void PlayMedia::Poke(int id, uint32_t offset, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t>& data = bytes_[id];
  std::memcpy(data.data() + offset, bytes.data(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint64_t at = offset + i;
    for (const FatExtent& e : extents_[id]) {
      uint16_t ss = volume_.sector;
      uint64_t n = uint64_t(e.count) * ss;
      if (at < n) {
        std::vector<uint8_t> sector(ss);
        uint32_t lba = e.first + uint32_t(at / ss);
        DiskImageRead(DiskByName("disk0")->img, lba, 1, sector.data());
        sector[at % ss] = bytes[i];
        DiskImageWrite(DiskByName("disk0")->img, lba, 1, sector.data());
        break;
      }
      at -= n;
    }
  }
}

void PlayMedia::AddStill(int n, const std::vector<uint8_t>& planes, const std::string& title,
                         std::vector<uint16_t> clusters) {
  std::vector<uint8_t> data = planes;
  // Planes are cut or zero-filled to the fixed size of 69156 bytes, then the trailer's tag goes in
  // at 69120.
  data.resize(69120 + 36, 0);
  std::memcpy(data.data() + 69120, "VUVI", 4);
  int id = kFirstStillId + n;
  Register(id, data, std::move(clusters), false);
  uint8_t* r = reinterpret_cast<uint8_t*>(PlayFileRecord(id));
  std::string t = title;
  t.resize(30, '\0');
  // The 30 title bytes are split 4 + 19 + 7 around other fields, leaving byte 4 and bytes 24 to 32
  // alone. This must follow Register, which clears the record.
  std::memcpy(r, t.data(), 4);
  std::memcpy(r + 5, t.data() + 4, 19);
  std::memcpy(r + 33, t.data() + 23, 7);
}

const std::vector<uint8_t>& PlayMedia::Bytes(int id) const { return bytes_[id]; }

std::vector<uint32_t> PlayMedia::FrameOffsets(int id) const {
  const std::vector<uint8_t>& data = bytes_[id];
  const QflFile* fh = reinterpret_cast<const QflFile*>(data.data() + 12);
  std::vector<uint32_t> out;
  uint32_t dir = uint32_t(int32_t(fh->FrmDirOffset));
  // The top bit of a directory entry is masked off, as in MediaRegister.
  for (int32_t i = 0; i < fh->FrmCnt; ++i) out.push_back(Get32(data.data() + dir + 4 * uint32_t(i)) & 0x7FFFFFFFu);
  return out;
}

std::vector<FatExtent> PlayMedia::Extents(int id) const { return extents_[id]; }

// Counts from the start of the log, so a test compares the values before and after a step. It
// depends on the trace option being on.
int PlayMedia::DiskReads() const {
  std::istringstream in(m_->Read("state/disk.log"));
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(" abios unit=0 read ") != std::string::npos) ++n;
  return n;
}
