#include "editor/ed_settings.h"

#include <cstdio>
#include <string>

#include "editor/ed_files.h"
#include "editor/ed_number.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_stdio.h"

int16_t gEdStreamMutingCopy = 1;

namespace {

constexpr const char* kFile = "nkc.cfg";
constexpr int kLineBound = 64;

// Lines 1-25 of a job without the file. A file that ends early gives the
// same values for the lines it lacks.
constexpr int16_t kNoFile[kEdSettingLines] = {
    0, 0, 1, 0, 0,          // 1-5
    0, 1,                   // 6 SPFX, 7 Lock Head & Tail
    0, 0, 0, 0, 0, 0, 0,    // 8 video, 9-14 audio armed
    100, 100,               // 15, 16 master volumes
    0, 0, 0, 0, 0, 0, 0,    // 17-23
    1,                      // 24 Stream Muting On
    0,                      // 25 edit mode
};

constexpr int kLineMasterLeft = 15, kLineMasterRight = 16, kLineYc = 19, kLineStreamMuting = 24;

}  // namespace

int16_t EdSettingValue(const char* text) {
  int64_t v = 0;
  return EdScanNumber(&text, &v) ? EdClamp16(v) : int16_t(0);
}

void EdSettingsNoFile() {
  for (int line = 1; line <= kEdSettingLines; ++line) EdSettingWord(line) = kNoFile[line - 1];
  gEdStreamMutingCopy = gEdSettings.streamMuting;
}

void EdLoadSettings() {
  EdSettingsNoFile();
  DosFile* f = DosFopen(kFile, "r");
  if (f) {
    char line[kLineBound + 1];
    for (int n = 1; n <= kEdSettingLines; ++n) {
      if (EdReadLine(f, line, kLineBound) == EdLine::kEnd) break;
      EdSettingWord(n) = EdSettingValue(line);
    }
    DosFclose(f);
  }
  for (int n : {kLineMasterLeft, kLineMasterRight}) {
    int16_t& v = EdSettingWord(n);
    if (v < 0) v = 0;
    if (v > kEdMasterMax) v = kEdMasterMax;
  }
  EdSettingWord(kLineYc) = 0;
  gEdStreamMutingCopy = EdSettingWord(kLineStreamMuting);
}

int16_t EdSaveSettings() {
  std::string text;
  for (int n = 1; n <= kEdSettingLines; ++n) text += std::to_string(EdSettingWord(n)) + "\n";
  return EdWriteTextFile(kFile, text) ? 1 : 0;
}
