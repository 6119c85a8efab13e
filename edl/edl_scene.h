// The job's scene log "SCENES" (written by the capture import, never by the
// editor), read through its index "LOGKEY" whose key is
// ROLL x 10,000,000 + PLAYIN, for the scene descriptions shown beside events.
#pragma once
#include <cstdint>

struct SceneRef {
  int16_t reel;
  char prefix[3];       // SP
  char scene[7];        // SCENE, right-aligned digits
  char take[5];         // TAKE
  char line[5];         // LINE, right-aligned digits
  char description[31]; // SHOTDESC
  char angle[3];        // CAMANGLE
};

// The scene reference as the editor holds it (blank when nothing was found).
SceneRef& EdlSceneRef();
void EdlSceneBlank(SceneRef* s);
// Closes every table and opens SCENES with its index; boxes on failure.
void EdlSceneOpen();
// Makes a SCENES table a program opened itself (and its LOGKEY index, 0
// none) the log that the calls below read.
void EdlSceneUse(int table, int index);
// Seeks the key a x 10,000,000 + b in the LOGKEY index (EdlDbSeek's
// answers); negative, and no box, without a log or its index.
int EdlSceneSeek(int32_t a, int32_t b);
// Fills `s` from the current record of the log, each text blank-filled to
// its width; blank without a log.
void EdlSceneGet(SceneRef* s);
// The entry describing frame `frame` of reel `roll`, read into `s`; true when
// the entry is of that reel and does not end before the frame. (Callers
// that hold an event's source range look up its source in.)
bool EdlSceneLookup(SceneRef* s, int16_t roll, int32_t frame);
// Forgets the scene log's handles (after every table was closed elsewhere).
void EdlSceneForget();
