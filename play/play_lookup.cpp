// Frame lookup through the frame directory (see play_lookup.h).
#include "play/play_lookup.h"

#include <cstring>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"
#include "play/disk_layer.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"

namespace {

// Finds where a frame's bytes lie and reads them: the file record locates a directory of 4-byte
// entries, an entry gives a byte offset, and the extent list turns that offset's sector into a
// disk sector. Lookups work on a PlayFile copy, and disk reads go through ReadSectors into the one
// host buffer, so entries must be taken out before the next read overwrites them. PlayReadFrame
// joins the parts: PlayFrameSpan settles on a reference frame at or before the wanted one, and
// g_approximate remembers whether the two differed.
bool g_approximate = false;
// Counts directory sectors, not requests, and only those of reads that succeeded.
uint32_t g_directory_reads = 0;

bool SectorSizeValid(uint32_t s) { return s == 512 || s == 1024; }

enum class Walk { kOk, kFailed, kEnded };

// The extent holding file sector `index`: its record number and the index
// inside it. kEnded when the list ends first (an empty record).
Walk FindSector(const PlayFile& f, uint32_t index, int32_t* extent, uint32_t* inside) {
  int32_t n = f.first_extent;
  for (;;) {
    const ExtentRec* e = PlayExtentRecord(n);
    uint32_t count = uint32_t(int32_t(e->count));
    if (int32_t(e->count) <= 0) return Walk::kEnded;
    if (index < count) {
      *extent = n;
      *inside = index;
      return Walk::kOk;
    }
    index -= count;
    ++n;
  }
}

// Reads `count` consecutive file sectors from file sector `index` into the
// host transfer buffer at byte `at`, one request an extent piece, each
// waited for.
Walk ReadSectors(const PlayFile& f, uint32_t index, uint32_t count, uint32_t at) {
  // The sum is taken in 64 bits so that a huge count cannot wrap past the limit of 34816 bytes,
  // which is 68 sectors of 512 or 34 of 1024.
  if (!SectorSizeValid(f.sector) || at + uint64_t(count) * f.sector > kHostBufferSize) return Walk::kFailed;
  int32_t extent = 0;
  uint32_t inside = 0;
  Walk w = FindSector(f, index, &extent, &inside);
  if (w != Walk::kOk) return w;
  uint32_t base = Linear(PlayHostBuffer());
  while (count > 0) {
    const ExtentRec* e = PlayExtentRecord(extent);
    if (int32_t(e->count) <= 0) return Walk::kEnded;
    // A piece stops at the end of its extent: 5 sectors wanted from sector 7 of a 10-sector extent
    // are read as 3, then 2 from the start of the next.
    uint32_t n = uint32_t(int32_t(e->count)) - inside;
    if (n > count) n = count;
    int32_t first = int32_t(e->first) + int32_t(inside);
    if (DiskRead(0, f.drive, first, uint16_t(n), uint16_t(f.sector), base + at) != 0) {
      DiskWait();
      return Walk::kFailed;
    }
    if (DiskWait() != 0) return Walk::kFailed;
    at += n * f.sector;
    count -= n;
    ++extent;
    inside = 0;
  }
  return Walk::kOk;
}

// Reads the directory sectors holding bytes [lo, hi) of the file into the
// host buffer; *at gets the file offset of the buffer's first byte.
Walk ReadDirectory(const PlayFile& f, uint64_t lo, uint64_t hi, uint64_t* at, int16_t fatal_code) {
  // hi is exclusive and must be above lo. With 512-byte sectors, bytes 1022 to 1026 need sectors 1
  // and 2, and the buffer then starts at file offset 512.
  uint32_t first = uint32_t(lo / f.sector), last = uint32_t((hi - 1) / f.sector);
  *at = uint64_t(first) * f.sector;
  Walk w = ReadSectors(f, first, last - first + 1, 0);
  // A fatal code of 0 leaves the early end of the extent list for the caller to handle.
  if (w == Walk::kEnded && fatal_code) PlayStop(fatal_code);
  if (w == Walk::kOk) g_directory_reads += last - first + 1;
  return w;
}

uint32_t EntryAt(uint64_t file_offset, uint64_t buffer_at) {
  return Get32(ArenaPtr(Linear(PlayHostBuffer()) + uint32_t(file_offset - buffer_at), 4));
}

bool OffsetIsFrame(const PlayFile& f, uint32_t offset) { return offset >= f.first_frame && offset < f.frames_end; }

void CheckFrame(int id, const PlayFile& f, int32_t frame) {
  if (frame < 0 || frame >= f.frames) {
    PlayPrintf("Wanted reel %d, frame %lu.\n", id, (unsigned long)uint32_t(frame));
    PlayStop(kFatalFrameNumber);
  }
}

}  // namespace

