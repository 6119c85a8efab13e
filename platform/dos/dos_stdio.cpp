// Streams over DOS handles (see dos_stdio.h).
//
// Design notes: reads go through a 512-byte buffer; the handle's position
// runs ahead of the stream's by the bytes still buffered. Writes go straight
// to the handle (the buffer is dropped first, moving the handle back to the
// stream's position), so nothing written can be lost in a buffer when a
// program ends without closing.
#include "platform/dos/dos_stdio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"

// Gives C-style streams over DOS handles. Reads go from DosFgetc through RawByte to Refill;
// DosFread and DosFgets are built on DosFgetc, so the text rules for CR LF and Ctrl-Z sit in one
// place. DosFputs and DosFprintf write through DosFwrite, which adds the CRs and passes the bytes
// to WriteRaw. DropBuffer must run before a write or a seek, because the handle is ahead of the
// stream while bytes are buffered.
struct DosFile {
  uint16_t handle;
  bool text;
  bool can_read, can_write, append;
  // eof holds until a DosFseek succeeds. No function here clears error, so DosFclose still reports
  // an early failure.
  bool eof, error;
  uint8_t buf[512];
  uint16_t len, off;  // buffered bytes and the next one to hand out
};

namespace {

int g_last_error = 0;

// False means either the end of the file or a failed read; only the error flag tells them apart.
bool Refill(DosFile* f) {
  f->off = f->len = 0;
  uint16_t done = 0;
  if (DosRead(f->handle, f->buf, sizeof(f->buf), &done) != 0) {
    f->error = true;
    return false;
  }
  f->len = done;
  return done > 0;
}

// Drops the read buffer, putting the handle back at the stream's position.
void DropBuffer(DosFile* f) {
  if (f->off < f->len) {
    uint32_t pos;
    // After a 512-byte read with 100 bytes handed out, this seeks back 412.
    DosSeek(f->handle, -int32_t(f->len - f->off), 1, &pos);
  }
  f->off = f->len = 0;
}

// The next raw byte, or -1.
int RawByte(DosFile* f) {
  if (f->off >= f->len && !Refill(f)) return -1;
  return f->buf[f->off++];
}

int PeekRaw(DosFile* f) {
  if (f->off >= f->len && !Refill(f)) return -1;
  return f->buf[f->off];
}

bool WriteRaw(DosFile* f, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    // DOS counts are 16-bit, so the data goes out in pieces: 0x12000 bytes become 0x8000, 0x8000
    // and 0x2000.
    uint16_t chunk = uint16_t(n > 0x8000 ? 0x8000 : n), done = 0;
    // A full disk shows as a short count without an error code, so that counts as a failure too.
    if (DosWrite(f->handle, b, chunk, &done) != 0 || done < chunk) {
      f->error = true;
      return false;
    }
    b += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace

DosFile* DosFopen(const char* path, const char* mode) {
  g_last_error = 0;
  if (!mode || !*mode) {
    g_last_error = 1;
    return nullptr;
  }
  char kind = mode[0];
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 'b') != nullptr;
  uint16_t h = 0;
  int rc;
  bool can_read = false, can_write = false, append = false;
  switch (kind) {
    case 'r':
      rc = DosOpen(path, plus ? 2 : 0, &h);
      can_read = true;
      can_write = plus;
      break;
    case 'w':
      rc = DosCreate(path, 0, &h);
      can_write = true;
      can_read = plus;
      break;
    case 'a':
      rc = DosOpen(path, plus ? 2 : 1, &h);
      // Only error 2, file not found, leads to a create, which would empty an existing file; other
      // errors go to the caller.
      if (rc == 2) rc = DosCreate(path, 0, &h);
      can_write = append = true;
      can_read = plus;
      break;
    default:
      g_last_error = 1;
      return nullptr;
  }
  if (rc != 0) {
    g_last_error = rc;
    return nullptr;
  }
  DosFile* f = new DosFile{};
  f->handle = h;
  f->text = !binary;
  f->can_read = can_read;
  f->can_write = can_write;
  f->append = append;
  if (append) {
    uint32_t pos;
    DosSeek(h, 0, 2, &pos);
  }
  return f;
}

int DosFclose(DosFile* f) {
  if (!f) return -1;
  int rc = DosClose(f->handle);
  bool bad = f->error || rc != 0;
  delete f;
  return bad ? -1 : 0;
}

int DosFgetc(DosFile* f) {
  if (!f->can_read || f->eof) return -1;
  int c = RawByte(f);
  if (c < 0) {
    f->eof = true;
    return -1;
  }
  if (!f->text) return c;
  if (c == 0x1A) {
    // Ctrl-Z ends a text file: stay at it.
    --f->off;
    f->eof = true;
    return -1;
  }
  // The peek may refill the buffer, so a pair split across two reads still joins. A CR without an
  // LF is returned as it is.
  if (c == '\r' && PeekRaw(f) == '\n') c = RawByte(f);
  return c;
}

size_t DosFread(void* p, size_t size, size_t n, DosFile* f) {
  if (!f || size == 0 || n == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(p);
  size_t want = size * n, got = 0;
  while (got < want) {
    int c = DosFgetc(f);
    if (c < 0) break;
    out[got++] = uint8_t(c);
  }
  // Counts whole items: 10 bytes with size 4 give 2, though all 10 were consumed.
  return got / size;
}

size_t DosFwrite(const void* p, size_t size, size_t n, DosFile* f) {
  if (!f || !f->can_write) {
    if (f) f->error = true;
    return 0;
  }
  if (size == 0 || n == 0) return 0;
  DropBuffer(f);
  if (f->append) {
    uint32_t pos;
    DosSeek(f->handle, 0, 2, &pos);
  }
  const uint8_t* b = static_cast<const uint8_t*>(p);
  size_t total = size * n;
  // The result is n or 0, even when part of the data reached the file.
  if (!f->text) return WriteRaw(f, b, total) ? n : 0;
  std::string out;
  out.reserve(total + total / 16);
  for (size_t i = 0; i < total; ++i) {
    // The bytes 41 0A 42 go out as 41 0D 0A 42. A CR already before the LF is not looked for, so
    // CR LF becomes CR CR LF.
    if (b[i] == '\n') out += '\r';
    out += char(b[i]);
  }
  return WriteRaw(f, out.data(), out.size()) ? n : 0;
}

char* DosFgets(char* s, int n, DosFile* f) {
  if (!f || n <= 0) return nullptr;
  int k = 0;
  while (k < n - 1) {
    int c = DosFgetc(f);
    if (c < 0) break;
    s[k++] = char(c);
    if (c == '\n') break;
  }
  s[k] = 0;
  return k == 0 ? nullptr : s;
}

int DosFputs(const char* s, DosFile* f) {
  size_t n = std::strlen(s);
  if (n == 0) return 0;
  return DosFwrite(s, 1, n, f) == n ? 0 : -1;
}

int DosFprintf(DosFile* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The measuring pass uses up ap, so the formatting pass needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return -1;
  }
  std::string s(size_t(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap2);
  va_end(ap2);
  s.resize(size_t(n));
  if (n > 0 && DosFwrite(s.data(), 1, s.size(), f) != s.size()) return -1;
  return n;
}

int DosFseek(DosFile* f, long off, int whence) {
  if (!f || whence < 0 || whence > 2) return -1;
  // Makes whence 1 count from the stream's position: with 412 bytes unread, the handle would start
  // 412 too far on.
  DropBuffer(f);
  uint32_t pos;
  if (DosSeek(f->handle, int32_t(off), uint8_t(whence), &pos) != 0) return -1;
  f->eof = false;
  return 0;
}

long DosFtell(DosFile* f) {
  if (!f) return -1;
  uint32_t pos;
  if (DosSeek(f->handle, 0, 1, &pos) != 0) return -1;
  return long(pos) - long(f->len - f->off);
}

int DosFeof(DosFile* f) { return f && f->eof ? 1 : 0; }
int DosFflush(DosFile* f) { return f && !f->error ? 0 : -1; }
int DosFerror(DosFile* f) { return f && f->error ? 1 : 0; }
uint16_t DosFileno(DosFile* f) { return f->handle; }
int DosFlastError() { return g_last_error; }
