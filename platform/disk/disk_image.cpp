/*
 * Performs raw sector I/O on image files and converts between linear sector numbers and cylinder,
 * head and sector. Sector calls become byte ranges, the byte-level pair checks these against the
 * geometry, and FullIo then moves the data with positioned calls, so no shared file offset
 * matters. The limit comes from the geometry and not from the file's length, as the file may be
 * longer. Two process-wide counters are touched by checked writes: the generation that tells
 * caches to reload, and the countdown to a simulated crash.
 */
#include "platform/disk/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRecordMagic[8] = {'N', 'K', 'D', 'I', 'S', 'K', 'G', 'M'};
uint64_t g_generation = 1;
uint64_t g_crash_countdown = 0;

// Loops because pread and pwrite may move fewer bytes than asked or be interrupted by a signal. A
// transfer of 0 bytes, such as a read at end of file, becomes -EIO, as retrying it would loop
// forever. On an error, the part already moved stays moved.
int FullIo(bool write, int fd, uint64_t off, uint64_t len, void* buf) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    ssize_t n = write ? pwrite(fd, p, len, off_t(off)) : pread(fd, p, len, off_t(off));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -EIO;
    p += n;
    off += uint64_t(n);
    len -= uint64_t(n);
  }
  return 0;
}

}  // namespace

uint32_t GeometrySectors(const DiskGeometry& g) {
  // Widening the first factor keeps the product unsigned; the largest accepted geometry, 1024 x
  // 255 x 63, gives 16450560 and fits easily.
  return uint32_t(g.cylinders) * g.heads * g.sectors;
}

std::string GeometryCheck(const DiskGeometry& g) {
  if (g.cylinders == 0 || g.cylinders > kMaxCylinders) return "cylinders must be 1-1024";
  if (g.heads == 0) return "heads must be 1-255";
  if (g.sectors == 0 || g.sectors > kMaxSectorsPerTrack) return "sectors per track must be 1-63";
  if (g.sector_size != 512 && g.sector_size != 1024) return "sector size must be 512 or 1024";
  return "";
}

bool GeometryParse(const std::string& text, DiskGeometry* out) {
  unsigned c = 0, h = 0, s = 0, size = 512;
  char tail = 0;
  // The extra %c catches text after a fourth number: it would make n 5, which is refused. With
  // three numbers, size keeps its preset of 512.
  int n = std::sscanf(text.c_str(), "%u/%u/%u/%u%c", &c, &h, &s, &size, &tail);
  if (n != 3 && n != 4) return false;
  // Must precede the narrowing casts below, or 65537 cylinders would turn into 1 and pass
  // GeometryCheck.
  if (c > 0xFFFF || h > 0xFF || s > 0xFF || size > 0xFFFF) return false;
  DiskGeometry g{uint16_t(c), uint8_t(h), uint8_t(s), uint16_t(size)};
  if (!GeometryCheck(g).empty()) return false;
  *out = g;
  return true;
}

bool ChsFromLba(const DiskGeometry& g, uint32_t lba, ChsAddress* out) {
  if (lba >= GeometrySectors(g)) return false;
  uint32_t per_cyl = uint32_t(g.heads) * g.sectors;
  out->cylinder = uint16_t(lba / per_cyl);
  // With 4 heads and 17 sectors a cylinder holds 68 sectors, so LBA 100 is cylinder 1 with 32 left
  // over: head 1, sector 16.
  uint32_t rem = lba % per_cyl;
  out->head = uint8_t(rem / g.sectors);
  out->sector = uint8_t(rem % g.sectors + 1);
  return true;
}

bool LbaFromChs(const DiskGeometry& g, const ChsAddress& chs, uint32_t* lba) {
  if (chs.sector == 0 || chs.sector > g.sectors || chs.head >= g.heads || chs.cylinder >= g.cylinders)
    return false;
  *lba = (uint32_t(chs.cylinder) * g.heads + chs.head) * g.sectors + chs.sector - 1;
  return true;
}

void ChsPack(const DiskGeometry& g, uint32_t lba, uint8_t out[3]) {
  ChsAddress a;
  if (!ChsFromLba(g, lba, &a) || a.cylinder > 1023) a = ChsAddress{1023, uint8_t(g.heads - 1), g.sectors};
  out[0] = a.head;
  // Cylinder 300 (12Ch) with sector 5 gives 45h here, bit 8 of the cylinder landing in bit 6, and
  // 2Ch in the next byte.
  out[1] = uint8_t((a.sector & 0x3F) | ((a.cylinder >> 2) & 0xC0));
  out[2] = uint8_t(a.cylinder);
}

