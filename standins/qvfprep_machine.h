// What the preparer learns from the machine it runs on, and the system
// header it builds from it (every field's source is listed in
// docs/play.md, "The system header from the machine").
//
// machine.ini:
//   [qvfprep]
//   stream_buffers = host | ems   the stream buffers in EMS (default host)
//   video_buffer_pages = 4        16 KB pages a video stream buffer (1-8)
//   optical = LETTERS             the drives of optical disks ("" none)
//   [timecode], [serial]          the time-code device and its port
//                                 (TimecodeReadConfig)
// The board is board 0 ([board0], its "VRAM" device and information
// block); the drives are those of [dos] drive_X with the disks of [disks].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "play/sys_header.h"

// The preparer's settings.
struct PrepSettings {
  bool ems_buffers = false;
  uint16_t video_buffer_pages = 4;
  uint32_t optical_mask = 0;  // bit n: drive 'A' + n
};
// false with the reason in *error for a bad value.
bool PrepReadSettings(PrepSettings* out, std::string* error);

// One drive of the drive tables.
struct PrepDrive {
  char method = kMethodNone;
  uint8_t unit = 0, partition = 0;
};
// The drive tables' entry of drive d (0 = A:); a line in *log when the
// drive is an image drive that cannot be given to the mapper.
PrepDrive PrepDriveOf(int d, std::vector<std::string>* log);
// The mapper's partition number of the platform's partition `n` of a disk
// whose master boot record is `mbr` (512 bytes), or -1 for a layout the
// mapper cannot reach.
int PrepMapperPartition(const uint8_t* mbr, int n);

// The header of a new shared state: everything but the board assets, the
// stream buffers and the two directory names, which the caller adds.
void PrepMachineHeader(SysHeader* h, const PrepSettings& s, std::vector<std::string>* log);

// The display and export words (also used by tests).
constexpr uint16_t kPrepAudioTracks = 6;
constexpr uint16_t kPrepAudioBlock = 888;
constexpr uint16_t kPrepRenderAlgorithm = 200;
constexpr uint16_t kPrepRenderPeriod = 15;
constexpr uint16_t kPrepCopyLength = 32768 / 8;  // F8h-FCh: bytes of a copied frame / 8
