// The item loops on a main view with a menu bar and pull-downs, walked by
// keys and by the mouse: the result codes, Esc leaving every level, the
// screen after the loops, callbacks, hot-key matching and toggles.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui2/ui2_fixture.h"
#include "ui/mn_input.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

// Input fed one event at a time whenever the ring is empty, from the idle
// callback, as a person would type: after the steps, Esc (so no loop can
// run on for ever).
struct Step {
  uint16_t type, code, value;
  int x = -1, y = -1;  // mouse: where the press lands
};
std::vector<Step> g_steps;
size_t g_next = 0;

bool g_moved = false;  // the pointer is at the press, which comes on the next pass

void Feed(int16_t, int16_t) {
  if (MnQueuedCount() > 0) return;
  Step s = g_next < g_steps.size() ? g_steps[g_next] : Step{kMnEventKey, kMnKeyControl, 27};
  if (s.type == kMnEventMouse && !g_moved) {
    GfxMoveCursor(s.x, s.y);
    g_moved = true;
    return;
  }
  g_moved = false;
  ++g_next;
  MnPostEvent(s.type, s.code, s.value, s.type == kMnEventMouse ? kMnButtonLeft : 0);
}

Step Key(char c) { return {kMnEventKey, kMnKeyChar, uint16_t(c)}; }
Step Ctl(int v) { return {kMnEventKey, kMnKeyControl, uint16_t(v)}; }
Step Arrow(int v) { return {kMnEventKey, kMnKeyArrow, uint16_t(v)}; }
Step Click(int x, int y) { return {kMnEventMouse, kMnPress, kMnButtonLeft, x, y}; }
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;

TkDialog* Menu(std::vector<const char*> texts, int type) {
  TkDialog* d = TkNewDialog(int16_t(texts.size()));
  TkSetItemTexts(d->items, texts.data(), int(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) d->items[i].hot_key = uint16_t(texts[i][0]);
  TkLayoutMenu(d, type);
  return d;
}

class Loops : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    bar_ = Menu({"File", "Edit", "Quit", "Help"}, 1);
    pulls_[0] = Menu({"Open", "Save"}, 2);
    pulls_[1] = Menu({"Cut", "Paste"}, 2);
    pulls_[3] = Menu({"About", "Keys", "Index"}, 2);
    for (int i : {0, 1, 3}) TkAttachSubDialog(&bar_->items[i], pulls_[i]);
    ASSERT_EQ(MnOpenMainView("Toolkit", bar_), 1);
    TkSetIdleCallback(Feed);
    main_ = WholeScreen();
  }
  void TearDown() override {
    TkClearIdleCallback();
    TkClearLoopCallback();
    MnDestroyAllViews();
    for (TkDialog* d : pulls_) TkFreeDialog(d);
    TkFreeDialog(bar_);
    ToolkitTest::TearDown();
  }
  int16_t Run(std::vector<Step> steps) {
    g_steps = std::move(steps);
    g_next = 0;
    g_moved = false;
    MnFlushInput();
    GfxMoveCursor(600, 400);
    return TkRunItems(bar_->items, bar_->item_count, 0);
  }
  // The middle of item i of a dialog.
  static Step ClickOn(const TkDialog* d, int i) {
    const GfxRect& r = d->items[i].rect;
    return Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  }
  TkDialog* bar_ = nullptr;
  TkDialog* pulls_[4] = {};
  std::vector<uint8_t> main_;
};

