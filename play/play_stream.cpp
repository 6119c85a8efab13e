// The stream pipelines and the read-ahead scheduler (see play_stream.h).
#include "play/play_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "play/disk_layer.h"
#include "play/file_rec.h"
#include "play/play_build.h"
#include "play/play_engine.h"
#include "play/play_event.h"
#include "play/play_lookup.h"
#include "play/play_ports.h"
#include "play/play_pump.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"

namespace {

PlayStream g_stream[kPlayStreams];

// The single pending copy from host memory to the board. PlayQueueUpload fills it in and
// PlayServiceUpload works it off, moving host and board forward while bytes counts down.
struct Upload {
  bool queued = false;
  FarPtr host{};
  int32_t board = 0;
  int32_t bytes = 0;
  int16_t state = -1;  // stream x 3 + buffer whose state it releases, or -1
};
Upload g_upload;
// Set when a still piece is requested and cleared once that piece is on the board or the still
// ends. While it is set, PlayServiceReads leaves the disk streams alone.
bool g_still_read = false;
// Set by StillFailed and cleared by the next StillBegin on the slot, so the result outlives the
// return to the idle state.
bool g_still_failed[kStreamBuffers] = {};
uint8_t g_timed_out = 0;  // streams whose request a drain's bounded wait ended as failed

// One frame of video copied from EMS to board memory. The key is the frame number alone, so
// PlayResetBufferCursor has to empty the cache when a number may stand for another picture.
struct CacheSlot {
  int32_t frame = -1;
  int16_t age = 4;
  int16_t lead = 0;  // the frame's header lies this far into the slot
};
CacheSlot g_cache[kFrameCacheSlots];

// ---------------------------------------------------------------------
// Where a buffer's data go.

struct Place {
  uint32_t capacity = 0;
  uint32_t frame_max = 0;  // the largest frame the buffer can hand out
  int max_frames = 0;
  bool staged = false;  // conventional video: staging halves, then the board
  uint32_t linear = 0;  // the buffer's first byte (host memory or the EMS alias)
  uint32_t board = 0;   // staged: the board buffer
  uint16_t slot = 0;    // disk request slot
};

bool Ems() { return PlayBuffersInEms(); }

Place PlaceOf(int s, int b) {
  Place p;
  bool ems = Ems();
  // In EMS the streams share the disk request slots by remainder; in conventional memory each
  // stream has the slot of its own number.
  p.slot = uint16_t(ems ? s % kDiskScsiSlots : s);
  if (s == kStreamVideo) {
    p.max_frames = kVideoFramesMax;
    if (ems) {
      p.capacity = uint32_t(PlaySysHeader().Word(kShVideoBufferPages)) * kSharedPageSize;
      p.frame_max = std::min(p.capacity, kFrameCacheSlotBytes - 1);  // a slot holds it from an even byte
      p.linear = PlayEms().buffer_offset[s][b];
    } else {
      p.capacity = p.frame_max = kVideoBufferBytes;
      p.staged = true;
      p.board = kVideoBoardBuffer[b];
    }
  } else {
    p.max_frames = kAudioFramesMax;
    p.capacity = p.frame_max = ems ? kEmsAudioBufferBytes : kAudioBufferBytes;
    p.linear = ems ? PlayEms().buffer_offset[s][b] : Linear(PlayStagingBuffer(s - 1, b));
  }
  return p;
}

// PlayServiceUpload undoes this with a division and a remainder: stream 2, buffer 1 is 7, and 7 /
// 3 and 7 % 3 give 2 and 1 back.
int16_t StateIndex(int s, int b) { return int16_t(s * kStreamBuffers + b); }

bool SectorOk(uint32_t s) { return s == 512 || s == 1024; }

bool InBuffer(const PlayBuffer& b, int32_t f) { return f >= b.first && f <= b.last; }

bool Busy(int16_t state) { return state != kBufferIdle; }

bool SlotBusy(uint16_t slot) { return (DiskBusy() >> slot) & 1; }

// Whether stream s's last request failed; the flags are cleared.
bool RequestFailed(int s, uint16_t slot) {
  // Both marks are read before they are cleared. The answer can be had once per request, so a
  // caller must act on it at once.
  bool failed = DiskSlotFailed(slot) || ((g_timed_out >> s) & 1);
  DiskClearFailed(slot);
  g_timed_out = uint8_t(g_timed_out & ~(1u << s));
  return failed;
}

// ---------------------------------------------------------------------
// Completing and covering.

// The buffer holds what it read; state 4 when its last upload is queued.
void Complete(int s, int b, bool upload_queued) {
  g_stream[s].state[b] = upload_queued ? kBufferUploadLast : kBufferIdle;
}

// An event the buffer's reads found bad: status 7, and the buffer covers
// it whole.
void CoverBad(int s, int b, int16_t ev) {
  // The buffer keeps a range but no frames: an event with start 100 and end 150 gives 100-149 with
  // count 0. PlayStreamFrame then finds frame 120 inside and does not cue again. Frames gathered
  // earlier in this buffer are given up.
  PlayEvent e = PlayGetEvent(ev);
  e.status = kPlayBadFrame;
  PlayPutEvent(ev, e);
  PlayBuffer& B = g_stream[s].buffer[b];
  B.first = e.start;
  B.last = e.end - 1;
  B.event_first = ev;
  B.event_after = e.next;
  B.count = 0;
  B.hold = -1;
  g_stream[s].state[b] = kBufferIdle;
}

// ---------------------------------------------------------------------
// The disk cursor.

bool Locate(PlayStream& st, const PlayFile& f, uint32_t offset, bool backward) {
  uint32_t byte = 0;
  if (!backward) {
    if (!PlayLocateRun(f.id, offset, &st.extent, &st.sector, &st.left, &byte)) return false;
    // file_pos stays on a sector boundary: with 512-byte sectors, offset 1300 has byte 276 and
    // file_pos 1024.
    st.file_pos = offset - byte;
    return true;
  }
  // Backwards the run ends at `offset`: the sector holding its last byte is
  // the first to read (the end taken up to a whole sector).
  if (offset == 0 || !PlayLocateRun(f.id, offset - 1, &st.extent, &st.sector, &st.left, &byte)) return false;
  const ExtentRec* e = PlayExtentRecord(st.extent);
  // Going backward, sector and file_pos name the end of what is still to be read, and left counts
  // the sectors of the extent below that end. Offset 1300 with 512-byte sectors gives file_pos
  // 1536, the end of the sector holding byte 1299.
  st.sector += 1;
  st.left = st.sector - int32_t(e->first);
  st.file_pos = offset - 1 - byte + f.sector;
  return true;
}

// Starts reading event `ev` (playing) at file offset `header` into the
// buffer being filled: forward from the header, backward from `top`.
bool StartRun(int s, int16_t ev, uint32_t header, uint32_t top, bool backward) {
  // Only sets up the cursor; ReaderStep issues the reads. fill is left as it is, because a buffer
  // may go on from one event into the next and the new data must land beside the old.
  PlayStream& st = g_stream[s];
  PlayEvent e = PlayGetEvent(ev);
  PlayFile f = PlayFileOf(e.file);
  st.event = ev;
  st.file = int16_t(f.id);
  st.header = header;
  st.neighbour = top;
  st.got = 0;
  st.parse = 0;
  // Refusing other sector sizes here also keeps a size of 0 away from the divisions that follow.
  if (f.id < 0 || !SectorOk(f.sector)) return false;
  return Locate(st, f, backward ? top : header, backward);
}

// ---------------------------------------------------------------------
// The readers.

// The frame header at file offset `x` into `out`: from the last request's
// data or the carry area (staged video), or straight from the buffer.
// False when part of it has not been read yet. Bytes of the pending header
// that lie in the last request's data are kept in the carry area.
bool HeaderAt(const PlayStream& st, const Place& p, int b, bool backward, uint32_t x, int hs, uint8_t* out) {
  int64_t rel = int64_t(x) - int64_t(st.low);  // relative to the last request's data
  // Forward, the header is complete once its last byte has arrived. Backward, data arrive from the
  // end of the file down, so it is complete once its first byte has.
  if (backward ? rel < 0 : rel + hs > st.got) return false;
  if (!p.staged) {
    // A backward buffer fills from its end down, and fill does not yet include the last request.
    // With capacity 65536, fill 8192, got 4096 and rel 100 the header is at 53348.
    uint32_t pos = backward ? uint32_t(int64_t(p.capacity) - st.fill - st.got + rel) : uint32_t(int64_t(st.fill) + rel);
    std::memcpy(out, ArenaPtr(p.linear + pos, uint32_t(hs)), size_t(hs));
    (void)b;
    return true;
  }
  const uint8_t* data = ArenaPtr(Linear(PlayVideoStaging(st.half)), kStagingHalfBytes);
  // A header may straddle two requests. Forward, its first bytes come from the carry area;
  // backward, its last bytes do. Index i means the same header byte in both sources.
  for (int i = 0; i < hs; ++i) {
    int64_t at = rel + i;
    out[i] = (at >= 0 && at < st.got) ? data[at] : st.carry[i];
  }
  return true;
}

void KeepCarry(PlayStream& st, const Place& p, uint32_t x, int hs) {
  // Buffers outside staging keep earlier data in place, so they need no carry. A staging half is
  // reused by a later request, and header bytes left in it would be lost.
  if (!p.staged || st.got <= 0) return;
  const uint8_t* data = ArenaPtr(Linear(PlayVideoStaging(st.half)), kStagingHalfBytes);
  int64_t rel = int64_t(x) - int64_t(st.low);
  for (int i = 0; i < hs; ++i) {
    // Bytes outside the last request keep what an earlier call saved, so a header can be put
    // together over several requests.
    int64_t at = rel + i;
    if (at >= 0 && at < st.got) st.carry[i] = data[at];
  }
}

// Tells ReaderStep how to go on: waiting reads more of the same event, event end turns to the
// neighbour, full and hold complete the buffer, and bad covers the event as unreadable.
enum class Parse { kWaiting, kEventEnd, kFull, kHold, kBad };

// Parses the frames the last request completed. Forward: from st.header
// on; backward: from st.header down, each header naming the one before it.
Parse ParseFrames(int s, int b, const Place& p, bool backward, const PlayEvent& e, const PlayFile& f) {
  // fill and got are not changed here. ReaderStep moves them after the parse, and the positions
  // computed below rely on the old values.
  PlayStream& st = g_stream[s];
  PlayBuffer& B = st.buffer[b];
  const int hs = PlayFrameHeaderSize(f.streams);
  const bool hold = e.status == kPlayHold;
  for (;;) {
    // The candidate is the frame just outside the range, which grows by one with each frame
    // accepted.
    int32_t frame = backward ? B.first - 1 : B.last + 1;
    if (backward ? frame < e.start : frame >= e.end) return Parse::kEventEnd;
    // One picture serves the whole of a hold event. parsed counts frames of the current event,
    // while B.count may include those of events before it.
    if (hold && st.parsed > 0) return Parse::kHold;
    if (B.count >= p.max_frames) return Parse::kFull;
    // Backwards each header names the one before it: it must lie inside
    // the event's data, below the frame read last.
    if (backward && (st.header < e.first_offset || uint64_t(st.header) + hs > st.neighbour)) return Parse::kBad;
    uint8_t h[kFrameHeaderMax];
    if (!HeaderAt(st, p, b, backward, st.header, hs, h)) {
      KeepCarry(st, p, st.header, hs);
      return Parse::kWaiting;
    }
    // The check goes before the length, since the length is the sum of sizes taken from this
    // header.
    if (!PlayFrameCheck(h, f.streams)) return Parse::kBad;
    uint64_t len = PlayFrameLength(h, f.streams);
    // Such a frame would not fit even an empty buffer, so the event is bad rather than the buffer
    // full.
    if (len > p.frame_max) return Parse::kBad;
    uint32_t x = st.header;
    int64_t rel = int64_t(x) - int64_t(st.low);
    uint32_t pos = 0;
    if (backward) {
      // Going backward, a frame must end exactly where the one after it starts: a header at 5000
      // with length 3000 needs neighbour 8000. Its data lie above the header and were read before
      // it, so no further wait is needed.
      if (x < e.first_offset || x + len != st.neighbour) return Parse::kBad;
      pos = uint32_t(int64_t(p.capacity) - st.fill - st.got + rel);
    } else {
      if (x + len > e.end_offset) return Parse::kBad;
      // A frame that would cross the buffer's end is left out whole. run_end still points at its
      // header, and the following buffer starts there.
      if (int64_t(st.fill) + rel + int64_t(len) > int64_t(p.capacity)) return Parse::kFull;
      if (rel + int64_t(len) > st.got) {
        // The header is complete but its data are not. The next pass parses this header again,
        // after a request that no longer contains it.
        KeepCarry(st, p, x, hs);
        return Parse::kWaiting;
      }
      pos = uint32_t(int64_t(st.fill) + rel);
    }
    B.table[B.count] = pos;
    // The table holds 16-bit sizes, so a longer frame is recorded as FFFFh.
    B.sizes[B.count] = uint16_t(std::min<uint64_t>(len, 0xFFFF));
    ++B.count;
    ++st.parsed;
    if (backward) {
      // Read backward, the first frame accepted is the highest, so at is set once while run_start
      // and before move down. In both directions at ends as the header of the last frame and
      // run_start as that of the first, which PlayStartBuffer relies on.
      if (B.count == 1) B.at = x;
      B.first = frame;
      B.run_start = x;
      // Bytes 4-7 of the header hold the offset of the previous frame's header, which is the next
      // one to parse.
      B.before = Get32(h + 4);
      st.neighbour = x;
      st.header = B.before;
    } else {
      if (B.count == 1) B.run_start = x;
      B.last = frame;
      B.at = x;
      B.run_end = uint32_t(x + len);
      st.header = B.run_end;
    }
    // Remembers which table entry stands for the frames of the hold event; PlayStreamFrame uses it
    // in place of the frame's own index.
    if (hold) B.hold = int16_t(B.count - 1);
  }
}

// One reader step (the four readers are this with their layout and
// direction).
void ReaderStep(int s, int b, bool backward) {
  // A pass first takes in the last request (parse, then upload if staged), then decides whether
  // the buffer is complete, and otherwise issues one new request. PlayServiceReads calls it when
  // the stream's disk slot is free, so got above 0 means a request that has ended.
  PlayStream& st = g_stream[s];
  PlayBuffer& B = st.buffer[b];
  const Place p = PlaceOf(s, b);
  if (st.state[b] == kBufferStarted) st.state[b] = kBufferFilling;
  if (st.got > 0 && RequestFailed(s, p.slot)) {
    CoverBad(s, b, st.event);
    return;
  }
  PlayEvent e = PlayGetEvent(st.event);
  PlayFile f = PlayFileOf(e.file);
  bool upload = false;
  Parse r = Parse::kWaiting;
  if (st.got > 0) {
    r = ParseFrames(s, b, p, backward, e, f);
    if (r == Parse::kBad) {
      CoverBad(s, b, st.event);
      return;
    }
    if (p.staged) {
      // Backward data go just below what is already on the board: with fill 16384 and got 8192 the
      // target is 24576 bytes before the buffer's end.
      uint32_t target =
          backward ? p.board + p.capacity - uint32_t(st.fill) - uint32_t(st.got) : p.board + uint32_t(st.fill);
      PlayQueueUpload(PlayVideoStaging(st.half), int32_t(target), st.got, StateIndex(s, b));
      // This state keeps PlayServiceReads from stepping the buffer again until the upload is over.
      // Meanwhile the request below can fill the other staging half.
      st.state[b] = kBufferUploadMore;
      upload = true;
    }
    // From here fill includes the request just taken in, and got at 0 says that none is
    // outstanding.
    st.fill += st.got;
    st.got = 0;
  }
  st.parse = int32_t(int64_t(st.header) - int64_t(st.low));
  if (r == Parse::kHold) {
    // The single frame read stands for the rest of the event, so the range is stretched to the
    // event's edge without further reads.
    if (backward) {
      B.first = e.start;
      B.event_first = st.event;
    } else {
      B.last = e.end - 1;
      B.event_after = e.next;
    }
    Complete(s, b, upload);
    return;
  }
  // A buffer that holds all it can ends inside or at the end of the event
  // being read: its neighbour goes on there.
  auto full = [&] {
    // With an event end of 150, a buffer whose last frame is 120 names the same event as the one
    // after it; with last frame 149 it names the next event.
    if (backward)
      B.event_first = st.event;
    else
      B.event_after = B.last + 1 < e.end ? st.event : int16_t(e.next);
    Complete(s, b, upload);
  };
  if (r == Parse::kFull) {
    full();
    return;
  }
  if (r == Parse::kEventEnd) {
    // The run goes on with the neighbouring event, if it plays.
    int16_t nx = backward ? int16_t(e.prev) : int16_t(e.next);
    if (!PlaySlotValid(nx)) {
      if (backward)
        B.event_first = st.event;
      else
        B.event_after = 0;
      Complete(s, b, upload);
      return;
    }
    PlayEvent n = PlayGetEvent(nx);
    // A neighbour that is not read from disk joins the range whole, without table entries, and
    // completes the buffer.
    if (!PlayStatusReads(n.status)) {
      if (backward) {
        B.first = n.start;
        B.event_first = nx;
      } else {
        B.last = n.end - 1;
        B.event_after = n.next;
      }
      Complete(s, b, upload);
      return;
    }
    // A backward run enters the neighbour at its last frame, with the event's end offset as the
    // place where that frame must end.
    uint32_t header = backward ? uint32_t(n.last_offset) : uint32_t(n.first_offset);
    if (!StartRun(s, nx, header, n.end_offset, backward)) {
      CoverBad(s, b, nx);
      return;
    }
    // The count restarts for each event, or a hold event reached from another one would end before
    // its frame was read.
    st.parsed = 0;
    // The request below takes its limits, drive and sector size from e and f, so both must now
    // describe the new event.
    e = n;
    f = PlayFileOf(n.file);
  }
  // The next request, while a sector still fits.
  if (uint64_t(st.fill) + f.sector > p.capacity) {
    full();
    return;
  }
  if (st.left <= 0) {
    if (backward) {
      // The extents of a file are consecutive records. Needing data below the first one means the
      // file and its extents disagree, and going on would read another file's sectors.
      if (st.extent <= f.first_extent) PlayStop(kFatalReverseExtent);
      const ExtentRec* x = PlayExtentRecord(--st.extent);
      if (int32_t(x->count) <= 0) PlayStop(kFatalReverseExtent);
      // The cursor is again an end: it points one past the extent's last sector, and reading goes
      // down from there.
      st.sector = int32_t(x->first) + int32_t(x->count);
      st.left = x->count;
    } else {
      const ExtentRec* x = PlayExtentRecord(++st.extent);
      if (int32_t(x->count) <= 0) PlayStop(kFatalForwardExtent);
      st.sector = x->first;
      st.left = x->count;
    }
  }
  // Never past the event's own data.
  int64_t limit = backward ? int64_t(st.file_pos / f.sector) - int64_t(e.first_offset / f.sector)
                           : int64_t((uint64_t(e.end_offset) - 1) / f.sector) - int64_t(st.file_pos / f.sector) + 1;
  // The limit counts the sectors left in the event's data. Forward, with 512-byte sectors, end
  // offset 5000 and file_pos 2048, it is 9 - 4 + 1 = 6. At 0 the data are used up although frames
  // are still missing, so the event is bad.
  if (limit <= 0 || e.end_offset <= e.first_offset) {
    CoverBad(s, b, st.event);
    return;
  }
  // The smallest bound wins: what is left of the extent, of the event's data, of one request and
  // of the buffer.
  uint32_t n = uint32_t(std::min<int64_t>({int64_t(st.left), limit, int64_t(kRequestBytesMax / f.sector),
                                           int64_t((p.capacity - uint32_t(st.fill)) / f.sector)}));
  if (n == 0) PlayStop(backward ? kFatalZeroRequestReverse : kFatalZeroRequest);
  uint32_t bytes = n * f.sector;
  uint32_t addr = 0;
  if (p.staged) {
    // half now names the half this request fills, and the parse of the next pass looks for its
    // data there.
    st.half = int16_t(1 - st.half);
    addr = Linear(PlayVideoStaging(st.half));
  } else {
    // Backward pieces are stacked downward, each ending where the previous one begins, so the
    // buffer holds the bytes in file order.
    addr = backward ? p.linear + p.capacity - uint32_t(st.fill) - bytes : p.linear + uint32_t(st.fill);
  }
  int32_t first = backward ? st.sector - int32_t(n) : st.sector;
  if (backward) {
    // low must be the file offset of the request's first byte. Backward that is file_pos after the
    // subtraction, forward file_pos before the addition.
    st.sector -= int32_t(n);
    st.file_pos -= bytes;
    st.low = st.file_pos;
  } else {
    st.low = st.file_pos;
    st.sector += int32_t(n);
    st.file_pos += bytes;
  }
  st.left -= int32_t(n);
  st.got = int32_t(bytes);
  st.parse = int32_t(int64_t(st.header) - int64_t(st.low));
  // With an upload queued the state stays as set above; PlayServiceUpload returns it to filling
  // when the copy is done.
  if (!upload && st.state[b] != kBufferUploadMore) st.state[b] = kBufferFilling;
  DiskRead(p.slot, f.drive, first, uint16_t(n), uint16_t(f.sector), addr);
}

// ---------------------------------------------------------------------
// Stills.

void StillFailed(int b) {
  // Blackens the slot so that no half-loaded picture stays visible, and clears g_still_read so
  // that the disk streams can go on.
  PlayStream& st = g_stream[kStreamOverlay];
  PlayVramFill(kStillLumaBoard[b], kStillLumaBytes, 16);
  PlayVramFill(kStillChromaBoard[b], kStillChromaBytes, 128);
  g_still_failed[b] = true;
  st.state[b] = kBufferIdle;
  st.got = 0;
  g_still_read = false;
}

bool StillFits(const PlayFile& f) {
  if (f.id < 0 || !SectorOk(f.sector)) return false;
  // Adds up extents until a whole still is covered. The index is checked against the shared record
  // count before each lookup, so a chain running off the table is refused. 69120 bytes take 135
  // sectors of 512.
  uint64_t bytes = 0;
  for (int32_t n = f.first_extent; bytes < kStillBytes; ++n) {
    if (n < 0 || uint32_t(n) >= SharedRecordCount(PlayEms().shared_pages)) return false;
    const ExtentRec* e = PlayExtentRecord(n);
    if (int32_t(e->count) <= 0) return false;
    bytes += uint64_t(uint32_t(int32_t(e->count))) * f.sector;
  }
  return true;
}

// Sets still slot b up to read file `id` from its start (state 2).
bool StillBegin(int b, int id) {
  PlayStream& st = g_stream[kStreamOverlay];
  PlayFile f = PlayFileOf(id);
  if (!StillFits(f)) return false;
  st.buffer[b].file = int16_t(id);
  st.file = int16_t(id);
  st.fill = 0;
  st.got = 0;
  // One extent early with nothing left: the first PlayReadStillStep sees left 0 and steps on to
  // the file's first extent.
  st.extent = f.first_extent - 1;
  st.left = 0;
  g_still_failed[b] = false;
  st.state[b] = kBufferStarted;
  return true;
}

// Stream 7's buffers: each holds the run of one still.
void StartStillBuffer(int b, int ref, int direction) {
  PlayStream& st = g_stream[kStreamOverlay];
  PlayDrainStream(kStreamOverlay);
  // A copy, so that clearing B cannot disturb the reference values even if both numbers name the
  // same buffer.
  PlayBuffer R = st.buffer[ref];
  PlayBuffer& B = st.buffer[b];
  B = PlayBuffer{};
  B.direction = int16_t(direction);
  int16_t ev = 0, file = -1;
  int32_t frame = 0;
  if (direction == 0) {
    B.first = R.last + 1;
    B.last = R.last;
    B.event_first = B.event_after = R.event_after;
    ev = R.event_after;
    if (!PlaySlotValid(ev)) return;
    B.event_after = PlayFindEventRun(ev, 0, &file, &frame);
    // Forward, frame is used as the end of the run and is not part of it; in the backward case
    // below it is the run's first frame.
    B.last = frame - 1;
  } else {
    B.first = R.first;
    B.last = R.first - 1;
    B.event_after = R.event_first;
    ev = R.event_first;
    // When the reference's first event begins at its first frame, the buffer before it belongs to
    // the previous event. Otherwise the same event reaches further back.
    if (PlaySlotValid(ev) && PlayGetEvent(ev).start >= R.first) ev = PlayGetEvent(ev).prev;
    if (!PlaySlotValid(ev)) return;
    PlayFindEventRun(ev, 1, &file, &frame);
    B.first = frame;
    B.event_first = PlayFindStreamEvent(frame, kStreamOverlay);
  }
  // With no file the buffer stays idle at once. A file that cannot supply a still leaves a zeroed
  // picture, and the range remains valid.
  if (file >= 0 && !StillBegin(b, file)) {
    PlayVramFill(kStillLumaBoard[b], kStillLumaBytes, 0);
    PlayVramFill(kStillChromaBoard[b], kStillChromaBytes, 0);
  }
}

// ---------------------------------------------------------------------
// Waiting.

void StreamsPump() {
  PlayServiceReads();
  PlayServiceUpload();
}

// Waits, pumping, until the buffer (all three with `only` -1) is idle.
// Bounded: a request that has not ended after the disk layer's limit is
// ended as failed (the readers take the failure), and buffers that still
// make no progress after a second limit are given up (status 7, a still
// slot black).
void WaitIdle(int s, int only) {
  PlaySetPumpStep(StreamsPump);
  uint64_t since = ClockNow();
  int stalls = 0;
  PlayStream& st = g_stream[s];
  // A change in any of these values counts as progress and restarts the time limit, so a long but
  // moving transfer is not cut off.
  auto snapshot = [&] {
    return std::make_tuple(st.state[0], st.state[1], st.state[2], st.fill, st.got, g_upload.bytes);
  };
  auto last = snapshot();
  for (;;) {
    bool busy = false;
    for (int b = 0; b < kStreamBuffers; ++b)
      if ((only < 0 || b == only) && Busy(st.state[b])) busy = true;
    if (!busy) return;
    PlayPump();
    if (snapshot() != last) {
      last = snapshot();
      since = ClockNow();
      stalls = 0;
    } else if (ClockNow() - since > kDiskWaitLimitUs) {
      since = ClockNow();
      // The first stall ends the disk request and waits again, so that the reader can meet the
      // failure in the normal way. A second stall without progress gives the buffers up.
      if (++stalls == 1) {
        // The disk layer's flags go to every reader with a request out.
        if (DiskWait())
          for (int r = 0; r < kPlayStreams; ++r)
            if (g_stream[r].got > 0) g_timed_out = uint8_t(g_timed_out | (1u << r));
        continue;
      }
      if (g_upload.queued && g_upload.state / kStreamBuffers == s) PlayClearUpload();
      for (int b = 0; b < kStreamBuffers; ++b) {
        if (!Busy(st.state[b])) continue;
        if (s == kStreamOverlay)
          StillFailed(b);
        else if (PlaySlotValid(st.event))
          CoverBad(s, b, st.event);
        else
          st.state[b] = kBufferIdle;
      }
    }
  }
}

int16_t CurrentEvent(int s) {
  if (s < 0 || s >= kPlayStreams) return 0;
  return g_stream[s].event ? g_stream[s].event : PlayCachedEvent(s);
}

bool IsDiskStream(int s) { return s >= 0 && s < PlayDiskStreams(); }

}  // namespace

