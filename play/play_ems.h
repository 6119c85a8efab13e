// The playback engine's expanded memory: the shared state "NkFiles!" that it
// only maps, its own 8-page handle of play events, the editor's mix handle
// (handed over by the editor), the stream buffers in EMS, and the
// accessors that hand out pointers to records.
//
// Physical pages of the page frame:
//   0  the current file-table page of "NkFiles!"
//   1  the current play-event page of the engine's handle
//   2  the current record-area page of "NkFiles!", or a stream-buffer page
//   3  the current mix page of the editor's mix handle, or the second page
//      of a video buffer window
// For each the logical page mapped there is cached (-1 = none); two flags
// say that page 2, respectively 3, shows a stream-buffer page. An accessor
// maps only when the cached page differs, so walking neighbouring records
// costs no EMS call. A pointer an accessor returns is valid until the next
// call that maps that physical page (callers copy a record before they
// touch another page's).
//
// Invariants:
//   1. cached[p] is the logical page the EMS registers show at p, or -1;
//      after other code used the page frame, PlayRemapEms makes it true
//      again.
//   2. A record pointer always points into the pages of its handle: ids,
//      record numbers and slots outside the handles are refused (fatal),
//      never mapped.
//   3. The stream-buffer table is filled only when the header's buffer
//      fields fit the buffer handle's pages.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/file_rec.h"
#include "play/shared_layout.h"
#include "play/sys_header.h"

constexpr uint16_t kEventPages = 8;
constexpr int kEventsPerPage = 409;
constexpr int kEventSlots = kEventPages * kEventsPerPage;  // 3272
constexpr int kPlayEventSize = 40;
constexpr int kPlayEventPrev = 30;  // the chain words of a play event
constexpr int kPlayEventNext = 32;
constexpr int kPlayStreams = 8;
constexpr int kBufferStreams = 7;
constexpr int kStreamBuffers = 3;
constexpr int kMixPointsPerPage = 2048;
constexpr int kAudioChannels = 6;

struct PlayEmsState {
  int16_t shared = -1;  // the "NkFiles!" handle
  uint16_t shared_pages = 0;
  int16_t events = -1;  // the engine's own 8-page handle
  int16_t mix = -1;     // the editor's mix handle
  bool mixer_active = false;
  FarPtr frame[4];      // the four physical pages
  int32_t cached[4] = {-1, -1, -1, -1};
  bool buffer2 = false, buffer3 = false;
  // Stream buffers in EMS (header 46h): handle, and per stream and buffer
  // the first logical page and the linear byte offset.
  int16_t buffer_handle = -1;
  uint16_t buffer_page[kBufferStreams][kStreamBuffers] = {};
  uint32_t buffer_offset[kBufferStreams][kStreamBuffers] = {};
  bool buffers_set = false;
};
PlayEmsState& PlayEms();

// Opens the shared state: EMS driver (else -0x110), "NkFiles!" (else
// -0x150), the 8-page handle when `with_events` (else -0x120), its page 0
// at physical page 1 (-0x130), file-table page 0 at 0 (-0x131) and
// record-area page 11 at 2 (-0x138). 0, or the code; the caller decides
// what is fatal.
int16_t PlayOpenSharedEms(bool with_events = true);
// Frees the engine's event handle (nothing else: the shared state stays).
void PlayFreeEventHandle();
// Copies the header from the start of the record area.
void PlayCopySysHeader(SysHeader* out);

// After other code has used the page frame: forgets the buffer maps, then
// maps again the cached file-table page (fatal 132), event page (133),
// record-area page when known (139) and, while the mixer is active, the
// mix page when known (134).
void PlayRemapEms();

// FileRec id (0-4095), its page at physical page 0. "Wanted file %d" and
// fatal 135 for another id or a page that cannot be mapped.
FileRec* PlayFileRecord(int id);
// Record n of the record area (physical page 2); fatal 13A for a record
// past the handle or a page that cannot be mapped.
ExtentRec* PlayExtentRecord(int32_t n);
// Play event n (0-3271; page n / 409 at physical page 1). A failure prints
// "Wanted event %d", then for each stream "\nHit a key for Stream %d: Event
// %d \n", waits for a key and lists the stream's chain as "(%d,%d) " while
// the slot is 1-2999 (at most 3272 links, mapping the pages itself and
// stopping at the first map that fails), and stops with fatal 136.
uint8_t* PlayEventRecord(int n);
// The current event of each stream, for the dump above (the stream
// pipelines install it; without one every stream's is 0).
using PlayStreamEventFn = int16_t (*)(int stream);
void PlaySetStreamEventSource(PlayStreamEventFn fn);
// The editor's mix handle and whether the mixer is active.
void PlayUseMixHandle(int16_t handle);
void PlaySetMixerActive(bool active);
// Mix point n mod 2048 of channel 1-6 (page channel - 1 of the mix handle,
// physical page 3); fatal 137.
uint8_t* PlayMixPointRecord(int channel, int32_t n);

// Fills the stream-buffer table when header 46h is set; nothing otherwise.
// Fatal 160 when 46h-54h do not fit the buffer handle's pages.
void PlaySetupBufferPages(const SysHeader& h);
// Maps stream buffer (stream, buffer) for `offset` bytes into it: an audio
// buffer's page at physical page 2, a video buffer's page holding the
// offset at 2 and the next at 3 (a 32 KB window). "s%d b%d", "2s%d b%d
// o%lx" or "s%d b%d o%lx" and fatal 160 on failure.
uint8_t* PlayMapStreamBuffer(int stream, int buffer, uint32_t offset);
// Maps the buffer-handle page of linear buffer offset `offset` (page
// (offset - 4Eh) / 16384 + 52h) at physical page 2; "a%ld" and fatal 160.
uint8_t* PlayMapAudioBuffer(uint32_t offset);
void PlayForgetBufferMaps();

// The header the accessors use for the buffer fields (the engine's copy).
void PlayEmsUseHeader(const SysHeader* h);