// The fields are copied out because the record pointer dies when another file-table page is
// mapped. An id outside the table gives a default PlayFile.
PlayFile PlayFileOf(int id) {
  PlayFile f;
  if (id < 0 || id >= kFileIdCount) return f;
  const FileRec* r = PlayFileRecord(id);
  f.id = id;
  f.frames = r->frames;
  f.status = r->status;
  f.letter = r->audio_letter;
  f.left = r->left_volume;
  f.right = r->right_volume;
  f.first_frame = r->first_frame;
  f.last_frame = r->last_frame;
  f.frames_end = r->frames_end;
  f.directory = r->directory;
  f.first_extent = r->first_extent;
  f.drive = r->drive;
  f.sector = r->sector_size;
  f.streams = r->streams;
  return f;
}

bool PlayFileExists(int id) { return id > 0 && id < kFileIdCount && int32_t(PlayFileRecord(id)->frames) != 0; }

// The outputs are written only on success.
bool PlayFindExtent(int id, uint32_t offset, int32_t* sector, int32_t* extent) {
  PlayFile f = PlayFileOf(id);
  uint32_t inside = 0;
  if (!SectorSizeValid(f.sector) || FindSector(f, offset / f.sector, extent, &inside) != Walk::kOk) return false;
  *sector = int32_t(PlayExtentRecord(*extent)->first) + int32_t(inside);
  return true;
}

void PlayRunToExtent(int id, uint32_t offset, int32_t* sector, int32_t* extent) {
  if (!PlayFindExtent(id, offset, sector, extent)) PlayStop(kFatalOffsetExtent);
}

bool PlayLookupFrame(int id, int32_t frame, uint32_t* offset, int32_t second, uint32_t* second_offset) {
  PlayFile f = PlayFileOf(id);
  CheckFrame(id, f, frame);
  bool ok = true;
  if (frame == 0) {
    *offset = f.first_frame;
  } else if (frame == f.frames - 1) {
    *offset = f.last_frame;
  } else {
    if (!SectorSizeValid(f.sector)) return false;
    // With the directory at 2048 and 512-byte sectors, frame 100 has its entry at 2448, in the
    // sector starting at 2048.
    uint64_t pos = uint64_t(f.directory) + 4ull * uint32_t(frame);
    uint64_t at = 0;
    if (ReadDirectory(f, pos, pos + 4, &at, kFatalDirectoryExtent) != Walk::kOk) return false;
    *offset = EntryAt(pos, at) & ~kDirectoryReference;
    ok = OffsetIsFrame(f, *offset);
    if (second >= 0) {
      uint64_t pos2 = uint64_t(f.directory) + 4ull * uint32_t(second);
      // End of the last sector read, 2560 in that example, so a second frame up to 127 is served
      // without another disk read.
      uint64_t read_end = (pos + 4 + f.sector - 1) / f.sector * f.sector;
      if (second > 0 && second < f.frames - 1 && pos2 >= at && pos2 + 4 <= read_end) {
        *second_offset = EntryAt(pos2, at) & ~kDirectoryReference;
        return ok && OffsetIsFrame(f, *second_offset);
      }
    }
  }
  // The call stands before ok so that the second offset is still looked up when the first was out
  // of range.
  if (second >= 0) ok = PlayLookupFrame(id, second, second_offset) && ok;
  return ok;
}

