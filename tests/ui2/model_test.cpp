// The item and dialog model: allocation and its failures, side records,
// sub-dialog navigation, and the text measuring calls.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos/dos_faults.h"
#include "tests/support/test_machine.h"
#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"

namespace {

// Drives the item and dialog calls directly and checks the returned values, the item fields and
// the toolkit's last error code. Each test builds a TestMachine before its first toolkit call. The
// last error and the allocation fault are shared state, so a failure check first resets the error
// to 0, and an armed fault is cleared before the test goes on. Dialogs made here are freed by the
// test that made them.
bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Model, AllocationAndItsFailures) {
  TestMachine m;
  TkSetLastError(0);
  EXPECT_EQ(TkNewDialog(0), nullptr);
  EXPECT_EQ(TkGetLastError(), kTkErrBadCount);
  EXPECT_EQ(TkNewItems(-1), nullptr);
  TkDialog* d = TkNewDialog(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item_count, 1);
  const TkItem& it = d->items[0];
  EXPECT_EQ(it.type, 0);
  EXPECT_EQ(it.scheme, 0);
  EXPECT_EQ(it.flags, 0);
  EXPECT_EQ(it.text, nullptr);
  EXPECT_EQ(d->kind, 0);
  EXPECT_EQ(d->flags, 0);
  TkFreeDialog(d);
  // No memory for the dialog, or for its items after the dialog was had
  // (the dialog is given back: the sanitizer sees no leak).
  for (int after : {0, 1}) {
    // The second argument is the number of allocations that still succeed: 0 fails the dialog
    // itself, 1 lets the dialog through and fails its items.
    DosFaultSet(kDosFaultAlloc, after);
    TkSetLastError(0);
    EXPECT_EQ(TkNewDialog(4), nullptr) << after;
    EXPECT_EQ(TkGetLastError(), kTkErrNoMemory) << after;
    DosFaultClear();
  }
}

TEST(Model, SideRecordsAreZeroedAndAFailedTypeChangesNothing) {
  TestMachine m;
  TkDialog* d = TkNewDialog(3);
  ASSERT_NE(d, nullptr);
  // A size of -1 marks a type that is refused, as type 5 is below. Size 0 is different: type 91 is
  // accepted and flagged, but no record is allocated.
  struct Case {
    int type, size;
  } sizes[] = {{0, -1}, {1, 4}, {2, 16}, {3, 16}, {4, 18}, {5, -1}, {11, 34}, {12, 8},
               {14, 56}, {41, 0}, {42, 0}, {91, 0}, {92, 0}, {200, -1}};
  for (const Case& c : sizes) EXPECT_EQ(TkTypeDataSize(c.type), c.size) << c.type;

  TkSetLastError(0);
  EXPECT_EQ(TkSetItemType(d->items, 3, 5), 0);
  EXPECT_EQ(TkGetLastError(), kTkErrBadCount);
  EXPECT_EQ(TkSetItemType(d->items, 3, 0), 0);
  EXPECT_EQ(d->items[0].type, 0);

  ASSERT_EQ(TkSetItemType(d->items, 3, 14), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->items[i].type, 14);
    EXPECT_TRUE(d->items[i].flags & kTkHasTypeData);
    ASSERT_NE(d->items[i].side, nullptr);
    EXPECT_TRUE(AllZero(d->items[i].side, 56)) << i;  // geometry moves and scales before a type fills it
  }
  // No memory at item 2 of 3: nothing changes and nothing leaks.
  void* before = d->items[0].side;
  // Items 0 and 1 get their new records and item 2 does not. The items still own their type 14
  // records, so these may be let go only once every new one is had.
  DosFaultSet(kDosFaultAlloc, 2);
  TkSetLastError(0);
  EXPECT_EQ(TkSetItemType(d->items, 3, 1), 0);
  DosFaultClear();
  EXPECT_EQ(TkGetLastError(), kTkErrTypeMemory);
  EXPECT_EQ(d->items[0].type, 14);
  EXPECT_EQ(d->items[0].side, before);

  EXPECT_EQ(TkSetItemType(d->items, 3, 91), 1);  // size 0: flagged, pointer kept for the owner
  EXPECT_TRUE(d->items[1].flags & kTkHasTypeData);
  // These items held 56-byte records until now, so null also shows that the old pointer was
  // dropped.
  EXPECT_EQ(d->items[1].side, nullptr);
  TkFreeTypeData(d->items, 3);
  EXPECT_FALSE(d->items[1].flags & kTkHasTypeData);
  TkFreeDialog(d);
}

