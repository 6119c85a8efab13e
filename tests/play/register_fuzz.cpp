// Fuzz target over the registration's readers on damaged files:
// FatReadClipHeader (a reel or an audio file), FatReadStillHeader and
// FatLookupFrameDirect, each reading a sound file made by the media writers,
// patched and cut by the input and laid along an extent list of the shared
// state. Every outcome must be a result code: no crash, no read outside a
// buffer or past the extents, no fatal stop.
//
// Input: byte 0: bits 0-1 the file (0 reel, 1 audio, 2 still), bit 2 the
// sector size (512 or 1024), bits 3-5 the sectors of each extent - 1, bit
// 6 cuts the file by bytes 1-2 (x 16); bytes 3-6 frames n and m asked of
// the directory; then records {offset (24 bits), length, bytes}.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/board/codec.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"
#include "play/fat_register.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"
#include "play/shared_writer.h"
#include "qvf/media_material.h"
#include "qvf/media_write.h"
#include "tests/play/play_test_util.h"
#include "tests/support/test_machine.h"

namespace {

std::string g_dir;
std::vector<uint8_t> g_files[3];
const int kIds[3] = {1, 1001, 3501};

// The file being read and where its sectors lie: extent i holds file
// sectors from base[i], at absolute sector first[i].
struct Laid {
  std::vector<uint8_t> bytes;
  uint16_t ss = 512;
  std::vector<uint32_t> first, base, count;
} g_laid;

int Serve(int, int32_t first, uint16_t count, uint16_t sector_size, uint32_t buffer) {
  for (uint16_t k = 0; k < count; ++k) {
    uint32_t s = uint32_t(first) + k, file_sector = 0;
    bool found = false;
    for (size_t i = 0; i < g_laid.first.size() && !found; ++i)
      if (s >= g_laid.first[i] && s < g_laid.first[i] + g_laid.count[i]) {
        file_sector = g_laid.base[i] + (s - g_laid.first[i]);
        found = true;
      }
    if (!found || sector_size != g_laid.ss) return -1;
    std::vector<uint8_t> sec(sector_size, 0);
    size_t at = size_t(file_sector) * sector_size;
    if (at < g_laid.bytes.size())
      std::memcpy(sec.data(), &g_laid.bytes[at], std::min<size_t>(sector_size, g_laid.bytes.size() - at));
    ArenaWrite(buffer + uint32_t(k) * sector_size, sec.data(), sector_size);
  }
  return 0;
}

void Stopped(int16_t) { std::abort(); }  // a reader must never stop the program

std::vector<uint8_t> HostFile(const std::string& name) {
  std::ifstream f(g_dir + "/c/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}


void Setup() {
  if (!g_dir.empty()) return;
  g_dir = FuzzMachineAttach("FUZZ");
  MediaVideo v;
  std::vector<uint8_t> pic(kCodecRawBytes), block(kMediaAudioBlock);
  if (MediaVideoCreate(&v, "C:\\REEL001.QVF", 30, 3) != 0) std::abort();
  for (int f = 0; f < 7; ++f) {
    MediaTestPicture(pic.data(), 1, f, 30, "");
    if (MediaVideoAdd(&v, pic.data()) != 0) std::abort();
  }
  MediaAudio a;
  if (MediaVideoClose(&v) != 0 || MediaAudioCreate(&a, "C:\\AUDL001.QVF", 30, 100, 100) != 0) std::abort();
  for (int f = 0; f < 7; ++f) {
    MediaToneBlock(block.data(), 1001, f, 30, 440);
    if (MediaAudioAdd(&a, block.data()) != 0) std::abort();
  }
  if (MediaAudioClose(&a) != 0 || MediaStillWrite("C:\\STIL001.UVI", pic.data(), "Fuzz") != 0) std::abort();
  g_files[0] = HostFile("REEL001.QVF");
  g_files[1] = HostFile("AUDL001.QVF");
  g_files[2] = HostFile("STIL001.UVI");
  if (PlayWriteEmptySharedState(TestHeader()) < 0 || PlayMediaStart() != 0) std::abort();
  PlaySetFatalHook(Stopped);
  FatSetRegSectorRead(Serve);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 7) return 0;
  int kind = (data[0] & 3) % 3, id = kIds[kind];
  g_laid = Laid{};
  g_laid.ss = (data[0] & 4) ? 1024 : 512;
  g_laid.bytes = g_files[kind];
  if (data[0] & 0x40) g_laid.bytes.resize(g_laid.bytes.size() > 16u * (data[1] | data[2] << 8)
                                               ? g_laid.bytes.size() - 16u * (data[1] | data[2] << 8)
                                               : 0);
  int32_t n = int32_t(data[3] | data[4] << 8), m = int32_t(int8_t(data[5])) + (data[6] << 8);
  for (size_t at = 7; at + 4 <= size;) {
    size_t off = data[at] | data[at + 1] << 8 | size_t(data[at + 2]) << 16, len = data[at + 3];
    at += 4;
    if (len > size - at) len = size - at;
    for (size_t i = 0; i < len && off + i < g_laid.bytes.size(); ++i) g_laid.bytes[off + i] = data[at + i];
    at += len;
  }
  // The extents: runs of k sectors, every other run skipped on disk.
  uint32_t k = ((data[0] >> 3) & 7) + 1, sectors = uint32_t((g_laid.bytes.size() + g_laid.ss - 1) / g_laid.ss);
  FileRec* r = PlayFileRecord(id);
  std::memset(r, 0, sizeof *r);
  r->first_extent = int32_t(kFirstExtentRecord);
  r->sector_size = g_laid.ss;
  r->drive = 3;
  int32_t rec = int32_t(kFirstExtentRecord);
  for (uint32_t s = 0; s < sectors && rec < 4000; s += k, ++rec) {
    uint32_t c = std::min(k, sectors - s);
    g_laid.first.push_back(1000 + 2 * s);
    g_laid.base.push_back(s);
    g_laid.count.push_back(c);
    *PlayExtentRecord(rec) = ExtentRec{int32_t(c), int32_t(1000 + 2 * s)};
  }
  *PlayExtentRecord(rec) = ExtentRec{0, 0};
  if (kind == 2) {
    FatReadStillHeader(id);
  } else {
    FatReadClipHeader(id);
    uint32_t a = 0, b = 0;
    FatLookupFrameDirect(id, n, &a, m, &b);
  }
  return 0;
}
