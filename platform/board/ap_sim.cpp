// The audio processor (ap.h): one slot of the shared audio ring per frame
// period on the machine clock, mixed into the audio log, and the drain of
// the audio driver's FIFO.
//
// Definitions:
//   period k   the k-th frame period since the board's boot; it begins at
//              display field 2k.
//   record     ApRecOf(n) ("BOARDAP<n>"): the next period to play, the slot
//              played, and the boot program taken so far.
//
// Invariants:
//   1. While a program is attached, exactly one processor event of board n
//      is pending; periods that fall while no program runs are not made up.
//   2. The index word at +8 is written only here.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/board/ap.h"
#include "platform/board/board_crc.h"
#include "platform/board/board_state.h"
#include "platform/ems/ems.h"
#include "platform/ems/ems_store.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

// Lives in a machine state slot, one for each board, and its layout is fixed at 8 bytes. Event
// moves the index and Schedule the period, while ApTake fills the boot fields that Booted reads.
struct ApRec {
  Le32 next_period;
  uint8_t index;
  uint8_t boot_count;  // the count byte of the boot program being taken
  Le16 boot_bytes;     // boot bytes since the last boot control byte 1
};
static_assert(sizeof(ApRec) == 8);

// Host-side recording state, open while f is not null. samples counts left and right pairs, 4
// bytes each, and gives the sizes in the final header.
struct Wav {
  FILE* f = nullptr;
  uint32_t samples = 0;
  uint32_t rate = 0;
};

constexpr char kSharedName[kEmsNameSize] = {'N', 'k', 'F', 'i', 'l', 'e', 's', '!'};
// 444 samples. Play sizes its stack buffers by this, which holds because ApBlockBytes never
// returns more than kApEntryBytes.
constexpr uint32_t kMaxSamples = kApEntryBytes / 2;

EventId g_event[kBoardMax] = {};
// Tells whether g_event holds a pending event. Event clears it on entry, so ApDetach does not
// cancel an event that has already fired.
bool g_scheduled[kBoardMax] = {};
Wav g_wav[kBoardMax];

ApRec* ApRecOf(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "BOARDAP%d", n);
  return ArenaAt<ApRec>(MachineStateSlot(name, sizeof(ApRec)));
}

int16_t Clip(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Used twice for each recording: with 0 samples to reserve the 44 bytes, then with the real count
// once it is known. The RIFF size is 36 plus the data, as it leaves out the first 8 bytes of the
// header. The file position ends at the end of the file, ready for samples.
void WavHeader(FILE* f, uint32_t samples, uint32_t rate) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put32(h + 4, 36 + samples * 4);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, rate);
  Put32(h + 28, rate * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, samples * 4);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
}

uint32_t WavRate(int n) { return ApBlockBytes() / 2 * uint32_t(BoardRecOf(n)->fps == 25 ? 25 : 30); }

// The count byte itself is included in boot_bytes, so a count of 0 needs 1 + 24 = 25 bytes. The
// largest count, 255, needs 6145, well within 16 bits.
bool Booted(const ApRec* r) { return r->boot_bytes >= 1 + 24 * (uint32_t(r->boot_count) + 1); }

void Reply(int n, uint16_t word) {
  BoardAudioReply(n, word);
  char line[32];
  std::snprintf(line, sizeof line, "board %d reply %04X", n, unsigned(word));
  MachineTrace("audio-fifo.log", line);
}

