// An EDL in memory for the play-list tests: the event bank in host memory
// and events appended to the end of a track.
#pragma once
#include <cstdint>
#include <vector>

#include "edl/edl_editor.h"
#include "edl/edl_event.h"
#include "edl/edl_lists.h"

struct EdlFixture {
  EdlFixture() {
    EdlSetEditor(&editor);
    bank.resize(kEdlBankSlots);
    EdlReset(bank.data(), kEdlBankSlots);
    gEdlLists = EdlTrackLists{};
  }
  // Appends an event at the end of `track` (0 video, 1-6 audio): `length`
  // frames of `reel` from `source`, entered with `transition` of `tlength`
  // frames and effect file `effect`; `hold` sets the hold bit.
  int16_t Append(int track, int16_t reel, int32_t source, int32_t length, char transition = 'C', int16_t tlength = 0,
                 int16_t effect = 0, bool hold = false) {
    int16_t tail = gEdlLists.tail[track];
    int32_t in = tail ? int32_t(EdlAt(tail).recordOut) : 0;
    uint8_t kind = track == 0 ? 'V' : 'A';
    int16_t n = EdlInsertEvent(nullptr, reel, kind, uint8_t(track), EdlTransitionWord(uint8_t(transition), 0), tlength,
                               source, source + length, in, in + length, tail);
    EdlAt(n).effectFile = effect;
    if (hold) EdlAt(n).flags = uint16_t(EdlAt(n).flags | kEdlHoldBit);
    return n;
  }
  int32_t End() const {
    int32_t end = 0;
    for (int t = 0; t < kEdlTracks; ++t)
      if (gEdlLists.tail[t] > 0 && EdlAt(gEdlLists.tail[t]).recordOut > end) end = EdlAt(gEdlLists.tail[t]).recordOut;
    return end;
  }
  EdlEditor editor{};
  std::vector<EdlEvent> bank;
};
