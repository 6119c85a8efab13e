// ems.bin: handle table, names, page allocation (see ems_store.h for the
// layout and the invariants).
#include "platform/ems/ems_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Both globals are set together by a successful EmsStoreOpen and cleared together by
// EmsStoreClose, so testing g_meta alone tells whether the store is open. Handle records and the
// page index are read and written in place through this mapping, while page contents are reached
// through the descriptor. Each open handle owns a run of consecutive page-index entries (first,
// pages), and each entry holds the number of a page in the file. The runs of all handles fill
// entries 0 to used - 1 without gaps; allocation appends a run and freeing closes the hole.
int g_fd = -1;
uint8_t* g_meta = nullptr;  // the first kEmsDataOffset bytes of ems.bin, shared

EmsFileHeader* Header() { return reinterpret_cast<EmsFileHeader*>(g_meta); }
EmsHandleRec* Rec(uint16_t handle) { return reinterpret_cast<EmsHandleRec*>(g_meta + kEmsHandleTableOffset) + handle; }
Le16* PageIndex() { return reinterpret_cast<Le16*>(g_meta + kEmsPageIndexOffset); }

// Null covers three cases: store not open, number out of range, handle closed. Callers that must
// tell the first from the others look at g_meta afterwards.
EmsHandleRec* OpenRec(uint16_t handle) {
  if (!g_meta || handle >= kEmsMaxHandles) return nullptr;
  EmsHandleRec* r = Rec(handle);
  return r->open ? r : nullptr;
}

bool NameEmpty(const char* name) {
  for (int i = 0; i < kEmsNameSize; ++i)
    if (name[i]) return false;
  return true;
}

// Zero-fills one page of the file: a hole where the file system can punch
// one, written zeros elsewhere.
int ZeroPage(uint16_t page) {
  off_t off = off_t(kEmsDataOffset) + off_t(page) * kEmsPageSize;
  // PUNCH_HOLE is only accepted together with KEEP_SIZE. Any failure, whatever its cause, falls
  // through to writing zeros.
  if (fallocate(g_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off, kEmsPageSize) == 0) return 0;
  static const uint8_t zeros[kEmsPageSize] = {};
  return pwrite(g_fd, zeros, kEmsPageSize, off) == ssize_t(kEmsPageSize) ? 0 : -EIO;
}

}  // namespace

// Truncates an existing file, so nothing may still have its pages mapped: EmsBoot calls
// EmsProcessDrop first. The new store is not left open; EmsStoreOpen does that.
int EmsStoreFormat(const std::string& path, uint16_t pages) {
  if (pages == 0 || pages > kEmsMaxPages) return -EINVAL;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  std::vector<uint8_t> meta(kEmsDataOffset, 0);
  auto* h = reinterpret_cast<EmsFileHeader*>(meta.data());
  std::memcpy(h->magic, kEmsFileMagic, sizeof h->magic);
  h->version = kEmsFileVersion;
  h->total_pages = pages;
  h->handles = kEmsMaxHandles;
  h->used = 0;
  // Handle 0 starts open with no pages, which EmsAllocate and EmsStoreCheck rely on.
  reinterpret_cast<EmsHandleRec*>(meta.data() + kEmsHandleTableOffset)[0].open = 1;
  int rc = 0;
  if (pwrite(fd, meta.data(), meta.size(), 0) != ssize_t(meta.size()))
    rc = -EIO;
  else if (ftruncate(fd, off_t(kEmsDataOffset) + off_t(pages) * kEmsPageSize) != 0)
    rc = -errno;
  close(fd);
  return rc;
}

// Returns 0 or a negative errno; a file with a wrong header or too short gives -EINVAL. The
// globals change only after every step has succeeded, so a failure leaves the store closed.
int EmsStoreOpen(const std::string& path) {
  EmsStoreClose();
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -errno;
  EmsFileHeader h;
  if (pread(fd, &h, sizeof h, 0) != ssize_t(sizeof h) || std::memcmp(h.magic, kEmsFileMagic, sizeof h.magic) != 0 ||
      h.version != kEmsFileVersion || h.handles != kEmsMaxHandles || h.total_pages == 0 ||
      h.total_pages > kEmsMaxPages ||
      lseek(fd, 0, SEEK_END) < off_t(kEmsDataOffset) + off_t(h.total_pages) * kEmsPageSize) {
    close(fd);
    return -EINVAL;
  }
  // MAP_SHARED makes table changes visible to other processes that map the same file.
  void* p = mmap(nullptr, kEmsDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int e = errno;
    close(fd);
    return -e;
  }
  g_fd = fd;
  g_meta = static_cast<uint8_t*>(p);
  return 0;
}

void EmsStoreClose() {
  if (g_meta) munmap(g_meta, kEmsDataOffset);
  if (g_fd >= 0) close(g_fd);
  g_meta = nullptr;
  g_fd = -1;
}

