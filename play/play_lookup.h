// Frame lookup: a registered file's frame number to the byte offset of its
// frame header through the file's frame directory, a byte offset to an
// absolute disk sector through the file's extents, the nearest reference
// frame, whole frames read into the host transfer buffer, and the frame
// check. The directory is never held in memory: each lookup reads the one
// or two sectors it needs (request slot 0, then DiskWait).
//
// Definitions:
//   directory entry  32 bits a frame at FileRec directory + 4 x frame: bits
//                    0-30 the frame header's offset, bit 31 a reference frame
//   frame header     FrmNum, RevOffset (the previous frame's header), ChkSum,
//                    then one size a stream; 12 + 4 x the FileRec stream
//                    count bytes
//   frame check      ChkSum = FrmNum ^ RevOffset ^ 46524D48h ^ each size
//
// Everything read from the file is outside input: an entry outside the
// file's frames (below the first-frame offset, at or past the end of
// frames), a read the disk layer reports failed, or a frame larger than the
// host transfer buffer makes the lookup fail (false, -1), never a read out
// of range. Frame numbers are the callers' (negative or past the count is
// fatal 540); the FileRec and the extent list are the shared state's
// (an empty extent record on the way is fatal 410 or 411, the list ending
// during a reference scan 415).
#pragma once
#include <cstdint>

constexpr int16_t kFatalOffsetExtent = -0x410;
constexpr int16_t kFatalDirectoryExtent = -0x411;
constexpr int16_t kFatalReferenceExtent = -0x415;
constexpr int16_t kFatalFrameNumber = -0x540;

constexpr uint32_t kFrameChecksumKey = 0x46524D48;
constexpr uint32_t kDirectoryReference = 0x80000000u;
constexpr int kReferenceScan = 124;
constexpr int kFrameHeaderFixed = 12;
// The longest frame header the engine reads (a FileRec stream count of 255).
constexpr int kFrameHeaderMax = kFrameHeaderFixed + 4 * 255;

// What the player reads of a file record, copied (a record's pointer is
// valid only until the file-table page moves). An id outside the file
// table gives id -1 and nothing else.
struct PlayFile {
  int id = -1;
  int32_t frames = 0;
  uint8_t status = 0, letter = 0, left = 0, right = 0;
  uint32_t first_frame = 0, last_frame = 0, frames_end = 0, directory = 0;
  int32_t first_extent = 0;
  int drive = 0;
  uint32_t sector = 0;
  int streams = 0;
  bool exists() const { return frames != 0; }
};
PlayFile PlayFileOf(int id);

// True when the id is positive, names a record of the file table, and its
// frame count is not 0.
bool PlayFileExists(int id);

// The absolute sector holding byte `offset` of the file and the extent
// record holding it. Fatal 410 for an empty record on the way.
void PlayRunToExtent(int id, uint32_t offset, int32_t* sector, int32_t* extent);
// The same without the fatal stop: false when the extent list ends first.
bool PlayFindExtent(int id, uint32_t offset, int32_t* sector, int32_t* extent);

// The offset of frame `frame`'s header, and when `second` >= 0 the offset
// of frame `second`'s (from the same sectors when its entry was read with
// them). Frame 0 and the last frame come from the FileRec without a read.
// "Wanted reel %d, frame %lu.\n" and fatal 540 for a frame outside 0 ..
// count - 1. False when a read failed or an entry lies outside the frames.
bool PlayLookupFrame(int id, int32_t frame, uint32_t* offset, int32_t second = -1, uint32_t* second_offset = nullptr);

// The nearest reference frame at or before `frame`: its offset and size,
// and how many frames before `frame` it lies (0: the frame itself). The
// scan stops at frame 0: with no reference flag back to it, frame 0 is
// taken. With `once` a scan that finds no flag in its 124 entries takes
// the frame itself. -1 when a read failed or the entries are not those of
// a frame.
int32_t PlayFrameSpan(int id, int32_t frame, uint32_t* offset, uint32_t* size, bool once = false);

// Reads the reference frame at or before `frame` whole into the host
// transfer buffer; the approximate-frame flag is set when it is not the
// frame itself. Returns the position of its header in the buffer and the
// bytes to move from the buffer's start (position + size), or -1 (a failed
// read, a size that is not positive or does not fit the buffer).
int32_t PlayReadFrame(int id, int32_t frame, uint32_t* bytes);

// The approximate-frame flag (the caption marks such frames).
bool PlayApproximateFrame();
void PlayClearApproximateFrame();

// The frame header's size for a stream count, its check and the frame's
// whole length (header and the data of each of the `streams` streams).
constexpr int PlayFrameHeaderSize(int streams) { return kFrameHeaderFixed + 4 * streams; }
bool PlayFrameCheck(const uint8_t* header, int streams);
uint64_t PlayFrameLength(const uint8_t* header, int streams);

// Directory sectors read since the last reset (tests and the tools count
// them: a build with every offset cached reads none).
uint32_t PlayDirectoryReads();
void PlayResetDirectoryReads();
