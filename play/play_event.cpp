// Copies in and out of the play-event store (see play_event.h).
#include "play/play_event.h"

#include <cstring>

// Events move by value: each call maps the slot's page through PlayEventRecord and copies 40 bytes
// at once, so callers hold no pointer into the page.
PlayEvent PlayGetEvent(int slot) {
  PlayEvent e;
  std::memcpy(&e, PlayEventRecord(slot), sizeof e);
  return e;
}

void PlayPutEvent(int slot, const PlayEvent& e) { std::memcpy(PlayEventRecord(slot), &e, sizeof e); }

EdOverlayEvent PlayGetOverlayEvent(int slot) {
  EdOverlayEvent e;
  std::memcpy(&e, PlayEventRecord(slot), sizeof e);
  return e;
}

void PlayPutOverlayEvent(int slot, const EdOverlayEvent& e) { std::memcpy(PlayEventRecord(slot), &e, sizeof e); }