bool EmsStoreIsOpen() { return g_meta != nullptr; }
int EmsStoreFd() { return g_fd; }

// The record lies in the shared mapping: it changes with later calls and dangles after
// EmsStoreClose.
const EmsHandleRec* EmsStoreHandle(uint16_t handle) { return OpenRec(handle); }

// Checks nothing: the store must be open, the handle valid and logical below its pages. With first
// = 3, logical = 1 and index entry 4 holding page 6, the result is kEmsDataOffset + 98304.
uint64_t EmsStorePageOffset(uint16_t handle, uint16_t logical) {
  const EmsHandleRec* r = Rec(handle);
  uint16_t page = PageIndex()[r->first + logical];
  return uint64_t(kEmsDataOffset) + uint64_t(page) * kEmsPageSize;
}

uint8_t EmsPageCounts(uint16_t* total, uint16_t* free) {
  if (!g_meta) return kEmsSoftwareError;
  *total = Header()->total_pages;
  *free = uint16_t(Header()->total_pages - Header()->used);
  return kEmsOk;
}

uint8_t EmsAllocate(uint16_t pages, uint16_t* handle) {
  if (!g_meta) return kEmsSoftwareError;
  EmsFileHeader* h = Header();
  if (pages == 0) return kEmsZeroPages;
  if (pages > h->total_pages) return kEmsMoreThanTotal;
  if (pages > h->total_pages - h->used) return kEmsMoreThanFree;
  uint16_t n = 1;
  while (n < kEmsMaxHandles && Rec(n)->open) ++n;
  if (n == kEmsMaxHandles) return kEmsNoHandles;

  // The index is the only record of which pages are in use, so the free ones are found by marking
  // those it lists. With 8 pages and an index of 0, 1, 4, a request for 2 appends pages 2 and 3,
  // giving first = 3 and used = 5.
  std::vector<bool> taken(h->total_pages, false);
  for (uint16_t i = 0; i < h->used; ++i) taken[PageIndex()[i]] = true;
  uint16_t first = h->used;
  uint16_t next = first;
  for (uint16_t page = 0; page < h->total_pages && next < first + pages; ++page) {
    if (taken[page]) continue;
    // Failing here leaves the store as it was, because entries from used upward have no meaning
    // until used is raised below.
    if (ZeroPage(page) != 0) return kEmsSoftwareError;
    PageIndex()[next++] = page;
  }
  EmsHandleRec* r = Rec(n);
  std::memset(r, 0, sizeof *r);
  r->pages = pages;
  r->first = first;
  r->open = 1;
  h->used = uint16_t(first + pages);
  *handle = n;
  return kEmsOk;
}

// Only updates the tables. EmsFree must first clear the registers and window that show the handle,
// as they are found through this record. Page contents stay until EmsAllocate zeroes them.
uint8_t EmsStoreFree(uint16_t handle) {
  EmsHandleRec* r = OpenRec(handle);
  if (!r) return g_meta ? kEmsBadHandle : kEmsSoftwareError;
  if (handle == 0) {
    std::memset(r->name, 0, sizeof r->name);
    return kEmsOk;
  }
  EmsFileHeader* h = Header();
  uint16_t first = r->first, pages = r->pages, end = uint16_t(first + pages);
  if (pages) {
    // Closes the gap. With runs 0-1, 2-4 and 5, freeing the middle one moves entry 5 to 2, lowers
    // that handle's first from 5 to 2 and used from 6 to 3.
    std::memmove(PageIndex() + first, PageIndex() + end, size_t(h->used - end) * sizeof(Le16));
    for (uint16_t n = 0; n < kEmsMaxHandles; ++n) {
      EmsHandleRec* o = Rec(n);
      if (o != r && o->open && o->first >= end) o->first = uint16_t(o->first - pages);
    }
    h->used = uint16_t(h->used - pages);
  }
  // Clears the whole record, not just open, as EmsStoreCheck demands of closed handles.
  std::memset(r, 0, sizeof *r);
  return kEmsOk;
}

// Records the window only; EmsSetPhysical then calls ShowWindow, which reads it from here. A
// negative window removes the physical address.
void EmsStoreSetWindow(uint16_t handle, int window) {
  EmsHandleRec* r = OpenRec(handle);
  if (!r) return;
  if (window < 0) {
    r->flags = uint8_t(r->flags & ~kEmsHandlePhysical);
    r->window = 0;
  } else {
    r->flags = uint8_t(r->flags | kEmsHandlePhysical);
    r->window = uint16_t(window);
  }
}

uint16_t EmsOpenHandles() {
  if (!g_meta) return 0;
  uint16_t count = 0;
  for (uint16_t n = 0; n < kEmsMaxHandles; ++n) count = uint16_t(count + (Rec(n)->open ? 1 : 0));
  return count;
}

