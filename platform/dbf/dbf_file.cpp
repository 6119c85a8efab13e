// The kit's file procedures and its read-ahead.
//
// Read-ahead: a read that continues where the last read of its handle
// ended takes kAhead bytes at once, and the reads that follow it come from
// those bytes. So a table read record after record (skip, index builds)
// costs one DOS read per kAhead bytes; a read elsewhere reads only what it
// asks for.
//
// Invariants:
//   1. The bytes kept for a handle are the file's bytes: the kit's writes
//      through that handle go into them, a write through any other handle
//      or a truncation drops them (a file may be open twice), and so does
//      closing the handle, changing the file procedures, and another
//      program starting (DbfDropReadAhead from the DOS binding's detach).
//   2. Nothing is kept past what the file held when it was read.
#include "platform/dbf/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const DbfFileOps* g_ops = nullptr;
constexpr int kReadFault = 0x1E;
constexpr int kWriteFault = 0x1D;
constexpr uint32_t kAhead = 32768;
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

struct ReadAhead {
  bool used = false;
  uint16_t handle = 0;
  uint32_t start = 0;         // file offset of bytes[0]
  std::vector<uint8_t> bytes;
  uint32_t next = kNoOffset;  // where the last read ended
};
ReadAhead g_ahead[48];

ReadAhead* AheadOf(uint16_t h, bool make) {
  ReadAhead* free_slot = nullptr;
  for (ReadAhead& a : g_ahead) {
    if (a.used && a.handle == h) return &a;
    if (!a.used && !free_slot) free_slot = &a;
  }
  if (!make || !free_slot) return nullptr;
  *free_slot = ReadAhead{};
  free_slot->used = true;
  free_slot->handle = h;
  return free_slot;
}

// Reads up to `count` bytes at `offset`; *got is what the file had.
int ReadSome(uint16_t h, uint32_t offset, uint8_t* p, uint32_t count, uint32_t* got) {
  const DbfFileOps& f = DbfFiles();
  uint32_t pos = 0;
  *got = 0;
  if (offset > 0x7FFFFFFFu) return kReadFault;
  int rc = f.seek(h, int32_t(offset), 0, &pos);
  if (rc != 0) return rc;
  while (*got < count) {
    uint16_t n = uint16_t(std::min<uint32_t>(count - *got, 0xFFF0u));
    uint16_t done = 0;
    rc = f.read(h, p + *got, n, &done);
    if (rc != 0) return rc;
    *got += done;
    if (done != n) break;
  }
  return 0;
}

}  // namespace

const DbfFileOps& DbfFiles() { return g_ops ? *g_ops : DbfDosFileOps(); }

const DbfFileOps* DbfSetFileOps(const DbfFileOps* ops) {
  const DbfFileOps* old = g_ops ? g_ops : &DbfDosFileOps();
  g_ops = ops;
  DbfDropReadAhead();
  return old;
}

void DbfDropReadAhead() {
  for (ReadAhead& a : g_ahead) a = ReadAhead{};
}

int DbfCloseFile(uint16_t h) {
  if (ReadAhead* a = AheadOf(h, false)) *a = ReadAhead{};
  return DbfFiles().close(h);
}

int DbfReadAt(uint16_t h, uint32_t offset, void* buf, uint32_t count) {
  ReadAhead* a = AheadOf(h, true);
  if (a && offset >= a->start && uint64_t(offset) + count <= uint64_t(a->start) + a->bytes.size()) {
    std::memcpy(buf, a->bytes.data() + (offset - a->start), count);
    a->next = offset + count;
    return 0;
  }
  uint8_t* p = static_cast<uint8_t*>(buf);
  uint32_t got = 0;
  if (!a || a->next != offset || count >= kAhead) {
    if (a) {
      a->bytes.clear();
      a->next = kNoOffset;
    }
    int rc = ReadSome(h, offset, p, count, &got);
    if (rc != 0) return rc;
    if (got != count) return kReadFault;
    if (a) a->next = offset + count;
    return 0;
  }
  a->bytes.resize(kAhead);
  a->next = kNoOffset;
  int rc = ReadSome(h, offset, a->bytes.data(), kAhead, &got);
  a->bytes.resize(rc == 0 ? got : 0);
  a->start = offset;
  if (rc != 0) return rc;
  if (got < count) {
    a->bytes.clear();
    return kReadFault;
  }
  std::memcpy(p, a->bytes.data(), count);
  a->next = offset + count;
  return 0;
}

int DbfWriteAt(uint16_t h, uint32_t offset, const void* buf, uint32_t count) {
  const DbfFileOps& f = DbfFiles();
  for (ReadAhead& a : g_ahead) {
    if (!a.used) continue;
    if (a.handle != h) {
      a.bytes.clear();
      continue;
    }
    // The kept bytes take what is written over them; a write past them
    // keeps them as they are (the file only grows there).
    uint64_t from = std::max<uint64_t>(offset, a.start);
    uint64_t to = std::min<uint64_t>(uint64_t(offset) + count, uint64_t(a.start) + a.bytes.size());
    if (from < to)
      std::memcpy(a.bytes.data() + (from - a.start), static_cast<const uint8_t*>(buf) + (from - offset), to - from);
    a.next = kNoOffset;
  }
  uint32_t pos = 0;
  if (offset > 0x7FFFFFFFu) return kWriteFault;
  int rc = f.seek(h, int32_t(offset), 0, &pos);
  if (rc != 0) return rc;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  while (count > 0) {
    uint16_t n = uint16_t(std::min<uint32_t>(count, 0xFFF0u));
    uint16_t done = 0;
    rc = f.write(h, p, n, &done);
    if (rc != 0 || done != n) {
      // What reached the file is not known: keep nothing of it.
      if (ReadAhead* a = AheadOf(h, false)) a->bytes.clear();
      return rc != 0 ? rc : kWriteFault;
    }
    p += n;
    count -= n;
  }
  return 0;
}

int64_t DbfFileSize(uint16_t h) {
  uint32_t pos = 0;
  if (DbfFiles().seek(h, 0, 2, &pos) != 0) return -1;
  return pos;
}

int DbfTruncate(uint16_t h, uint32_t size) {
  for (ReadAhead& a : g_ahead)
    if (a.used) a.bytes.clear();
  const DbfFileOps& f = DbfFiles();
  uint32_t pos = 0;
  int rc = f.seek(h, int32_t(size), 0, &pos);
  if (rc != 0) return rc;
  uint16_t done = 0;
  return f.write(h, "", 0, &done);
}
