// Buffered files.
//
// Definitions (one record per DOS handle 0-19, handle = DOS handle + 100):
//   bufpos  file position of the buffer's first byte
//   off     current position - bufpos (0 .. size)
//   valid   bytes of the buffer that hold the file's contents from bufpos
//   lowchg  lowest buffer offset changed since the last write-back
// Invariants:
//   1. bufpos is a multiple of 512; size is a multiple of 512 in 512..FE00h.
//   2. off <= size and valid <= size; the current position is bufpos + off.
//   3. When dirty, lowchg < valid and the bytes [lowchg, valid) differ from
//      the file only by what was written; bytes below valid that no write
//      touched equal the file (or are zeros past its end).
//   4. A write-back writes [lowchg rounded down to 512, valid) at
//      bufpos + that offset, so DOS sees whole blocks but never bytes the
//      buffer does not hold.
//   5. Buffer bytes at and beyond valid are zero, so a write that starts
//      past valid (after a seek beyond the end) fills the gap with zeros.
#include "qvf/std_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvf/std_file_internal.h"
#include "qvf/std_mem.h"

namespace {

constexpr uint16_t kNoChange = 0xFE00;

struct StdFileRec {
  int16_t access = -1;  // 0 read, 1 write, 2 both; -1 free
  int16_t open_mode = 0;
  int16_t dirty = 0;
  int32_t bufpos = 0;
  int32_t size = 0;
  uint16_t off = 0;
  uint16_t lowchg = kNoChange;
  uint16_t valid = 0;
  uint16_t bufsize = 0;
  uint8_t* buf = nullptr;
};

StdFileRec g_files[StdMaxFiles];

StdFileRec* Rec(int handle) {
  int i = handle - StdHandleBase;
  if (i < 0 || i >= StdMaxFiles || g_files[i].access < 0) return nullptr;
  return &g_files[i];
}
uint16_t DosHandle(const StdFileRec* r) { return uint16_t(r - g_files); }

void DosFailed(int dos_error) {
  StdRtlSetDosError(dos_error);
  StdErrLog(StdErrDos);
}

// Reads up to `want` bytes at bufpos into the buffer; valid = bytes read.
bool Fill(StdFileRec* r, uint16_t want) {
  std::memset(r->buf, 0, r->bufsize);
  r->valid = 0;
  uint32_t pos = 0;
  int e = DosSeek(DosHandle(r), r->bufpos, 0, &pos);
  uint16_t done = 0;
  if (e == 0) e = DosRead(DosHandle(r), r->buf, want, &done);
  if (e != 0) {
    DosFailed(e);
    return false;
  }
  r->valid = done;
  return true;
}

// Writes a dirty buffer back (invariant 4).
bool Flush(StdFileRec* r) {
  if (!r->dirty) return true;
  uint16_t start = uint16_t(r->lowchg & ~511u);
  uint16_t n = uint16_t(r->valid - start);
  uint32_t pos = 0;
  int e = DosSeek(DosHandle(r), r->bufpos + start, 0, &pos);
  uint16_t done = 0;
  if (e == 0) e = DosWrite(DosHandle(r), r->buf + start, n, &done);
  if (e == 0 && done != n) {  // a short write: the disk is full
    StdRtlSetError(StdRtlENOSPC);
    StdErrLog(StdErrDos);
    return false;
  }
  if (e != 0) {
    DosFailed(e);
    return false;
  }
  r->dirty = 0;
  r->lowchg = kNoChange;
  return true;
}

// Moves the buffer so that it starts at the block holding bufpos + off.
void Rebase(StdFileRec* r) {
  int32_t pos = r->bufpos + r->off;
  r->bufpos = pos & ~511;
  r->off = uint16_t(pos - r->bufpos);
}

StdStatus Realign(StdFileRec* r) {
  if (!Flush(r)) return StdErrLog(StdErrFlush);
  uint16_t block = uint16_t(r->off & ~511u);
  if (block > 0) {
    uint16_t keep = r->valid > block ? uint16_t(r->valid - block) : 0;
    std::memmove(r->buf, r->buf + block, keep);
    std::memset(r->buf + keep, 0, r->bufsize - keep);
    r->bufpos += block;
    r->off = uint16_t(r->off - block);
    r->valid = keep;
  }
  if (r->access != 0 && r->valid < r->bufsize) {
    uint32_t pos = 0;
    uint16_t done = 0;
    int e = DosSeek(DosHandle(r), r->bufpos + r->valid, 0, &pos);
    if (e == 0) e = DosRead(DosHandle(r), r->buf + r->valid, uint16_t(r->bufsize - r->valid), &done);
    if (e != 0) {
      DosFailed(e);
      return StdErrLog(StdErrSeek);
    }
    r->valid = uint16_t(r->valid + done);
  }
  return StdOk;
}

}  // namespace