PlayStream& PlayStreamRecord(int stream) { return g_stream[stream]; }

std::string PlayCheckStreams() {
  char what[128];
  for (int s = 0; s < kPlayStreams; ++s) {
    const PlayStream& st = g_stream[s];
    if (st.current < 0 || st.current >= kStreamBuffers) {
      std::snprintf(what, sizeof what, "stream %d: current buffer %d", s, st.current);
      return what;
    }
    for (int b = 0; b < kStreamBuffers; ++b) {
      const PlayBuffer& B = st.buffer[b];
      if (st.state[b] < kBufferIdle || st.state[b] > kBufferUploadLast) {
        std::snprintf(what, sizeof what, "stream %d buffer %d: state %d", s, b, st.state[b]);
        return what;
      }
      // Still buffers have no frame table, and an empty buffer has nothing in it to check.
      if (s == kStreamOverlay || B.count == 0) continue;
      uint32_t capacity = PlaceOf(s, b).capacity;
      int max = s == kStreamVideo ? kVideoTableEntries : kAudioTableEntries;
      // The range may be longer than the count, since hold events and events that are not read
      // cover frames without entries of their own. It may not be shorter.
      bool ok = B.count <= max && B.last - B.first + 1 >= B.count;
      for (int k = 0; ok && k < B.count; ++k) ok = B.table[k] < capacity;
      if (!ok) {
        std::snprintf(what, sizeof what, "stream %d buffer %d: %d frames in %d-%d", s, b, B.count, B.first, B.last);
        return what;
      }
    }
  }
  return "";
}
bool PlayBuffersInEms() { return PlaySysHeader().Word(kShBuffersInEms) != 0 && PlayEms().buffers_set; }
int PlayDiskStreams() { return PlayBuffersInEms() ? kBufferStreams : 3; }

