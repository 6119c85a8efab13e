// The engine's EMS state and accessors (see play_ems.h).
#include "play/play_ems.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "play/play_stop.h"
#include "ui/ems_services.h"

namespace {

// Gives access to records and stream buffers in expanded memory through the four pages of the EMS
// frame. Show maps a page only if g.cached does not already list it. Pages 2 and 3 serve both
// records and stream buffers, so the buffer2 and buffer3 flags say when a buffer is there and the
// record accessors must map again. PlayOpenSharedEms comes before the accessors,
// PlaySetupBufferPages before the buffer calls. A returned pointer holds only until another call
// maps its physical page, and an accessor that fails calls PlayStop.
constexpr int kPageFile = 0, kPageEvent = 1, kPageRecord = 2, kPageMix = 3;
constexpr int kLastChainSlot = 2999;

PlayEmsState g;
const SysHeader* g_header = nullptr;
PlayStreamEventFn g_stream_event = nullptr;

// A logical page must fit the 16 bits of the EMS call; the range is tested before the cast would
// cut it off.
bool Map(int16_t handle, int physical, int32_t logical) {
  if (handle < 0 || logical < 0 || logical > 0xFFFF) return false;
  return EmsMap(handle, physical, uint16_t(logical)) == 0;
}

// Maps `logical` of `handle` at `physical` unless the cache says it is
// there; false when the map fails (the cache then knows nothing).
bool Show(int16_t handle, int physical, int32_t logical) {
  // The cache holds the page number but not the handle, so whoever shows another handle at this
  // page must reset the entry or set its buffer flag.
  if (g.cached[physical] == logical) return true;
  if (!Map(handle, physical, logical)) {
    g.cached[physical] = -1;
    return false;
  }
  g.cached[physical] = logical;
  return true;
}

// The page must already be mapped; the address is just the frame's linear address plus the offset.
uint8_t* At(int physical, uint32_t offset, uint32_t len) { return ArenaPtr(Linear(g.frame[physical]) + offset, len); }

int16_t StreamEvent(int s) { return g_stream_event ? g_stream_event(s) : 0; }

// The chain dump of a failed event map. It maps the event pages itself
// (never through PlayEventRecord), walks at most one link a slot and stops
// at the first page that cannot be mapped.
void DumpChains() {
  for (int s = 0; s < kPlayStreams; ++s) {
    int slot = StreamEvent(s);
    PlayPrintf("\nHit a key for Stream %d: Event %d \n", s, slot);
    Regs k;
    // Waits on the BIOS keyboard service before each chain, so that the output can be read stream
    // by stream.
    Int86(0x16, k);
    for (int links = 0; links < kEventSlots && slot >= 1 && slot <= kLastChainSlot; ++links) {
      int32_t page = slot / kEventsPerPage;
      if (!Map(g.events, kPageEvent, page)) break;
      g.cached[kPageEvent] = page;
      const uint8_t* e = At(kPageEvent, uint32_t(slot % kEventsPerPage) * kPlayEventSize, kPlayEventSize);
      int16_t prev = int16_t(Get16(e + kPlayEventPrev)), next = int16_t(Get16(e + kPlayEventNext));
      PlayPrintf("(%d,%d) ", prev, next);
      slot = next;
    }
  }
  // The dump leaves the page of whichever event came last, so the next access has to map again.
  g.cached[kPageEvent] = -1;
}

}  // namespace

PlayEmsState& PlayEms() { return g; }
// Keeps the pointer, not a copy, so the header must outlive the buffer calls that read it.
void PlayEmsUseHeader(const SysHeader* h) { g_header = h; }
void PlaySetStreamEventSource(PlayStreamEventFn fn) { g_stream_event = fn; }

int16_t PlayOpenSharedEms(bool with_events) {
  // Forgets all earlier state, an event handle included, so PlayFreeEventHandle belongs before a
  // second opening. The result is 0 or the code of the first step that failed.
  g = PlayEmsState{};
  if (!EmsDetect()) return kFatalNoEms;
  g.shared = EmsFindNamed(kNkFilesName);
  if (g.shared < 0) return kFatalNoSharedState;
  g.shared_pages = EmsHandlePages(g.shared);
  for (int p = 0; p < 4; ++p) g.frame[p] = EmsPagePtr(p);
  if (with_events) {
    g.events = EmsAlloc(kEventPages);
    if (g.events < 0) return kFatalEventHandle;
    if (!Show(g.events, kPageEvent, 0)) return kFatalMapEvent;
  }
  if (!Show(g.shared, kPageFile, 0)) return kFatalMapFileTable;
  if (!Show(g.shared, kPageRecord, kRecordAreaPage)) return kFatalMapRecords;
  return 0;
}