uint8_t EmsHandlePages(uint16_t handle, uint16_t* pages) {
  const EmsHandleRec* r = OpenRec(handle);
  if (!r) return g_meta ? kEmsBadHandle : kEmsSoftwareError;
  *pages = r->pages;
  return kEmsOk;
}

uint16_t EmsAllHandlePages(EmsHandlePagesRow* rows) {
  uint16_t count = 0;
  for (uint16_t n = 0; g_meta && n < kEmsMaxHandles; ++n) {
    if (!Rec(n)->open) continue;
    rows[count].handle = n;
    rows[count].pages = Rec(n)->pages;
    ++count;
  }
  return count;
}

uint8_t EmsGetName(uint16_t handle, char name[kEmsNameSize]) {
  const EmsHandleRec* r = OpenRec(handle);
  if (!r) return g_meta ? kEmsBadHandle : kEmsSoftwareError;
  std::memcpy(name, r->name, kEmsNameSize);
  return kEmsOk;
}

uint8_t EmsSetName(uint16_t handle, const char name[kEmsNameSize]) {
  EmsHandleRec* r = OpenRec(handle);
  if (!r) return g_meta ? kEmsBadHandle : kEmsSoftwareError;
  // The empty name may be shared by many handles, so it skips the duplicate search. Giving a
  // handle the name it already has succeeds, since its own record is passed over.
  if (!NameEmpty(name)) {
    for (uint16_t n = 0; n < kEmsMaxHandles; ++n) {
      const EmsHandleRec* o = Rec(n);
      if (o != r && o->open && std::memcmp(o->name, name, kEmsNameSize) == 0) return kEmsNameExists;
    }
  }
  std::memcpy(r->name, name, kEmsNameSize);
  return kEmsOk;
}

uint8_t EmsSearchName(const char name[kEmsNameSize], uint16_t* handle) {
  if (!g_meta) return kEmsSoftwareError;
  if (NameEmpty(name)) return kEmsNameExists;
  for (uint16_t n = 0; n < kEmsMaxHandles; ++n) {
    const EmsHandleRec* o = Rec(n);
    if (o->open && std::memcmp(o->name, name, kEmsNameSize) == 0) {
      *handle = n;
      return kEmsOk;
    }
  }
  return kEmsNameNotFound;
}

std::string EmsStoreCheck() {
  if (!g_meta) return "";
  const EmsFileHeader* h = Header();
  // Comes first because the vectors below are sized by these counts.
  if (h->used > h->total_pages) return "more pages in use than the machine has";
  if (!Rec(0)->open || Rec(0)->pages != 0) return "the system handle is closed or has pages";
  std::vector<int> owner(h->used, -1);
  std::vector<bool> seen(h->total_pages, false);
  std::vector<std::pair<uint32_t, uint32_t>> windows;
  static const EmsHandleRec kClosed = {};
  for (uint16_t n = 0; n < kEmsMaxHandles; ++n) {
    const EmsHandleRec* r = Rec(n);
    if (!r->open) {
      if (std::memcmp(r, &kClosed, sizeof *r) != 0) return "a closed handle record is not cleared";
      continue;
    }
    // Must precede the loop, which indexes owner by the run.
    if (uint32_t(r->first) + r->pages > h->used) return "a handle's run leaves the page index";
    for (uint32_t i = r->first; i < uint32_t(r->first) + r->pages; ++i) {
      if (owner[i] >= 0) return "two handles share a page-index entry";
      owner[i] = n;
    }
    if (!NameEmpty(r->name)) {
      for (uint16_t m = 0; m < n; ++m)
        if (Rec(m)->open && std::memcmp(Rec(m)->name, r->name, kEmsNameSize) == 0)
          return "two handles have the same name";
    }
    if (r->flags & kEmsHandlePhysical) {
      uint32_t lo = kEmsPhysicalBase + uint32_t(r->window) * kEmsPageSize;
      uint32_t hi = lo + uint32_t(r->pages) * kEmsPageSize;
      if (hi > kEmsPhysicalEnd) return "a physical window leaves extended memory";
      // Ranges are half-open, so touching windows pass: two pages at window 0 end at 808000h,
      // where window 2 may begin.
      for (auto& w : windows)
        if (lo < w.second && w.first < hi) return "two physical windows overlap";
      windows.emplace_back(lo, hi);
    }
  }
  // Together with the sharing test above, this proves that the runs cover the used index exactly
  // once.
  for (uint16_t i = 0; i < h->used; ++i) {
    if (owner[i] < 0) return "a page-index entry belongs to no handle";
    uint16_t page = PageIndex()[i];
    if (page >= h->total_pages) return "a page-index entry names a page beyond the end";
    if (seen[page]) return "a page belongs to two logical pages";
    seen[page] = true;
  }
  return "";
}
