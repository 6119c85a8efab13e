// Typing runs in text fields: insert and overwrite, the first key that
// replaces the old text, cursor and delete keys at the limits, Esc and the
// hook's answers against the caller's buffer, and buffers longer than
// their field.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tests/ui3/ui3_fixture.h"
#include "ui/mn_textfield.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

using TextFields = Ui3Test;

// Keys by name: a character, or one of the keys below.
void Type(const std::string& keys, uint16_t state) {
  struct Named {
    char name;
    uint8_t ch, scan;
  } named[] = {{'<', 0, 0x4B}, {'>', 0, 0x4D}, {'^', 0, 0x47}, {'$', 0, 0x4F}, {'~', 0, 0x53},
               {'#', 8, 0x0E}, {'\n', 13, 0x1C}, {'!', 27, 0x01}, {'v', 0, 0x50}};
  for (char k : keys) {
    bool done = false;
    for (const Named& n : named)
      if (n.name == k) FeedKey(n.ch, n.scan, state), done = true;
    if (!done) FeedKey(uint8_t(k), 0x10, state);
  }
}

constexpr uint16_t kInsert = 0x80;

TEST_F(TextFields, TypingRunsEditTheBuffer) {
  // < Left, > Right, v Down, ^ Home, $ End, ~ Delete, # Backspace, \n Enter,
  // ! Esc.
  struct Case {
    const char* name;
    const char* before;
    int length;
    uint16_t state;
    uint16_t options;
    const char* keys;
    const char* after;
    int16_t result;
  } cases[] = {
      {"first key replaces", "ABC", 8, kInsert, 3, "D\n", "D", 1},
      {"end keeps and appends", "ABC", 8, kInsert, 3, "$D\n", "ABCD", 1},
      {"home keeps, inserts", "ABC", 8, kInsert, 3, "^XY\n", "XYABC", 1},
      {"full field drops its last", "ABCDEFGH", 8, kInsert, 3, "^X\n", "XABCDEFG", 1},
      {"overwrite", "ABCD", 8, 0, 3, "^XY\n", "XYCD", 1},
      {"overwrite at the last cell", "ABCD", 4, 0, 3, "$XY\n", "ABCY", 1},
      {"backspace at the start", "AB", 8, kInsert, 3, "^#\n", "AB", 1},
      {"delete at the end", "AB", 8, kInsert, 3, "$~\n", "AB", 1},
      {"backspace in the middle", "ABCD", 8, kInsert, 3, "<#\n", "ABD", 1},
      {"delete in the middle", "ABCD", 8, kInsert, 3, "^>~\n", "ACD", 1},
      {"left at the start", "AB", 8, kInsert, 3, "^<<Z\n", "ZAB", 1},
      {"esc leaves the buffer", "ABC", 8, kInsert, 3, "XY!", "ABC", 0},
      {"esc without its option", "ABC", 8, kInsert, 2, "X!\n", "X", 1},
      {"right at the last cell ends", "AB", 2, kInsert, 0x13, "^>>", "AB", 1},
      {"empty field", "", 3, kInsert, 3, "#~<>^$abcd\n", "abd", 1},  // d at the last cell
  };
  TkSetLoopOptions(3);
  for (const Case& c : cases) {
    char buffer[32] = {};
    strcpy(buffer, c.before);
    TkSetLoopOptions(c.options);
    Type(c.keys, c.state);
    EXPECT_EQ(MnEditTextField(100, 200, buffer, c.length, 23), c.result) << c.name;
    EXPECT_STREQ(buffer, c.after) << c.name;
    MnFlushInput();
  }
  TkSetLoopOptions(3);
}

int16_t g_answer;
int g_calls;
int16_t Hook(void*) { return ++g_calls >= 3 ? g_answer : int16_t(kTkCbDefault); }

TEST_F(TextFields, TheHookCancelsOrAcceptsAndInPlaceEditsStayInTheField) {
  struct Case {
    int16_t answer;
    const char* after;
    int16_t result;
  } cases[] = {{kTkCbCancel, "EDL", -1}, {kTkCbDone, "XY", 0}};
  MnSetFieldHook(Hook);
  for (const Case& c : cases) {
    char buffer[16] = "EDL";
    g_answer = c.answer, g_calls = 0;
    Type("XYZ", kInsert);
    EXPECT_EQ(MnEditTextField(100, 200, buffer, 8, 23), c.result) << c.answer;
    EXPECT_STREQ(buffer, c.after) << c.answer;
    MnFlushInput();
  }
  MnClearFieldHook();

  // Without copy mode the caller's buffer is the field: a text longer than
  // the field counts as its first 4 characters.
  MnSetFieldCopyMode(0);
  char buffer[16] = "ABCDEFGHIJ";
  Type("$#\n", kInsert);
  EXPECT_EQ(MnEditTextField(100, 200, buffer, 4, 23), 1);
  EXPECT_STREQ(buffer, "ABD");
  EXPECT_EQ(std::string(buffer + 4, 6), std::string("\0FGHIJ", 6));  // nothing beyond the field
  MnSetFieldCopyMode(1);
}