int32_t PlayFrameSpan(int id, int32_t frame, uint32_t* offset, uint32_t* size, bool once) {
  PlayFile f = PlayFileOf(id);
  CheckFrame(id, f, frame);
  if (!SectorSizeValid(f.sector)) return -1;
  bool last = frame == f.frames - 1;
  int32_t distance = 0;
  for (int32_t top = frame;;) {
    // Two sectors: the one holding the last byte of entry top + 1, and the
    // one before it (never before the file's start); the 124 entries up to
    // entry top lie inside them.
    uint64_t after = uint64_t(f.directory) + 4ull * (uint32_t(top) + 2);
    // With the directory at 4096, 512-byte sectors and top 300, after is 5304, hi 5632 and lo
    // 4608; entry 177, the lowest of the 124, lies at 4804.
    uint64_t hi = ((after - 1) / f.sector + 1) * f.sector;
    uint64_t lo = hi >= 2ull * f.sector ? hi - 2ull * f.sector : 0;
    uint64_t at = 0;
    Walk w = ReadDirectory(f, lo, hi, &at, 0);
    // For the last frame the window reaches for an entry past the directory's end, so running out
    // of extents is accepted there and the file record supplies the span.
    if (w == Walk::kEnded) {
      if (!last) PlayStop(kFatalReferenceExtent);
      *offset = f.last_frame;
      *size = f.frames_end - f.last_frame;
      return OffsetIsFrame(f, *offset) && *size > 0 ? 0 : -1;
    }
    if (w != Walk::kOk) return -1;
    // The 64-bit result keeps -1, meaning outside the window, apart from entries with their top
    // bit set.
    auto entry = [&](int32_t n) -> int64_t {
      uint64_t p = uint64_t(f.directory) + 4ull * uint32_t(n);
      if (p < at || p + 4 > hi) return -1;
      return EntryAt(p, at);
    };
    int32_t low = top - (kReferenceScan - 1);
    if (low < 0) low = 0;
    int32_t found = -1;
    for (int32_t n = top; n >= low; --n) {
      int64_t e = entry(n);
      if (e < 0) return -1;
      if (e & kDirectoryReference) {
        found = n;
        break;
      }
    }
    // Without a flagged entry, once settles for the wanted frame itself, and a scan that has
    // reached the start settles for frame 0, which also ends the loop.
    if (found < 0 && (once || low == 0)) found = once ? top : 0;
    if (found >= 0) {
      distance += top - found;
      int64_t e = entry(found);
      *offset = uint32_t(e) & ~kDirectoryReference;
      uint32_t next_offset = 0;
      if (found == f.frames - 1) {
        next_offset = f.frames_end;
      } else {
        int64_t n = entry(found + 1);
        if (n < 0) return -1;
        next_offset = uint32_t(n) & ~kDirectoryReference;
      }
      if (!OffsetIsFrame(f, *offset) || next_offset <= *offset || next_offset > f.frames_end) return -1;
      *size = next_offset - *offset;
      return distance;
    }
    // From top 300 down to low 177 this adds 124 and goes on at 176; a reference at 100 then adds
    // 76, making 200.
    distance += top - low + 1;
    top = low - 1;
  }
}

// Returns the frame's position in the host buffer, while bytes counts from the buffer's start.
// Offset 5000 and size 2000 with 512-byte sectors give position 392, 2392 bytes and 5 sectors
// read.
int32_t PlayReadFrame(int id, int32_t frame, uint32_t* bytes) {
  uint32_t offset = 0, size = 0;
  int32_t distance = PlayFrameSpan(id, frame, &offset, &size);
  if (distance < 0) return -1;
  g_approximate = distance != 0;
  PlayFile f = PlayFileOf(id);
  uint32_t position = offset % f.sector;
  uint64_t total = uint64_t(position) + size;
  if (size == 0 || total > kHostBufferSize) return -1;
  uint32_t count = uint32_t((total + f.sector - 1) / f.sector);
  if (ReadSectors(f, offset / f.sector, count, 0) != Walk::kOk) return -1;
  *bytes = uint32_t(total);
  return int32_t(position);
}

bool PlayApproximateFrame() { return g_approximate; }
void PlayClearApproximateFrame() { g_approximate = false; }

// XORs the header's first two words, the key and each stream's size, and compares the result with
// the word at byte 8, which is itself left out.
bool PlayFrameCheck(const uint8_t* header, int streams) {
  uint32_t sum = Get32(header) ^ Get32(header + 4) ^ kFrameChecksumKey;
  for (int s = 0; s < streams; ++s) sum ^= Get32(header + kFrameHeaderFixed + 4 * s);
  return sum == Get32(header + 8);
}

// Summed in 64 bits, so that damaged stream sizes cannot wrap round to a plausible length.
uint64_t PlayFrameLength(const uint8_t* header, int streams) {
  uint64_t len = uint64_t(PlayFrameHeaderSize(streams));
  for (int s = 0; s < streams; ++s) len += Get32(header + kFrameHeaderFixed + 4 * s);
  return len;
}

uint32_t PlayDirectoryReads() { return g_directory_reads; }
void PlayResetDirectoryReads() { g_directory_reads = 0; }