int StdFileSetup(uint16_t dos_handle, int flags) {
  if (dos_handle >= StdMaxFiles) {
    DosClose(dos_handle);
    StdErrLog(StdErrOpen);
    return -1;
  }
  StdFileRec* r = &g_files[dos_handle];
  *r = StdFileRec{};
  r->buf = static_cast<uint8_t*>(StdMemAlloc(StdBufMin));
  if (!r->buf) {
    DosClose(dos_handle);
    StdErrLog(StdErrOpen);
    return -1;
  }
  int acc = flags & StdOAccess;
  r->access = int16_t(acc == 3 ? 2 : acc);
  r->open_mode = int16_t(flags);
  r->bufsize = StdBufMin;
  uint32_t end = 0;
  DosSeek(dos_handle, 0, 2, &end);
  r->size = int32_t(end);
  uint32_t pos = 0;
  DosSeek(dos_handle, 0, 0, &pos);
  int handle = dos_handle + StdHandleBase;
  if (flags & StdOAppend) StdSeek(handle, 0, 2);
  return handle;
}

int StdDosOpen(const char* path, int flags, int perm, uint16_t* dos_handle) {
  int acc = flags & StdOAccess;
  // Reading only opens read-only, so read-only files and media can be read;
  // anything that writes opens read-write (a partial block is read before
  // it is written back).
  uint8_t access = acc == StdORdOnly ? 0 : 2;
  uint16_t attr = (perm != 0 && !(perm & StdSWrite)) ? 1 : 0;
  int e;
  if ((flags & StdOCreat) && (flags & StdOExcl)) {
    e = DosCreateNew(path, attr, dos_handle);
  } else if ((flags & StdOCreat) && (flags & StdOTrunc)) {
    e = DosCreate(path, attr, dos_handle);
  } else {
    e = DosOpen(path, access, dos_handle);
    if (e == 2 && (flags & StdOCreat))
      e = DosCreate(path, attr, dos_handle);
    else if (e == 0 && (flags & StdOTrunc) && acc != StdORdOnly) {
      DosClose(*dos_handle);
      e = DosCreate(path, 0, dos_handle);
    }
  }
  return e;
}

int StdOpen(const char* path, int flags, int perm) {
  if (StdNameCheck(path) != StdOk) {
    StdErrLog(StdErrOpen);
    return -1;
  }
  uint16_t dh = 0;
  int e = StdDosOpen(path, flags, perm, &dh);
  if (e != 0) {
    DosFailed(e);
    StdErrLog(StdErrOpen);
    return -1;
  }
  return StdFileSetup(dh, flags);
}

int StdOpenPath(const char* name, int flags, const char* ext, const char* kind, char* full, int perm) {
  int dh = StdFindOpen(name, flags, ext, kind, full, (flags & StdOCreat) ? perm : 0);
  if (dh < 0) {
    StdErrLog(StdErrOpen);
    return -1;
  }
  return StdFileSetup(uint16_t(dh), flags);
}

int32_t StdRead(int handle, void* buffer, uint32_t count) {
  StdFileRec* r = Rec(handle);
  if (!r || (r->access != 0 && r->access != 2)) {
    StdErrLog(StdErrHandle);
    return StdErrLog(StdErrRead);
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    if (r->off < r->valid) {
      uint32_t n = std::min<uint32_t>(count - total, uint32_t(r->valid - r->off));
      std::memcpy(out + total, r->buf + r->off, n);
      r->off = uint16_t(r->off + n);
      total += n;
      continue;
    }
    // The buffer is used up: write it back and refill from the block that
    // holds the current position.
    if (!Flush(r)) return StdErrLog(StdErrRead);
    Rebase(r);
    if (!Fill(r, r->bufsize)) return StdErrLog(StdErrSeek);
    if (r->valid <= r->off) break;  // end of the file
  }
  return int32_t(total);
}

int32_t StdWrite(int handle, const void* buffer, uint32_t count) {
  StdFileRec* r = Rec(handle);
  if (!r || (r->access != 1 && r->access != 2)) {
    StdErrLog(StdErrHandle);
    return StdErrLog(StdErrWrite);
  }
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    if (r->off >= r->bufsize) {
      // Full: write it back and start an empty buffer behind it.
      if (!Flush(r)) return StdErrLog(StdErrWrite);
      r->bufpos += r->bufsize;
      r->off = 0;
      r->valid = 0;
      std::memset(r->buf, 0, r->bufsize);
    }
    uint32_t n = std::min<uint32_t>(count - total, uint32_t(r->bufsize - r->off));
    std::memcpy(r->buf + r->off, in + total, n);
    if (!r->dirty || r->off < r->lowchg) r->lowchg = r->off;
    r->dirty = 1;
    r->off = uint16_t(r->off + n);
    if (r->off > r->valid) r->valid = r->off;
    if (r->bufpos + r->off > r->size) r->size = r->bufpos + r->off;
    total += n;
  }
  return int32_t(total);
}

