// Media file registration (see fat_register.h).
#include "play/fat_register.h"

#include <cctype>
#include <cstring>

#include "platform/machine/cpu.h"
#include "play/disk_layer.h"
#include "play/fat_mapper.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/shared_layout.h"
#include "qvf/qvf_format.h"
#include "ui/ems_services.h"

namespace {

// Offsets in the first 2048 bytes of a clip (the standard header, then the
// file header at 12) and in its headers.
constexpr uint32_t kFileHdrAt = 12;
constexpr uint32_t kHdrVerAt = kFileHdrAt + offsetof(QflFile, HdrVer);
constexpr uint32_t kStrmOffsetAt = kFileHdrAt + offsetof(QflFile, StrmOffset);
constexpr uint32_t kFrmCntAt = kFileHdrAt + offsetof(QflFile, FrmCnt);
constexpr uint32_t kFirstFrmAt = kFileHdrAt + offsetof(QflFile, FirstFrmOffset);
constexpr uint32_t kEndOfFrmsAt = kFileHdrAt + offsetof(QflFile, EndOfFrmsOffset);
constexpr uint32_t kFrmDirAt = kFileHdrAt + offsetof(QflFile, FrmDirOffset);

// Reads through slot 0 of the disk layer and waits for the end, so the data is in the buffer on
// return. A failed start and a failed wait both give -1.
int Default(int drive, int32_t first, uint16_t count, uint16_t sector_size, uint32_t buffer) {
  if (DiskRead(0, drive, first, count, sector_size, buffer) != 0) {
    DiskWait();
    return -1;
  }
  return DiskWait() == 0 ? 0 : -1;
}

FatRegSectorRead g_read = Default;
// The registered file's size while its headers are read (the extents end
// on a cluster, the file before it); no bound otherwise.
int64_t g_size_limit = INT64_MAX;

// Video ids lie in two ranges, below the audio ids and from the effects up to the stills.
// FatReadClipHeader treats other ids as audio; stills have their own reader.
bool IsVideoId(int id) { return id < kFirstAudioLeftId || (id >= kFirstEffectId && id < kFirstStillId); }

// Reads `count` bytes at file offset `off` of file `id` into `out` along its
// extent list, a piece of whole sectors at a time (split at extent ends).
int ReadFileBytes(int id, int64_t off, uint32_t count, uint8_t* out) {
  // Bad records, a broken extent list and failed disk reads return this same code, so it does not
  // always mean that the offset was too large.
  if (off < 0 || off + count > g_size_limit) return kReadPastEnd;
  // Works on a copy of the record. Record pointers are not kept across a read anywhere in this
  // file but fetched again afterwards; new code should do the same.
  FileRec r = *PlayFileRecord(id);
  uint32_t ss = r.sector_size;
  if (ss != 512 && ss != 1024) return kReadPastEnd;
  uint32_t records = SharedRecordCount(PlayEms().shared_pages);
  int32_t n = r.first_extent;
  if (n < int32_t(kFirstExtentRecord)) return kReadPastEnd;
  int64_t sector = off / ss;  // the file's sector holding `off`
  uint32_t skip = uint32_t(off % ss), done = 0;
  int64_t base = 0;  // the file's sector at the start of extent n
  uint32_t host = Linear(PlayHostBuffer());
  // Limits one read so that its whole sectors fit the host buffer.
  uint32_t max_sectors = (kHostBufferSize / ss) - 1;
  while (done < count) {
    if (uint32_t(n) >= records) return kReadPastEnd;
    ExtentRec x = *PlayExtentRecord(n);
    int32_t len = x.count;
    // The zero count that closes the list stops the walk here, so a read cannot run on into the
    // next file's extents.
    if (len <= 0) return kReadPastEnd;
    // With extents of 24 and 16 sectors of 512 bytes, offset 13000 is sector 25 with 200 bytes to
    // skip. The first extent ends at 24, so base becomes 24 and the read starts one sector into
    // the second.
    if (sector >= base + len) {
      base += len;
      ++n;
      continue;
    }
    // Rounds up to the sectors that the rest touches: 20 bytes after a skip of 500 span 2 sectors
    // of 512. Only the first piece has a skip; later ones start on a sector boundary.
    uint32_t want = uint32_t((skip + (count - done) + ss - 1) / ss);
    uint32_t in_extent = uint32_t(base + len - sector);
    uint32_t k = want < in_extent ? want : in_extent;
    if (k > max_sectors) k = max_sectors;
    int64_t abs = int64_t(x.first) + (sector - base);
    if (abs < 0 || abs > INT32_MAX || g_read(r.drive, int32_t(abs), uint16_t(k), uint16_t(ss), host) != 0)
      return kReadPastEnd;
    uint32_t avail = k * ss - skip, take = count - done < avail ? count - done : avail;
    ArenaRead(host + skip, out + done, take);
    done += take;
    skip = 0;
    sector += k;
  }
  return kReadOk;
}

int32_t Dir32(int id, int64_t at, uint32_t* out) {
  uint8_t b[4];
  int rc = ReadFileBytes(id, at, 4, b);
  // Directory entries are masked down to their offset bits. On a failed read `*out` keeps its old
  // value.
  if (rc == 0) *out = Get32(b) & QflDirOffsetMask;
  return rc;
}

}  // namespace