void PlayResetStreams() {
  for (PlayStream& st : g_stream) st = PlayStream{};
  g_upload = Upload{};
  g_still_read = false;
  g_timed_out = 0;
  // PlayPump calls nothing of this module until the step is installed; without it waits would
  // yield but no read or upload would advance.
  PlaySetPumpStep(StreamsPump);
  PlaySetStreamEventSource(CurrentEvent);
}

bool PlayLocateRun(int file, uint32_t offset, int32_t* extent, int32_t* sector, int32_t* left, uint32_t* byte) {
  PlayFile f = PlayFileOf(file);
  if (f.id < 0 || !SectorOk(f.sector) || !PlayFindExtent(file, offset, sector, extent)) return false;
  // left counts from the found sector to the extent's end: an extent of 8 sectors from 1000,
  // entered at 1003, leaves 5.
  const ExtentRec* e = PlayExtentRecord(*extent);
  *left = int32_t(e->first) + int32_t(e->count) - *sector;
  *byte = offset % f.sector;
  return true;
}

// Sets buffer b to continue buffer ref, after it with direction 0 and before it with direction 1.
// It works out the event, the first header and the range, then returns with the reads still to
// come; the caller waits through WaitIdle or a drain.
void PlayStartBuffer(int s, int b, int ref, int direction) {
  if (s == kStreamOverlay) {
    StartStillBuffer(b, ref, direction);
    return;
  }
  // The three buffers of a stream share one disk cursor and one fill count, so an earlier fill
  // must be finished before these are reset. It also makes ref's values final.
  PlayDrainStream(s);
  PlayStream& st = g_stream[s];
  PlayBuffer R = st.buffer[ref];
  PlayBuffer& B = st.buffer[b];
  B = PlayBuffer{};
  B.direction = int16_t(direction);
  st.ref_buffer = int16_t(ref);
  st.ref_direction = int16_t(direction);
  st.fill = st.got = st.parse = 0;
  st.parsed = 0;
  st.event = 0;
  uint32_t header = 0, top = 0;
  int16_t ev = 0;
  if (direction == 0) {
    // An empty range in the right place: after a reference ending at 119 it is 120 to 119, and the
    // first frame parsed becomes 120.
    B.first = R.last + 1;
    B.last = R.last;
    B.event_first = B.event_after = R.event_after;
    ev = R.event_after;
    if (!PlaySlotValid(ev)) {  // after the chain's end: empty
      B.event_first = 0;
      return;
    }
    PlayEvent e = PlayGetEvent(ev);
    // Starting at or before the event's start means the event is entered fresh. Otherwise the
    // reference stopped inside it and reading goes on from there.
    if (B.first <= e.start) {
      B.first = e.start;
      B.last = e.start - 1;
      if (!PlayStatusReads(e.status)) {  // the whole event at once
        B.last = e.end - 1;
        B.event_after = e.next;
        return;
      }
      header = e.first_offset;
      B.before = 0;
    } else {
      // A hold event has just one frame to read, so it is read again from the start; other events
      // go on where the reference's data end.
      header = e.status == kPlayHold ? uint32_t(e.first_offset) : R.run_end;
      B.before = R.at;
    }
    B.run_start = B.run_end = header;
    B.at = B.before;
  } else {
    B.first = R.first;
    B.last = R.first - 1;
    B.event_after = R.event_first;
    ev = R.event_first;
    if (!PlaySlotValid(ev)) {  // before the chain's start: empty
      B.last = -1;
      B.first = 0;
      B.event_after = PlayStreamHead(s);
      return;
    }
    PlayEvent e = PlayGetEvent(ev);
    // The reference begins exactly at an event's start, so the frames before it belong to the
    // previous event.
    bool boundary = R.first <= e.start;
    if (boundary) {
      ev = e.prev;
      if (!PlaySlotValid(ev)) {
        B.last = R.first - 1;
        return;
      }
      e = PlayGetEvent(ev);
      // Empty and placed at the event's end: for start 100 and end 150 the range is 150 to 149,
      // and the first frame parsed backward is 149.
      B.first = e.end;
      B.last = e.end - 1;
      if (!PlayStatusReads(e.status)) {
        B.first = e.start;
        B.event_first = ev;
        return;
      }
      header = e.last_offset;
      top = e.end_offset;
    } else if (e.status == kPlayHold) {
      header = e.first_offset;
      top = e.end_offset;
    } else {
      // The frame before the reference has its header at R.before and ends where the reference's
      // own run starts.
      header = R.before;
      top = R.run_start;
    }
    B.event_first = ev;
    B.run_end = B.run_start = top;
    B.at = B.before = header;
  }
  if (!StartRun(s, ev, header, top, direction == 1)) {
    CoverBad(s, b, ev);
    return;
  }
  // Set last: from now on PlayServiceReads picks the buffer up, and the cursor must already be in
  // place.
  st.state[b] = kBufferStarted;
}

