// The screen-save store's disk back end: the swap file, a file of whole
// 16 KB pages (page k at byte k x 16384) in the TMP directory.
//
// Definitions:
//   free chain  the free pages, linked through their first word from the
//               head to the tail; the tail's word is never followed.
//   save chain  the pages of one save in allocation order: each page's
//               first word names the next (it held the next free page when
//               the page was taken).
//
// Invariants:
//   1. The free chain always holds at least one page once the file exists
//      (a page is taken only while two or more are free).
//   2. The file is made by exclusive creation and used through that one
//      handle until it is closed and deleted: a link or another file put
//      under its name never receives its pages.
//   3. A disk save that cannot get all its pages gives back those it took
//      and fails; no entry is ever half-made.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/le.h"
#include "ui/mn_save_parts.h"
#include "ui/tk_error.h"

namespace {

struct Swap {
  bool open = false;
  uint16_t file = 0;
  uint8_t* buffer = nullptr;
  int16_t total = 0, free = 0, head = 0, tail = 0;
  char opened[kShTkSwapDirMax + 16] = {};  // the path created, for the delete
};
Swap g;
char g_dir[kShTkSwapDirMax + 1] = {};
bool g_dir_set = false;
char g_name[13] = "$TAVREN$.SAV";
char g_path[kShTkSwapDirMax + 16] = {};

bool Seek(int16_t page, uint32_t offset) {
  uint32_t pos;
  return DosSeek(g.file, int32_t(uint32_t(uint16_t(page)) * kMnPageSize + offset), 0, &pos) == 0;
}

bool WriteAt(int16_t page, uint32_t offset, const void* data, uint16_t n) {
  uint16_t done = 0;
  return Seek(page, offset) && DosWrite(g.file, data, n, &done) == 0 && done == n;
}

bool ReadAt(int16_t page, uint32_t offset, void* data, uint16_t n) {
  uint16_t done = 0;
  return Seek(page, offset) && DosRead(g.file, data, n, &done) == 0 && done == n;
}

bool WriteWord(int16_t page, int16_t value) {
  uint8_t w[2];
  Put16(w, uint16_t(value));
  return WriteAt(page, 0, w, 2);
}

bool ReadWord(int16_t page, int16_t* value) {
  uint8_t w[2];
  if (!ReadAt(page, 0, w, 2)) return false;
  *value = int16_t(Get16(w));
  return true;
}

// Appends pages first..first+n-1, page k naming k + 1. The page buffer is
// left alone: a save may be growing the file with its band in it.
bool AppendPages(int16_t first, int n) {
  std::vector<uint8_t> page(kMnPageSize);
  for (int i = 0; i < n; ++i) {
    Put16(page.data(), uint16_t(first + i + 1));
    if (!WriteAt(int16_t(first + i), 0, page.data(), uint16_t(kMnPageSize))) return false;
  }
  return true;
}

// Links `page` behind the tail of the free chain.
bool LinkFree(int16_t page) {
  if (!WriteWord(g.tail, page)) return false;
  g.tail = page;
  ++g.free;
  return true;
}

// The file, made new: an old file of that name (one a program left behind
// when it did not end in order) is removed first; a name that cannot be
// removed, or that is taken again before the creation, is refused.
int CreateExclusive(const char* path, uint16_t* file) {
  int rc = DosCreateNew(path, 0, file);
  if (rc == 0x50 && DosDelete(path) == 0) rc = DosCreateNew(path, 0, file);
  return rc;
}

uint16_t Io() {
  TkSetLastError(kTkErrSwapIo);
  return kTkErrSwapIo;
}

}  // namespace

void ShTkSetSwapDir(const char* dir) {
  g_dir_set = dir != nullptr && std::strlen(dir) <= size_t(kShTkSwapDirMax);
  if (g_dir_set) std::strcpy(g_dir, dir);
}

void ShTkSetSwapName(const char* name) {
  if (name && *name && std::strlen(name) < sizeof g_name) std::strcpy(g_name, name);
}

const char* ShTkSwapPath() {
  const char* dir = g_dir_set ? g_dir : DosGetEnv("TMP");
  if (!dir) dir = "";
  size_t d = std::strlen(dir);
  if (d > size_t(kShTkSwapDirMax)) return nullptr;
  std::strcpy(g_path, dir);
  if (d > 0 && dir[d - 1] != '\\') std::strcat(g_path, "\\");
  std::strcat(g_path, g_name);
  return g_path;
}

uint16_t ShTkSwapOpen(int n) {
  if (!(MnGetSaveOptions() & kMnSaveDisk)) return 0;
  if (g.open) return 0;
  MnSaveOptionsClear(kMnSaveDisk);
  if (!g.buffer) {
    g.buffer = DosFaultHit(kDosFaultAlloc) ? nullptr : static_cast<uint8_t*>(std::malloc(kMnPageSize));
    if (!g.buffer) {
      TkSetLastError(kTkErrSaveNoMemory);
      return kTkErrSaveNoMemory;
    }
  }
  const char* path = ShTkSwapPath();
  if (!path || n <= 0 || CreateExclusive(path, &g.file) != 0) return Io();
  std::strcpy(g.opened, path);
  g.open = true;
  if (!AppendPages(0, n)) {
    ShTkSwapClose();
    return Io();
  }
  g.total = g.free = int16_t(n);
  g.head = 0;
  g.tail = int16_t(n - 1);
  MnSaveOptionsSet(kMnSaveDisk);
  return 0;
}

