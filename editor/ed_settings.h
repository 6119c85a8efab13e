// The settings file "nkc.cfg" of the job directory: the 25 words of
// EdSettings (ed_state.h), one decimal number a line, CR LF.
//
// Reading (EdLoadSettings), line by line:
//   - no file: every word takes its no-file value;
//   - a line the file does not have takes its no-file value (also lines
//     1-5, which have no other default);
//   - a blank line or one that does not start with a number is 0; a number
//     beyond the 16-bit range is held at its end; a line of any length is
//     consumed whole;
//   - the master volumes (lines 15, 16) are held within 0-250 percent;
//   - line 19 is read and dropped: "Y/C Video Output" starts at 0;
//   - line 24 also sets the dialog's working copy of "Stream Muting On".
// Writing (EdSaveSettings) replaces the file whole: a failure keeps the old
// file and is returned for the caller to report.
#pragma once
#include <cstdint>

constexpr int kEdSettingLines = 25;
constexpr int16_t kEdMasterMax = 250;

// The dialog's working copy of "Stream Muting On".
extern int16_t gEdStreamMutingCopy;

// The no-file column: every word of EdSettings at its value for a job
// without "nkc.cfg".
void EdSettingsNoFile();
// Reads "nkc.cfg" of the current directory into EdSettings. The layout of
// the configuration dialog that ends the load comes with the dialog.
void EdLoadSettings();
// Writes "nkc.cfg"; 1, or 0 when it could not be written (the old file
// stays).
int16_t EdSaveSettings();
// The value of one line's text as the reader takes it (before the limits
// of lines 15 and 16).
int16_t EdSettingValue(const char* text);