void PlayCueStream(int32_t frame, int s) {
  PlayDrainStreams();
  int16_t ev = PlayFindStreamEvent(frame, s);
  if (!ev) {
    PlayPrintf("No event for stream %d at frame %ld\n", s, long(frame));
    PlayStop(kFatalNoEventAtCue);
  }
  PlayStream& st = g_stream[s];
  for (int b = 0; b < kStreamBuffers; ++b) st.buffer[b] = PlayBuffer{};
  PlayEvent e = PlayGetEvent(ev);
  // Buffer 0 first serves as a false reference, an empty range just before the cue frame. Buffer 1
  // is started after it and buffer 2 after buffer 1; then buffer 0 itself is filled backward from
  // buffer 1, so frames on both sides of the cue are at hand.
  PlayBuffer& zero = st.buffer[0];
  if (s == kStreamOverlay) {
    zero.first = e.start;
    zero.last = e.start - 1;
    zero.event_after = ev;
    zero.event_first = ev;
    PlayStartBuffer(s, 1, 0, 0);
    PlayStartBuffer(s, 2, 1, 0);
    PlayStartBuffer(s, 0, 1, 1);
    st.current = 1;
    PlayDrainStream(s);
    return;
  }
  st.current = 1;
  if (!IsDiskStream(s)) {  // a stream that stays silent in this layout
    st.buffer[1].first = e.start;
    st.buffer[1].last = e.end - 1;
    st.buffer[1].event_first = ev;
    st.buffer[1].event_after = e.next;
    return;
  }
  zero.first = frame;
  zero.last = frame - 1;
  zero.event_after = ev;
  zero.event_first = ev;
  // Inside an event the reference needs two offsets: the cue frame's header to read forward from
  // and the previous frame's header to read backward from. At an event's start PlayStartBuffer
  // takes them from the events.
  if (frame > e.start && PlayStatusReads(e.status)) {
    uint32_t at = e.first_offset, before = e.first_offset;
    bool ok = true;
    if (e.status != kPlayHold) {
      int32_t source = e.source + (frame - e.start);
      // The event already stores the offset of its last frame, so just the frame before it has to
      // be looked up.
      if (frame == e.end - 1) {
        at = e.last_offset;
        ok = PlayLookupFrame(e.file, source - 1, &before);
      } else {
        ok = PlayLookupFrame(e.file, source, &at, source - 1, &before);
      }
    }
    if (!ok) {
      e.status = kPlayBadFrame;
      PlayPutEvent(ev, e);
    }
    // PlayStartBuffer reads run_end as the next header and at as the header before it, and hands
    // both on to buffer 1 for the backward fill.
    zero.run_start = zero.run_end = at;
    zero.before = zero.at = before;
  }
  PlayStartBuffer(s, 1, 0, 0);
  PlayStartBuffer(s, 2, 1, 0);
  PlayStartBuffer(s, 0, 1, 1);
  // Starting a buffer drains the one started before it, so waiting for buffer 0 is enough here.
  WaitIdle(s, 0);
}

