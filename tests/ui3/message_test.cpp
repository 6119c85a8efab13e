// Message panels, message boxes answered by keys and clicks, and the
// progress window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui3/ui3_fixture.h"
#include "ui/mn_message.h"
#include "ui/tk_error.h"
#include "ui/tk_loop.h"

namespace {

using Messages = Ui3Test;

constexpr uint8_t kEscCh = 27, kEscScan = 0x01;

// The text trace's line for `text`: its x and y.
bool DrawnAt(const TestMachine& m, const std::string& text, int* x, int* y) {
  // Searches from the end, so a text drawn several times gives its latest position. The quotes
  // make the whole string match, not a part of a longer one. If the match is on the first line,
  // rfind gives npos and npos + 1 wraps to 0, the start of the log.
  std::string log = m.Read("state/text.log");
  size_t at = log.rfind("\"" + text + "\"");
  if (at == std::string::npos) return false;
  size_t line = log.rfind('\n', at);
  std::string l = log.substr(line + 1, at - line);
  return sscanf(l.c_str() + l.find(" x="), " x=%d y=%d", x, y) == 2;
}

TEST_F(Messages, PanelsNestAndARefusedNinthKeepsTheClosesPaired) {
  MnCloseMessage();  // none open: nothing happens
  EXPECT_EQ(MnPanelCount(), 0);
  MnShowMessage(-1, -1, "Getting Ready...");
  int x, y;
  ASSERT_TRUE(DrawnAt(*m_, "Getting Ready...", &x, &y));
  const GfxRect& area = *MnViewRect(MnCurrentView(), 4);
  // The text has 16 characters; with a cell on either side the panel is 18 * 8 = 144 pixels wide,
  // and 3 * 16 = 48 high. Centred in the view's area, its text starts 8 pixels in and 32 down.
  int w = (16 + 2) * 8, h = 3 * 16;
  EXPECT_EQ(x, (area.x1 + area.x2 - w) / 2 + 8);
  EXPECT_EQ(y, (area.y1 + area.y2 - h) / 2 + 32);
  // Starts at 1 because the centred panel above is already the first of the eight.
  for (int i = 1; i < kMnPanelMax; ++i) MnShowMessage(20 + 10 * i, 40 + 20 * i, "Working");
  EXPECT_EQ(MnPanelCount(), 8);
  TkSetLastError(0);
  MnShowMessage(300, 300, "Ninth");
  EXPECT_EQ(TkGetLastError(), kMnErrPanelsFull);
  EXPECT_EQ(MnPanelCount(), 8);
  // The refused panel is counted so that its caller's close has something to use up.
  EXPECT_EQ(MnRefusedPanelCount(), 1);
  // The close that matches the refused panel leaves the eighth on screen.
  MnCloseMessage();
  EXPECT_EQ(MnPanelCount(), 8);
  EXPECT_EQ(MnRefusedPanelCount(), 0);
  for (int i = 0; i < kMnPanelMax; ++i) MnCloseMessage();
  EXPECT_EQ(MnPanelCount(), 0);
}

TEST_F(Messages, BoxSizeFollowsTitleMessageAndButtons) {
  int w, h;
  MnMessageBoxSize("Cannot Trim", "Lift in Progress\nUndo first", 2, &w, &h);
  EXPECT_EQ(h, (2 + 3 + 3) * 16 + 8);
  // The longest line, "Lift in Progress", needs only 16 + 2 = 18 cells, yet the box is 19 wide.
  // The 36-character message below goes past that and sets the width itself.
  EXPECT_EQ(w, 19 * 8);
  MnMessageBoxSize("", "A message longer than nineteen cells", 1, &w, &h);
  EXPECT_EQ(w, (36 + 2) * 8);
  EXPECT_EQ(h, (1 + 1 + 3) * 16 + 8);
}

TEST_F(Messages, BoxesAnswerByKeysAndClicks) {
  struct Case {
    const char* name;
    int16_t (*box)(int, int, const char*, const char*);
    // With 1, the confirm box offers Normal and Reverse in place of Okay and Cancel, still
    // answering 0 and 1.
    int16_t direction;
    uint8_t ch, scan;
    int16_t answer;
  } cases[] = {
      {"yes", MnYesNoBox, 0, 'y', 0x15, 0},        {"no", MnYesNoBox, 0, 'N', 0x31, 1},
      {"esc", MnYesNoBox, 0, kEscCh, kEscScan, -1}, {"okay", MnConfirmBox, 0, 'o', 0x18, 0},
      {"cancel", MnConfirmBox, 0, 'c', 0x2E, 1},    {"reverse", MnConfirmBox, 1, 'r', 0x13, 1},
      {"normal", MnConfirmBox, 1, 'n', 0x31, 0},    {"notice", MnNoticeBox, 0, 'o', 0x18, 0},
  };
  for (const Case& c : cases) {
    MnSetDirectionSwitch(c.direction);
    // The key must be queued before the call, as the box does not return until it is answered.
    FeedKey(c.ch, c.scan);
    EXPECT_EQ(c.box(-1, -1, "Clean EDL", "Automatically Color Frame EDL\nWhile Cleaning It?"), c.answer) << c.name;
    MnFlushInput();
  }
  MnSetDirectionSwitch(0);
  EXPECT_EQ(MnPanelCount(), 0);
  std::string log = m_->Read("state/text.log");
  for (const char* t : {" Yes ", " No ", " Okay ", "Cancel", "Normal ", "Reverse"})
    EXPECT_NE(log.find(std::string("\"") + t + "\""), std::string::npos) << t;
}

// Clicks given one at a time when the loop finds the ring empty: the
// pointer moves there on one pass, the click comes on the next, so that the
// loop sees the pointer where its click is.
std::vector<std::pair<int, int>> g_clicks;
bool g_moved = false;
void NextClick(int16_t, int16_t) {
  // Waits until the ring is empty, so a click is fed only after the loop has taken the events
  // before it.
  if (g_clicks.empty() || MnEventPending()) return;
  auto [x, y] = g_clicks.front();
  if (!g_moved) {
    GfxMoveCursor(x, y);
    g_moved = true;
    return;
  }
  g_moved = false;
  // Removed as it is fed, so what is left in g_clicks shows how many clicks the box never needed.
  g_clicks.erase(g_clicks.begin());
  FeedClick(x, y);
}

TEST_F(Messages, AClickOnTheTextKeepsTheBoxAndAClickOutsideLeavesIt) {
  int x, y;
  // Open once to learn where the text and a button are.
  FeedKey(kEscCh, kEscScan);
  // The Esc queued above ends this first run at once; it is there for the positions it leaves in
  // the text trace, which hold for later boxes opened at the same place with the same text.
  ASSERT_EQ(MnYesNoBox(100, 100, "Question", "Keep this take?"), -1);
  ASSERT_TRUE(DrawnAt(*m_, "Keep this take?", &x, &y));
  int no_x, no_y;
  ASSERT_TRUE(DrawnAt(*m_, " No ", &no_x, &no_y));
  TkSetIdleCallback(NextClick);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> clicks;
    int16_t answer;
  } cases[] = {
      {"text, then No", {{x + 4, y + 4}, {no_x + 4, no_y + 4}}, 1},
      {"No", {{no_x + 4, no_y + 4}}, 1},
      {"outside", {{5, 470}, {no_x + 4, no_y + 4}}, -1},
  };
  for (const Case& c : cases) {
    g_clicks = c.clicks;
    EXPECT_EQ(MnYesNoBox(100, 100, "Question", "Keep this take?"), c.answer) << c.name;
    // The outside click ends the box before the click on No is fed, so one remains; the other
    // cases use up all of theirs.
    EXPECT_EQ(g_clicks.size(), c.answer == -1 ? 1u : 0u) << c.name;
    g_clicks.clear();
    MnFlushInput();
  }
  TkClearIdleCallback();
}

TEST_F(Messages, TheProgressWindowFillsItsBar) {
  TkDialog* d = MnOpenProgress(-1, -1, "Saving EDL", "0%:50%:100%");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, kTkProgressWindow);
  ASSERT_EQ(d->item_count, 1);
  auto& bar = *static_cast<TkLevelBarData*>(d->items[0].side);
  // The bar leaves one 8-pixel cell free at each side of the window.
  EXPECT_EQ(bar.bar.x2 - bar.bar.x1, (d->rect.x2 - d->rect.x1 + 1) - 2 * 8);
  for (int percent : {0, 40, 100}) {
    MnSetProgress(d, percent);
    // Adding 50 before the division rounds to the nearest step: over a range of 7, 40 percent
    // gives (280 + 50) / 100 = 3, where plain division would give 2.
    EXPECT_EQ(bar.value, bar.minimum + ((bar.maximum - bar.minimum) * percent + 50) / 100) << percent;
  }
  MnCloseProgress(d);
}

}  // namespace
