// The reader of the overlay-track file "REEL%03d.OVL" of an EDL (the
// editor's overlay track, read into the play-event store: overlay slot k
// at play-event slot 1900 + k, in the overlay form of play_event.h).
//
// The file is text, one event a line in time order, written with
//   "%lu: %d (%d, %d) %d (%d, %d) %d %d (%d, %d) %d %d %d\n"
// start: picture (start x, start y) travel-in (middle x, middle y) hold
// travel-out (end x, end y) transition in-duration out-duration. The end,
// the links and the status are derived: end = start + hold + travel-out +
// travel-in, status 1 for picture 999 else 0; a gap before a line is filled
// with an empty event (picture 999, hold the gap).
//
// A line is outside input: fewer than 14 values, or more events than the
// 594 overlay slots, end the read with -4112; a start before the running
// end, one that does not fit a frame position, or a negative hold or
// travel, print "illegal overlay start!!!!", wait for a key (the hook)
// and end with -4128. The track reads as empty then.
#pragma once
#include <cstdint>

constexpr int16_t kOverlayFileError = -4112;
constexpr int16_t kOverlayIllegalStart = -4128;

struct PlayOverlayTrack {
  int16_t head = 0;  // first overlay slot, 0 when empty
  int16_t tail = 0;
  int16_t next_free = 1;
  int32_t end = 0;  // the end of the tail event
};

// Reads "REEL%03d.OVL" of EDL n from the current directory (n of 0 or
// less: an empty track and 0). 0, -4112 or -4128. `wait_key` (may be null)
// runs after the illegal-start message.
int16_t PlayLoadOverlayTrack(int16_t n, PlayOverlayTrack* track, void (*wait_key)() = nullptr);
// The transition limits of every event from the head (a dissolve or wipe
// takes at most what each neighbour leaves; after a fade-out only a cut or
// a fade may follow).
void PlayNormalizeOverlayTrack(const PlayOverlayTrack& track);
