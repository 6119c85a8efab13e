/*
 * Moves whole files between disk and a byte vector through DOS handles. A read appends to the
 * caller's vector in chunks; a write fills a temporary file piece by piece, and only one written
 * and closed without error replaces the target.
 */
#include "edl/edl_files.h"

#include "platform/dos/dos_files.h"

bool EdlReadWhole(const char* name, std::vector<uint8_t>* bytes) {
  uint16_t h = 0;
  if (DosOpen(name, 0, &h) != 0) return false;
  bool ok = true;
  uint8_t chunk[16 * 1024];
  for (;;) {
    uint16_t done = 0;
    if (DosRead(h, chunk, sizeof chunk, &done) != 0) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + done);
    // A short read ends the file; one of exactly 16384 bytes needs a second read that returns 0.
    if (done < sizeof chunk) break;
  }
  DosClose(h);
  return ok;
}

bool EdlWriteTemp(const char* temp, const std::vector<uint8_t>& bytes, size_t piece) {
  uint16_t h = 0;
  if (DosCreate(temp, 0, &h) != 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += piece) {
    // `piece` must be 1 to 65535, since the count is 16 bits.
    uint16_t n = uint16_t(bytes.size() - at < piece ? bytes.size() - at : piece);
    uint16_t done = 0;
    ok = DosWrite(h, bytes.data() + at, n, &done) == 0 && done == n;
  }
  ok = DosClose(h) == 0 && ok;
  if (!ok) DosDelete(temp);
  return ok;
}

bool EdlWriteWhole(const char* name, const char* temp, const std::vector<uint8_t>& bytes, size_t piece) {
  if (!EdlWriteTemp(temp, bytes, piece)) return false;
  if (DosReplace(temp, name) == 0) return true;
  DosDelete(temp);
  return false;
}
