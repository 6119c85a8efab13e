// A recording stand-in for the editor: keeps the settings and state the
// engine reads, answers boxes as told, and logs every call the engine makes
// into the editor, one line a call.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// One answer of the trim panel: ended with "Trim" (mode 0) or "Slide" (1),
// or cancelled; the tail and head come back as their starting values plus
// the deltas (a positive head delta advances the incoming head).
struct FakeTrimAnswer {
  bool ok = true;
  int32_t tailDelta = 0;
  int32_t headDelta = 0;
  int16_t mode = 0;
};

struct FakeEditor {
  int16_t audioTracks = 6;
  bool armed[7] = {};
  bool overwrite = false;
  int32_t recordPosition = 0;
  int16_t sourceReel = 0;
  int32_t sourceFrame = 0;
  int16_t edl = 0;
  bool changesMade = false;
  std::function<const char*(int16_t)> labelOf;
  bool recordOpen[8] = {};
  bool liftMarkSet = false;
  int32_t liftMark = 0;
  bool liftPending = false;
  bool liftWaiting = false;
  bool confirmAnswer = true;
  int16_t listChoice = -1;
  std::vector<std::string> listRows;
  std::string listTitle;
  int mapCount = 0;
  std::vector<std::string> log;
  // Optional extra work for the companions of a snapshot.
  std::function<void(int16_t)> onSaveUndoMix;
  std::function<int16_t(int16_t, int16_t)> onSaveOverlay;
  // What mapping the event bank does.
  std::function<void()> onMapEventBank;
  // What filling a gap with black does (the status it gives back).
  std::function<int16_t(int32_t, int32_t, int16_t)> onFillGap;
  bool timelineDrawing = false;
  bool overlayArmed = false;
  bool precueAfterTrim = false;
  // Answers of the yes/no boxes in order (Yes when none is left) and of
  // the trim panel (cancelled when none is left).
  std::deque<int16_t> yesNo;
  std::deque<FakeTrimAnswer> trimAnswers;
  // What copying mix points to and from the lift files does.
  std::function<void(int32_t, int32_t)> onMixLiftToFile;
  std::function<void(int32_t, int32_t)> onMixPasteFromFile;
};

// Resets the fake and installs it as the engine's editor.
FakeEditor& InstallFakeEditor();
FakeEditor& Fake();
// The "box ..." lines of the log, taken out of it (the log is cleared).
std::vector<std::string> FakeTakeBoxes();
// The log lines since the last call, joined with "\n", and cleared.
std::string TakeLog();
