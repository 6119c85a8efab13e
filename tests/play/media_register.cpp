/*
 * Prepares media files for tests: it describes and generates QVF data, writes it to chosen
 * clusters and fills in the shared file table by hand. MediaMount must come first, because
 * MediaPlace needs the mounted volume and the partition start. The absolute runs MediaPlace
 * returns then go to MediaRegister, which writes them as extent records. The next free cluster and
 * record numbers live in MediaVolume, so successive files must share one MediaVolume to stay
 * apart.
 */
#include "tests/play/media_register.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/disk/disk_units.h"
#include "platform/ems/ems.h"
#include "platform/machine/le.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/shared_layout.h"
#include "qvf/qvf_format.h"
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

std::string MediaFileName(int id, uint8_t letter) {
  char b[32];
  // Only the low 12 bits select the name, so the id used is between 0 and 4095.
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

bool MediaMount(MediaVolume* m, const std::string& disk, const PartitionInfo& part, std::string* error) {
  DiskUnit* d = DiskByName(disk);
  if (!d) {
    *error = "no disk " + disk;
    return false;
  }
  m->part = part;
  m->sector = uint16_t(d->img.geo.sector_size);
  return FatMount(&d->img, part, &m->vol, error) == 0;
}

std::vector<FatExtent> MediaPlace(MediaVolume* m, const std::string& name, const std::vector<uint8_t>& data,
                                  std::vector<uint16_t> clusters, int step, std::string* error) {
  uint32_t cluster_bytes = FatClusterBytes(&m->vol);
  // The size is rounded up to whole clusters: 5000 bytes in 2048-byte clusters need (5000 + 2047)
  // / 2048 = 3.
  if (clusters.empty())
    clusters = Clusters(m->next_cluster, int((data.size() + cluster_bytes - 1) / cluster_bytes), step);
  if (FatPlaceFile(&m->vol, "\\" + name, data, clusters, error) != 0) return {};
  // Moves past the highest cluster used, including explicitly chosen ones. Clusters 2, 4, 6 leave
  // next_cluster at 7; the gaps at 3 and 5 are not reused by default placement.
  for (uint16_t c : clusters) m->next_cluster = std::max<uint16_t>(m->next_cluster, uint16_t(c + 1));
  std::vector<FatExtent> x = FatExtents(&m->vol, clusters[0]);
  // Adding the partition start turns volume-relative sectors into the absolute ones the extent
  // records hold.
  for (FatExtent& e : x) e.first += m->part.first;
  return x;
}

void MediaRegister(MediaVolume* m, int id, const std::vector<uint8_t>& data, const std::vector<FatExtent>& extents,
                   bool video, uint8_t letter, uint8_t left, uint8_t right) {
  int32_t first_record = m->next_record;
  for (const FatExtent& e : extents) {
    ExtentRec* r = PlayExtentRecord(m->next_record++);
    r->count = int32_t(e.count);
    r->first = int32_t(e.first);
  }
  // A record with count 0 ends the list, so a file uses one record more than it has runs.
  ExtentRec* end = PlayExtentRecord(m->next_record++);
  end->count = 0;
  end->first = 0;
  // Keeps the shared state's own free-record number in step with next_record.
  PlayExtentRecord(kNextFreeRecord)->first = m->next_record;
  FileRec* r = PlayFileRecord(id);
  std::memset(r, 0, sizeof *r);
  r->first_extent = first_record;
  r->drive = 3;
  r->sector_size = m->sector;
  r->drive_letter = 'D';
  r->status = kFileReady;
  // Stills stop here with the remaining fields zero; their data has no QVF header to read.
  if (id >= kFirstStillId) return;
  const QflFile* fh = reinterpret_cast<const QflFile*>(data.data() + 12);
  int32_t count = fh->FrmCnt;
  uint32_t dir = uint32_t(int32_t(fh->FrmDirOffset));
  r->frames = count;
  r->decoder = video ? 1 : 0;
  r->streams = video ? 2 : 1;
  r->audio_letter = video ? 0 : letter ? letter : 'M';
  r->first_frame = uint32_t(int32_t(fh->FirstFrmOffset));
  // Directory entries are 4 bytes and their top bit is not part of the offset. With 30 frames the
  // last entry is at dir + 116; count must be at least 1.
  r->last_frame = Get32(data.data() + dir + 4 * uint32_t(count - 1)) & 0x7FFFFFFFu;
  r->frames_end = uint32_t(int32_t(fh->EndOfFrmsOffset));
  r->directory = dir;
  r->left_volume = left;
  r->right_volume = right;
}

std::vector<uint8_t> MediaMake(const std::string& machine_dir, const QvfMakeSpec& spec) {
  if (QvfMake("C:\\MEDIA.QVF", spec) != 0) return {};
  std::ifstream f(machine_dir + "/c/MEDIA.QVF", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

SysHeader MediaSysHeader(bool ems, uint16_t video_pages) {
  SysHeader h = TestHeader('D', 'a', 0, 0);
  const char job[] = "JOB";
  for (size_t i = 0; i < sizeof job - 1; ++i) h.SetByte(uint16_t(kShJobDir + i), uint8_t(job[i]));
  if (ems) {
    uint16_t handle = 0;
    uint32_t linear = 0;
    // One leading page, video_pages for each video buffer, and a single page for each buffer of
    // the other streams.
    uint16_t pages = uint16_t(1 + kStreamBuffers * video_pages + (kBufferStreams - 1) * kStreamBuffers);
    if (EmsAllocate(pages, &handle) == 0 && EmsSetPhysical(handle, &linear) == 0) {
      h.SetWord(kShBuffersInEms, 1);
      h.SetWord(kShBufferHandle, handle);
      // Buffers start after the leading page, so the linear offset skips one page and the page
      // number below is 1. If either EMS call fails, none of these fields is set.
      h.SetDword(kShBufferOffset, linear + kSharedPageSize);
      h.SetWord(kShBufferPage, 1);
      h.SetWord(kShVideoBufferPages, video_pages);
    }
  }
  return h;
}
