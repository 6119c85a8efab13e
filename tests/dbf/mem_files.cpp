/*
 * Serves the file calls of the DOS from byte vectors in a store the caller owns. MemFilesBegin
 * keeps a pointer to the store, frees the handles and installs kOps; MemFilesEnd puts the former
 * procedures back. In between, a handle holds an upper-case name and a position, and reads and
 * writes look the bytes up by name. The two calls come in pairs without nesting, since one former
 * set is remembered, and the store must outlive the pair.
 */
#include "tests/dbf/mem_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

struct Handle {
  bool used = false;
  std::string name;
  uint32_t pos = 0;
  bool write = false;
};

MemFiles* g_store = nullptr;
Handle g_handles[64];
const DbfFileOps* g_previous = nullptr;

std::string Key(const char* path) {
  std::string k;
  for (const char* p = path; *p; ++p) k += char(toupper(static_cast<unsigned char>(*p)));
  return k;
}

size_t Used() {
  size_t n = 0;
  for (auto& [name, bytes] : g_store->files) n += bytes.size();
  return n;
}

int NewHandle(const std::string& name, bool write, uint16_t* h) {
  for (uint16_t i = 0; i < 64; ++i) {
    if (!g_handles[i].used) {
      g_handles[i] = Handle{true, name, 0, write};
      *h = uint16_t(i + 5);
      return 0;
    }
  }
  // DOS code 4, too many open files, once the 64 handles are taken.
  return 4;
}

Handle* Get(uint16_t h) {
  if (h < 5 || h >= 69 || !g_handles[h - 5].used) return nullptr;
  return &g_handles[h - 5];
}

int Open(const char* path, bool write, uint16_t* h) {
  std::string k = Key(path);
  if (!g_store->files.count(k)) return 2;
  return NewHandle(k, write, h);
}

int Create(const char* path, uint16_t* h) {
  std::string k = Key(path);
  g_store->files[k].clear();
  return NewHandle(k, true, h);
}

int Read(uint16_t h, void* buf, uint16_t count, uint16_t* done) {
  Handle* f = Get(h);
  if (!f) return 6;
  const std::vector<uint8_t>& b = g_store->files[f->name];
  size_t n = f->pos >= b.size() ? 0 : std::min<size_t>(count, b.size() - f->pos);
  if (n) memcpy(buf, b.data() + f->pos, n);
  f->pos += uint32_t(n);
  *done = uint16_t(n);
  return 0;
}

int Write(uint16_t h, const void* buf, uint16_t count, uint16_t* done) {
  Handle* f = Get(h);
  if (!f) return 6;
  if (!f->write) return 5;
  std::vector<uint8_t>& b = g_store->files[f->name];
  // As in DOS, writing zero bytes sets the file's length to the position.
  if (count == 0) {
    b.resize(f->pos);
    *done = 0;
    return 0;
  }
  size_t end = size_t(f->pos) + count;
  size_t grow = end > b.size() ? end - b.size() : 0;
  size_t room = g_store->capacity > Used() ? g_store->capacity - Used() : 0;
  size_t n = count;
  // A full disk shows as a short count with a result of 0. With room for 10, a write of 85 bytes
  // that grows the file by 84 stores 85 - 74 = 11.
  if (grow > room) n = count - (grow - room);
  if (f->pos + n > b.size()) b.resize(f->pos + n, 0);
  memcpy(b.data() + f->pos, buf, n);
  f->pos += uint32_t(n);
  *done = uint16_t(n);
  return 0;
}

int Seek(uint16_t h, int32_t offset, uint8_t whence, uint32_t* pos) {
  Handle* f = Get(h);
  if (!f) return 6;
  int64_t base = whence == 0 ? 0 : whence == 1 ? f->pos : int64_t(g_store->files[f->name].size());
  int64_t p = base + offset;
  // Seeking past the end is allowed; before the start gives DOS code 0x19.
  if (p < 0) return 0x19;
  f->pos = uint32_t(p);
  *pos = f->pos;
  return 0;
}

int Close(uint16_t h) {
  Handle* f = Get(h);
  if (!f) return 6;
  f->used = false;
  return 0;
}

void Today(int* y, int* m, int* d) {
  *y = g_store->year;
  *m = g_store->month;
  *d = g_store->day;
}

const DbfFileOps kOps = {Open, Create, Read, Write, Seek, Close, Today};

}  // namespace

void MemFilesBegin(MemFiles* store) {
  g_store = store;
  for (Handle& h : g_handles) h = Handle{};
  g_previous = DbfSetFileOps(&kOps);
}

void MemFilesEnd() {
  DbfSetFileOps(g_previous);
  g_store = nullptr;
}
