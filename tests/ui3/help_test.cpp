// The help viewer over fixture help files: topic search, paging and its
// clamp, long lines, typed topic numbers, and whole runs driven by keys
// with the pages checked in the text trace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/input/keyboard.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui3/ui3_fixture.h"
#include "ui/help_view.h"
#include "ui/tk_dialog.h"

namespace {

// Topic 0 (3 lines), topic 3 (40 lines), topic 7 (5 lines), topic 9 (a
// 300-character line, then 20 lines), topic 12 (nothing), CR LF endings.
std::string Fixture() {
  std::ostringstream s;
  s << "0 Topics\r\n   3 Forty lines\r\n   7 Five lines\r\n   9 Long line\r\n";
  s << "3 Forty\r\n";
  for (int i = 0; i < 40; ++i) s << "  three " << i << "\r\n";
  s << "7 Five\r\n";
  for (int i = 0; i < 5; ++i) s << "  seven " << i << "\r\n";
  s << "9 Long\r\n" << std::string(300, 'w') << "\r\n";
  for (int i = 0; i < 20; ++i) s << "  nine " << i << "\r\n";
  s << "12 Empty\r\n";
  return s.str();
}

class Help : public ::testing::Test {
 protected:
  void SetUp() override { PutCFile(m_, "NK\\EDHELP.HLP", Fixture()); }
  void Open() {
    HelpState& h = HelpCurrent();
    ASSERT_EQ(DosOpen("C:\\NK\\EDHELP.HLP", 0, &h.file), 0);
  }
  void Close() { DosClose(HelpCurrent().file); }
  TestMachine m_;
};

TEST_F(Help, TopicsAreFoundByTheirHeadingLines) {
  Open();
  HelpState& h = HelpCurrent();
  struct Case {
    int16_t topic;
    int32_t first, end;
  } cases[] = {
      {0, 1, 4},       // the list
      {3, 5, 45},      // 40 body lines
      {7, 46, 51},     // 5
      {9, 52, 73},     // the long line counts once
      {12, 74, 74},    // a heading at the end: nothing
      {5, 74, 74},     // no such heading: an empty page at the end
      {32767, 74, 74},
  };
  for (const Case& c : cases) {
    h.topic = c.topic;
    HelpFindTopic();
    EXPECT_EQ(h.first, c.first) << c.topic;
    EXPECT_EQ(h.end, c.end) << c.topic;
    EXPECT_EQ(h.top, c.first) << c.topic;
  }
  Close();
}

TEST_F(Help, KeysPageThroughATopicWithinItsLines) {
  Open();
  HelpState& h = HelpCurrent();
  constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51;
  struct Step {
    uint8_t ch, scan;
    int32_t top;  // after the clamp, as a body line (0 the first)
  };
  struct Case {
    const char* name;
    int16_t topic;
    std::vector<Step> steps;
  } cases[] = {
      {"forty", 3, {{0, kPgDn, 15}, {0, kPgDn, 25}, {0, kDown, 25}, {0, kHome, 0}, {0, kUp, 0},
                    {0, kEnd, 25}, {0, kPgUp, 10}, {0, kUp, 9}, {0, kDown, 10}, {'q', 0, 10}}},
      {"five", 7, {{0, kDown, 0}, {0, kPgDn, 0}, {0, kEnd, 0}, {0, kPgUp, 0}}},
      {"empty", 12, {{0, kDown, 0}, {0, kEnd, 0}}},
  };
  for (const Case& c : cases) {
    h.topic = c.topic;
    HelpFindTopic();
    for (const Step& s : c.steps) {
      HelpTopicKey(s.ch, s.scan);
      HelpClamp();
      EXPECT_EQ(h.top - h.first, s.top) << c.name << " scan " << int(s.scan);
    }
  }
  h.leave = 0;
  HelpTopicKey('t', 0);
  EXPECT_EQ(h.topic, 0);
  EXPECT_EQ(h.first, 1);
  for (uint8_t leave : {uint8_t('x'), uint8_t('X'), uint8_t(27)}) {
    h.leave = 0;
    HelpTopicKey(leave, 0);
    EXPECT_EQ(h.leave, 1) << int(leave);
  }
  Close();
}

TEST_F(Help, LongLinesAreCutAndNeverShiftTheNextLine) {
  Open();
  HelpState& h = HelpCurrent();
  h.topic = 9;
  HelpFindTopic();
  HelpRewind();
  int16_t heading;
  for (int32_t i = 0; i < h.first; ++i) ASSERT_TRUE(HelpReadLine(&heading));
  ASSERT_TRUE(HelpReadLine(&heading));
  EXPECT_EQ(std::string(h.line), std::string(kHelpLineChars, 'w'));
  EXPECT_EQ(heading, -1);
  ASSERT_TRUE(HelpReadLine(&heading));
  EXPECT_STREQ(h.line, "  nine 0");
  Close();

  struct Case {
    const char* line;
    int16_t number;
  } cases[] = {{"7 Five", 7}, {"12", 12}, {"007x", 7}, {"99999999 big", 32767}, {" 3 indented", -1},
               {"", -1}, {"x9", -1}};
  for (const Case& c : cases) EXPECT_EQ(HelpHeadingNumber(c.line), c.number) << c.line;
}

void Keys(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) ASSERT_TRUE(KbdBufferPut(w));
}