TEST_F(Loops, MenuRunsReturnTheChoiceCodes) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int16_t want;
  } cases[] = {
      {"hot key, down, enter: item 1 of bar item 3", {Key('H'), Arrow(kDown), Ctl(13)}, 3 | (1 << 4)},
      {"a bar item without a pull-down", {Key('q')}, int16_t(2 | 0xFFF0)},
      {"Esc closes the pull-down, the bar goes on", {Key('F'), Ctl(27), Key('Q')}, int16_t(2 | 0xFFF0)},
      {"Esc at every level", {Key('F'), Ctl(27), Ctl(27)}, -1},
      {"Up on the first item closes the pull-down", {Key('H'), Arrow(kUp), Key('Q')}, int16_t(2 | 0xFFF0)},
      {"Right walks to the next pull-down", {Key('F'), Arrow(kRight), Ctl(13)}, 1 | (0 << 4)},
      {"Left walks back", {Key('E'), Arrow(kLeft), Arrow(kDown), Ctl(13)}, 0 | (1 << 4)},
      {"a pull-down's own hot key", {Key('E'), Key('p')}, 1 | (1 << 4)},
      {"the arrow keys from no item, then Enter", {Arrow(kRight), Arrow(kRight), Arrow(kRight), Ctl(13)},
       int16_t(2 | 0xFFF0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.steps), c.want) << c.what;
    EXPECT_EQ(WholeScreen(), main_) << c.what;  // every pull-down gone, no highlight left
  }
  // By mouse: a click on the bar opens the pull-down, a click in it chooses.
  const GfxRect& help = bar_->items[3].rect;
  Step open_help = Click((help.x1 + help.x2) / 2, (help.y1 + help.y2) / 2);
  EXPECT_EQ(Run({open_help, Click(0, 0)}), -1);  // the click that closes it lands on nothing
  // The pull-down's items stand where it opens, under its bar item.
  TkDialog* pull = pulls_[3];
  ASSERT_EQ(TkOpenDialog(pull, help.x1, help.y2 + 1), 1);
  Step index = ClickOn(pull, 2);
  TkCloseDialog(pull);
  int16_t r = Run({open_help, index});
  EXPECT_EQ(r, 3 | (2 << 4));
  EXPECT_EQ(WholeScreen(), main_);
}

TEST_F(Loops, CallbacksOptionsAndKeys) {
  TkDialog* row = Menu({"One", "Two", "Six"}, 1);  // no pull-downs
  auto run = [&](std::vector<Step> steps) {
    g_steps = std::move(steps);
    g_next = 0;
    g_moved = false;
    MnFlushInput();
    GfxMoveCursor(600, 400);
    return TkRunItems(row->items, 3, 0);
  };
  TkSetLoopCallback([](TkItem*) -> int16_t { return 5; });
  EXPECT_EQ(run({Key('x')}), 5);  // ends with the callback's value, not an index
  TkSetLoopCallback([](TkItem*) -> int16_t { return kTkCbCancel; });
  EXPECT_EQ(run({Key('T')}), -1);
  static int calls = 0;
  calls = 0;
  TkSetLoopCallback([](TkItem*) -> int16_t { return ++calls == 1 ? kTkCbSkip : kTkCbDefault; });
  EXPECT_EQ(run({Key('S'), Key('T')}), 1);  // the first key was skipped
  TkClearLoopCallback();
  TkSetLoopOptions(kTkEscEnds | kTkClickOutsideEnds | kTkUnmatchedKeyEnds);
  EXPECT_EQ(run({Key('z')}), -1);
  TkSetLoopOptions(kTkDefaultLoopOptions);
  EXPECT_EQ(run({Key('z'), Key('o')}), 0);
  EXPECT_EQ(run({Click(600, 400)}), -1);
  EXPECT_EQ(WholeScreen(), main_);

  TkSetChoiceShift(2);
  TkSetChoiceShift(17);
  EXPECT_EQ(TkGetChoiceShift(), 4);
  TkSetChoiceShift(6);
  EXPECT_EQ(Run({Key('H'), Ctl(13)}), 3 | (0 << 6));
  EXPECT_EQ(Run({Key('Q')}), int16_t(2 | (0xFFFF << 6)));
  TkSetChoiceShift(4);

  TkItem it{};
  it.flags = kTkActive;
  it.hot_key = 'a';
  struct Match {
    MnEvent e;
    uint16_t hot_state;
    int16_t want;
  } matches[] = {
      {{4, 1, 'A', 0}, 0, 0},          {{4, 1, 'a', 4}, 0, -1},      {{4, 1, 'a', 4}, 4, 0},
      {{4, 1, 'a', 1}, 0, -1},         {{4, 8, 13, 0}, 0x4000, 0},   {{4, 1, ' ', 0}, 0x2000, 0},
      {{4, 8, 13, 0}, 0, -1},
  };
  for (const Match& m : matches) {
    it.hot_state = m.hot_state;
    EXPECT_EQ(TkFindItemByKey(&it, 1, &m.e), m.want) << m.e.value << " " << m.e.state;
  }
  it.flags = 0;  // no active item: nothing is found, the focus stays
  int16_t p[2] = {0, 0};
  EXPECT_EQ(TkFindItemByKey(&it, 1, &matches[0].e), -1);
  EXPECT_EQ(TkFindItemAt(&it, 1, p), -1);
  TkItem none[2] = {};
  EXPECT_EQ(TkMoveFocus(none, 2, 1, kDown), 1);
  EXPECT_EQ(TkNextActiveItem(none, 2, 0), 0);
  TkFreeDialog(row);
}

