// The help viewer: a numbered topic of a help file shown 16 lines at a time
// in a fixed help box, with keys to scroll, to go to the list of topics and
// to leave. The editor's F1 opens "edhelp.hlp" with topics 1-30 asked for
// directly; the shell's opens "nkhelp<book>.hlp" with topics 1-33. Both run
// the one viewer below, which reads the keyboard through DOS (unbuffered,
// no echo), not the menu system's event ring.
//
// Help file: text lines. A line whose first character is a decimal digit
// is a heading and starts a topic numbered by its leading digits; the
// topic's body runs to the next heading or the end of the file. Topic 0 is
// the list of topics.
//
// Definitions:
//   line index  the position of a line in the file, from 0.
//   first, end  the line indexes of the topic's first body line and of the
//               line after its last one.
//   top         the line index of the first line on the page.
//
// Invariants:
//   1. Every line is read whole up to its newline, by the one reader
//      HelpReadLine; only its first kHelpLineChars characters are kept for
//      drawing, so a long line counts as one line on every page.
//   2. After each key first <= top and top <= max(first, end - 15).
//   3. Topic numbers (headings and typed ones) saturate at 32767.
//   4. The file name is built into a buffer of its own size or not at all:
//      a name that does not fit shows nothing, as a missing file does.
#pragma once
#include <cstdint>

struct TkDialog;

constexpr int kHelpPageLines = 16;
constexpr int kHelpPageStep = 15;
constexpr int kHelpLineChars = 74;
constexpr int kHelpNameSize = 128;
constexpr int kHelpDigitsMax = 5;
constexpr int16_t kHelpEditorTopics = 30;
constexpr int16_t kHelpShellTopics = 33;

struct HelpState {
  uint16_t file;     // DOS handle while open
  int16_t open;
  int16_t topic;     // 0: the topic list
  int16_t leave;
  int32_t first, end, top;
  int32_t drawn;     // lines drawn on the page
  char line[kHelpLineChars + 1];
  // The reader's buffer over the file.
  uint8_t buf[512];
  uint16_t buf_len, buf_at;
  int16_t at_eof;
};

HelpState& HelpCurrent();

// The help box of the editor and the shell (scheme 13, design cells).
TkDialog* HelpBox();

// The editor's half-row unit that spaces the lines; without one (or after
// -1) the lines are a cell height apart, as far as 16 lines fit the box.
void HelpSetHalfRow(int16_t u);
int16_t HelpHalfRow();

// The editor's viewer over "edhelp.hlp" of the METAPATH directory.
void HelpShow(int16_t topic);
// The viewer over `name` of the METAPATH directory; topics outside
// 1..last_direct show the topic list.
void HelpShowFile(const char* name, int16_t topic, int16_t last_direct);

// Steps of the viewer, over the open file of HelpCurrent().
void HelpRewind();
// The next line into HelpCurrent().line (cut to kHelpLineChars); false at
// the end of the file. *heading is the heading number, or -1.
bool HelpReadLine(int16_t* heading);
void HelpFindTopic();
void HelpAskTopic();
// One key at a shown topic: ch, and the scan code when ch is 0 (extended).
void HelpTopicKey(uint8_t ch, uint8_t scan);
void HelpClamp();
// The leading digits of a line as a topic number (saturating), -1 when the
// line does not start with a digit.
int16_t HelpHeadingNumber(const char* line);