TEST_F(TextFields, AGroupMovesBetweenFieldsAndKeepsWhatWasLeft) {
  struct Case {
    const char* name;
    uint16_t options;
    const char* keys;
    const char* first;
    const char* second;
    int16_t result;
  } cases[] = {
      {"enter moves on, esc drops the current", 4, "AB\nCD!", "AB", "label", -1},
      {"enter ends", 8 | 4, "AB\n", "AB", "label", 0},
      {"right past the end moves on", 8 | 4, "$>X\n", "12", "Xlabel", 0},
      {"left at the start moves back", 4, "\n^<Z\n!", "12Z", "label", -1},
      {"down moves to the next at its start", 8 | 4, "vQ\n", "12", "Qlabel", 0},
  };
  for (const Case& c : cases) {
    char one[8] = "12", two[16] = "label";
    TkItem items[3];
    for (int i = 0; i < 2; ++i) {
      items[i].draw_kind = 14;
      items[i].flags = kTkActive | kTkEditOnEntry;
      items[i].scheme = 23;
      items[i].rect = Rc(100, 100 + 30 * i, 200, 116 + 30 * i);
    }
    ASSERT_EQ(TkSetItemType(items, 2, kTkTypeTextField), 1);
    auto* f0 = static_cast<TkTextFieldData*>(items[0].side);
    auto* f1 = static_cast<TkTextFieldData*>(items[1].side);
    f0->length = 3, f0->buffer = one;
    f1->length = 10, f1->buffer = two;
    items[2].draw_kind = 11, items[2].flags = kTkActive | kTkEndsLoop, items[2].rect = Rc(300, 100, 360, 120);
    TkSetLoopOptions(c.options);
    Type(c.keys, kInsert);
    EXPECT_EQ(MnEditFieldGroup(items, 3, Rc(90, 90, 400, 200)), c.result) << c.name;
    EXPECT_STREQ(one, c.first) << c.name;
    EXPECT_STREQ(two, c.second) << c.name;
    MnFlushInput();
    TkFreeTypeData(items, 2);
  }
  TkSetLoopOptions(3);
  // Without a field there is nothing to edit.
  TkItem button;
  button.draw_kind = 11;
  EXPECT_EQ(MnEditFieldGroup(&button, 1, Rc(0, 0, 10, 10)), -1);
}

// The pixels that differ between two reads of the caret cell and the rows
// above and below it, as (x, y) pairs.
std::set<std::pair<int, int>> CaretPixels(const GfxRect& c, const std::vector<int>& a, const std::vector<int>& b) {
  std::set<std::pair<int, int>> d;
  size_t i = 0;
  for (int y = c.y1 - 1; y <= c.y2 + 1; ++y)
    for (int x = c.x1; x <= c.x2; ++x, ++i)
      if (a[i] != b[i]) d.insert({x, y});
  return d;
}

std::vector<int> ReadCaretCell(const GfxRect& c) {
  std::vector<int> v;
  for (int y = c.y1 - 1; y <= c.y2 + 1; ++y)
    for (int x = c.x1; x <= c.x2; ++x) v.push_back(GfxGetPixel(x, y));
  return v;
}

TEST_F(TextFields, TheCaretShowsOnEverySchemeInTheShapeOfTheInsertState) {
  // Field schemes with a black pen (23, the field boxes; 3, the list box's
  // edit line) and with coloured ones (8 grey, 60 white).
  for (int scheme : {23, 3, 8, 60}) {
    GfxSetBack(TkSchemeFill(scheme));
    GfxFillRect(Rc(90, 170, 250, 220), kGfxPatternBack);
    char buffer[8] = "AB";
    MnTextFieldBegin(100, 200, buffer, 6, scheme, 3);  // caret on the empty fourth cell
    const GfxRect c = MnActiveField().caret;
    ASSERT_TRUE(MnActiveField().shown) << scheme;
    ASSERT_EQ(MnActiveField().insert, 0) << scheme;
    std::vector<int> shown = ReadCaretCell(c);
    MnToggleCaret();
    std::vector<int> hidden = ReadCaretCell(c);
    // Overwrite: the underline under the cell, nothing else.
    std::set<std::pair<int, int>> underline;
    for (int x = c.x1; x <= c.x2; ++x) underline.insert({x, c.y2 + 1});
    EXPECT_EQ(CaretPixels(c, hidden, shown), underline) << "scheme " << scheme;
    MnToggleCaret();
    EXPECT_EQ(ReadCaretCell(c), shown) << "scheme " << scheme;
    // Insert: an I-beam, its stem through the cell's middle column.
    MnToggleInsertMode();
    std::set<std::pair<int, int>> beam = CaretPixels(c, hidden, ReadCaretCell(c));
    int m = (c.x1 + c.x2) / 2;
    for (int y = c.y1; y <= c.y2; ++y) EXPECT_TRUE(beam.count({m, y})) << "scheme " << scheme << " y " << y;
    for (int x : {int(c.x1), m - 1, m + 1, c.x2 - 1})
      for (int y : {c.y1 - 1, c.y2 + 1}) EXPECT_TRUE(beam.count({x, y})) << "scheme " << scheme << " x " << x;
    EXPECT_EQ(beam.size(), size_t(c.y2 - c.y1 + 1 + 2 * (c.x2 - c.x1 - 1))) << "scheme " << scheme;
    MnToggleCaret();
    EXPECT_EQ(ReadCaretCell(c), hidden) << "scheme " << scheme;
    MnTextFieldEnd(buffer, 1);
  }
}

TEST_F(TextFields, StringInsertAndDelete) {
  char s[8] = "ACD";
  MnStrInsertChar(s, 1, 'B');
  EXPECT_STREQ(s, "ABCD");
  MnStrInsertChar(s, 4, 'E');
  EXPECT_STREQ(s, "ABCDE");
  MnStrDeleteChar(s, 0);
  EXPECT_STREQ(s, "BCDE");
  MnStrDeleteChar(s, 4);  // at the terminator: nothing
  EXPECT_STREQ(s, "BCDE");
}

}  // namespace
