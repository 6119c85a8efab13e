// The stream pipelines: every stream of a play (0 video, 1-6 audio
// channels, 7 overlay stills) is fed by three buffers, each holding a run
// of consecutive frames read ahead from the media files' extents with
// asynchronous disk requests. There is no thread: the scheduler
// (PlayServiceReads) and the upload pump (PlayServiceUpload) run from every
// wait of the engine (PlayPump), one small step a call.
//
// Layouts, chosen by SysHeader 46h:
//   conventional  streams 0-2 read from disk (3-6 stay silent). Video reads
//                 go into two 32 KB host staging halves used alternately and
//                 are uploaded, 2048 bytes a pump, into the 64 KB board
//                 buffers at 180000h, 190000h, 1A0000h; audio channels 1
//                 and 2 read into three 6144-byte host buffers each.
//   EMS           streams 0-6 read into the stream-buffer handle (its
//                 linear alias, 4Eh on): video the header's 54h pages a
//                 buffer, audio one page. A video frame is copied when asked
//                 for into one of four 48 KB frame slots in board memory
//                 (180000h, 18C000h, 198000h, 1A4000h).
// Stream 7's three buffers are the still slots (luma at 1B0000h, 1C0000h,
// 1D0000h, chroma at 0E1000h, 0E3000h, 0E5000h): a still is read in
// pieces of at most 30720 bytes (never across the luma/chroma boundary at
// 61440) through request slot 0, only while the disk is idle, no buffer of
// streams 0-6 is busy and no upload is queued; stream reads pause while a
// still read is in flight.
//
// Buffer states: 0 idle (its frames, possibly none, are ready); 2 started
// (range and cursor set); 1 filling (the next request or parse is due); 3
// an upload of the last read is queued and more is to be read; 4 the last
// upload of a complete buffer is queued. PlayStartBuffer is the only way
// into state 2, and it drains the stream first.
//
// A buffer's offsets, kept for the buffers next to it:
//   run_start  header of its first frame     run_end  just after its last frame
//   before     header of the frame before    at       header of its last frame
//              its first
// (meaningful where the buffer's ends lie inside a playing event; at an
// event boundary the neighbours take the event's own offsets).
//
// What comes from files is outside input. A frame whose check fails, whose
// length does not fit its buffer (64 KB, the EMS buffer, a 48 KB frame
// slot), that runs past its event's data or does not meet the frame next to
// it, or a request the disk layer reports failed, marks the event status 7
// and the buffer covers the event whole: no re-cue loop, no read out of
// range. Audio frame tables have 24 entries and a buffer stops at 24 audio
// frames (126 video frames of the 128 entries).
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/arena.h"
#include "play/play_ems.h"

constexpr int16_t kFatalForwardExtent = -0x412;
constexpr int16_t kFatalReverseExtent = -0x413;
constexpr int16_t kFatalBeforeFirstExtent = -0x414;
constexpr int16_t kFatalNoEventAtCue = -0x530;
constexpr int16_t kFatalBufferBusy = -0x630;
constexpr int16_t kFatalZeroRequest = -0x650;
constexpr int16_t kFatalZeroRequestReverse = -0x651;

constexpr uint32_t kVideoBoardBuffer[kStreamBuffers] = {0x180000, 0x190000, 0x1A0000};
constexpr uint32_t kFrameCacheBoard[4] = {0x180000, 0x18C000, 0x198000, 0x1A4000};
constexpr uint32_t kStillLumaBoard[kStreamBuffers] = {0x1B0000, 0x1C0000, 0x1D0000};
constexpr uint32_t kStillChromaBoard[kStreamBuffers] = {0x0E1000, 0x0E3000, 0x0E5000};
constexpr int kFrameCacheSlots = 4;
constexpr uint32_t kFrameCacheSlotBytes = 0xC000;

constexpr int kVideoTableEntries = 128, kAudioTableEntries = 24;
constexpr int kVideoFramesMax = 126, kAudioFramesMax = 24;
constexpr uint32_t kVideoBufferBytes = 65536;  // conventional board buffer
constexpr uint32_t kAudioBufferBytes = 6144;   // conventional host buffer
constexpr uint32_t kEmsAudioBufferBytes = 16384;
constexpr uint32_t kStagingHalfBytes = 32768;
constexpr uint32_t kRequestBytesMax = 32768;
constexpr uint32_t kUploadPieceBytes = 2048;
constexpr uint32_t kStillBytes = 69120, kStillLumaBytes = 61440, kStillChromaBytes = 7680;
constexpr uint32_t kStillPieceBytes = 30720;

enum PlayBufferState : int16_t {
  kBufferIdle = 0,
  kBufferFilling = 1,
  kBufferStarted = 2,
  kBufferUploadMore = 3,
  kBufferUploadLast = 4,
};

struct PlayBuffer {
  int32_t first = 0, last = -1;  // inclusive timeline frames; last < first: empty
  uint32_t run_start = 0, run_end = 0, before = 0, at = 0;
  int16_t event_first = 0;                  // the play event of its first frame
  int16_t event_after = 0;                  // the play event after its last frame
  int16_t direction = 0;                    // 1: filled backwards (frame k counts back from last)
  uint32_t table[kVideoTableEntries] = {};  // position of each frame's header in the buffer
  uint16_t sizes[kVideoTableEntries] = {};  // each frame's length (EMS video)
  int16_t count = 0;                        // frames recorded
  int16_t hold = -1;                        // table entry of the held frame (a status-4 event)
  int16_t file = -1;                        // stream 7: the still the slot is to hold
};