// The menu system's swap-file hook: the shell's open where the program
// carries the disk back end, nothing in the editor's build.
uint16_t MnOpenSwapFile(int n) { return (MnGetSaveBackEnds() & kMnSaveDisk) ? ShTkSwapOpen(n) : 0; }

uint16_t ShTkSwapGrow(int n) {
  if (!g.open) {
    TkSetLastError(kTkErrSwapGrow);
    return kTkErrSwapGrow;
  }
  if (g.total + n > 0x7FFF || !WriteWord(g.tail, g.total) || !AppendPages(g.total, n)) return Io();
  g.free = int16_t(g.free + n);
  g.total = int16_t(g.total + n);
  g.tail = int16_t(g.total - 1);
  return 0;
}

int16_t ShTkSwapPageAlloc() {
  if (!g.open) ShTkSwapOpen(4);
  if (!g.open) return -1;
  if (g.free < 2 && ShTkSwapGrow(4) != 0) return -1;
  int16_t page = g.head, next;
  if (!ReadWord(page, &next)) return Io(), int16_t(-1);
  Put16(g.buffer, uint16_t(next));
  if (!WriteAt(page, 0, g.buffer, uint16_t(kMnPageSize))) return Io(), int16_t(-1);
  g.head = next;
  --g.free;
  return page;
}

int16_t ShTkSwapPageRead(int16_t page, int release) {
  if (!g.open) {
    TkSetLastError(kTkErrSwapNotOpen);
    return -1;
  }
  if (release && !LinkFree(page)) return Io(), int16_t(-1);
  if (!ReadAt(page, 0, g.buffer, uint16_t(kMnPageSize))) return Io(), int16_t(-1);
  return int16_t(Get16(g.buffer));
}

int16_t ShTkSwapPageFree(int16_t page) {
  if (!g.open) {
    TkSetLastError(kTkErrSwapNotOpen);
    return -1;
  }
  int16_t next;
  if (!ReadWord(page, &next) || !LinkFree(page)) return Io(), int16_t(-1);
  return next;
}

uint8_t* ShTkSwapBuffer() { return g.buffer; }

ShTkSwapState ShTkSwapInfo() { return ShTkSwapState{g.open, g.total, g.free, g.head, g.tail}; }

void ShTkSwapClose() {
  if (g.open) {
    DosClose(g.file);
    DosDelete(g.opened);
  }
  std::free(g.buffer);
  g = Swap{};
}

int16_t ShTkDiskSave(const GfxRect& rect) {
  if (!g.open) ShTkSwapOpen(10);
  if (!g.open) return -1;
  int16_t h = MnSaveSlotAlloc();
  if (h < 0) {
    TkSetLastError(kTkErrSaveTableFull);
    return -1;
  }
  int16_t n = MnBandCount(rect);
  if (n <= 0) {
    TkSetLastError(kTkErrSaveNoMemory);
    return -1;
  }
  std::vector<int16_t> pages;
  for (int i = 0; i < n; ++i) {
    MnPutBand(g.buffer, MnBand(rect, n, i));
    int16_t page = ShTkSwapPageAlloc();
    if (page < 0) {
      for (int16_t p : pages) ShTkSwapPageFree(p);
      return -1;
    }
    pages.push_back(page);
  }
  MnSaveEntry* e = MnSaveEntryRef(h);
  *e = MnSaveEntry{};
  e->kind = kMnSaveDisk;
  e->bands = n;
  e->first_page = pages[0];
  return h;
}

namespace {

// Draws the bands of a disk save; the number not drawn.
int PutDiskBands(const MnSaveEntry& e, int dx, int dy, int release) {
  int16_t page = e.first_page;
  for (int i = 0; i < e.bands; ++i) {
    if (!g.open) {
      TkSetLastError(kTkErrSwapNotOpen);
      return e.bands - i;
    }
    int16_t next = ShTkSwapPageRead(page, release);  // page numbers are never negative
    if (next < 0) return e.bands - i;
    MnDrawBand(g.buffer, dx, dy);
    page = next;
  }
  return 0;
}

}  // namespace

void ShTkDiskRestore(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveDisk);
  if (!e) return;
  PutDiskBands(*e, dx, dy, 1);
  *e = MnSaveEntry{};
}

int ShTkDiskRedraw(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveDisk);
  return e ? PutDiskBands(*e, dx, dy, 0) : 0;
}

void ShTkDiskFree(int16_t handle) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveDisk);
  if (!e) return;
  int16_t page = e->first_page;
  for (int i = 0; i < e->bands && g.open && page >= 0; ++i) page = ShTkSwapPageFree(page);
  *e = MnSaveEntry{};
}
