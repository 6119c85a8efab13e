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

QvfMakeSpec VideoSpec(int32_t frames, int gop, std::vector<int32_t> sizes) {
  QvfMakeSpec spec;
  QvfMakeStream image;
  image.type = 3;
  image.sizes = std::move(sizes);
  image.still_period = gop;
  QvfMakeStream pad;
  pad.type = 7;
  pad.sizes = {40};
  spec.streams = {image, pad};
  spec.frames = frames;
  return spec;
}

QvfMakeSpec AudioSpec(int32_t frames, int32_t block) {
  QvfMakeSpec spec;
  QvfMakeStream audio;
  audio.type = 2;
  audio.sizes = {block};
  spec.streams = {audio};
  spec.frames = frames;
  return spec;
}

std::vector<uint16_t> Clusters(uint16_t first, int count, int step) {
  std::vector<uint16_t> c;
  for (int i = 0; i < count; ++i) c.push_back(uint16_t(first + i * step));
  return c;
}

namespace {

std::string NameOf(int id, uint8_t letter) {
  char b[32];
  id &= 0xFFF;
  if (id < kFirstAudioLeftId)
    std::snprintf(b, sizeof b, "REEL%03d.QVF", id);
  else if (id < kFirstAudioRightId)
    std::snprintf(b, sizeof b, "AUD%c%03d.QVF", letter == 'L' ? 'L' : 'M', id % 1000);
  else if (id < kFirstEffectId)
    std::snprintf(b, sizeof b, "AUDR%03d.QVF", id % 1000);
  else if (id < kFirstStillId)
    std::snprintf(b, sizeof b, "SFXV%03d.QVF", id % 1000);
  else
    std::snprintf(b, sizeof b, "STIL%03d.UVI", id - kFirstStillId);
  return b;
}

}  // namespace

PlayMedia::PlayMedia(const MediaOptions& o) {
  std::string text =
      DiskIniText({{"disk0", "disk0.img, " + o.geometry}, {"abios0", "disk0"}, {"trace", o.trace ? "yes" : "no"}},
                  {{"drive_d", "image:disk0:1"}});
  m_ = std::make_unique<TestMachine>(text);
  sector_ = o.geometry.find("/1024") != std::string::npos ? 1024 : 512;
  part_ = FormatWholeDisk("disk0", o.cluster);
  std::string error;
  EXPECT_EQ(FatMount(&DiskByName("disk0")->img, part_, &vol_, &error), 0) << error;
  SysHeader h = TestHeader('D', 'a', 0, 0);
  const char job[] = "JOB";
  for (size_t i = 0; i < sizeof job - 1; ++i) h.SetByte(uint16_t(kShJobDir + i), uint8_t(job[i]));
  if (o.ems) {
    uint16_t handle = 0;
    uint32_t linear = 0;
    uint16_t pages = uint16_t(1 + kStreamBuffers * o.video_pages + (kBufferStreams - 1) * kStreamBuffers);
    EXPECT_EQ(EmsAllocate(pages, &handle), 0);
    EXPECT_EQ(EmsSetPhysical(handle, &linear), 0);
    h.SetWord(kShBuffersInEms, 1);
    h.SetWord(kShBufferHandle, handle);
    h.SetDword(kShBufferOffset, linear + kSharedPageSize);
    h.SetWord(kShBufferPage, 1);
    h.SetWord(kShVideoBufferPages, o.video_pages);
  }
  EXPECT_GE(PlayWriteEmptySharedState(h), 0);
  EXPECT_EQ(PlayMediaStart(true), 0);
  OpenDiskInterrupt();
}

PlayMedia::~PlayMedia() {
  DiskClose();
  PlayMediaStop();
}

std::vector<uint16_t> PlayMedia::Place(const std::string& name, const std::vector<uint8_t>& data,
                                       std::vector<uint16_t> clusters, int step) {
  uint32_t cluster_bytes = FatClusterBytes(&vol_);
  if (clusters.empty())
    clusters = Clusters(next_cluster_, int((data.size() + cluster_bytes - 1) / cluster_bytes), step);
  std::string error;
  EXPECT_EQ(FatPlaceFile(&vol_, "\\" + name, data, clusters, &error), 0) << name << ": " << error;
  for (uint16_t c : clusters) next_cluster_ = std::max<uint16_t>(next_cluster_, uint16_t(c + 1));
  return clusters;
}

