// The overlay-track file reader (see overlay_file.h).
#include "play/overlay_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_stdio.h"
#include "play/play_event.h"
#include "play/play_stop.h"

namespace {

// Turns a REEL text file into a linked chain of play events in overlay slots 1 upward, with black
// events filling the gaps so the timeline has no holes. The loader empties the track first and
// sets head, tail and end only once every line has been accepted, so a rejected file leaves an
// empty track even though some events were already stored. It ends by running the normalizer,
// which walks the chain from the head and trims transition lengths against the neighbouring
// events.
constexpr int kLineMax = 200;  // lines of up to 199 characters
constexpr int16_t kDissolve = 255, kFade = 254, kFadeToo = 253;
// Leaves room for three lengths of up to 32767 each, so the end computed from the largest start is
// at most 0x7FFFFFFF and cannot overflow.
constexpr int32_t kStartMax = 0x7FFFFFFF - 3 * 32767;

bool IsFade(int16_t t) { return t == kFade || t == kFadeToo; }

int16_t Empty(PlayOverlayTrack* track) {
  *track = PlayOverlayTrack{};
  return 0;
}

}  // namespace

int16_t PlayLoadOverlayTrack(int16_t n, PlayOverlayTrack* track, void (*wait_key)()) {
  PlayRemapEms();
  Empty(track);
  if (n <= 0) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "REEL%03d.OVL", int(n) % 1000);
  DosFile* f = DosFopen(name, "r");
  if (!f) return kOverlayFileError;
  int32_t running = 0;
  int16_t slot = 1;
  char line[kLineMax];
  int16_t result = 0;
  // Slot 1 gets prev 0, meaning none. Each next points at a slot not written yet, so the last
  // event's link has to be cleared after the loop.
  auto put = [&](const PlayOverlayEvent& ev) {
    PlayOverlayEvent e = ev;
    e.prev = int16_t(slot - 1);
    e.next = int16_t(slot + 1);
    PlayPutOverlayEvent(kSlotOverlayBase + slot, e);
    ++slot;
  };
  while (result == 0 && DosFgets(line, sizeof line, f)) {
    unsigned long start = 0;
    int v[13];
    int got = std::sscanf(line, "%lu: %d (%d, %d) %d (%d, %d) %d %d (%d, %d) %d %d %d", &start, &v[0], &v[1], &v[2],
                          &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]);
    if (got < 14) {
      result = kOverlayFileError;
      break;
    }
    int travel_in = v[3], hold = v[6], travel_out = v[7];
    if (start < (unsigned long)running || start > (unsigned long)kStartMax || hold < 0 || travel_in < 0 ||
        travel_out < 0 || hold > 32767 || travel_in > 32767 || travel_out > 32767) {
      PlayPrintf("illegal overlay start!!!!\n");
      if (wait_key) wait_key();
      result = kOverlayIllegalStart;
      break;
    }
    // A gap and its event take two slots, and both are checked before either is written: at slot
    // 594 a line without a gap still fits, one with a gap does not.
    int need = int32_t(start) > running ? 2 : 1;
    if (slot + need - 1 > kOverlaySlotsMax) {
      result = kOverlayFileError;
      break;
    }
    if (int32_t(start) > running) {
      PlayOverlayEvent gap{};
      gap.start = running;
      gap.end = int32_t(start);
      // Only hold saturates; a longer gap keeps its true length in start and end.
      gap.hold = int16_t(std::min<int32_t>(int32_t(start) - running, 32767));
      gap.picture = kPictureNone;
      gap.status = kPlayBlack;
      put(gap);
      running = int32_t(start);
    }
    PlayOverlayEvent e{};
    e.start = running;
    e.picture = int16_t(v[0]);
    e.start_x = int16_t(v[1]);
    e.start_y = int16_t(v[2]);
    e.travel_in = int16_t(travel_in);
    e.middle_x = int16_t(v[4]);
    e.middle_y = int16_t(v[5]);
    e.hold = int16_t(hold);
    e.travel_out = int16_t(travel_out);
    e.end_x = int16_t(v[8]);
    e.end_y = int16_t(v[9]);
    e.transition = int16_t(v[10]);
    e.in_duration = int16_t(v[11]);
    e.out_duration = int16_t(v[12]);
    e.end = running + hold + travel_out + travel_in;
    e.status = e.picture == kPictureNone ? kPlayBlack : kPlayPlays;
    put(e);
    running = e.end;
  }
  DosFclose(f);
  // A file without lines gives an empty track and 0, not an error.
  if (result != 0 || slot == 1) {
    Empty(track);
    return result;
  }
  track->head = 1;
  track->tail = int16_t(slot - 1);
  track->next_free = slot;
  PlayOverlayEvent tail = PlayGetOverlayEvent(kSlotOverlayBase + track->tail);
  tail.next = 0;
  PlayPutOverlayEvent(kSlotOverlayBase + track->tail, tail);
  track->end = tail.end;
  PlayNormalizeOverlayTrack(*track);
  return 0;
}

void PlayNormalizeOverlayTrack(const PlayOverlayTrack& track) {
  int32_t limit = 0;
  bool fades_out = false;
  int16_t k = track.head;
  // The step bound ends the walk even if the stored links form a loop.
  for (int steps = 0; k > 0 && k <= kOverlaySlotsMax && steps < kOverlaySlotsMax; ++steps) {
    PlayOverlayEvent e = PlayGetOverlayEvent(kSlotOverlayBase + k);
    int32_t n = e.end - e.start;
    // Limits are doubled because half of an in-duration is charged to each side. With n 10 and 100
    // left by the neighbour, the limit is 18; an in of 30 becomes 18, and the next event gets 2 *
    // (9 - 9) = 0.
    limit = std::min(limit, 2 * (n - 1));
    int32_t in = e.in_duration, out = e.out_duration;
    int16_t t = e.transition;
    if (fades_out) {
      if (t != 0 && !IsFade(t)) t = 0, in = 0, out = 0;
    } else if (IsFade(t)) {
      // Both fades share n - 1 frames, in first: with n 10, in 6 and out 8, out becomes 3.
      if (in > n - 1) in = n - 1, out = 0;
      if (out > n - 1 - in) out = n - 1 - in;
    } else if (t != 0) {
      if (in > limit) in = limit, out = 0;
    }
    if (in == 0 && out == 0) t = 0;
    e.transition = t;
    e.in_duration = int16_t(in);
    e.out_duration = int16_t(out);
    PlayPutOverlayEvent(kSlotOverlayBase + k, e);
    limit = 2 * (n - 1 - in / 2);
    fades_out = IsFade(t) && out > 0;
    k = e.next;
  }
}
