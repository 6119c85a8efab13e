// List boxes scrolled and chosen by keys and clicks: the results of the
// default buttons, the first- and last-row buttons, paging, check marks,
// and empty and one-entry lists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui3/ui3_fixture.h"
#include "ui/mn_bars.h"
#include "ui/mn_item_types.h"
#include "ui/mn_listbox.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

using ListBoxes = Ui3Test;

std::vector<std::string> g_names;
std::vector<const char*> Strings(int n) {
  g_names.clear();
  for (int i = 0; i < n; ++i) g_names.push_back("EDL " + std::to_string(i));
  std::vector<const char*> v;
  for (const std::string& s : g_names) v.push_back(s.c_str());
  return v;
}

// Clicks fed one a pass when the ring is empty: the pointer first, then
// the click (a double click when asked).
struct Click {
  int x, y;  // x < 0: the key y (character) with scan code `scan`
  bool twice;
  uint8_t scan = 0;
};
std::vector<Click> g_clicks;
bool g_moved = false;
void NextClick(int16_t, int16_t) {
  if (g_clicks.empty() || MnEventPending()) return;
  Click c = g_clicks.front();
  if (c.x < 0) {
    g_clicks.erase(g_clicks.begin());
    FeedKey(uint8_t(c.y), c.scan);
    return;
  }
  if (!g_moved) {
    GfxMoveCursor(c.x, c.y);
    g_moved = true;
    return;
  }
  g_moved = false;
  g_clicks.erase(g_clicks.begin());
  FeedClick(c.x, c.y, 100);
  if (c.twice) FeedClick(c.x, c.y, 101);  // within the double-click time
}

int Mid(int a, int b) { return (a + b) / 2; }

TEST_F(ListBoxes, KeysAndClicksScrollAndChoose) {
  TkDialog* d = MnBuildListBox("Select EDL", 7, -1, 20, 0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(MnListRowCount(d), 7);
  ASSERT_EQ(TkOpenDialog(d, -1, -1), 1);
  std::vector<const char*> s = Strings(30);
  TkItem* row = MnListFirstRow(d);
  TkItem* bar = MnListScrollBar(d);
  TkSetIdleCallback(NextClick);
  MnSetDoubleClickTime(4);
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, scan
    std::vector<Click> clicks;
    int16_t result, top, selected;
  } cases[] = {
      {"okay", {{'o', 0x18}}, {}, 9, 0, -1},
      {"cancel", {{'c', 0x2E}}, {}, 10, 0, -1},
      {"esc", {{27, 0x01}}, {}, -1, 0, -1},
      {"end, then okay", {{0, 0x4F}, {'o', 0x18}}, {}, 9, 29, -1},
      {"end, home", {{0, 0x4F}, {0, 0x47}, {'o', 0x18}}, {}, 9, 0, -1},
      {"pgdn twice, pgup", {{0, 0x51}, {0, 0x51}, {0, 0x49}, {'o', 0x18}}, {}, 9, 1, -1},
      {"double click on the third row", {}, {{Mid(row[2].rect.x1, row[2].rect.x2), Mid(row[2].rect.y1, row[2].rect.y2), true}}, 8, 0, 2},
      {"last-row button, then a row",
       {},
       {{Mid(bar[5].rect.x1, bar[5].rect.x2), Mid(bar[5].rect.y1, bar[5].rect.y2), false},
        {Mid(row[0].rect.x1, row[0].rect.x2), Mid(row[0].rect.y1, row[0].rect.y2), true}},
       8, 29, 29},
  };
  for (const Case& c : cases) {
    int16_t top = -1, selected = -1;
    for (auto [ch, scan] : c.keys) FeedKey(ch, scan);
    g_clicks = c.clicks;
    EXPECT_EQ(MnRunListBox(d, s.data(), 30, &top, &selected), c.result) << c.name;
    EXPECT_EQ(top, c.top) << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
    if (c.name == std::string("last-row button, then a row")) {
      EXPECT_STREQ(row[0].text, "EDL 29");
      EXPECT_EQ(row[1].text, nullptr);  // one string left in the first row
      EXPECT_EQ(static_cast<TkScrollThumbData*>(bar[3].side)->position[2],
                static_cast<TkScrollThumbData*>(bar[3].side)->position[1]);
    }
    g_clicks.clear();
    MnFlushInput();
  }
  TkClearIdleCallback();
  TkCloseDialog(d);
  TkFreeDialog(d);
}

std::vector<uint8_t> ImageOf(const GfxRect& r) {
  std::vector<uint8_t> img(GfxImageSize(r));
  GfxImageRead(r, img.data());
  return img;
}

