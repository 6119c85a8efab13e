// Fuzz target over the stream readers and the frame lookup on media files
// with damaged frame headers, sizes, reverse offsets and directory entries.
// A video file and an audio file of 24 frames are registered once; each
// input damages their bytes on the disk, builds the play list (lookups
// through the directory), cues the streams and consumes frames forward or
// backward in either layout. Every outcome must be a result: no fatal
// stop, no crash, no read out of range, no endless wait.
//
// Input: byte 0 bit 0 the layout (1 EMS), bit 1 backward, bits 2-7 the
// frame to start at; then records {file (bit 0: audio), word of the frame
// header or directory (8 bits: frame x 5 + field, field 0-4 the header's
// words, 255 + n a directory entry), value (32 bits), raw}: the value
// replaces the word; with raw clear the checksum is made to match.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/disk/disk_units.h"
#include "platform/ems/ems.h"
#include "platform/machine/le.h"
#include "play/play_build.h"
#include "play/play_engine.h"
#include "play/play_lookup.h"
#include "play/play_pump.h"
#include "play/play_stop.h"
#include "play/play_stream.h"
#include "tests/play/edl_fixture.h"
#include "tests/play/play_media.h"

namespace {

constexpr int32_t kFrames = 24;
PlayMedia* g_media = nullptr;
EdlFixture* g_edl = nullptr;
SysHeader g_ems{};

void Abort(int16_t code) {
  std::fprintf(stderr, "reader_fuzz: fatal stop %x\n", unsigned(-int32_t(code)) & 0xFFFF);
  std::abort();
}

// The media machine goes when the process ends (its directory with it).
void Teardown() {
  delete g_edl;
  delete g_media;
  g_edl = nullptr;
  g_media = nullptr;
}

void Setup() {
  if (g_media) return;
  g_media = new PlayMedia(MediaOptions{"40/16/63", 1, false, 4, false});
  std::atexit(Teardown);
  g_media->AddClip(1, VideoSpec(kFrames, 4, {1500, 333, 4000, 9000, 120}), 2);
  g_media->AddClip(1001, AudioSpec(kFrames, 40), 3, 'M');
  // The stream-buffer handle of the EMS layout, switched on per input.
  uint16_t handle = 0;
  uint32_t linear = 0;
  if (EmsAllocate(1 + 3 * 4 + 18, &handle) != 0 || EmsSetPhysical(handle, &linear) != 0) std::abort();
  g_ems = PlaySysHeader();
  g_ems.SetWord(kShBuffersInEms, 1);
  g_ems.SetWord(kShBufferHandle, handle);
  g_ems.SetDword(kShBufferOffset, linear + 16384);
  g_ems.SetWord(kShBufferPage, 1);
  g_ems.SetWord(kShVideoBufferPages, 4);
  PlaySetupBufferPages(g_ems);
  g_edl = new EdlFixture;
  g_edl->Append(0, 1, 0, kFrames);
  g_edl->Append(1, 1, 0, kFrames);
  PlaySetFatalHook(Abort);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  bool ems = data[0] & 1, backward = data[0] & 2;
  int32_t start = (data[0] >> 2) % kFrames;
  SysHeader& h = PlaySysHeader();
  for (uint16_t off : {kShBuffersInEms, kShBufferHandle, kShBufferPage, kShVideoBufferPages})
    h.SetWord(off, ems ? g_ems.Word(off) : 0);
  h.SetDword(kShBufferOffset, ems ? g_ems.Dword(kShBufferOffset) : 0);
  // Damage both files (a copy of the sound bytes each time).
  std::vector<uint8_t> sound[2] = {g_media->Bytes(1), g_media->Bytes(1001)};
  std::vector<uint8_t> file[2] = {sound[0], sound[1]};
  int streams[2] = {2, 1};
  std::vector<uint32_t> offsets[2] = {g_media->FrameOffsets(1), g_media->FrameOffsets(1001)};
  for (size_t at = 1; at + 7 <= size; at += 7) {
    int f = data[at] & 1;
    int word = data[at + 1];
    uint32_t value = Get32(data + at + 2);
    bool raw = data[at + 6] & 1;
    std::vector<uint8_t>& b = file[f];
    uint32_t pos = 0;
    if (word >= 255 - kFrames) {
      pos = Get32(b.data() + 12 + 72) + 4 * uint32_t(255 - word);
    } else {
      int frame = (word / 5) % kFrames, field = word % 5;
      if (field >= 3 + streams[f]) field = 0;
      uint32_t header = offsets[f][size_t(frame)];
      pos = header + 4 * uint32_t(field);
      if (!raw && field != 2)
        Put32(b.data() + header + 8, Get32(b.data() + header + 8) ^ Get32(b.data() + pos) ^ value);
    }
    if (pos + 4 <= b.size()) Put32(b.data() + pos, value);
  }
  int ids[2] = {1, 1001};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < file[f].size(); ++i)
      if (file[f][i] != g_media->Bytes(ids[f])[i]) g_media->Poke(ids[f], uint32_t(i), {file[f][i]});
  }
  for (int16_t n = 1; n < gEdlLists.nextNumber; ++n) EdlAt(n).mark = ' ';
  PlayEditorState ed;
  ed.edl_end = kFrames;
  if (PlayBuildEdl(ed) == 0) {
    PlayResetStreams();
    PlaySetPosition(start);
    PlayCueStream(start, kStreamOverlay);
    PlayResetBufferCursor();
    for (int s = 0; s < kStreamOverlay; ++s) PlayCueStream(start, s);
    for (int32_t fr = start; fr >= 0 && fr < kFrames; fr += backward ? -1 : 1) {
      for (int s = 0; s <= kStreamOverlay; ++s) PlayStreamFrame(s, fr);
      if (!PlayCheckStreams().empty()) {
        std::fprintf(stderr, "reader_fuzz: %s\n", PlayCheckStreams().c_str());
        std::abort();
      }
      PlayPump();
    }
    PlayDrainStreams();
    uint32_t offset = 0, bytes = 0, sizes = 0;
    if (PlayFrameSpan(1, start, &offset, &sizes) >= 0) PlayReadFrame(1, start, &bytes);
    PlayLookupFrame(1, start, &offset, start + 1 < kFrames ? start + 1 : -1, &bytes);
  }
  // Back to the sound files.
  for (int f = 0; f < 2; ++f)
    for (size_t i = 0; i < file[f].size(); ++i)
      if (file[f][i] != sound[f][i]) g_media->Poke(ids[f], uint32_t(i), {sound[f][i]});
  return 0;
}
