/*
 * Picks the two audio tracks whose sync is shown, measures how far each is off the video in
 * frames, projects that offset to the end of the edit in progress and formats it. EdSyncOffset
 * reads the event lists, so it maps the event bank first. The projections read no events: they
 * adjust the offset passed in from the marks, positions and amounts in gEdState and gEdProgress.
 * EdSyncProjectedOffset applies at most one of them, and its result suits EdSyncCounterText.
 */
#include "editor/ed_sync.h"

#include <cstdio>

#include "edl/edl_lists.h"
#include "editor/ed_state.h"
#include "ui/ems_services.h"

namespace {

bool AnyRecordOpen() {
  for (int t = 0; t <= 6; ++t)
    if (gEdState.recordEvent[t].open) return true;
  return false;
}

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

// Which side a projection moves: video armed and the track not (+1), the
// reverse (-1), or neither (0).
int Side(int16_t track) {
  bool video = gEdState.videoArmed != 0, audio = EdAudioArmed(track);
  // With both sides armed, or neither, the edit moves them alike and the offset stays.
  return video == audio ? 0 : video ? 1 : -1;
}

}  // namespace

void EdSyncTracks(int16_t* t1, int16_t* t2) {
  *t1 = *t2 = 0;
  for (int16_t t = 1; t <= 6; ++t) {
    if (!EdAudioArmed(t)) continue;
    if (!*t1)
      *t1 = t;
    else if (!*t2)
      *t2 = t;
  }
  if (!*t1) {
    *t1 = 1;
    *t2 = 2;
  } else if (!*t2) {
    *t2 = int16_t(*t1 + 1);
    // With only track 4 armed and four audio tracks, 5 is past the count, so the second counter
    // shows track 1.
    if (*t2 > gEdState.audioTracks) *t2 = 1;
  }
}

int32_t EdSyncOffset(int16_t track) {
  EmsMapEventBank();
  if (gEdSettings.eventwiseSync) {
    int32_t at = gEdState.recordPosition;
    int16_t v = EdlFindVideoEventAt(at);
    if (v <= 0) return 0;
    int16_t a = EdlFindChannelEventAt(at, track);
    if (a <= 0 || int16_t(EdlAt(a).roll) != int16_t(EdlAt(v).roll)) return 0;
    const EdlEvent& ve = EdlAt(v);
    const EdlEvent& ae = EdlAt(a);
    // Source minus record is the shift of each event. Video 500 at 100 and audio 520 at 110 give
    // 400 - 410 = -10.
    return (int32_t(ve.sourceIn) - int32_t(ve.recordIn)) - (int32_t(ae.sourceIn) - int32_t(ae.recordIn));
  }
  int16_t v = EdlVideoTail(), a = EdlChannelTail(track);
  if (v <= 0 || a <= 0) return 0;
  return int32_t(EdlAt(v).recordOut) - int32_t(EdlAt(a).recordOut);
}

int32_t EdSyncLiftOffset(int16_t track, int32_t offset) {
  int32_t d = Magnitude(gEdState.recordPosition - gEdProgress.liftMark);
  // Lifting 30 frames from the video alone ends its track 30 earlier (-30), but brings source 30
  // frames later to a given position (+30).
  int sign = gEdSettings.eventwiseSync ? 1 : -1;
  return offset + Side(track) * sign * d;
}

int32_t EdSyncTrimOffset(int16_t track, int32_t offset) {
  int32_t d = gEdProgress.trimAmount;
  // The signs are the reverse of a lift's, because a positive amount counts as frames added. The
  // amount keeps its own sign.
  int sign = gEdSettings.eventwiseSync ? -1 : 1;
  return offset + Side(track) * sign * d;
}

int32_t EdSyncRecordOffset(int16_t track, int32_t offset) {
  if (gEdSettings.eventwiseSync) return offset;
  const EdRecordEvent& video = gEdState.recordEvent[kEdVideoTrack];
  const EdRecordEvent& audio = gEdState.recordEvent[track >= 1 && track <= 6 ? track : 1];
  int32_t d = 0;
  if (video.open)
    d = Magnitude(gEdState.sourcePosition - video.sourceAtOpen);
  else if (audio.open)
    d = Magnitude(gEdState.sourcePosition - audio.sourceAtOpen);
  if (video.open && !audio.open) return offset + d;
  if (audio.open && !video.open) return offset - d;
  return offset;
}

int32_t EdSyncProjectedOffset(int16_t track, int32_t offset) {
  bool insert = gEdState.editMode == 0;
  // The order decides: a lift wins over an open record event, and both over a trim. The first two
  // apply only in edit mode 0.
  if (insert && (gEdProgress.liftMarkSet || gEdProgress.liftWaiting)) return EdSyncLiftOffset(track, offset);
  if (insert && !gEdSettings.keepSyncOnRec && AnyRecordOpen()) return EdSyncRecordOffset(track, offset);
  if (gEdProgress.trimming) return EdSyncTrimOffset(track, offset);
  return offset;
}

std::string EdSyncCounterText(int16_t track, int32_t offset) {
  if (offset == 0) return "";
  char text[48];
  int n = std::snprintf(text, sizeof text, "Sync %1d: %s", track, offset < 0 ? "-" : "");
  // Widened before negating, so the lowest 32-bit value has a magnitude too.
  int64_t v = offset < 0 ? -int64_t(offset) : offset;
  int64_t fps = gEdState.frameRate > 0 ? gEdState.frameRate : 30;
  // At 30 frames a second, 1835 gives h 0, m 1, s 1, f 5, shown as 1:01:05.
  int64_t h = v / (fps * 3600), m = v % (fps * 3600) / (fps * 60), s = v % (fps * 60) / fps, f = v % fps;
  if (h)
    std::snprintf(text + n, sizeof text - size_t(n), "%d:%02d:%02d:%02d", int(h), int(m), int(s), int(f));
  else if (m)
    std::snprintf(text + n, sizeof text - size_t(n), "%d:%02d:%02d", int(m), int(s), int(f));
  else if (s)
    std::snprintf(text + n, sizeof text - size_t(n), "%d:%02d", int(s), int(f));
  else
    std::snprintf(text + n, sizeof text - size_t(n), "0:%02d", int(f));
  return text;
}