// Plays slot s: mixes the six channels and logs them.
void Play(int n, int s) {
  const int slots = ApSlots(n);
  const uint8_t* dram = BoardDram(n);
  const uint32_t bytes = ApBlockBytes();
  const int samples = int(bytes / 2);
  int32_t left[kMaxSamples] = {}, right[kMaxSamples] = {};
  std::string line = "slot " + std::to_string(s);
  bool heard = false;
  for (int c = 0; c < kApChannels; ++c) {
    uint16_t l = Get16(dram + kApLevelsAt + 24 * uint32_t(s) + 4 * uint32_t(c));
    uint16_t r = Get16(dram + kApLevelsAt + 24 * uint32_t(s) + 4 * uint32_t(c) + 2);
    char part[64];
    if (l == 0 && r == 0) {
      std::snprintf(part, sizeof part, " ch%d 0/0 -", c + 1);
      line += part;
      continue;
    }
    heard = true;
    const uint8_t* block = dram + ApBlockAddress(slots, c, s);
    uint16_t file = 0, frame = 0;
    if (ApReadTag(block, &file, &frame))
      std::snprintf(part, sizeof part, " ch%d %u/%u %u:%u", c + 1, unsigned(l), unsigned(r), unsigned(file),
                    unsigned(frame));
    else
      std::snprintf(part, sizeof part, " ch%d %u/%u %08X", c + 1, unsigned(l), unsigned(r),
                    unsigned(BoardCrc32(block, bytes)));
    line += part;
    for (int i = 0; i < samples; ++i) {
      int32_t v = int16_t(Get16(block + 2 * i));
      // The product fits in 32 bits even at the extremes, 32768 x 65535 = 2147450880, and dividing
      // before summing leaves ample room for six channels. At level 128 a sample of 1000 adds 500.
      // Clipping waits until all channels are summed, so that opposite peaks can cancel.
      left[i] += v * int32_t(l) / 256;
      right[i] += v * int32_t(r) / 256;
    }
  }
  uint8_t mix[kMaxSamples * 4];
  for (int i = 0; i < samples; ++i) {
    Put16(mix + 4 * i, uint16_t(Clip(left[i])));
    Put16(mix + 4 * i + 2, uint16_t(Clip(right[i])));
  }
  // Silent slots are recorded too, which keeps the WAV in step with machine time; only the log
  // skips them, below.
  if (g_wav[n].f) {
    std::fwrite(mix, 1, size_t(samples) * 4, g_wav[n].f);
    g_wav[n].samples += uint32_t(samples);
  }
  if (!heard) return;
  char tail[24];
  std::snprintf(tail, sizeof tail, " mix %08X", unsigned(BoardCrc32(mix, size_t(samples) * 4)));
  MachineTrace("audio.log", line + tail);
}

void Schedule(int n, uint32_t period);

// Runs once a period and books its successor. If the board is gone it returns without booking, and
// the chain ends until ApAttach starts it again.
void Event(void* ctx) {
  int n = int(reinterpret_cast<intptr_t>(ctx));
  g_scheduled[n] = false;
  if (!BoardPresent(n)) return;
  ApRec* r = ApRecOf(n);
  int slots = ApSlots(n);
  // With 3 slots the index runs 0, 1, 2, 0. It is published in board memory before the slot is
  // mixed.
  r->index = uint8_t((r->index + 1) % slots);
  Put16(BoardDram(n) + kApIndexAt, r->index);
  Play(n, r->index);
  // Counts on from the stored period rather than from the current time, so periods do not drift.
  Schedule(n, r->next_period + 1);
}

// Stores the period before booking it, because Event works out the next one from the record.
// Period k is due at field 2k.
void Schedule(int n, uint32_t period) {
  ApRecOf(n)->next_period = period;
  g_event[n] = ClockSchedule(BoardFieldTime(n, 2 * period), Event, reinterpret_cast<void*>(intptr_t(n)),
                             "board audio processor");
  g_scheduled[n] = true;
}

}  // namespace

// Any rate other than 25 gives 3 slots. Even with 4, the level words end at 20 + 4 x 24 = 116,
// just where the ring begins.
int ApSlots(int n) { return BoardRecOf(n)->fps == 25 ? 4 : 3; }