void FatSetRegSectorRead(FatRegSectorRead fn) { g_read = fn ? fn : Default; }

int FatFileIdFromName(const char* path, FatFileName* out) {
  *out = FatFileName{};
  size_t len = path ? std::strlen(path) : 0;
  // The last 11 characters are examined as one block, so anything shorter is refused before `tail`
  // is formed.
  if (len < 11 || !std::isalpha(uint8_t(path[0])) || path[1] != ':') return kRegBadName;
  const char* tail = path + len - 11;  // prefix (4), digits (3), extension (4)
  if (tail[7] != '.') return kRegBadName;
  int n = 0;
  for (int i = 4; i < 7; ++i) {
    if (!std::isdigit(uint8_t(tail[i]))) return kRegBadName;
    n = n * 10 + (tail[i] - '0');
  }
  // The first and fourth letters of the name choose the id range and the digits the place in it:
  // "C:\CLIPS\ABCL012.EXT" has A and L, so its id is kFirstAudioLeftId + 12. An L with a first
  // letter other than A, S or R matches no branch and is refused.
  char first = char(std::toupper(uint8_t(tail[0]))), last = char(std::toupper(uint8_t(tail[3])));
  int id = -1;
  if (last == 'L' && first == 'A') {
    id = kFirstAudioLeftId + n;
    out->audio_letter = 'L';
  } else if (last == 'L' && first == 'S') {
    if (n >= kLastStillId + 1 - kFirstStillId) return kRegBadName;
    id = kFirstStillId + n;
    out->still = true;
  } else if (last == 'L' && first == 'R') {
    id = n;
  } else if (last == 'M') {
    id = kFirstAudioLeftId + n;
    out->audio_letter = 'M';
  } else if (last == 'R') {
    id = kFirstAudioRightId + n;
    out->audio_letter = 'M';
  } else if (last == 'V') {
    // Effect ids end where the stills begin.
    if (n >= kFirstStillId - kFirstEffectId) return kRegBadName;
    id = kFirstEffectId + n;
  } else {
    return kRegBadName;
  }
  // Id 0 is not a file, so number 000 is refused in the range that starts at 0. The id and drive
  // are stored only after this check.
  if (id == 0 || id >= kFileIdCount) return kRegBadName;
  out->id = id;
  out->drive = char(std::toupper(uint8_t(path[0])));
  return 0;
}

