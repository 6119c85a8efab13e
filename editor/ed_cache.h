// The capture-EDL cache: the capture EDLs of the last four reels asked for,
// one a slot, each slot one 16 KB page of the editor's cache handle (page
// i, mapped into physical page 0 by EmsMapCachePage), and the mapping of a
// reel position to tape time code.
//
// A slot holds at most 314 EdlEvent records in event-array order (slot 0 of
// the array unused): a 315th would end 48 bytes past the page. While a
// slot is current its page is mapped at the event array's address; the
// caller maps the event bank back afterwards.
//
// Ageing: a request for a reel ages every slot scanned before the one that
// holds it (that one gets age 0); a reel not held goes into the slot of the
// largest age (the lowest on a tie) after every slot was aged.
#pragma once
#include <cstdint>

#include "edl/edl_event.h"

constexpr int kEdCacheSlots = 4;
constexpr int32_t kEdCacheEvents = 314;

struct EdCacheSlot {
  int16_t count;      // events in the slot
  int16_t reel;       // 0 after a reset
  int16_t age;        // slot i gets age i at a reset; 0 when used
  int16_t dropFrame;  // the reel's tape is drop-frame
};
extern EdCacheSlot gEdCache[kEdCacheSlots];
extern int16_t gEdCacheCurrent;  // the count of the current slot
extern int16_t gEdCacheSlot;     // the current slot

void EdSourceCacheReset();
// Makes the reel's capture EDL the current slot; its drop-frame flag.
int16_t EdSourceCacheLoad(int16_t reel);
// Event i (1..count) of the current slot, its page mapped.
const EdlEvent& EdCacheEvent(int16_t i);
// One step of the mapping from event *index and reel frame *position: on
// return *position is the end (exclusive) of a run from the given position
// with tape label = frame + *offset over the run, and *index the event
// where the next run starts. Events of kind 'A' and events whose record out
// is at or before the position are passed over; a drop-frame run never
// crosses a minute of labels. 0 when no further event exists, else 1.
int16_t EdOriginalTimecode(int16_t* index, int32_t* position, int32_t* offset, int16_t reel);