void PlayServiceReads() {
  const int streams = PlayDiskStreams();
  // Disk streams go before stills: a still piece is started further down only when those streams
  // have nothing to do.
  if (!g_still_read) {
    for (int s = 0; s < streams; ++s) {
      PlayStream& st = g_stream[s];
      uint16_t slot = PlaceOf(s, 0).slot;
      if (SlotBusy(slot)) continue;
      for (int b = 0; b < kStreamBuffers; ++b) {
        if (st.state[b] != kBufferFilling && st.state[b] != kBufferStarted) continue;
        bool ems = PlayBuffersInEms(), backward = st.buffer[b].direction == 1;
        if (ems)
          backward ? PlayReadReverseEms(s, b) : PlayReadForwardEms(s, b);
        else
          backward ? PlayReadReverse(s, b) : PlayReadForward(s, b);
        // One buffer a pass, since the step may have put a new request into the stream's slot.
        break;
      }
    }
  }
  // A still uses request slot 0, which stream 0 uses as well, so the disk must be idle before a
  // still takes a turn.
  if (DiskBusy() || g_upload.queued) return;
  for (int s = 0; s < streams; ++s)
    for (int b = 0; b < kStreamBuffers; ++b)
      if (Busy(g_stream[s].state[b])) return;
  PlayStream& still = g_stream[kStreamOverlay];
  for (int b = 0; b < kStreamBuffers; ++b) {
    if (still.state[b] == kBufferFilling || still.state[b] == kBufferStarted) {
      PlayReadStillStep(b);
      return;
    }
  }
  for (int b = 0; b < kStreamBuffers; ++b) {
    // No upload is queued at this point, so the last piece is on the board. Clearing g_still_read
    // here gives the disk streams a chance before the next piece.
    if (still.state[b] == kBufferUploadMore) {
      still.state[b] = kBufferFilling;
      g_still_read = false;
      return;
    }
  }
}