// The handle becomes -1, so a second call frees nothing.
void PlayFreeEventHandle() {
  if (g.events >= 0) EmsFree(g.events);
  g.events = -1;
  g.cached[kPageEvent] = -1;
}

void PlayCopySysHeader(SysHeader* out) {
  // The header lies at the start of record 0, so it is read through the extent accessor, which
  // also brings the record page back if a buffer had replaced it.
  const ExtentRec* r = PlayExtentRecord(0);
  std::memcpy(out->bytes, r, kSysHeaderSize);
}

void PlayRemapEms() {
  // Must come first: it clears the entries of pages showing buffers, which the loop would
  // otherwise map with the handle of the records or the mix.
  PlayForgetBufferMaps();
  struct Step {
    int physical;
    int16_t handle;
    bool wanted;
    int16_t code;
  } steps[] = {
      {kPageFile, g.shared, true, kFatalRemapFileTable},
      {kPageEvent, g.events, g.events >= 0, kFatalRemapEvent},
      {kPageRecord, g.shared, true, kFatalRemapRecords},
      {kPageMix, g.mix, g.mixer_active, kFatalRemapMix},
  };
  for (const Step& s : steps) {
    int32_t page = g.cached[s.physical];
    // A negative entry has nothing to restore; its accessor maps the page when next used. Map is
    // called instead of Show, because the cache would claim the page is still there.
    if (!s.wanted || page < 0) continue;
    if (!Map(s.handle, s.physical, page)) PlayStop(s.code);
  }
}

FileRec* PlayFileRecord(int id) {
  // An id out of range is handled like a failed map, so callers that take ids from outside must
  // check them first.
  if (id < 0 || id >= kFileIdCount || !Show(g.shared, kPageFile, FileRecPage(id))) {
    PlayPrintf("Wanted file %d\n", id);
    PlayStop(kFatalFileRecord);
  }
  return reinterpret_cast<FileRec*>(At(kPageFile, FileRecOffset(id), sizeof(FileRec)));
}

ExtentRec* PlayExtentRecord(int32_t n) {
  if (n < 0 || uint32_t(n) >= SharedRecordCount(g.shared_pages)) PlayStop(kFatalExtentRecord);
  int32_t page = int32_t(ExtentRecPage(uint32_t(n)));
  if (g.buffer2) {  // page 2 shows a buffer page: the record page must come back
    g.buffer2 = false;
    g.cached[kPageRecord] = -1;
  }
  if (!Show(g.shared, kPageRecord, page)) PlayStop(kFatalExtentRecord);
  return reinterpret_cast<ExtentRec*>(At(kPageRecord, ExtentRecOffset(uint32_t(n)), sizeof(ExtentRec)));
}

uint8_t* PlayEventRecord(int n) {
  if (n < 0 || n >= kEventSlots || !Show(g.events, kPageEvent, n / kEventsPerPage)) {
    PlayPrintf("Wanted event %d\n", n);
    DumpChains();
    PlayStop(kFatalEventRecord);
  }
  // The quotient picks the page and the remainder the place in it: slot kEventsPerPage + 2 is the
  // third event of page 1.
  return At(kPageEvent, uint32_t(n % kEventsPerPage) * kPlayEventSize, kPlayEventSize);
}

void PlayUseMixHandle(int16_t handle) {
  g.mix = handle;
  // The entry belongs to the old handle, so it is cleared. With a buffer shown, PlayMixPointRecord
  // clears it through buffer3.
  if (!g.buffer3) g.cached[kPageMix] = -1;
}

// Decides whether PlayRemapEms restores the mix page.
void PlaySetMixerActive(bool active) { g.mixer_active = active; }

uint8_t* PlayMixPointRecord(int channel, int32_t n) {
  if (channel < 1 || channel > kAudioChannels || n < 0) PlayStop(kFatalMixPoint);
  if (g.buffer3) {
    g.buffer3 = false;
    g.cached[kPageMix] = -1;
  }
  if (!Show(g.mix, kPageMix, channel - 1)) PlayStop(kFatalMixPoint);
  // Each channel has one logical page, channel 1 being page 0. The index wraps inside it: point
  // kMixPointsPerPage uses the place of point 0 again.
  return At(kPageMix, uint32_t(n % kMixPointsPerPage) * 8, 8);
}

