// Commands built from the primitives: preparing a loaded or new EDL, the
// redraw after a load, lift-delete and the record-track toggle.
#pragma once
#include <cstdint>

// Mix points and overlay track of the current EDL, lists, marks, retime,
// clean, the Load EDL / New EDL checkpoint (the oldest state Undo offers),
// record position at the EDL start, trim positions cleared.
void EdlAfterLoad();
// Maps the event bank, resets and redraws the timeline.
void EdlRedraw();
// The Lift menu's delete: the first call sets the lift mark; a later call
// removes the span between mark and record position from the armed tracks.
void EdlLiftDelete();
// Opens or closes the record event of one track at source position p;
// status 4 when the EDL is full, else what the record pass set.
void EdlRecordTrackToggle(int16_t track, int32_t position, int16_t* status);