// Maps the file on its volume, copies its extents into the shared record area, then reads its
// headers back through those extents. The status becomes kFileReady only at the very end, so a
// failure after the record is first touched leaves it at kFileRegistering.
int FatRegisterFile(const char* path) {
  FatFileName name;
  if (FatFileIdFromName(path, &name) != 0) return kRegBadName;
  const SysHeader& h = PlaySysHeader();
  // Must come before FatMount, which takes the drive's method, unit and partition from the header
  // the disk layer uses.
  DiskUseHeader(&h);
  int drive = name.drive - 'A';
  if (h.Word(kShBuffersInEms) && h.DriveMethod(drive) == kMethodAt) return kRegAtWithEmsBuffers;
  {
    FileRec* r = PlayFileRecord(name.id);
    r->frames = 0;
    r->status = kFileRegistering;
  }
  FatVolumeRec v;
  v.fat_handle = EmsAlloc(kFatPages);
  if (v.fat_handle < 0) return kRegNoWorkHandle;
  v.fat_frame = EmsPagePtr(3);
  v.host_buffer = PlayHostBuffer();
  int rc = 0;
  int32_t size = 0, first = -1;
  int runs = 0;
  if (FatMount(&v, name.drive) != 0) {
    rc = kRegNoMount;
  } else if ((first = FatFindPath(&v, path, &size)) < 0) {
    rc = kRegNoFile;
  } else if ((runs = FatBuildExtents(&v, first, v.host_buffer)) < 0) {
    rc = kRegTooManyExtents;
  }
  // The FAT copy is needed only until the extents are built, so its pages are freed on success and
  // failure alike. The mapper has used physical page 3 of the frame, so the engine's pages are
  // mapped again before the shared records are next touched.
  EmsFree(v.fat_handle);
  PlayRemapEms();
  if (rc != 0) {
    DiskClose();
    return rc;
  }
  // The extents stand in the host buffer; they go into the record area
  // before anything else uses that buffer.
  int32_t next = PlayExtentRecord(kNextFreeRecord)->first;
  uint16_t pages = PlayEms().shared_pages;
  uint32_t records = SharedRecordCount(pages);
  // The + 1 is for the end mark: 2 extents from record 100 fill 100 to 102, and the next free
  // record is 103.
  if (!SharedNextFreeValid(next, pages) || uint32_t(next) + uint32_t(runs) + 1 > records) {
    DiskClose();
    return kRegNoRoom;
  }
  {
    FileRec* r = PlayFileRecord(name.id);
    r->drive_letter = uint8_t(name.drive);
    r->drive = uint16_t(drive);
    r->sector_size = v.bytes_per_sector;
    r->first_extent = next;
    r->decoder = 0;
    r->status = kFileRegistering;
    r->audio_letter = uint8_t(name.audio_letter);
  }
  if (v.bytes_per_sector != 512 && v.bytes_per_sector != 1024) {
    DiskClose();
    return kRegSectorSize;
  }
  uint32_t list = Linear(v.host_buffer);
  // Runs to `runs` inclusive to copy the end mark as well. The mapper's sectors count from the
  // start of the volume; adding volume_start makes them absolute on the disk, as ReadFileBytes
  // passes them to DiskRead.
  for (int i = 0; i <= runs; ++i) {
    uint32_t count = Peek32(list + 8u * uint32_t(i)), start = Peek32(list + 8u * uint32_t(i) + 4);
    ExtentRec* x = PlayExtentRecord(next + i);
    x->count = int32_t(count);
    x->first = i < runs ? int32_t(start + v.volume_start) : 0;
  }
  PlayExtentRecord(kNextFreeRecord)->first = next + runs + 1;
  g_size_limit = size;
  // The header readers go through ReadFileBytes, so the drive, sector size, first extent and
  // extent records must all be in place by now.
  rc = name.still ? FatReadStillHeader(name.id) : FatReadClipHeader(name.id);
  g_size_limit = INT64_MAX;
  DiskClose();
  FileRec* r = PlayFileRecord(name.id);
  if (rc != 0) {
    r->frames = 0;  // for a still its first four title bytes: the same word
    // The base sets header failures apart from the registration's own codes.
    return rc + kRegHeaderBase;
  }
  r->status = kFileReady;
  return kRegOk;
}

