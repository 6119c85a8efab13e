// FileRec: the 42-byte record of the real-time file table in the shared
// state (shared_layout.h), one a file id.
//
//   OFFSET SIZE DESCRIPTION
//   0      4    frame count (int32); 0 = no usable file
//   4      1    status: ' ' ready, 'e' while being registered; 'X', 'e' or
//                'd' mean no usable file
//   5      1    decoder kind of a video file: 0 algorithm 195, 1 algorithm
//                200, 5 algorithm 445, 6 algorithm 201; 0 for audio
//   6      1    stream count used by the engine: 2 video, 1 audio
//   7      1    audio letter: 'L' separate left channel (AUDL), 'M' mono
//                (AUDM) or right (AUDR); 0 for video
//   8      4    file offset of the first frame header
//   12     4    file offset of the last frame header
//   16     4    file offset of the end of the frames
//   20     4    file offset of the frame directory
//   24     4    number of the file's first ExtentRec
//   28     2    drive index (0 = A:)
//   30     2    sector size (512 or 1024)
//   32     1    drive letter, upper case
//   33     1    left volume of an audio file
//   34     1    right volume
//   35     1    unused
//   36     6    three words cleared at registration
//
// A still (ids 3500-4095) keeps, in place of the clip fields, bytes 0-3,
// the title text from byte 5 (19 bytes), 7 bytes from byte 33 and the
// bytes 40 and 41, all copied from the still file's trailer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

struct FileRec {
  Le32s frames;
  uint8_t status;
  uint8_t decoder;
  uint8_t streams;
  uint8_t audio_letter;
  Le32 first_frame;
  Le32 last_frame;
  Le32 frames_end;
  Le32 directory;
  Le32s first_extent;
  Le16 drive;
  Le16 sector_size;
  uint8_t drive_letter;
  uint8_t left_volume;
  uint8_t right_volume;
  uint8_t unused;
  Le16 cleared[3];
};
static_assert(sizeof(FileRec) == 42);
static_assert(offsetof(FileRec, status) == 4 && offsetof(FileRec, first_frame) == 8 &&
              offsetof(FileRec, directory) == 20 && offsetof(FileRec, first_extent) == 24 &&
              offsetof(FileRec, drive) == 28 && offsetof(FileRec, sector_size) == 30 &&
              offsetof(FileRec, drive_letter) == 32 && offsetof(FileRec, left_volume) == 33 &&
              offsetof(FileRec, cleared) == 36);

// The still form of the same 42 bytes.
struct StillFileRec {
  uint8_t head[4];    // 0-3: from the trailer
  uint8_t status;     // 4
  uint8_t title[19];  // 5-23: title text
  uint8_t clip[9];    // 24-32: the clip fields' bytes, not used by a still
  uint8_t tail[7];    // 33-39: from the trailer
  uint8_t last[2];    // 40-41: from the trailer
};
static_assert(sizeof(StillFileRec) == 42 && offsetof(StillFileRec, title) == 5 && offsetof(StillFileRec, tail) == 33 &&
              offsetof(StillFileRec, last) == 40);

constexpr uint8_t kFileReady = ' ';
constexpr uint8_t kFileRegistering = 'e';
constexpr uint8_t kFileDeleted = 'X';
constexpr uint8_t kFileDamaged = 'd';

// A record whose file can be played: frames and a status that is not one
// of 'X', 'e' or 'd'.
inline bool FileRecUsable(const FileRec& r) {
  return int32_t(r.frames) != 0 && r.status != kFileDeleted && r.status != kFileRegistering &&
         r.status != kFileDamaged;
}
