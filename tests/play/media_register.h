// Files on a media volume registered by hand in the shared state: placed
// on chosen clusters of the FAT16 volume of a disk of the attached
// machine, then given their file record and extent list as registration
// makes them from the file's headers. For the tests and the benchmarks
// (the real registration is the preparer's).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"
#include "play/sys_header.h"
#include "qvf/tools/qvf_make.h"

struct MediaVolume {
  FatVolume vol{};
  PartitionInfo part{};
  uint16_t sector = 512;
  uint16_t next_cluster = 2;
  int32_t next_record = 96;  // the shared state's next free extent record
};

// A QVF description of a video file: `frames` frames, a reference frame
// every `gop`, an image stream of sizes[i % n] bytes and a 40-byte pad
// stream a frame.
QvfMakeSpec VideoSpec(int32_t frames, int gop, std::vector<int32_t> sizes);
// An audio file: one audio stream of `block` bytes a frame.
QvfMakeSpec AudioSpec(int32_t frames, int32_t block = 904);
// Clusters from `first`, every `step`-th, `count` of them.
std::vector<uint16_t> Clusters(uint16_t first, int count, int step = 1);
// The media file name of a file id ("REEL001.QVF", "AUDL001.QVF", ...).
std::string MediaFileName(int id, uint8_t letter);

// Mounts the volume at `part` of the disk named `disk`.
bool MediaMount(MediaVolume* m, const std::string& disk, const PartitionInfo& part, std::string* error);
// Places `data` as \NAME on `clusters` (every `step`-th from the next free
// one when empty); its runs in absolute sectors, empty on failure.
std::vector<FatExtent> MediaPlace(MediaVolume* m, const std::string& name, const std::vector<uint8_t>& data,
                                  std::vector<uint16_t> clusters, int step, std::string* error);
// The file record of `id` and its extent list (the engine's shared state
// must be open: PlayMediaStart).
void MediaRegister(MediaVolume* m, int id, const std::vector<uint8_t>& data, const std::vector<FatExtent>& extents,
                   bool video, uint8_t letter, uint8_t left, uint8_t right);
// The bytes QvfMake writes for a description (through C:\MEDIA.QVF of the
// machine in `machine_dir`).
std::vector<uint8_t> MediaMake(const std::string& machine_dir, const QvfMakeSpec& spec);
// The system header of a media machine: board 0, drive D: on the ABIOS
// unit 0, job "JOB"; with `ems` a stream-buffer handle (physically
// addressed, `video_pages` pages a video buffer) in 46h-54h.
SysHeader MediaSysHeader(bool ems, uint16_t video_pages);
