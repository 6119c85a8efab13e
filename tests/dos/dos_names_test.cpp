// Name rules: the 11-character form, wildcards, host names and canonical
// paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_names.h"

namespace {

// Hands back all 11 bytes as a string, since the buffer has no terminator and the padding blanks
// are part of what the cases compare. A refused name gives "<bad>", which is too short to be
// mistaken for a converted one.
std::string To11(const std::string& name, bool wild = true) {
  char out[11];
  if (!DosNameTo11(name, out, wild)) return "<bad>";
  return std::string(out, 11);
}

TEST(DosNames, TypedNamesBecomeElevenCharacters) {
  struct Case {
    const char* name;
    const char* expect;
  } cases[] = {
      {"reel001.dbf", "REEL001 DBF"},
      {"A", "A          "},
      {"longfilename.text", "LONGFILETEX"},   // cut to 8.3 as DOS does
      {"NAME .TXT", "NAME    TXT"},           // trailing blanks of the name part
      {"DESTTAPE.NOS  ", "DESTTAPENOS"},       // trailing blanks of the whole name
      {"*.*", "???????????"},
      {"UNDO??", "UNDO??     "},
      {"AUD?001.*", "AUD?001 ???"},
      {"A*B.T*", "A???????T??"},               // characters after '*' are ignored
      {".", ".          "},
      {"..", "..         "},
      {"", "<bad>"},
      {".TXT", "<bad>"},
      {"A.B.C", "<bad>"},
      {"A B", "<bad>"},
      {"A+B", "<bad>"},
  };
  for (const Case& c : cases) EXPECT_EQ(To11(c.name), c.expect) << c.name;
  // The same form with wildcards disallowed: '*' makes the conversion fail instead of filling up
  // with '?'.
  EXPECT_EQ(To11("A*.TXT", false), "<bad>");
}

TEST(DosNames, WildcardsMatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"UNDO??", "UNDO", true},       // '?' also matches the padding
      {"UNDO??", "UNDO1", true},
      {"UNDO??", "UNDO12", true},
      {"UNDO??", "UNDO123", false},
      {"UNDO??", "UNDO1.TXT", false},  // no extension in the pattern
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"REEL???.DBF", "REEL001.DBF", true},
      {"REEL???.DBF", "REEL01.DBF", true},
      {"REEL???.DBF", "REELMAST.DBF", false},
      {"AUD?001.*", "AUD1001.MIX", true},
      {"AUD?001.*", "AUD1002.MIX", false},
  };
  for (const Case& c : cases) {
    char pat[11], name[11];
    ASSERT_TRUE(DosNameTo11(c.pattern, pat, true));
    ASSERT_TRUE(DosNameTo11(c.name, name, false));
    EXPECT_EQ(DosMatch11(pat, name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(DosNames, TemplatesTakeTheSourceCharacter) {
  struct Case {
    const char* src;
    const char* tmpl;
    const char* expect;
  } cases[] = {
      {"REEL001.DBF", "*.BAK", "REEL001.BAK"},
      {"REEL001.DBF", "COPY????.*", "COPY001.DBF"},
      {"AUD1001.MIX", "AUDX???.MIX", "AUDX001.MIX"},
      {"A.TXT", "??????.OLD", "A.OLD"},
      {"DESTTAPE.$$$", "DESTTAPE.NOS", "DESTTAPE.NOS"},
  };
  for (const Case& c : cases) {
    char src[11], tmpl[11], out[11];
    ASSERT_TRUE(DosNameTo11(c.src, src, false));
    ASSERT_TRUE(DosNameTo11(c.tmpl, tmpl, true));
    DosApplyTemplate11(src, tmpl, out);
    EXPECT_EQ(Dos11ToName(out), c.expect) << c.src << " " << c.tmpl;
  }
}

TEST(DosNames, HostNamesVisibleOnlyWhenTheyFit) {
  struct Case {
    const char* host;
    const char* dos;  // "" = invisible
  } cases[] = {
      {"readme.txt", "README.TXT"}, {"SCENES.DBF", "SCENES.DBF"}, {"Nk1", "NK1"},
      {"longername.txt", ""},       {"a.text", ""},               {"a.b.c", ""},
      {"with space", ""},           {"trail.", ""},               {".hidden", ""},
      {".", ""},                    {"x+y.dat", ""},
  };
  for (const Case& c : cases) {
    char n11[11];
    // Host names are not cut to fit as typed names are: "a.text" is refused here rather than shown
    // as "A.TEX". n11 is read only after a successful conversion.
    bool fits = DosHostNameTo11(c.host, n11);
    EXPECT_EQ(fits ? Dos11ToName(n11) : "", c.dos) << c.host;
  }
}

// Current directory for each drive, counted from 0 for A:. Only C: (2) is below the root, so "C:x"
// and "a:x" show whose directory was used.
std::string CwdOf(uint8_t drive) { return drive == 2 ? "\\JOB\\UNDO" : "\\"; }

TEST(DosNames, PathsResolveAgainstTheDrivesDirectories) {
  struct Case {
    const char* path;
    // DOS error code: 0 is success, 3 path not found, 0Fh invalid drive.
    int rc;
    char drive;
    const char* canon;
  } cases[] = {
      {"a.dbf", 0, 'C', "\\JOB\\UNDO\\A.DBF"},
      {"..\\reel001.dbf", 0, 'C', "\\JOB\\REEL001.DBF"},
      {"\\nk\\nk1.exe", 0, 'C', "\\NK\\NK1.EXE"},
      {"C:x", 0, 'C', "\\JOB\\UNDO\\X"},        // relative to that drive's directory
      {"a:x", 0, 'A', "\\X"},
      {"A:\\..", 3, 'A', ""},                   // above the root
      {"c:/job/./a.txt", 0, 'C', "\\JOB\\A.TXT"},
      {"\\", 0, 'C', "\\"},
      {"1:x", 0x0F, 'C', ""},
      {"\\bad+name\\x", 3, 'C', ""},
      {"\\job\\*.dbf", 0, 'C', "\\JOB\\????????.DBF"},
  };
  for (const Case& c : cases) {
    uint8_t drive = 0;
    std::string canon;
    int rc = DosCanonPath(c.path, 2, CwdOf, true, &drive, &canon);
    EXPECT_EQ(rc, c.rc) << c.path;
    // Drive and path are compared only on success, so those columns mean nothing in the failing
    // rows.
    if (rc == 0) {
      EXPECT_EQ(char('A' + drive), c.drive) << c.path;
      EXPECT_EQ(canon, c.canon) << c.path;
    }
  }
  uint8_t drive;
  std::string canon;
  EXPECT_EQ(DosCanonPath("\\*\\x", 2, CwdOf, true, &drive, &canon), 3);  // wildcards only last
  // Each of the eight names is valid alone; with their backslashes they make 72 characters, and
  // the length of the whole path gets it refused.
  EXPECT_EQ(DosCanonPath("\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH",
                         2, CwdOf, false, &drive, &canon),
            3);
  // The directory loses its trailing backslash, except for the root, which stays "\" and does not
  // become empty.
  EXPECT_EQ(DosCanonDir("\\JOB\\A.DBF"), "\\JOB");
  EXPECT_EQ(DosCanonDir("\\A.DBF"), "\\");
  EXPECT_EQ(DosCanonLeaf("\\JOB\\A.DBF"), "A.DBF");
}

}  // namespace