int FatReadClipHeader(int id) {
  uint8_t head[kClipHeadBytes];
  int rc = ReadFileBytes(id, 0, kClipHeadBytes, head);
  if (rc != 0) return rc;
  if (Get32(head) != QflIdStd) return kReadNoId;
  if (int16_t(Get16(head + kHdrVerAt)) != 3) return kReadVersion;
  bool video = IsVideoId(id);
  int32_t frames = int32_t(Get32(head + kFrmCntAt));
  {
    FileRec* r = PlayFileRecord(id);
    // Stored before the checks below because FatLookupFrameDirect takes the directory offset from
    // the record, not from `head`.
    r->frames = frames;
    r->first_frame = Get32(head + kFirstFrmAt);
    r->frames_end = Get32(head + kEndOfFrmsAt);
    r->directory = Get32(head + kFrmDirAt);
    for (Le16& w : r->cleared) w = 0;
    r->streams = video ? 2 : 1;
  }
  if (frames <= 0) return kReadNoFrames;
  uint32_t last = 0;
  if ((rc = FatLookupFrameDirect(id, frames - 1, &last)) != 0) return rc;
  PlayFileRecord(id)->last_frame = last;
  // The last frame's header: number, previous offset, checksum, a size a
  // stream the engine plays (two for video, one for audio).
  uint8_t f[20];
  if ((rc = ReadFileBytes(id, last, video ? 20 : 16, f)) != 0) return rc;
  // The stored checksum is the XOR of the other header words and the frame id. For frame 9,
  // previous offset 1000h and sizes 200h and 40h it is 1249h XOR QflIdFrm. Audio has one size, so
  // its header is 16 bytes and the last word is left out.
  uint32_t sum = Get32(f) ^ Get32(f + 4) ^ QflIdFrm ^ Get32(f + 12);
  if (video) sum ^= Get32(f + 16);
  if (sum != Get32(f + 8)) return kReadChecksum;
  // The first stream header and its first sub-stream header, inside the
  // bytes read.
  uint32_t strm = Get32(head + kStrmOffsetAt);
  // The offset comes from the file, so it is compared with a limit reduced by the structure's
  // size; adding the size to the offset could wrap. `sub` is checked in the same way against the
  // last field read from it.
  if (strm > kClipHeadBytes - sizeof(QflStrm)) return kReadVersion;
  uint32_t sub = Get32(head + strm + offsetof(QflStrm, FirstHdrOffset));
  uint32_t need = video ? offsetof(QflCim, DeCodeAlg) + 2 : offsetof(QflAud, RightVol) + 2;
  if (sub > kClipHeadBytes - need) return kReadVersion;
  FileRec* r = PlayFileRecord(id);
  if (!video) {
    r->left_volume = head[sub + offsetof(QflAud, LeftVol)];
    r->right_volume = head[sub + offsetof(QflAud, RightVol)];
    r->decoder = 0;
    return kReadOk;
  }
  // Maps the file's algorithm number to the engine's decoder number. An unlisted one fails the
  // registration.
  switch (int16_t(Get16(head + sub + offsetof(QflCim, DeCodeAlg)))) {
    case 195: r->decoder = 0; break;
    case 200: r->decoder = 1; break;
    case 201: r->decoder = 6; break;
    case 445: r->decoder = 5; break;
    default: return kReadAlgorithm;
  }
  return kReadOk;
}

int FatReadStillHeader(int id) {
  uint8_t t[kStillTrailerBytes];
  int rc = ReadFileBytes(id, kStillTrailerAt, kStillTrailerBytes, t);
  if (rc != 0) return rc;
  // Checked before the record is touched. StillFileRec lies over the same memory as the FileRec,
  // so the copies below replace fields of the general record.
  if (std::memcmp(t, "VUVI", 4) != 0) return kReadNoId;
  StillFileRec* s = reinterpret_cast<StillFileRec*>(PlayFileRecord(id));
  std::memcpy(s->head, t + 4, 4);
  std::memcpy(s->title, t + 8, 19);
  std::memcpy(s->tail, t + 27, 7);
  s->last[0] = t[34];
  s->last[1] = t[35];
  return kReadOk;
}

// Finds the offset of frame `n`, and of frame `m` when asked, from the 4-byte entries of the
// file's directory. The numbers are not compared with the frame count; only the reader's size
// limit, if set, and the extents bound them.
int FatLookupFrameDirect(int id, int32_t n, uint32_t* offset, int32_t m, uint32_t* offset_m) {
  if (n < 0) return kReadPastEnd;
  int64_t dir = PlayFileRecord(id)->directory;
  int64_t at = dir + 4 * int64_t(n);
  // Both entries in one read when they stand close together.
  if (m >= 0 && offset_m && m > n && int64_t(m - n) * 4 < 1024) {
    uint32_t len = uint32_t(m - n) * 4 + 4;
    uint8_t b[1024];
    int rc = ReadFileBytes(id, at, len, b);
    if (rc != 0) return rc;
    *offset = Get32(b) & QflDirOffsetMask;
    *offset_m = Get32(b + len - 4) & QflDirOffsetMask;
    return kReadOk;
  }
  int rc = Dir32(id, at, offset);
  // Frames that are far apart or not in ascending order take a second read. If that one fails,
  // `*offset` has already been set.
  if (rc != 0 || m < 0 || !offset_m) return rc;
  return Dir32(id, dir + 4 * int64_t(m), offset_m);
}