void PlayReadForward(int s, int b) { ReaderStep(s, b, false); }
void PlayReadForwardEms(int s, int b) { ReaderStep(s, b, false); }
void PlayReadReverse(int s, int b) { ReaderStep(s, b, true); }
void PlayReadReverseEms(int s, int b) { ReaderStep(s, b, true); }

void PlayReadStillStep(int b) {
  PlayStream& st = g_stream[kStreamOverlay];
  if (st.state[b] == kBufferStarted) st.state[b] = kBufferFilling;
  PlayFile f = PlayFileOf(st.buffer[b].file);
  if (st.got > 0) {
    if (RequestFailed(kStreamOverlay, 0)) {
      StillFailed(b);
      return;
    }
    // fill counts through both parts of the still: with 61440 luma bytes, a fill of 65536 goes
    // 4096 bytes into the chroma area.
    uint32_t target = uint32_t(st.fill) < kStillLumaBytes ? kStillLumaBoard[b] + uint32_t(st.fill)
                                                          : kStillChromaBoard[b] + uint32_t(st.fill) - kStillLumaBytes;
    // Index -1 releases no buffer state; PlayServiceReads moves the slot on once the queue is
    // empty.
    PlayQueueUpload(PlayStillStaging(), int32_t(target), st.got, -1);
    st.fill += st.got;
    st.got = 0;
    st.state[b] = kBufferUploadMore;
    return;
  }
  if (uint32_t(st.fill) >= kStillBytes) {
    st.state[b] = kBufferIdle;
    g_still_read = false;
    return;
  }
  // A piece stops at the end of the luma bytes, because one upload has one board address and the
  // chroma lies elsewhere.
  uint32_t boundary = uint32_t(st.fill) < kStillLumaBytes ? kStillLumaBytes : kStillBytes;
  uint32_t need = std::min(kStillPieceBytes, boundary - uint32_t(st.fill));
  if (st.left <= 0) {
    const ExtentRec* x = PlayExtentRecord(++st.extent);
    if (int32_t(x->count) <= 0) {
      StillFailed(b);
      return;
    }
    st.sector = x->first;
    st.left = x->count;
  }
  uint32_t n = std::min<uint32_t>(uint32_t(st.left), (need + f.sector - 1) / f.sector);
  // Sectors are rounded up but the bytes are cut to the need: 7680 bytes in 1024-byte sectors read
  // 8 sectors, and the other 512 bytes are not uploaded.
  st.got = int32_t(std::min(n * f.sector, need));
  g_still_read = true;
  int32_t first = st.sector;
  st.sector += int32_t(n);
  st.left -= int32_t(n);
  DiskRead(0, f.drive, first, uint16_t(n), uint16_t(f.sector), Linear(PlayStillStaging()));
}