TEST_F(Loops, ChoiceBoxTogglesInADialogLoop) {
  TkDialog* box = TkNewDialog(3);
  const char* texts[] = {"Red", "Blue", " Ok "};
  TkSetItemTexts(box->items, texts, 3);
  box->text = "Colour";
  ASSERT_EQ(TkLayoutChoiceBox(box, 2, 1, 1, -1, -1), 1);
  ASSERT_EQ(TkOpenDialog(box, 100, 100), 1);
  g_steps = {ClickOn(box, 0), ClickOn(box, 1), ClickOn(box, 2)};
  g_next = 0;
  g_moved = false;
  MnFlushInput();
  EXPECT_EQ(TkRunDialogItems(box->items, 3, 0), 2);
  EXPECT_FALSE(box->items[0].flags & kTkSelected);  // exclusive: the second choice took the mark
  EXPECT_TRUE(box->items[1].flags & kTkSelected);
  g_steps = {ClickOn(box, 1), Ctl(27)};
  g_next = 0;
  g_moved = false;
  EXPECT_EQ(TkRunDialogItems(box->items, 3, 0), -1);
  EXPECT_FALSE(box->items[1].flags & kTkSelected);
  TkCloseDialog(box);
  EXPECT_EQ(WholeScreen(), main_);
  TkFreeDialog(box);
}

}  // namespace

namespace {

TEST_F(Loops, WaitingForAClickAndDraggingAnOutline) {
  TkClearIdleCallback();
  GfxRect r = Rc(40, 40, 60, 60);
  struct Case {
    uint16_t options;
    int x, y;
    bool esc_after;
    int want, px, py;
  } cases[] = {
      {3, 50, 50, false, 1, 50, 50},  // a press inside
      {3, 10, 10, false, 0, 0, 0},    // outside, under option bit 1
      {1, 10, 10, true, 0, 0, 0},     // outside dropped, then Esc
  };
  static int moves = 0;
  TkSetDragCallback([](int16_t, int16_t) { ++moves; });
  for (const Case& c : cases) {
    TkSetLoopOptions(c.options);
    MnFlushInput();
    GfxMoveCursor(c.x, c.y);
    MnPollInput();
    MnPostEvent(kMnEventMouse, kMnPress, kMnButtonLeft, kMnButtonLeft);
    if (c.esc_after) MnPostEvent(kMnEventKey, kMnKeyControl, 27, 0);
    int16_t point[2] = {0, 0};
    EXPECT_EQ(TkWaitClickInRect(r, point), c.want) << c.x << " " << c.options;
    EXPECT_EQ(point[0], c.px);
    EXPECT_EQ(point[1], c.py);
  }
  EXPECT_GT(moves, 0);  // the drag callback follows the pointer
  TkSetLoopOptions(kTkDefaultLoopOptions);
  TkClearDragCallback();

  // An outline released where it started: the rectangle and the screen as
  // they were (the outline is drawn and erased in exclusive or).
  std::vector<uint8_t> before = WholeScreen();
  MnFlushInput();
  GfxMoveCursor(300, 300);
  MnPostEvent(kMnEventMouse, kMnRelease, kMnButtonLeft, 0);
  GfxRect box = Rc(250, 250, 350, 350);
  TkDragOutline(&box, Rc(0, 0, 639, 479));
  EXPECT_TRUE(SameRect(box, Rc(250, 250, 350, 350)));
  EXPECT_EQ(WholeScreen(), before);
  EXPECT_EQ(EdMouseInRect(box), 1);
  MnPostEvent(kMnEventKey, kMnKeyControl, 27, 0);
  MnGetEvent();
  EXPECT_EQ(EdMouseInRect(box), 0);  // after Esc
}

}  // namespace