void PlaySetupBufferPages(const SysHeader& h) {
  g.buffers_set = false;
  if (!h.Word(kShBuffersInEms)) return;
  int16_t handle = int16_t(h.Word(kShBufferHandle));
  uint32_t first = h.Word(kShBufferPage), video = h.Word(kShVideoBufferPages);
  uint32_t offset = h.Dword(kShBufferOffset);
  // Stream 0 has `video` pages for each buffer, the other streams one. The total must fit the
  // handle before any page number is stored.
  uint32_t need = first + kStreamBuffers * video + (kBufferStreams - 1) * kStreamBuffers;
  uint16_t pages = handle >= 0 ? EmsHandlePages(handle) : 0;
  if (video == 0 || need > pages) {
    PlayPrintf("Stream buffers do not fit EMS handle %d\n", handle);
    PlayStop(kFatalStreamBuffer);
  }
  g.buffer_handle = handle;
  uint32_t page = first;
  for (int s = 0; s < kBufferStreams; ++s) {
    // Pages and offsets advance together through all buffers of a stream before the next stream,
    // so a buffer can be named by either.
    uint32_t size = s == 0 ? video : 1;
    for (int b = 0; b < kStreamBuffers; ++b) {
      g.buffer_page[s][b] = uint16_t(page);
      g.buffer_offset[s][b] = offset;
      page += size;
      offset += size * kSharedPageSize;
    }
  }
  g.buffers_set = true;
}

uint8_t* PlayMapStreamBuffer(int stream, int buffer, uint32_t offset) {
  bool known = g.buffers_set && stream >= 0 && stream < kBufferStreams && buffer >= 0 && buffer < kStreamBuffers;
  // Buffers of streams above 0 are a single page, so a larger offset falls through to the stop
  // below.
  if (known && stream > 0 && offset < kSharedPageSize) {
    uint16_t page = g.buffer_page[stream][buffer];
    if ((g.buffer2 && g.cached[kPageRecord] == page) || Map(g.buffer_handle, kPageRecord, page)) {
      g.cached[kPageRecord] = page;
      g.buffer2 = true;
      return At(kPageRecord, offset, 1);
    }
  }
  if (!known || stream > 0) {
    PlayPrintf("s%d b%d", stream, buffer);
    g.cached[kPageRecord] = -1;
    PlayStop(kFatalStreamBuffer);
  }
  uint32_t video = g_header ? g_header->Word(kShVideoBufferPages) : 0;
  uint32_t page = g.buffer_page[0][buffer] + offset / kSharedPageSize;
  // An offset of kSharedPageSize + 100 selects the buffer's second page and returns byte 100 of
  // it. Without a header the page count is 0 and the call stops here.
  if (offset / kSharedPageSize >= video ||
      !((g.buffer2 && g.cached[kPageRecord] == int32_t(page)) || Map(g.buffer_handle, kPageRecord, int32_t(page)))) {
    g.cached[kPageRecord] = -1;
    PlayPrintf("s%d b%d o%lx", stream, buffer, (unsigned long)offset);
    PlayStop(kFatalStreamBuffer);
  }
  g.cached[kPageRecord] = int32_t(page);
  g.buffer2 = true;
  // The following page goes to physical page 3, next to page 2 in the frame, so data that crosses
  // the page end can be read on without another map.
  if (!((g.buffer3 && g.cached[kPageMix] == int32_t(page + 1)) || Map(g.buffer_handle, kPageMix, int32_t(page + 1)))) {
    g.cached[kPageMix] = -1;
    PlayPrintf("2s%d b%d o%lx", stream, buffer, (unsigned long)offset);
    PlayStop(kFatalStreamBuffer);
  }
  g.cached[kPageMix] = int32_t(page + 1);
  g.buffer3 = true;
  return At(kPageRecord, offset % kSharedPageSize, 1);
}

uint8_t* PlayMapAudioBuffer(uint32_t offset) {
  uint32_t base = g_header ? g_header->Dword(kShBufferOffset) : 0;
  uint32_t first = g_header ? g_header->Word(kShBufferPage) : 0;
  // Here the offset counts through all buffers from the header's base: base + 3 pages + 10 bytes
  // is page first + 3, byte 10. One below the base gives -1 and stops.
  int32_t page = offset >= base ? int32_t((offset - base) / kSharedPageSize + first) : -1;
  if (!g.buffers_set || page < 0 ||
      !((g.buffer2 && g.cached[kPageRecord] == page) || Map(g.buffer_handle, kPageRecord, page))) {
    g.cached[kPageRecord] = -1;
    PlayPrintf("a%ld", long(offset));
    PlayStop(kFatalStreamBuffer);
  }
  g.cached[kPageRecord] = page;
  g.buffer2 = true;
  return At(kPageRecord, (offset - base) % kSharedPageSize, 1);
}

void PlayForgetBufferMaps() {
  // Clears only entries that name a buffer page; a record page still in place stays usable.
  if (g.buffer2) g.cached[kPageRecord] = -1;
  if (g.buffer3) g.cached[kPageMix] = -1;
  g.buffer2 = g.buffer3 = false;
}
