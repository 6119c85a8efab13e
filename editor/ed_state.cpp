/*
 * Holds the editor's shared globals, reaches settings by line number and resets everything for a
 * fresh run.
 */
#include "editor/ed_state.h"

#include "editor/ed_settings.h"

EdState gEdState;
EdSettings gEdSettings;
EdEditProgress gEdProgress;

int16_t& EdSettingWord(int line) {
  // The record is 25 words in line order, with no padding.
  static_assert(sizeof(EdSettings) == 25 * sizeof(int16_t));
  // Numbers outside 1-25 fall back to the first word, keeping the reference inside the record: 0
  // and 26 both give edlListView.
  int at = line >= 1 && line <= kEdSettingLines ? line - 1 : 0;
  return *reinterpret_cast<int16_t*>(reinterpret_cast<char*>(&gEdSettings) + at * int(sizeof(int16_t)));
}

void EdResetState() {
  gEdState = EdState{};
  gEdState.audioTracks = 6;
  gEdState.frameRate = 30;
  gEdProgress = EdEditProgress{};
  EdSettingsNoFile();
}

bool EdAudioPresent(int16_t t) { return t >= 1 && t <= 6 && t <= gEdState.audioTracks; }

bool EdAudioArmed(int16_t t) { return EdAudioPresent(t) && gEdState.audioArmed[t] != 0; }