namespace {

// A dialog loop whose items act: a callback that ends it, a toggle, and an
// item that opens a sub-dialog (cancelling the sub-dialog ends the outer
// loop on its owner).
TEST_F(Loops, ActivationCallbacksAndSubDialogs) {
  TkDialog* d = TkNewDialog(3);
  const char* texts[] = {"Call", "Mark", "More"};
  TkSetItemTexts(d->items, texts, 3);
  TkLayoutButtonGrid(d, 3, 1);
  d->items[0].flags |= kTkCallOnActivate;
  d->items[0].callback = [](TkItem*) -> int16_t { return kTkCbDone; };
  d->items[1].flags |= kTkToggle;
  TkDialog* sub = TkNewDialog(1);
  const char* sub_texts[] = {"Inner"};
  TkSetItemTexts(sub->items, sub_texts, 1);
  TkLayoutButtonGrid(sub, 1, 1);
  TkAttachSubDialog(&d->items[2], sub);
  ASSERT_EQ(TkOpenDialog(d, 100, 100), 1);
  struct Case {
    std::vector<Step> steps;
    int16_t want;
    bool marked;
  } cases[] = {
      {{ClickOn(d, 1), ClickOn(d, 0)}, 0, true},  // the toggle marks and goes on; the callback ends
      {{ClickOn(d, 1), Ctl(27)}, -1, false},
      {{ClickOn(d, 2), Ctl(27)}, 2, false},       // Esc in the sub-dialog: the owner ends the loop
  };
  for (const Case& c : cases) {
    g_steps = c.steps;
    g_next = 0;
    g_moved = false;
    MnFlushInput();
    EXPECT_EQ(TkRunDialogItems(d->items, 3, 0), c.want);
    EXPECT_EQ((d->items[1].flags & kTkSelected) != 0, c.marked);
  }
  TkCloseDialog(d);
  EXPECT_EQ(WholeScreen(), main_);
  TkFreeDialog(d);
  TkFreeDialog(sub);
}

}  // namespace

namespace {

int g_drawn = 0, g_acted = 0;

TEST_F(Loops, TheMenuSystemsItemTypesActAndDrawThroughTheirHooks) {
  TkDialog* d = TkNewDialog(2);
  const char* texts[] = {"Thumb", "Shown"};
  TkSetItemTexts(d->items, texts, 2);
  TkLayoutButtonGrid(d, 2, 1);
  ASSERT_EQ(TkSetItemType(d->items, 2, kTkTypeScrollThumb), 1);
  for (int i = 0; i < 2; ++i) static_cast<TkScrollThumbData*>(d->items[i].side)->thumb = d->items[i].rect;
  d->items[1].flags |= kTkDisplayOnly;  // display only: no type action
  g_drawn = g_acted = 0;
  TkSetTypeDraw([](TkItem*) { ++g_drawn; });
  TkSetTypeAction([](TkItem*, int index, int) { return ++g_acted, index == 0 ? 1 : 0; });
  ASSERT_EQ(TkOpenDialog(d, 100, 100), 1);
  EXPECT_EQ(g_drawn, 2);
  g_steps = {ClickOn(d, 1), ClickOn(d, 0)};
  g_next = 0;
  g_moved = false;
  MnFlushInput();
  EXPECT_EQ(TkRunDialogItems(d->items, 2, 0), 0);
  EXPECT_EQ(g_acted, 1);
  TkCloseDialog(d);
  TkSetTypeDraw(nullptr);
  TkSetTypeAction(nullptr);
  EXPECT_EQ(WholeScreen(), main_);
  TkFreeDialog(d);
}

}  // namespace