// The strings the viewer drew, in order, from the text trace.
std::vector<std::string> Drawn(const TestMachine& m) {
  std::vector<std::string> out;
  std::istringstream in(m.Read("state/text.log"));
  for (std::string l; std::getline(in, l);) {
    size_t q = l.find(" \"");
    if (q != std::string::npos && l.back() == '"') out.push_back(l.substr(q + 2, l.size() - q - 3));
  }
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

TEST_F(Help, AWholeRunPagesTypesATopicAndLeaves) {
  constexpr uint16_t kPgDnKey = 0x5100, kEndKey = 0x4F00, kEsc = 0x011B, kEnter = 0x1C0D, kT = 0x1474;
  // Topic 3, PgDn, End, T (the list), 7 Enter, then Esc.
  Keys({kPgDnKey, kEndKey, kT, 0x0837, kEnter, kEsc});
  HelpShow(3);
  EXPECT_EQ(HelpCurrent().open, 0);
  std::vector<std::string> d = Drawn(m_);
  EXPECT_TRUE(Has(d, "  three 0"));
  EXPECT_TRUE(Has(d, "  three 30"));  // PgDn: body lines 15-30
  EXPECT_TRUE(Has(d, "  three 39"));  // End
  EXPECT_TRUE(Has(d, "   7 Five lines"));
  EXPECT_TRUE(Has(d, "7"));           // the typed digit
  EXPECT_TRUE(Has(d, "  seven 4"));
  EXPECT_FALSE(Has(d, "9 Long"));
}

TEST_F(Help, TopicsOutsideTheRangeAndMissingFilesShowTheListOrNothing) {
  struct Case {
    int16_t topic;
    bool list;
  } cases[] = {{0, true}, {-4, true}, {31, true}, {30, false}, {1, false}};
  for (const Case& c : cases) {
    Keys({0x011B, 0x011B});
    HelpShow(c.topic);
    EXPECT_EQ(HelpCurrent().topic == 0, c.list) << c.topic;
    uint16_t w;
    while (KbdBufferTake(&w)) {
    }
  }
  // The shell's books reach topic 33; a missing book shows nothing.
  PutCFile(m_, "NK\\NKHELP2.HLP", Fixture());
  Keys({0x011B});
  HelpShowFile("nkhelp2.hlp", 33, kHelpShellTopics);
  EXPECT_EQ(HelpCurrent().topic, 33);
  HelpCurrent().topic = -1;
  Keys({0x011B});
  HelpShowFile("nkhelp9.hlp", 3, kHelpShellTopics);
  EXPECT_EQ(HelpCurrent().topic, 3);
  EXPECT_EQ(HelpCurrent().open, 0);
  uint16_t w;
  EXPECT_TRUE(KbdBufferTake(&w));  // the Esc was never read
}

// The viewer on the screen, in the box the F1 handler opens: a line longer
// than the box is drawn only as far as the box reaches, so closing the box
// leaves the screen as it was.
using HelpOnScreen = Ui3Test;

TEST_F(HelpOnScreen, ALongLineStaysInTheBox) {
  PutCFile(*m_, "NK\\EDHELP.HLP", Fixture());
  std::vector<uint8_t> before = WholeScreen();
  ASSERT_EQ(TkOpenDialog(HelpBox(), 36, 51), 1);
  // The characters that fit between x 44 and the box's right edge.
  int fit = (HelpBox()->rect.x2 - 44 + 1) / 8;
  EXPECT_GE(fit, 68);
  EXPECT_LT(fit, kHelpLineChars);
  MnInputOff();  // the viewer reads the keyboard itself
  Keys({0x011B});
  HelpShow(9);
  MnInputOn(0);
  TkCloseDialog(HelpBox());
  EXPECT_EQ(WholeScreen(), before);
  std::vector<std::string> d = Drawn(*m_);
  EXPECT_TRUE(Has(d, std::string(size_t(fit), 'w'))) << fit;
  EXPECT_TRUE(Has(d, "  nine 0"));
}

}  // namespace