int32_t StdSeek(int handle, int32_t offset, int whence) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    StdErrLog(StdErrSeek);
    return -1;
  }
  int64_t target;
  switch (whence) {
    case 0:
      target = offset;
      break;
    case 1:
      target = int64_t(r->bufpos) + r->off + offset;
      break;
    case 2:
      target = int64_t(r->size) + offset;
      break;
    default:
      StdErrLog(StdErrArg);
      StdErrLog(StdErrSeek);
      return -1;
  }
  if (target < 0 || target > 0x7FFFFFFF) {
    StdErrLog(StdErrSeek);
    return -1;
  }
  if (target >= r->bufpos && target - r->bufpos <= r->valid) {
    r->off = uint16_t(target - r->bufpos);
    return int32_t(target);
  }
  if (!Flush(r)) {
    StdErrLog(StdErrSeek);
    return -1;
  }
  r->bufpos = int32_t(target) & ~511;
  r->off = uint16_t(target - r->bufpos);
  r->valid = 0;
  std::memset(r->buf, 0, r->bufsize);
  if (r->off != 0 && !Fill(r, r->access == 0 ? r->bufsize : StdBufMin)) {
    StdErrLog(StdErrSeek);
    return -1;
  }
  return int32_t(target);
}

int32_t StdTell(int handle) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    StdErrLog(StdErrSeek);
    return -1;
  }
  return r->bufpos + r->off;
}

StdStatus StdClose(int handle) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    return StdErrLog(StdErrClose);
  }
  StdStatus result = StdOk;
  if (!Flush(r)) result = StdErrLog(StdErrFlush);
  StdMemFree(r->buf);
  int e = DosClose(DosHandle(r));
  if (e != 0) {
    DosFailed(e);
    result = StdErrClose;
  }
  *r = StdFileRec{};
  if (result != StdOk) StdErrLog(StdErrClose);
  return result;
}

StdStatus StdFileSet(int handle, int parameter, int32_t value) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    return StdErrLog(StdErrParmSet);
  }
  switch (parameter) {
    case 0: {
      int32_t v = std::clamp<int32_t>(value, StdBufMin, StdBufMax) & ~511;
      uint16_t size = uint16_t(v);
      if (size < r->bufsize) {
        StdStatus s = Realign(r);
        if (s != StdOk) return s;
      }
      if (size == r->bufsize) return StdOk;
      void* nb = StdMemRealloc(r->buf, size);
      if (!nb) {
        StdErrLog(StdErrParmSet);
        return StdErrNoMem;
      }
      r->buf = static_cast<uint8_t*>(nb);
      if (size > r->bufsize) std::memset(r->buf + r->bufsize, 0, size - r->bufsize);
      r->bufsize = size;
      r->valid = std::min(r->valid, size);
      return StdOk;
    }
    case 1:
      return Realign(r);
    case 3:
      if ((r->open_mode & StdOAccess) != StdORdWr) {
        StdErrLog(StdErrHandle);
        return StdErrLog(StdErrParmSet);
      }
      if (value < 0 || value > 2) {
        StdErrLog(StdErrArg);
        return StdErrLog(StdErrParmSet);
      }
      r->access = int16_t(value);
      return StdOk;
    default:
      StdErrLog(StdErrArg);
      return StdErrLog(StdErrParmSet);
  }
}

StdStatus StdFileGet(int handle, int parameter, int32_t* out) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    return StdErrLog(StdErrParmGet);
  }
  switch (parameter) {
    case 0:
      *out = r->bufsize;
      break;
    case 2:
      *out = r->size;
      break;
    case 3:
      *out = r->access;
      break;
    case 4:
      *out = r->bufsize - r->off;
      break;
    default:
      StdErrLog(StdErrArg);
      return StdErrLog(StdErrParmGet);
  }
  return StdOk;
}

int StdFileFlush(int handle) {
  StdFileRec* r = Rec(handle);
  if (!r) {
    StdErrLog(StdErrHandle);
    StdErrLog(StdErrFlush);
    return -1;
  }
  if (!Flush(r)) {
    StdErrLog(StdErrFlush);
    return -1;
  }
  return StdOk;
}

StdStatus StdNameCheck(const char* name) {
  if (!name || !*name) return StdErrLog(StdErrArg);
  size_t part = 0, ext = 0;
  bool in_ext = false;
  for (const char* p = name; *p; ++p) {
    uint8_t c = uint8_t(*p);
    if (!std::isalnum(c) && !std::ispunct(c)) return StdErrLog(StdErrArg);
    if (c == '\\' || c == '/' || c == ':') {
      part = ext = 0;
      in_ext = false;
      continue;
    }
    if (c == '.') {
      in_ext = true;
      ext = 0;
      continue;
    }
    ++part;
    if (in_ext) ++ext;
    if (part > 256 || ext > 256) return StdErrLog(StdErrArg);
  }
  return StdOk;
}

int StdOpenCount() {
  int n = 0;
  for (const StdFileRec& r : g_files) n += r.access >= 0;
  return n;
}