// Checks nothing against a geometry: the sector in the field must be at least 1, since 1 is
// subtracted, and the caller must compare the result with the disk's size.
uint32_t ChsUnpack(uint8_t heads, uint8_t sectors, const uint8_t in[3]) {
  uint32_t cyl = in[2] | (uint32_t(in[1] & 0xC0) << 2);
  uint32_t sec = in[1] & 0x3F;
  return (cyl * heads + in[0]) * sectors + sec - 1;
}

int DiskImageCreate(const std::string& path, const DiskGeometry& g) {
  if (!GeometryCheck(g).empty()) return -EINVAL;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  const uint64_t size = uint64_t(GeometrySectors(g)) * g.sector_size;
  DiskGeometryRecord rec{};
  std::memcpy(rec.magic, kRecordMagic, sizeof rec.magic);
  rec.cylinders = g.cylinders;
  rec.heads = g.heads;
  rec.sectors = g.sectors;
  rec.sector_size = g.sector_size;
  int rc = 0;
  // Extending the emptied file makes all its sectors read as zeros without writing them; the
  // record then goes right behind the last one.
  if (ftruncate(fd, off_t(size)) != 0) rc = -errno;
  if (rc == 0) rc = FullIo(true, fd, size, sizeof rec, &rec);
  ::close(fd);
  return rc;
}

bool DiskImageRecordedGeometry(const std::string& path, DiskGeometry* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  DiskGeometryRecord rec;
  bool ok = fstat(fd, &st) == 0 && uint64_t(st.st_size) > sizeof rec &&
            FullIo(false, fd, uint64_t(st.st_size) - sizeof rec, sizeof rec, &rec) == 0;
  ::close(fd);
  if (!ok || std::memcmp(rec.magic, kRecordMagic, sizeof rec.magic) != 0) return false;
  DiskGeometry g{rec.cylinders, rec.heads, rec.sectors, rec.sector_size};
  // The magic alone does not suffice: the recorded geometry must be usable and account for the
  // file's length to the byte.
  if (!GeometryCheck(g).empty() || uint64_t(GeometrySectors(g)) * g.sector_size + sizeof rec != uint64_t(st.st_size))
    return false;
  *out = g;
  return true;
}

int DiskImageOpen(const std::string& path, const DiskGeometry& g, bool writable, DiskImage* out) {
  if (!GeometryCheck(g).empty()) return -EINVAL;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  // Only a file that is too short is refused, which leaves room for the geometry record or other
  // trailing bytes.
  if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < uint64_t(GeometrySectors(g)) * g.sector_size) {
    ::close(fd);
    return -EINVAL;
  }
  // Filled only on success, so after an error the caller's image is as it was.
  out->fd = fd;
  out->path = path;
  out->geo = g;
  out->writable = writable;
  return 0;
}

void DiskImageClose(DiskImage* img) {
  if (img->fd >= 0) ::close(img->fd);
  img->fd = -1;
}

int DiskImageReadBytes(const DiskImage& img, uint64_t off, uint64_t len, void* buf) {
  uint64_t size = uint64_t(GeometrySectors(img.geo)) * img.geo.sector_size;
  if (img.fd < 0) return -EBADF;
  // Comparing len with size - off, after off is known to be within size, avoids a sum that could
  // wrap.
  if (off > size || len > size - off) return -ERANGE;
  return FullIo(false, img.fd, off, len, buf);
}

int DiskImageWriteBytes(const DiskImage& img, uint64_t off, uint64_t len, const void* buf) {
  uint64_t size = uint64_t(GeometrySectors(img.geo)) * img.geo.sector_size;
  if (img.fd < 0) return -EBADF;
  if (!img.writable) return -EROFS;
  if (off > size || len > size - off) return -ERANGE;
  // Refused writes returned above and do not count. With a countdown of 1 the very next accepted
  // write ends the process before any byte of it is stored.
  if (g_crash_countdown != 0 && --g_crash_countdown == 0) _exit(kDiskCrashExit);
  // Raised before the I/O, so that a write failing halfway still makes caches read again.
  ++g_generation;
  return FullIo(true, img.fd, off, len, const_cast<void*>(buf));
}

int DiskImageRead(const DiskImage& img, uint32_t lba, uint32_t count, void* buf) {
  return DiskImageReadBytes(img, uint64_t(lba) * img.geo.sector_size, uint64_t(count) * img.geo.sector_size, buf);
}

int DiskImageWrite(const DiskImage& img, uint32_t lba, uint32_t count, const void* buf) {
  return DiskImageWriteBytes(img, uint64_t(lba) * img.geo.sector_size, uint64_t(count) * img.geo.sector_size, buf);
}

void DiskImageCrashAfterWrites(uint64_t n) { g_crash_countdown = n; }

uint64_t DiskWriteGeneration() { return g_generation; }
void DiskBumpGeneration() { ++g_generation; }