void PlayMedia::Register(int id, const std::vector<uint8_t>& data, std::vector<uint16_t> clusters, bool video,
                         uint8_t letter, uint8_t left, uint8_t right, int step) {
  clusters = Place(NameOf(id, letter), data, clusters, step);
  bytes_[id] = data;
  std::vector<FatExtent> x = FatExtents(&vol_, clusters[0]);
  for (FatExtent& e : x) e.first += part_.first;
  extents_[id] = x;
  int32_t first_record = next_record_;
  for (const FatExtent& e : x) {
    ExtentRec* r = PlayExtentRecord(next_record_++);
    r->count = int32_t(e.count);
    r->first = int32_t(e.first);
  }
  ExtentRec* end = PlayExtentRecord(next_record_++);
  end->count = 0;
  end->first = 0;
  PlayExtentRecord(kNextFreeRecord)->first = next_record_;
  FileRec* r = PlayFileRecord(id);
  std::memset(r, 0, sizeof *r);
  r->first_extent = first_record;
  r->drive = 3;
  r->sector_size = sector_;
  r->drive_letter = 'D';
  if (id >= kFirstStillId) {
    r->status = kFileReady;
    return;
  }
  const QflFile* fh = reinterpret_cast<const QflFile*>(data.data() + 12);
  int32_t count = fh->FrmCnt;
  uint32_t dir = uint32_t(int32_t(fh->FrmDirOffset));
  r->frames = count;
  r->status = kFileReady;
  r->decoder = video ? 1 : 0;
  r->streams = video ? 2 : 1;
  r->audio_letter = video ? 0 : letter ? letter : 'M';
  r->first_frame = uint32_t(int32_t(fh->FirstFrmOffset));
  r->last_frame = Get32(data.data() + dir + 4 * uint32_t(count - 1)) & 0x7FFFFFFFu;
  r->frames_end = uint32_t(int32_t(fh->EndOfFrmsOffset));
  r->directory = dir;
  r->left_volume = left;
  r->right_volume = right;
}

std::vector<uint8_t> PlayMedia::Make(const QvfMakeSpec& spec) {
  EXPECT_EQ(QvfMake("C:\\MEDIA.QVF", spec), 0);
  std::ifstream f(m_->Path("c/MEDIA.QVF"), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void PlayMedia::AddClip(int id, const QvfMakeSpec& spec, int step, uint8_t letter, uint8_t left, uint8_t right) {
  std::vector<uint8_t> data = Make(spec);
  ASSERT_GT(data.size(), 132u);
  Register(id, data, {}, id < kFirstAudioLeftId || id >= kFirstEffectId, letter, left, right, step);
}

void PlayMedia::Poke(int id, uint32_t offset, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t>& data = bytes_[id];
  std::memcpy(data.data() + offset, bytes.data(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint64_t at = offset + i;
    for (const FatExtent& e : extents_[id]) {
      uint64_t n = uint64_t(e.count) * sector_;
      if (at < n) {
        std::vector<uint8_t> sector(sector_);
        uint32_t lba = e.first + uint32_t(at / sector_);
        DiskImageRead(DiskByName("disk0")->img, lba, 1, sector.data());
        sector[at % sector_] = bytes[i];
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
  data.resize(69120 + 36, 0);
  std::memcpy(data.data() + 69120, "VUVI", 4);
  int id = kFirstStillId + n;
  Register(id, data, std::move(clusters), false);
  uint8_t* r = reinterpret_cast<uint8_t*>(PlayFileRecord(id));
  std::string t = title;
  t.resize(30, '\0');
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
  for (int32_t i = 0; i < fh->FrmCnt; ++i) out.push_back(Get32(data.data() + dir + 4 * uint32_t(i)) & 0x7FFFFFFFu);
  return out;
}

std::vector<FatExtent> PlayMedia::Extents(int id) const { return extents_[id]; }

int PlayMedia::DiskReads() const {
  std::istringstream in(m_->Read("state/disk.log"));
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(" abios unit=0 read ") != std::string::npos) ++n;
  return n;
}
