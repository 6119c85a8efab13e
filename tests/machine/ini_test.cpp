/*
 * Runs small INI texts through the parser, the typed getters and the text editor, checking values
 * and error messages. Parsing fills an IniFile, which the getters then query by section and key.
 * An error text starts with the file name given to the parser and the line at fault.
 */
#include <gtest/gtest.h>

#include "platform/machine/ini.h"

TEST(Ini, ReadsSectionsKeysAndTypedValues) {
  IniFile ini;
  std::string err;
  ASSERT_TRUE(IniParse("; top\n[Machine]\nClock = realtime ; comment\nsize=4M\nhex = 0x1F\nirq = 0Bh\n"
                       "on = yes\n[drives]\nC = host:c\n",
                       "m.ini", &ini, &err))
      << err;
  EXPECT_EQ(IniGet(ini, "machine", "clock", ""), "realtime");
  int64_t v;
  ASSERT_TRUE(IniGetInt(ini, "machine", "size", 0, &v, &err));
  // The suffix M multiplies by 1024 * 1024, so 4M reads as 4194304.
  EXPECT_EQ(v, 4 * 1024 * 1024);
  ASSERT_TRUE(IniGetInt(ini, "machine", "hex", 0, &v, &err));
  EXPECT_EQ(v, 0x1F);
  ASSERT_TRUE(IniGetInt(ini, "machine", "irq", 0, &v, &err));
  EXPECT_EQ(v, 11);
  ASSERT_TRUE(IniGetInt(ini, "machine", "missing", 7, &v, &err));
  EXPECT_EQ(v, 7);
  bool b;
  ASSERT_TRUE(IniGetBool(ini, "machine", "on", false, &b, &err));
  EXPECT_TRUE(b);
  EXPECT_EQ(IniGet(ini, "DRIVES", "c", ""), "host:c");
  EXPECT_EQ(IniSection(ini, "drives").size(), 1u);
}

TEST(Ini, BadLinesAreErrorsWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[a]\nno equals sign\n", "m.ini:2: expected 'key = value'"},
      {"key = 1\n", "m.ini:1: key outside any [section]"},
      {"[a\n", "m.ini:1: section header"},
      {"[a]\nk=1\n[a]\n", "m.ini:3: section [a] appears twice"},
      {"[a]\nk=1\nK=2\n", "m.ini:3: key 'k' appears twice"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    std::string err;
    EXPECT_FALSE(IniParse(c.text, "m.ini", &ini, &err)) << c.text;
    // rfind with position 0 matches only at the start, so a message may go on after the expected
    // text.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
  }
  IniFile ini;
  std::string err;
  // Parsing accepts any value text; a wrong type shows only when a getter reads it, still with the
  // key's line.
  ASSERT_TRUE(IniParse("[a]\nn = 12x\nb = maybe\n", "m.ini", &ini, &err));
  int64_t v;
  EXPECT_FALSE(IniGetInt(ini, "a", "n", 0, &v, &err));
  EXPECT_EQ(err, "m.ini:2: [a] n = '12x' is not a number");
  bool b;
  EXPECT_FALSE(IniGetBool(ini, "a", "b", false, &b, &err));
  EXPECT_EQ(err, "m.ini:3: [a] b = 'maybe' is not yes or no");
}

TEST(Ini, TextSetReplacesAddsAndAppends) {
  std::string t = "[a]\nx = 1\n; note\n\n[b]\ny = 2\n";
  t = IniTextSet(t, "a", "x", "5");
  t = IniTextSet(t, "a", "z", "6");
  t = IniTextSet(t, "c", "w", "7");
  // The new z follows the last key of [a], ahead of the note; the missing [c] is appended after a
  // blank line.
  EXPECT_EQ(t, "[a]\nx = 5\nz = 6\n; note\n\n[b]\ny = 2\n\n[c]\nw = 7\n");
}
