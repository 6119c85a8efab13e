// Time code: frame positions and drop-frame labels.
//
// A label counts time-code labels as if every label existed: at 30 frames a
// second hours*108000 + minutes*1800 + seconds*30 + frames, at 25 frames a
// second hours*90000 + minutes*1500 + seconds*25 + frames (there the label is
// the frame position). At any rate other than 25 the drop-frame rule holds:
// labels mm:00;00 and mm:00;01 do not exist in a minute not divisible by ten.
#pragma once
#include <cstdint>

// The program's one frame rate (frames a second), which time code, the
// trim's pre-roll and printed lists use; 30 until set. Programs set it at
// their start from the system header, or from the machine
// (timecode_machine.h).
void TcSetFrameRate(int32_t frames_per_second);
int32_t TcFrameRate();

// The label reached by advancing `count` real frames from the existing label
// `label`; label + count at 25 frames a second.
int32_t TcAddFrames(int32_t label, int32_t count);
// base + the number of real frames from `start` up to the label start +
// count; base + count at 25 frames a second.
int32_t TcDropSpan(int32_t start, int32_t base, int32_t count);

// True when the label exists at the current rate.
bool TcLabelExists(int32_t label);

// A label split for display, and joined back, with the rate's frames per
// second, minute and hour.
struct TcFields {
  int32_t hours, minutes, seconds, frames;
};
TcFields TcSplitLabel(int32_t label);
int32_t TcJoinLabel(const TcFields& f);
// Frame position <-> label.
inline int32_t TcLabelOfFrame(int32_t position) { return TcAddFrames(0, position); }
inline int32_t TcFrameOfLabel(int32_t label) { return TcDropSpan(0, 0, label); }
