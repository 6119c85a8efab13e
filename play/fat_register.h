// Media file registration: a media file's id from its name, its sectors
// mapped through the FAT16 mapper and appended to the record area of the
// shared state, and its record of the file table filled from the file's
// own headers, read straight from disk through the disk layer.
//
// Runs after the engine's media start (PlayMediaStart or PlayEngineInit):
// the header copy, the EMS accessors and the host transfer buffer are the
// engine's.
//
// The name is outside input (FatFileIdFromName): a path of at least 11
// characters, a drive letter and ':' first, a four-letter prefix, exactly
// three digits and a four-character extension (".QVF", ".UVI") at its end.
// The prefix's first and last letters (any case) give the kind:
//
//   AUDL  1000 + n, audio letter 'L'
//   AUDM  1000 + n, audio letter 'M'
//   AUDR  2000 + n, audio letter 'M'
//   REEL  n (n 1-999; REEL000 is refused)
//   SFXV  3000 + n (n 0-499: the effect ids)
//   STIL  3500 + n (n 0-595)
//
// Invariants:
//   1. Once the id is known (and the drive may be registered at all: -88
//      is checked before anything is written) the record is unusable
//      (frame count 0, status 'e') until the registration succeeds, so a
//      failed re-registration never leaves old extents playable.
//   2. Extents are appended only when they fit the handle with their zero
//      record; record 95 is trusted only between 96 and the handle's end.
//   3. The work handle is freed and the disk method closed on every path.
//   4. A reader never reads past the extent list nor, during a
//      registration, past the file's size: such a read is -3, never fatal.
#pragma once
#include <cstdint>

// Results of FatRegisterFile.
constexpr int kRegOk = 0;
constexpr int kRegBadName = -80;     // the name or drive is not acceptable
constexpr int kRegNoWorkHandle = -81;
constexpr int kRegNoMount = -82;     // the volume cannot be mounted (or its method is not in this program)
constexpr int kRegNoFile = -83;      // not found, or empty
constexpr int kRegTooManyExtents = -84;
constexpr int kRegSectorSize = -87;  // neither 512 nor 1024
constexpr int kRegAtWithEmsBuffers = -88;
constexpr int kRegNoRoom = -90;      // the extent area would pass the handle, or record 95 is damaged
constexpr int kRegHeaderBase = -96;  // a reader's code - 96: -97 to -102

// Results of the readers.
constexpr int kReadOk = 0;
constexpr int kReadNoId = -1;       // no "VZNV" (clips), no "VUVI" (stills)
constexpr int kReadVersion = -2;    // HdrVer not 3, or header offsets outside the first 2048 bytes
constexpr int kReadPastEnd = -3;    // the extents (or the file) end before the wanted byte, or a read failed
constexpr int kReadNoFrames = -4;
constexpr int kReadChecksum = -5;   // the last frame's checksum
constexpr int kReadAlgorithm = -6;  // a decode algorithm other than 195, 200, 201, 445

constexpr uint32_t kClipHeadBytes = 2048;
constexpr uint32_t kStillTrailerAt = 69120;  // 256 x 240 luma, 2 x 64 x 60 chroma
constexpr uint32_t kStillTrailerBytes = 36;

// The id and audio letter of a media file's name.
struct FatFileName {
  int id = -1;
  char audio_letter = 0;  // 'L', 'M' or 0
  char drive = 0;         // upper case
  bool still = false;
};
// 0 with *out, or -80.
int FatFileIdFromName(const char* path, FatFileName* out);

// Registers the file: 0 or one of the codes above.
int FatRegisterFile(const char* path);
// Fills the clip record `id` (whose extents and sector size are in place)
// from the file's headers: 0 or a reader code.
int FatReadClipHeader(int id);
// Fills the still record `id` from the file's trailer: 0, -1 or -3.
int FatReadStillHeader(int id);
// The file offset of frame n (and of frame m when m >= 0) from the frame
// directory on disk (bit 31 of the entries cleared): 0 or -3.
int FatLookupFrameDirect(int id, int32_t n, uint32_t* offset, int32_t m = -1, uint32_t* offset_m = nullptr);

// The sector reads of the readers: `count` sectors of drive (0 = A:) from
// absolute sector `first` into DOS memory at `buffer`, waited for. 0, or
// non-zero when the read failed. Tests and the fuzz target serve a file
// from memory; null puts back the disk layer (DiskRead and DiskWait).
using FatRegSectorRead = int (*)(int drive, int32_t first, uint16_t count, uint16_t sector_size, uint32_t buffer);
void FatSetRegSectorRead(FatRegSectorRead fn);
