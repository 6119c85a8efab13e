// The help files we ship, as a new machine has them in its system
// directory: every topic the menus open has help, the topic lists fit a
// page and name only topics that exist, and every line fits the help box.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/support/test_machine.h"
#include "ui/help_view.h"

namespace {

// Characters that fit between the text's left edge and the box's right.
constexpr int kBoxChars = 68;

struct Book {
  const char* path;
  std::vector<int16_t> topics;  // the topics the menus and dialogs open
};

TEST(HelpFiles, EveryTopicTheMenusOpenHasHelpThatFitsTheBox) {
  TestMachine m;
  const Book books[] = {
      {"C:\\NK\\EDHELP.HLP", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                              16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27}},
      {"C:\\NK\\NKHELP1.HLP", {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 24, 25, 26, 28}},
      {"C:\\NK\\NKHELP2.HLP", {1}}, {"C:\\NK\\NKHELP3.HLP", {1}}, {"C:\\NK\\NKHELP4.HLP", {1}},
      {"C:\\NK\\NKHELP5.HLP", {1}}, {"C:\\NK\\NKHELP6.HLP", {1}}, {"C:\\NK\\NKHELP7.HLP", {1}},
  };
  HelpState& h = HelpCurrent();
  for (const Book& b : books) {
    ASSERT_EQ(DosOpen(b.path, 0, &h.file), 0) << b.path;
    // Every line, and the headings in the file.
    std::set<int16_t> headings;
    HelpRewind();
    int16_t heading;
    int line = 0;
    while (HelpReadLine(&heading)) {
      ++line;
      EXPECT_LE(int(strlen(h.line)), kBoxChars) << b.path << " line " << line;
      if (heading >= 0) {
        EXPECT_TRUE(headings.insert(heading).second) << b.path << " twice: " << heading;
      }
    }
    ASSERT_TRUE(headings.count(0)) << b.path;
    for (int16_t t : b.topics) {
      h.topic = t;
      HelpFindTopic();
      EXPECT_GT(h.end - h.first, 0) << b.path << " topic " << t;
    }
    // The topic list fits one page, names topics that exist, and every
    // topic is listed.
    h.topic = 0;
    HelpFindTopic();
    EXPECT_LE(h.end - h.first, kHelpPageLines) << b.path << ": the topic list is longer than a page";
    HelpRewind();
    std::set<int16_t> listed;
    for (int32_t i = 0; i < h.end && HelpReadLine(&heading); ++i) {
      if (i < h.first) continue;
      for (const char* p = h.line; *p;) {
        if (*p >= '0' && *p <= '9' && (p == h.line || p[-1] == ' ')) {
          listed.insert(HelpHeadingNumber(p));
          while (*p >= '0' && *p <= '9') ++p;
        } else {
          ++p;
        }
      }
    }
    listed.insert(0);
    EXPECT_EQ(listed, headings) << b.path;
    DosClose(h.file);
  }
}

}  // namespace
