/*
 * Keeps the capture events of recently requested reels in paged memory and turns reel frames into
 * tape time code. EdSourceCacheLoad finds or reads a reel and sets the current slot, and
 * EdCacheEvent reads from that slot. EdOriginalTimecode does its own load before each step.
 */
#include "editor/ed_cache.h"

#include "edl/timecode.h"
#include "editor/ed_tape.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

EdCacheSlot gEdCache[kEdCacheSlots];
int16_t gEdCacheCurrent = 0;
int16_t gEdCacheSlot = 0;

namespace {

static_assert((kEdCacheEvents + 1) * int32_t(sizeof(EdlEvent)) <= 16384, "the slots' events fit the page");

EdlEvent* Window() {
  const EmsBankLayout& b = EmsBanks();
  if (b.cache < 0 || b.frame == 0) return nullptr;
  return reinterpret_cast<EdlEvent*>(ArenaPtr(uint32_t(b.frame) * 16, 16384));
}

void MakeCurrent(int16_t i) {
  gEdCacheSlot = i;
  gEdCacheCurrent = gEdCache[i].count;
  EmsMapCachePage(i);
}

}  // namespace

void EdSourceCacheReset() {
  for (int16_t i = 0; i < kEdCacheSlots; ++i) gEdCache[i] = {0, 0, i, 0};
  gEdCacheCurrent = 0;
  gEdCacheSlot = 0;
}

int16_t EdSourceCacheLoad(int16_t reel) {
  for (int16_t i = 0; i < kEdCacheSlots; ++i) {
    if (gEdCache[i].reel == reel) {
      MakeCurrent(i);
      gEdCache[i].age = 0;
      return gEdCache[i].dropFrame;
    }
    // After a reset the ages are 0 to 3; a first miss raises them to 1 to 4, so slot 3 is filled
    // first.
    ++gEdCache[i].age;
  }
  int16_t pick = 0;
  for (int16_t i = 1; i < kEdCacheSlots; ++i)
    if (gEdCache[i].age > gEdCache[pick].age) pick = i;
  // The reel is read straight into the page, so the chosen slot's page has to be mapped first.
  EmsMapCachePage(pick);
  int32_t count = 0;
  EdlEvent* window = Window();
  // Reels 0 and 999 are not read and get an empty slot.
  if (window && reel != 0 && reel != 999) {
    count = EdReadReelEdl(reel, window, kEdCacheEvents, true);
    if (count < 0) count = 0;
  }
  gEdCache[pick] = {int16_t(count), reel, 0, int16_t(EdIsDropFrameTape(reel) ? 1 : 0)};
  MakeCurrent(pick);
  return gEdCache[pick].dropFrame;
}

const EdlEvent& EdCacheEvent(int16_t i) {
  static EdlEvent none{};
  EdlEvent* window = Window();
  if (!window || i < 1 || i > gEdCacheCurrent) return none;
  return window[i];
}

int16_t EdOriginalTimecode(int16_t* index, int32_t* position, int32_t* offset, int16_t reel) {
  bool drop = EdSourceCacheLoad(reel) != 0;
  int32_t p = *position;
  int16_t i = *index < 1 ? int16_t(1) : *index;
  while (i <= gEdCacheCurrent && (EdCacheEvent(i).kind == 'A' || int32_t(EdCacheEvent(i).recordOut) <= p)) ++i;
  *index = i;
  if (i > gEdCacheCurrent) return 0;
  const EdlEvent& e = EdCacheEvent(i);
  int32_t in = e.sourceIn, rin = e.recordIn, rout = e.recordOut;
  if (!drop) {
    *position = rout;
    *offset = in - rin;
    *index = int16_t(i + 1);
    return 1;
  }
  int32_t d = TcAddFrames(in, p - rin);
  int32_t end = rout;
  // With d at 1700 and 200 frames left, the labels would reach 1900, past 1800, so the run ends at
  // p + 100 and the event stays for the next call.
  if (d / 1800 != (d + (rout - p)) / 1800) end = p - d % 1800 + 1800;
  *offset = d - p;
  *position = end;
  if (end >= rout) *index = int16_t(i + 1);
  return 1;
}