struct PlayStream {
  int16_t state[kStreamBuffers] = {};
  int16_t ref_buffer = 0, ref_direction = 0;  // of the buffer being started
  int16_t current = 0;                        // the buffer the consumer reads
  // The read cursor of the buffer being filled.
  int32_t fill = 0;   // bytes of the buffer holding data
  int32_t parse = 0;  // the next frame header, relative to the last request's data
  int32_t got = 0;    // bytes the last request brought (0 before the first)
  int16_t half = 0;   // staging half in use (conventional video)
  int16_t parsed = 0;
  int32_t left = 0;          // sectors left in the current extent (in the reading direction)
  int32_t sector = 0;        // next sector to read (absolute; backwards: one past it)
  int32_t extent = 0;        // current extent record
  int16_t event = 0;         // current play event
  uint32_t header = 0;       // file offset of the next frame header
  uint32_t neighbour = 0;    // backwards: the header above it (where the frame must end)
  uint32_t file_pos = 0;     // file offset of `sector`
  uint32_t low = 0;          // file offset of the last request's first byte
  int16_t file = -1;         // the file being read
  uint8_t carry[1032] = {};  // a frame header cut by a request's end (staged video)
  PlayBuffer buffer[kStreamBuffers];
};

// The stream records (for the tools and tests; the engine's own state).
PlayStream& PlayStreamRecord(int stream);
// Checks the invariants of every stream: states 0-4, the current buffer
// 0-2, and for every buffer holding frames a range first <= last that
// holds at least its recorded frames, each inside the buffer's capacity.
// "" when they hold, else what is wrong.
std::string PlayCheckStreams();
// True when the stream buffers are in EMS (SysHeader 46h).
bool PlayBuffersInEms();
// The streams that read from disk: 7 in EMS, 3 without.
int PlayDiskStreams();

// All 24 buffer states 0, every buffer empty, the upload queue empty, the
// still-read flag clear; the pump step and the fatal dump's current events
// installed.
void PlayResetStreams();
// Positions stream `stream` at `frame` (buffer 1 current, holding it; 0
// before, 2 after) and waits until its buffers are ready. Fatal 530 when
// no play event of the stream covers the frame.
void PlayCueStream(int32_t frame, int stream);
void PlayStartBuffer(int stream, int buffer, int ref, int direction);
// The disk position of a file offset: extent, absolute sector, sectors
// left in the extent and the byte inside the sector; false past the list.
bool PlayLocateRun(int file, uint32_t offset, int32_t* extent, int32_t* sector, int32_t* left, uint32_t* byte);

// One scheduler pass, one upload piece; the pump step is both.
void PlayServiceReads();
void PlayServiceUpload();
void PlayQueueUpload(FarPtr host, int32_t board, int32_t bytes, int16_t state_index);
void PlayClearUpload();
bool PlayUploadQueued();
bool PlayStillReadActive();

// The four readers: one step for buffer `buffer` of `stream`.
void PlayReadForward(int stream, int buffer);
void PlayReadForwardEms(int stream, int buffer);
void PlayReadReverse(int stream, int buffer);
void PlayReadReverseEms(int stream, int buffer);
void PlayReadStillStep(int buffer);

// Waits, pumping, until the stream's three buffers are idle (all eight
// streams for PlayDrainStreams).
void PlayDrainStream(int stream);
void PlayDrainStreams();

// The consumer: for stream 7 the still slot of `frame`; for an audio
// stream the linear address of the frame's header (a host buffer, or the
// EMS alias), 0 for no data; for video the board address of the frame's
// header (conventional), the frame slot it was copied to (EMS), or for an
// event that does not play the frame's index. Moving past the current
// buffer takes the next one in that direction and restarts the one left
// behind beyond it; a frame two buffers away re-cues the stream.
int32_t PlayStreamFrame(int stream, int32_t frame);
int32_t PlayStreamFrameRetry(int stream, int32_t frame);
void PlaySetStreamBuffer(int stream, int index);
// Empties the four-slot frame cache (positions -1, ages 4).
void PlayResetBufferCursor();

// Starts the read of still file `file` into still slot `slot`; false (and
// nothing started) when the file's extents hold less than a still.
bool PlayStartStillRead(int slot, int file);
// True when the last read into the slot failed (the slot is then black).
bool PlayStillReadFailed(int slot);

// Block transfers with the board through its ports, in 16-bit words
// ((bytes + 1) / 2) to and from even board addresses (the port takes the
// address of a word); 0 bytes do nothing.
void PlayVramWrite(FarPtr host, uint32_t board, uint32_t bytes);
void PlayVramRead(FarPtr host, uint32_t board, uint32_t bytes);
// Fills board memory with one byte value (through the still staging
// buffer, so only while no still upload is queued).
void PlayVramFill(uint32_t board, uint32_t bytes, uint8_t value);