TEST_F(ListBoxes, ShortListsKeepThumbTravelAndTheBarDrawsOneWay) {
  MnInstallItemTypes(false);  // the thumb is drawn through the loops' hook
  for (int rows : {1, 2, 3, 5, 7, 12}) {
    TkDialog* d = MnBuildListBox("Select EDL", rows, -1, 20, 0, rows == 5 ? -1 : 0);
    ASSERT_NE(d, nullptr) << rows;
    TkItem* bar = MnListScrollBar(d);
    const auto& t = *static_cast<const TkScrollThumbData*>(bar[3].side);
    const GfxRect& track = bar[3].rect;
    int length = track.y2 - track.y1 + 1;
    // The four buttons and the track follow each other down the bar, and
    // the thumb lies in its track with at least half the track to travel.
    EXPECT_LT(bar[1].rect.y2, bar[2].rect.y1) << rows;
    EXPECT_LT(bar[2].rect.y2, track.y1) << rows;
    EXPECT_LT(track.y2, bar[4].rect.y1) << rows;
    EXPECT_LT(bar[4].rect.y2, bar[5].rect.y1) << rows;
    EXPECT_GE(t.thumb.y1, track.y1) << rows;
    EXPECT_LE(t.thumb.y2, track.y2) << rows;
    EXPECT_GE(t.position[1] - t.position[0], length / 2) << rows << " rows, track " << length;
    // The bar's parts drawn alone look as the dialog drew them.
    ASSERT_EQ(TkOpenDialog(d, -1, -1), 1) << rows;
    GfxRect area = bar[0].rect;
    std::vector<uint8_t> drawn = ImageOf(area);
    MnDrawScrollBarParts(bar);
    EXPECT_EQ(ImageOf(area), drawn) << rows;
    TkCloseDialog(d);
    TkFreeDialog(d);
  }
}

TEST_F(ListBoxes, TheEditLineEditsTheChoiceInItsOwnBuffer) {
  TkDialog* d = MnBuildListBox("Name", 4, -1, 12, 0, 6);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(TkOpenDialog(d, -1, -1), 1);
  std::vector<const char*> s = Strings(6);
  TkItem* row = MnListFirstRow(d);
  TkItem& line = d->items[0];
  TkSetIdleCallback(NextClick);
  g_clicks = {{Mid(row[1].rect.x1, row[1].rect.x2), Mid(row[1].rect.y1, row[1].rect.y2), false},
              {Mid(line.rect.x1, line.rect.x2), Mid(line.rect.y1, line.rect.y2), false},
              {-1, 'T', false, 0x14}, {-1, 'a', false, 0x1E}, {-1, 'k', false, 0x25},
              {-1, 'e', false, 0x12}, {-1, ' ', false, 0x39}, {-1, '2', false, 0x03},
              {-1, 13, false, 0x1C}, {-1, 'o', false, 0x18}};
  int16_t top = 0, selected = -1;
  EXPECT_EQ(MnRunListBox(d, s.data(), 6, &top, &selected), 6);
  EXPECT_EQ(selected, 1);
  EXPECT_STREQ(MnListEditText(d), "Take 2");  // typed over the choice "EDL 1"
  EXPECT_STREQ(s[1], "EDL 1");                // the caller's string is left alone
  TkClearIdleCallback();
  g_clicks.clear();
  TkCloseDialog(d);
  TkFreeDialog(d);
}

TEST_F(ListBoxes, EmptyAndOneEntryListsStayInsideTheirStrings) {
  TkDialog* d = MnBuildListBox("Undo", 5, -1, 12, 0, 0);
  ASSERT_EQ(TkOpenDialog(d, -1, -1), 1);
  std::vector<const char*> s = Strings(1);
  struct Case {
    int n;
    int16_t top_in;
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    int16_t top;
  } cases[] = {
      {0, -1, {{0, 0x4F}, {0, 0x51}, {0, 0x49}, {'o', 0x18}}, 0},
      {1, 5, {{0, 0x4F}, {0, 0x51}, {'o', 0x18}}, 0},
  };
  for (const Case& c : cases) {
    int16_t top = c.top_in, selected = 3;
    for (auto [ch, scan] : c.keys) FeedKey(ch, scan);
    EXPECT_EQ(MnRunListBox(d, s.data(), c.n, &top, &selected), 7) << c.n;
    EXPECT_EQ(top, c.top) << c.n;
    EXPECT_EQ(selected, -1) << c.n;
    MnFlushInput();
  }
  EXPECT_EQ(MnListTopPercent(5, 1), 0);
  EXPECT_EQ(MnListTopAt(100, 0), 0);
  TkCloseDialog(d);
  TkFreeDialog(d);
}

TEST_F(ListBoxes, CheckListsToggleMarksAndWalkDown) {
  TkDialog* d = MnBuildListBox("Remove EDLs", 3, -1, 12, 0, -1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, kTkCheckList);
  ASSERT_EQ(TkOpenDialog(d, -1, -1), 1);
  std::vector<const char*> s = Strings(5);
  TkItem* row = MnListFirstRow(d);
  char marks[6] = "     ";
  // Enter on the first row marks it and walks down; Enter three times more
  // runs past the last visible row by paging.
  GfxMoveCursor(Mid(row[0].rect.x1, row[0].rect.x2), Mid(row[0].rect.y1, row[0].rect.y2));
  FeedKey(13, 0x1C);
  FeedKey('o', 0x18);
  int16_t top = 0;
  EXPECT_EQ(MnRunCheckList(d, s.data(), marks, 5, &top), 3 + 2);
  EXPECT_STREQ(marks, "+    ");
  EXPECT_TRUE(row[0].flags & kTkSelected);
  TkCloseDialog(d);
  TkFreeDialog(d);
}

}  // namespace