bool PlayStillReadActive() { return g_still_read; }

void PlayQueueUpload(FarPtr host, int32_t board, int32_t bytes, int16_t state_index) {
  while (g_upload.queued) PlayServiceUpload();
  g_upload = Upload{true, host, board, bytes, state_index};
}

void PlayServiceUpload() {
  if (!g_upload.queued) return;
  // One piece a call, so that a long upload shares the wait loops with the disk reads.
  uint32_t n = std::min<uint32_t>(uint32_t(g_upload.bytes), kUploadPieceBytes);
  PlayVramWrite(g_upload.host, uint32_t(g_upload.board), n);
  g_upload.bytes -= int32_t(n);
  if (g_upload.bytes > 0) {
    g_upload.host = FarInSegment(Linear(g_upload.host) + n, g_upload.host.seg);
    g_upload.board += int32_t(n);
    return;
  }
  g_upload.queued = false;
  int16_t idx = g_upload.state;
  if (idx >= 0 && idx < kPlayStreams * kStreamBuffers) {
    int16_t& state = g_stream[idx / kStreamBuffers].state[idx % kStreamBuffers];
    // After the last upload the buffer is ready for use; after any other the reader may step it
    // again.
    state = state == kBufferUploadLast ? kBufferIdle : kBufferFilling;
  }
}

void PlayClearUpload() { g_upload = Upload{}; }
bool PlayUploadQueued() { return g_upload.queued; }

void PlayDrainStream(int s) { WaitIdle(s, -1); }
void PlayDrainStreams() {
  for (int s = 0; s < kPlayStreams; ++s) PlayDrainStream(s);
}

