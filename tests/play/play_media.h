// A machine with a media disk for the playback tests: disk0 on the ABIOS
// (D:), the shared state written for it, the engine's media start with
// the stream pipelines' buffers, and files placed on the volume with
// chosen clusters and registered in the file table by hand (the file
// record and the extent list as registration makes them).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"
#include "qvf/tools/qvf_make.h"
#include "tests/play/media_register.h"
#include "tests/support/test_machine.h"

struct MediaOptions {
  std::string geometry = "120/16/63";  // /1024 for 1024-byte sectors
  uint8_t cluster = 4;                 // sectors a cluster
  bool ems = false;                    // stream buffers in EMS
  uint16_t video_pages = 4;
  bool trace = true;  // [disks] trace
};

class PlayMedia {
 public:
  explicit PlayMedia(const MediaOptions& o = {});
  ~PlayMedia();
  PlayMedia(const PlayMedia&) = delete;
  PlayMedia& operator=(const PlayMedia&) = delete;

  // Writes the file (QvfMake), places it as \NAME on D: on every `step`-th
  // cluster from the next free one and registers it as file `id`.
  void AddClip(int id, const QvfMakeSpec& spec, int step = 1, uint8_t letter = 0, uint8_t left = 100,
               uint8_t right = 100);
  // A still file: the 69120 bytes of planes and a 36-byte trailer,
  // registered as still n with its title.
  void AddStill(int n, const std::vector<uint8_t>& planes, const std::string& title,
                std::vector<uint16_t> clusters = {});
  // Places bytes as a file (on `clusters`, or every `step`-th from the next
  // free one when empty) and registers them under `id` as registration
  // does from the file's headers.
  void Register(int id, const std::vector<uint8_t>& data, std::vector<uint16_t> clusters, bool video,
                uint8_t letter = 0, uint8_t left = 100, uint8_t right = 100, int step = 1);
  // The bytes QvfMake writes for a description.
  std::vector<uint8_t> Make(const QvfMakeSpec& spec);
  // Replaces bytes of a registered file on the disk (a damaged frame).
  void Poke(int id, uint32_t offset, const std::vector<uint8_t>& bytes);

  // The bytes of file `id` as placed, and its frame header offsets.
  const std::vector<uint8_t>& Bytes(int id) const;
  std::vector<uint32_t> FrameOffsets(int id) const;
  // The file's sector runs (absolute sectors).
  std::vector<FatExtent> Extents(int id) const;

  TestMachine& machine() { return *m_; }
  uint16_t sector_size() const { return volume_.sector; }
  // Read requests in state/disk.log so far.
  int DiskReads() const;
  uint16_t NextCluster() const { return volume_.next_cluster; }

 private:
  std::unique_ptr<TestMachine> m_;
  MediaVolume volume_;
  std::vector<std::vector<uint8_t>> bytes_ = std::vector<std::vector<uint8_t>>(4096);
  std::vector<std::vector<FatExtent>> extents_ = std::vector<std::vector<FatExtent>>(4096);
};