TEST(Model, SetUpCallsAndSubDialogNavigation) {
  TestMachine m;
  TkDialog* bar = TkNewDialog(3);
  TkDialog* pull = TkNewDialog(2);
  TkInitItems(bar->items, 3, 0, 13, 17, 0x0103, 12);
  TkInitItems(bar->items, 3, -1, -1, -1, -1, -1);  // -1 keeps every value
  EXPECT_EQ(bar->items[2].scheme, 17);
  EXPECT_EQ(bar->items[2].navigation, 12);
  TkInitItems(pull->items, 2, 0, 13, 18, 0x0103, 3);
  TkSetItemFlags(bar->items, 3, 0x0040);
  TkClearItemFlags(bar->items, 2, 0x0002);
  // 0x0103 with 0x0040 set is 0x0143. Clearing 0x0002 on the first two items leaves 0x0141 there,
  // while item 2 keeps 0x0143 and is the one counted below.
  EXPECT_EQ(bar->items[0].flags, 0x0141);
  EXPECT_EQ(bar->items[2].flags, 0x0143);
  EXPECT_EQ(TkCountFlaggedItems(bar->items, 3, 0x0002), 1);
  EXPECT_EQ(TkCountItemsOfKind(bar->items, 3, 13), 3);
  TkAssignItemFlags(bar->items, 3, 0x0103);

  TkAttachSubDialog(&bar->items[1], pull);
  EXPECT_EQ(bar->items[1].type, kTkTypeSubDialog);
  EXPECT_EQ(bar->items[1].side, pull);
  EXPECT_TRUE(bar->items[1].flags & kTkOwnsSubDialog);
  // Attaching writes to the sub-dialog's own items too: 3 becomes 0xC3, and detaching brings back
  // 3.
  EXPECT_EQ(pull->items[0].navigation, 3 | 0xC0);  // the owner's Left and Right
  TkDetachSubDialog(&bar->items[1], pull);
  EXPECT_EQ(bar->items[1].type, 0);
  EXPECT_EQ(bar->items[1].side, nullptr);
  EXPECT_TRUE(bar->items[1].flags & kTkOwnsSubDialog);  // stays; the loops need the pointer too
  EXPECT_EQ(pull->items[1].navigation, 3);

  const char* texts[] = {"a", "b", "c"};
  uint16_t keys[] = {'A', 'B', 'C'}, states[] = {0, 4, 0x4000};
  TkSetItemTexts(bar->items, texts, 3);
  TkSetItemHotKeys(bar->items, keys, states, 3);
  EXPECT_STREQ(bar->items[2].text, "c");
  EXPECT_EQ(bar->items[1].hot_state, 4);
  // Detaching cleared the side pointer, so pull no longer hangs from bar and needs its own free.
  TkFreeDialog(bar);
  TkFreeDialog(pull);
}

TEST(Model, TextMeasuring) {
  TestMachine m;
  // A fixed 8 by 16 character cell makes the pixel sums below predictable.
  MnScreenState().cw = 8;
  MnScreenState().ch = 16;
  // offset2 adds up the lengths of fields 0 and 1 without their separators: "ab" and "cdef" give
  // 6. Unlike in the count, an empty line takes an index here, so "one" and the empty line give 3.
  struct Case {
    const char* text;
    int count, longest, offset2;
  } cases[] = {
      {"one\n\ntwo\n", 2, 3, 3},  // an empty line and a trailing newline are not lines
      {"\nabc", 1, 3, 3},
      {"ab\ncdef\ng", 3, 4, 6},
      {"", 0, 0, 0},
      {nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TkCountFields(c.text, '\n'), c.count) << (c.text ? c.text : "null");
    EXPECT_EQ(TkLongestField(c.text, '\n'), c.longest);
    EXPECT_EQ(TkFieldOffset(c.text, '\n', 2), c.offset2);
  }
  // The pointer leads into the original string and runs on past the next separator, so a single
  // field also needs its length.
  EXPECT_STREQ(TkFieldPtr("min:mid:max", ':', 1), "mid:max");
  EXPECT_EQ(TkFieldLength("min:mid:max", ':', 2), 3);
  EXPECT_EQ(TkFieldPtr("min", ':', 1), nullptr);

  TkFieldIter it;
  std::string seen;
  for (int more = TkFirstField("a\nbc\n", '\n', &it); more; more = TkNextField(&it))
    seen += std::string(it.start, size_t(it.length)) + "|";
  EXPECT_EQ(seen, "a|bc|");
  EXPECT_EQ(TkFirstField("", '\n', &it), 0);

  TkItem items[3] = {};
  items[0].text = "File";
  items[1].text = "Two\nlines";
  items[2].text = nullptr;
  // The widest line is "lines", 5 x 8 = 40, and with "File" the widths sum to 32 + 40 = 72. Two
  // lines are 32 high, plus 16 for "File" makes 48; the null text adds nothing.
  EXPECT_EQ(TkWidestItemText(items, 3), 40);
  EXPECT_EQ(TkSumItemTextWidths(items, 3), 72);
  EXPECT_EQ(TkTallestItemText(items, 3), 32);
  EXPECT_EQ(TkSumItemTextHeights(items, 3), 48);
  int16_t words[] = {-3, 7, 2};
  EXPECT_EQ(TkMaxOf(words, 3), 7);
  int16_t negative[] = {-3, -1};
  // The maximum never falls below 0, so all-negative words and an empty array give the same
  // result.
  EXPECT_EQ(TkMaxOf(negative, 2), 0);
  EXPECT_EQ(TkMaxOf(words, 0), 0);
}

}  // namespace