// Finds frame f in the stream's ring of three buffers, moving on and refilling as needed. The
// result depends on the stream: the buffer number for the overlay, a linear address for audio, and
// a board address for video whose frame is present.
int32_t PlayStreamFrame(int s, int32_t f) {
  PlayStream& st = g_stream[s];
  int c = st.current;
  if (Busy(st.state[c])) PlayStop(kFatalBufferBusy);
  if (!InBuffer(st.buffer[c], f)) {
    bool forward = f > st.buffer[c].last;
    // Adding 2 modulo 3 is a step back: from 0 to 2.
    auto step = [forward](int i) { return forward ? (i + 1) % kStreamBuffers : (i + 2) % kStreamBuffers; };
    int n = step(c);
    st.current = int16_t(n);
    WaitIdle(s, n);
    // Moving forward from buffer 1 makes 2 current and refills 0 to follow it, while 1 stays as
    // the buffer behind.
    PlayStartBuffer(s, step(n), n, forward ? 0 : 1);
    if (!InBuffer(st.buffer[n], f)) {
      int m = step(n);
      WaitIdle(s, m);
      // Two steps without the frame mean a jump rather than steady play, so the stream is cued
      // afresh.
      if (!InBuffer(st.buffer[m], f)) return PlayStreamFrameRetry(s, f);
      st.current = int16_t(m);
      PlayStartBuffer(s, step(m), m, forward ? 0 : 1);
    }
    c = st.current;
  }
  if (s == kStreamOverlay) return c;
  if (!IsDiskStream(s)) return 0;
  const PlayBuffer& B = st.buffer[c];
  int16_t ev = PlayEventAt(s, f);
  PlayEvent e = PlaySlotValid(ev) ? PlayGetEvent(ev) : PlayEvent{};
  // Table entries are in reading order. A backward buffer of frames 100-119 has 119 at entry 0, so
  // frame 117 is entry 2.
  int32_t k = B.direction == 1 ? B.last - f : f - B.first;
  if (e.status == kPlayHold && B.hold >= 0) k = B.hold;
  const Place p = PlaceOf(s, c);
  bool have = PlayStatusReads(e.status) && k >= 0 && k < B.count;
  if (s != kStreamVideo) return have && k < kAudioTableEntries ? int32_t(p.linear + B.table[k]) : 0;
  if (p.staged) return int32_t(p.board + B.table[have ? k : 0]);
  if (!have) return k;
  // EMS: the four-slot frame cache.
  int slot = -1;
  for (int i = 0; i < kFrameCacheSlots; ++i)
    if (g_cache[i].frame == f) slot = i;
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kFrameCacheSlots; ++i)
      if (g_cache[i].age > g_cache[slot].age) slot = i;
    // Board transfers move words to even addresses: the copy starts at the
    // even byte at or before the header, which then lies `lead` bytes in.
    uint32_t lead = B.table[k] & 1, pos = B.table[k] - lead, size = B.sizes[k] + lead;
    for (uint32_t done = 0; done < size;) {
      uint32_t at = pos + done;
      // One EMS page is mapped at a time, so pieces end at page boundaries: with 16384-byte pages,
      // 1000 bytes from position 16000 go as 384 and 616. The even start keeps the board address
      // of each piece even.
      uint32_t piece = std::min(size - done, kSharedPageSize - at % kSharedPageSize);
      PlayMapStreamBuffer(kStreamVideo, c, at);
      FarPtr host = PlayEms().frame[2];
      host.off = uint16_t(host.off + at % kSharedPageSize);
      PlayVramWrite(host, kFrameCacheBoard[slot] + done, piece);
      done += piece;
    }
    g_cache[slot].frame = f;
    g_cache[slot].lead = int16_t(lead);
  }
  for (int i = 0; i < kFrameCacheSlots; ++i)
    if (i != slot && g_cache[i].age < 0x7FFF) ++g_cache[i].age;
  g_cache[slot].age = 0;
  return int32_t(kFrameCacheBoard[slot] + uint32_t(g_cache[slot].lead));
}

int32_t PlayStreamFrameRetry(int s, int32_t f) {
  PlayCueStream(f, s);
  // PlayStreamFrame is entered again only when the cue brought the frame into the current buffer;
  // otherwise the two would call each other without end.
  if (!InBuffer(g_stream[s].buffer[g_stream[s].current], f)) return 0;
  return PlayStreamFrame(s, f);
}

void PlaySetStreamBuffer(int s, int index) { g_stream[s].current = int16_t(index % kStreamBuffers); }

void PlayResetBufferCursor() {
  for (CacheSlot& c : g_cache) c = CacheSlot{};
}

bool PlayStartStillRead(int slot, int file) {
  // The overlay slots share one cursor, so an earlier still must be finished before StillBegin
  // resets it.
  PlayDrainStream(kStreamOverlay);
  return StillBegin(slot, file);
}

bool PlayStillReadFailed(int slot) { return slot >= 0 && slot < kStreamBuffers && g_still_failed[slot]; }

void PlayVramWrite(FarPtr host, uint32_t board, uint32_t bytes) {
  while (bytes > 0) {
    // The largest even count below 64 KB: 70000 bytes go as 65534 and 4466, and the next piece
    // keeps the parity of the board address. An odd rest is rounded up to a word and moves one
    // byte more.
    uint32_t n = std::min<uint32_t>(bytes, 0xFFFE);
    // The address is split into its low 16 bits and the 8 above them: 1B0000h becomes 0000h and
    // 1Bh.
    PlayPortWriteSelect(uint16_t(board & 0xFFFF), uint16_t((board >> 16) & 0xFF));
    PlayPortWriteWords(host, PlayWordsOf(n));
    PlayPortWriteEnd();
    bytes -= n;
    board += n;
    host = FarInSegment(Linear(host) + n, host.seg);
  }
}

void PlayVramRead(FarPtr host, uint32_t board, uint32_t bytes) {
  while (bytes > 0) {
    uint32_t n = std::min<uint32_t>(bytes, 0xFFFE);
    PlayPortReadSelect(uint16_t(board & 0xFFFF), uint16_t((board >> 16) & 0xFF));
    // An odd count stores one byte beyond it in host memory, so the destination needs room for
    // whole words.
    PlayPortReadWords(host, PlayWordsOf(n));
    bytes -= n;
    board += n;
    host = FarInSegment(Linear(host) + n, host.seg);
  }
}

void PlayVramFill(uint32_t board, uint32_t bytes, uint8_t value) {
  // The fill pattern is built in the still staging buffer, so whatever that buffer held is lost.
  FarPtr buf = PlayStillStaging();
  ArenaFill(Linear(buf), value, kStillStagingBytes);
  for (uint32_t done = 0; done < bytes;) {
    uint32_t n = std::min(bytes - done, kStillStagingBytes);
    PlayVramWrite(buf, board + done, n);
    done += n;
  }
}
