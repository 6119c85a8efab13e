#include "platform/dbf/dbf_file.h"

#include <algorithm>

namespace {
const DbfFileOps* g_ops = nullptr;
constexpr int kReadFault = 0x1E;
constexpr int kWriteFault = 0x1D;
}  // namespace

const DbfFileOps& DbfFiles() { return g_ops ? *g_ops : DbfDosFileOps(); }

const DbfFileOps* DbfSetFileOps(const DbfFileOps* ops) {
  const DbfFileOps* old = g_ops ? g_ops : &DbfDosFileOps();
  g_ops = ops;
  return old;
}

int DbfReadAt(uint16_t h, uint32_t offset, void* buf, uint32_t count) {
  const DbfFileOps& f = DbfFiles();
  uint32_t pos = 0;
  if (offset > 0x7FFFFFFFu) return kReadFault;
  int rc = f.seek(h, int32_t(offset), 0, &pos);
  if (rc != 0) return rc;
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (count > 0) {
    uint16_t n = uint16_t(std::min<uint32_t>(count, 0xFFF0u));
    uint16_t done = 0;
    rc = f.read(h, p, n, &done);
    if (rc != 0) return rc;
    if (done != n) return kReadFault;
    p += n;
    count -= n;
  }
  return 0;
}

int DbfWriteAt(uint16_t h, uint32_t offset, const void* buf, uint32_t count) {
  const DbfFileOps& f = DbfFiles();
  uint32_t pos = 0;
  if (offset > 0x7FFFFFFFu) return kWriteFault;
  int rc = f.seek(h, int32_t(offset), 0, &pos);
  if (rc != 0) return rc;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  while (count > 0) {
    uint16_t n = uint16_t(std::min<uint32_t>(count, 0xFFF0u));
    uint16_t done = 0;
    rc = f.write(h, p, n, &done);
    if (rc != 0) return rc;
    if (done != n) return kWriteFault;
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
  const DbfFileOps& f = DbfFiles();
  uint32_t pos = 0;
  int rc = f.seek(h, int32_t(size), 0, &pos);
  if (rc != 0) return rc;
  uint16_t done = 0;
  return f.write(h, "", 0, &done);
}
