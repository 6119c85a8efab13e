// The values of the two sync counters under the timeline: how far two audio
// tracks are out of step with the video, as each will be once the edit in
// progress ends. Drawing the boxes belongs to the main screen.
#pragma once
#include <cstdint>
#include <string>

// The tracks shown: the lowest armed audio track and the next armed one;
// 1 and 2 with none armed; with one armed the next track, or 1 past the
// audio track count.
void EdSyncTracks(int16_t* t1, int16_t* t2);
// The offset of track t: with "Eventwise Sync Counter" the difference of
// the video's and the track's source frame at the record position (0 when
// either has no event there or they come from different reels), else the
// video track's end minus the track's (0 when either is empty).
int32_t EdSyncOffset(int16_t track);
// The projections while a lift, a record event or a trim is in progress.
int32_t EdSyncLiftOffset(int16_t track, int32_t offset);
int32_t EdSyncRecordOffset(int16_t track, int32_t offset);
int32_t EdSyncTrimOffset(int16_t track, int32_t offset);
// The offset as the counter shows it: the projection that applies now.
int32_t EdSyncProjectedOffset(int16_t track, int32_t offset);
// "Sync %1d: " with the sign and the magnitude as h:mm:ss:ff, m:ss:ff,
// s:ff or 0:ff; "" for offset 0 (the counter is not shown).
std::string EdSyncCounterText(int16_t track, int32_t offset);