uint32_t ApBlockBytes() {
  uint16_t h = 0;
  if (!EmsPresent() || EmsSearchName(kSharedName, &h) != kEmsOk) return kApEntryBytes;
  const EmsHandleRec* rec = EmsStoreHandle(h);
  uint8_t word[2];
  // The handle must have at least 12 pages for logical page 11 to exist; a smaller one, or a short
  // read, falls back to the whole entry.
  if (!rec || rec->pages <= kApSharedPage ||
      pread(EmsStoreFd(), word, 2, off_t(EmsStorePageOffset(h, kApSharedPage) + kApBlockLengthAt)) != 2)
    return kApEntryBytes;
  uint32_t bytes = Get16(word);
  return bytes == 0 || bytes > kApEntryBytes ? kApEntryBytes : bytes;
}

void ApStampTag(uint8_t* block, uint16_t file, uint16_t frame) {
  std::memcpy(block, "NKAU", 4);
  Put16(block + 4, file);
  Put16(block + 6, frame);
}

bool ApReadTag(const uint8_t* block, uint16_t* file, uint16_t* frame) {
  if (std::memcmp(block, "NKAU", 4) != 0) return false;
  *file = Get16(block + 4);
  *frame = Get16(block + 6);
  return true;
}

bool ApWavStart(int n, const std::string& path) {
  // An earlier recording on this board is finished first, even if the new one then cannot be
  // opened.
  ApWavStop(n);
  if (!BoardPresent(n)) return false;
  g_wav[n].f = std::fopen(path.c_str(), "w+b");
  if (!g_wav[n].f) return false;
  g_wav[n].samples = 0;
  g_wav[n].rate = WavRate(n);
  WavHeader(g_wav[n].f, 0, g_wav[n].rate);
  return true;
}

// Does nothing without an open recording, so ApWavStart and ApDetach can call it freely. The sizes
// in the header are right only after this has run.
void ApWavStop(int n) {
  Wav& w = g_wav[n];
  if (!w.f) return;
  WavHeader(w.f, w.samples, w.rate);
  std::fclose(w.f);
  w.f = nullptr;
}

void ApAttach(int n) {
  if (!BoardPresent(n)) return;
  uint64_t now = ClockNow();
  uint32_t f = BoardFieldCount(n);
  while (BoardFieldTime(n, f) <= now) ++f;  // the first field still to come
  // Rounds up to a whole period, since periods begin on even fields: if field 7 is the next to
  // come, period 4 starts at field 8; if it is field 6, period 3 starts there.
  Schedule(n, (f + 1) / 2);
}

// Leaves the machine record alone, so the slot index and boot progress are still there at the next
// ApAttach.
void ApDetach(int n) {
  if (g_scheduled[n]) ClockCancel(g_event[n]);
  g_scheduled[n] = false;
  ApWavStop(n);
}

// The trace is written before the board check, so values sent to an absent board are logged but
// have no other effect.
void ApTake(int n, int kind, uint16_t value) {
  static const char* const kKinds[] = {"word", "boot byte", "boot control"};
  char line[48];
  std::snprintf(line, sizeof line, "board %d %s %04X", n, kKinds[kind < 3 ? kind : 0], unsigned(value));
  MachineTrace("audio-fifo.log", line);
  if (!BoardPresent(n)) return;
  ApRec* r = ApRecOf(n);
  if (kind == kAudioBootControl && value == 1) r->boot_bytes = 0;
  if (kind == kAudioBootByte) {
    // The first byte after the control byte 1 is the count, and it is counted along with the
    // program bytes.
    if (r->boot_bytes == 0) r->boot_count = uint8_t(value);
    // Stops at FFFFh instead of wrapping to 0, which would make a booted processor look unbooted
    // and take the next byte as a new count.
    if (r->boot_bytes != 0xFFFF) r->boot_bytes = uint16_t(r->boot_bytes + 1);
  }
  if (kind != kAudioCommandWord) return;
  if (value == kApAskState) Reply(n, Booted(r) ? 0 : kApNotBooted);
  if (value == kApAskRom) Reply(n, kApRomRevision);
  if (value == kApAskProgram) Reply(n, Booted(r) ? kApProgramRevision : 0);
}
