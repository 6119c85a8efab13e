// The file editor's command language over stub actions: the scanner's
// tokens, what each line runs or reports (with the error rule it is put
// down to), the error printer's lines and the buffer limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvf/std_err.h"
#include "qvftools/pelmor/fed_lang.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

// Feeds text to the command language one byte at a time and records what it does. The scanner
// takes its bytes from ReadInput, FedParse turns them into lines and calls the stub actions, and
// the stubs note their calls in g_log instead of working on files. Run joins these steps and
// returns line results, log and captured standard error for the tests to compare. The globals are
// shared state: SetUp resets the log and the two flags, and Input replaces the text.
std::string g_input;
size_t g_at = 0;
std::string g_log;
bool g_written = true;
bool g_fail_copy = false;

// The cast keeps a byte of 0xFF at 255; as a signed char it would be -1 and look like the end of
// input.
int ReadInput() { return g_at < g_input.size() ? uint8_t(g_input[g_at++]) : -1; }

// Gives name[group stream first last]. In the expected logs -2 stands for a part not given, and -3
// for whichever of group and stream is left out when the other is named: a(S 0) gives a.qvf[-3 0
// -2 -2] and a(2) gives a.qvf[2 -3 -2 -2].
std::string SpecText(const FedSpec* s) {
  return std::string(s->name) + "[" + std::to_string(s->group) + " " + std::to_string(s->strm) + " " +
         std::to_string(s->first) + " " + std::to_string(s->last) + "]";
}

// The entries are matched to the struct's members by position, so their order must follow its
// declaration.
const FedActions kStubs = {
    [](FedSpec* s) {
      g_log += "open " + SpecText(s) + "; ";
      return 0;
    },
    [](FedSpec* s) {
      g_log += "dest " + SpecText(s) + "; ";
      return 0;
    },
    [](FedSpec* s) { g_log += "drop " + std::string(s->name) + "; "; },
    [](FedSpec*, FedSpec*) {
      g_log += "copy; ";
      if (g_fail_copy) FedError("copy refused");
      return g_fail_copy ? -1 : 0;
    },
    [](FedSpec*) {
      g_log += "empty; ";
      return 0;
    },
    [](const char* name, bool whole, int32_t first, int32_t last) {
      g_log += "write " + std::string(name) + (whole ? "" : " " + std::to_string(first) + "-" + std::to_string(last)) +
               "; ";
      return 0;
    },
    [](FedSpec* s, bool frames, bool show, const char* field, const FedValue* v) {
      g_log += std::string(show ? "show " : "set ") + SpecText(s) + (frames ? " F" : "") +
               (field ? std::string(" ") + field : "") +
               (v ? " = " + (v->is_number ? std::to_string(v->num) : "'" + std::string(v->text) + "'") : "") + "; ";
      return 0;
    },
    [](const char* text) {
      g_log += "shell '" + std::string(text) + "'; ";
      return 0;
    },
    [] { return g_written; },
    [] { g_log += "help; "; },
};

// A machine of its own: the error report reads the message files through DOS.
class Language : public QvtTest {
 protected:
  Language() : QvtTest({.audres = false, .board = false}) {}
  void SetUp() override {
    StdErrResetForTest();
    FedScanSetInput(ReadInput);
    FedSetActions(&kStubs);
    g_log.clear();
    g_written = true;
    g_fail_copy = false;
  }
  void Input(const std::string& text) {
    g_input = text;
    g_at = 0;
    // Drops what the scanner still holds from the text before and starts its line count again.
    FedScanReset();
  }
  // Parses `text` to its end: the results of the lines, the actions run
  // and standard error.
  struct Outcome {
    std::vector<int> results;
    std::string log, err;
  };
  Outcome Run(const std::string& text) {
    Input(text);
    Outcome o;
    testing::internal::CaptureStderr();
    // The bound stops a parser that doesn't come to the end of the input from looping for ever.
    for (int i = 0; i < 100; ++i) {
      int r = FedParse();
      if (r == FedLineEnd) break;
      o.results.push_back(r);
      // Nothing after quit or a fatal error may be parsed, so the rest of the text stays unread.
      if (r == FedLineFatal || r == FedLineQuit) break;
    }
    o.err = testing::internal::GetCapturedStderr();
    o.log = g_log;
    // Cleared here so that a test can call Run again and compare that run's actions alone.
    g_log.clear();
    return o;
  }
};

TEST_F(Language, TokensByLongestMatchKeywordsFirst) {
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> want;  // token, text or number
  };
  // A time code takes four fields at most, so 1:02:03:04:05 leaves a colon and 5. A keyword gives
  // way to a longer match: helpme is a word and help.txt a path. 99999999999 is too large and
  // comes back as -1, a CR is dropped before LF but is a token elsewhere, and 1Ah ends the input.
  // The last text is given its length because of the NUL inside it.
  const Case cases[] = {
      {"COPY a.qvf(s 1) b",
       {{FedTokCopy, "COPY"}, {FedTokPath, "a.qvf"}, {'(', ""}, {FedTokLetter, "s"}, {FedTokNumber, "1"},
        {')', ""}, {FedTokLetter, "b"}}},
      {"help ? Quit quit! helpme help.txt Empty",
       {{FedTokHelp, "help"}, {FedTokHelp, "?"}, {FedTokQuit, "Quit"}, {FedTokQuitOverride, "quit!"},
        {FedTokWord, "helpme"}, {FedTokPath, "help.txt"}, {FedTokEmpty, "Empty"}}},
      {"12:00 1:02:03:04:05 12: 7",
       {{FedTokTimeCode, "12:00"}, {FedTokTimeCode, "1:02:03:04"}, {':', ""}, {FedTokNumber, "5"},
        {FedTokNumber, "12"}, {':', ""}, {FedTokNumber, "7"}}},
      {"_x _ . c:\\v\\a.qvf x1 1x",
       {{FedTokWord, "_x"}, {FedTokPath, "_"}, {FedTokPath, "."}, {FedTokPath, "c:\\v\\a.qvf"}, {FedTokWord, "x1"},
        {FedTokNumber, "1"}, {FedTokLetter, "x"}}},
      {"-> - # a comment ; still the comment\n;",
       {{FedTokArrow, "->"}, {'-', ""}, {FedTokEol, "\n"}, {FedTokEol, ";"}}},
      {"\"a \\\" b\" \"open\nx", {{FedTokString, "a \\\" b"}, {FedTokString, "open"}, {FedTokEol, "\n"},
                                  {FedTokLetter, "x"}}},
      {"!dir c:\\ ;x\n!", {{FedTokShell, "dir c:\\ ;x"}, {FedTokEol, "\n"}, {FedTokShell, ""}}},
      {"99999999999 2147483647", {{FedTokNumber, "-1"}, {FedTokNumber, "2147483647"}}},
      {"show\r\nx\r=", {{FedTokShow, "show"}, {FedTokEol, "\n"}, {FedTokLetter, "x"}, {'\r', ""}, {'=', ""}}},
      {"help\x1Aquit", {{FedTokHelp, "help"}}},
      {std::string("\x01\xFF\0x", 4), {{1, ""}, {0xFF, ""}, {FedTokNul, ""}, {FedTokLetter, "x"}}},
  };
  for (const Case& c : cases) {
    Input(c.text);
    std::vector<std::pair<int, std::string>> got;
    FedTokVal v;
    // The size test ends the loop if the scanner keeps on giving tokens. Text is compared for
    // tokens of 256 and up that are no numbers; single characters stand for themselves.
    for (int t; (t = FedLex(&v)) != FedTokEnd && got.size() < 20;) {
      std::string text = t == FedTokNumber ? std::to_string(v.num) : t < 256 ? "" : v.text ? v.text : "";
      got.push_back({t, text});
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST_F(Language, WhatEachLineRunsOrWhyItFails) {
  struct Case {
    const char* line;
    const char* log;  // the actions run
    const char* err;  // the report's label and message ("" none)
  };
  // Actions run while the line is still being parsed, so a failing line may have a log: copy a b c
  // opens a and b before the third name is refused, and then drops b. Names come out in lower
  // case, with .qvf added where there is no extension.
  const Case cases[] = {
      {"copy a.qvf(S 1, 5-9) B(s 0)", "open a.qvf[-3 1 5 9]; dest b.qvf[-3 0 -2 -2]; copy; ", ""},
      {"COPY in.x out", "open in.x[-2 -2 -2 -2]; dest out.qvf[-2 -2 -2 -2]; copy; ", ""},
      {"copy x", "", "ERROR: Command 'copy' does not take 1 argument"},
      {"copy a b c", "open a.qvf[-2 -2 -2 -2]; dest b.qvf[-2 -2 -2 -2]; drop b.qvf; ", "ERROR: Specification Error"},
      {"empty out(S 1, 0-4)", "dest out.qvf[-3 1 0 4]; empty; ", ""},
      {"empty a b", "", "ERROR: Command 'empty' does not take 2 arguments"},
      {"frobnicate a", "", "ERROR: Undefined Command"},
      {"help extra", "", "ERROR: Undefined Command"},
      {"set a->QflFileFrmsPerSec = -5", "open a.qvf[-2 -2 -2 -2]; ", "ERROR: Specification Error"},
      {"set a->QflFileFrmsPerSec = 0x1E", "open a.qvf[-2 -2 -2 -2]; ", "ERROR: Specification Error"},
      {"set a(S 0)->QflStrmStrmName = \"New name\"",
       "open a.qvf[-3 0 -2 -2]; set a.qvf[-3 0 -2 -2] QflStrmStrmName = 'New name'; ", ""},
      {"set a->QflFileFrmsPerSec = 25", "open a.qvf[-2 -2 -2 -2]; set a.qvf[-2 -2 -2 -2] QflFileFrmsPerSec = 25; ", ""},
      {"write out 5", "", "ERROR: Undefined Command"},
      {"write Out 3 9", "write out.qvf 3-9; ", ""},
      {"write out.a", "write out.a; ", ""},
      {"show a F", "open a.qvf[-2 -2 -2 -2]; show a.qvf[-2 -2 -2 -2] F; ", ""},
      {"show a(S 1, 10-12) F", "open a.qvf[-3 1 10 12]; show a.qvf[-3 1 10 12] F; ", ""},
      {"show a(2)->QflStrmType # a comment", "open a.qvf[2 -3 -2 -2]; show a.qvf[2 -3 -2 -2] QflStrmType; ", ""},
      {"show a.qvf(S 1, 00:01:00:00)", "", "ERROR: Original timecode not implemented\n"},
      {"show a(S 1, 00:01:00:00-00:02:00:00)", "", "ERROR: Original timecode range not implemented\n"},
      {"show a(S 1, G 00:01:00:00)", "", "ERROR: Global timecode not implemented\n"},
      {"show a(S 1, G 1:00-2:00)", "", "ERROR: Global timecode range not implemented\n"},
      {"show a(S1)", "", "ERROR: StreamGroup Names not implemented: S1"},
      {"show a(S video)", "", "ERROR: Stream Names not implemented yet: video"},
      {"show a(X 1)", "", "ERROR: Illegal option X"},
      {"show a(S 1, 10-)", "", "ERROR: Framerange specification error"},
      {"show a(S 1, 10-12", "", "ERROR: Framerange specification error"},
      {"show a(S 1 2)", "", "ERROR: Specification Error"},
      {"show a(S 99999)", "", "ERROR: Stream range: 0 - (Number of Streams - 1)"},
      {"show a(3000000000)", "", "ERROR: Stream Group range: 0 - (Number of Groups - 1)"},
      {"show a(S 1, 3000000000)", "", "ERROR: Frame Number range: 0 - (Number of frames - 1)\n"},
      {"show", "", "ERROR: Specification Error"},
      {"show a bc", "open a.qvf[-2 -2 -2 -2]; ", "ERROR: Specification Error"},
      {"!dir /w", "shell 'dir /w'; ", ""},
      {"help; quit", "help; ", ""},
  };
  for (const Case& c : cases) {
    Outcome o = Run(std::string(c.line) + "\n");
    EXPECT_EQ(o.log, c.log) << c.line;
    if (*c.err) {
      EXPECT_NE(o.err.find(std::string(c.err)), std::string::npos) << c.line << "\n" << o.err;
      EXPECT_EQ(o.results, std::vector<int>{FedLineFailed}) << c.line;
    } else {
      EXPECT_EQ(o.err, "") << c.line;
    }
  }
}

TEST_F(Language, ErrorPrinterLinesAndResults) {
  // The line echoed, the caret under the token that failed, the label.
  Outcome o = Run("show a;  frobnicate x y\nhelp\n");
  // A semicolon ends a command, so the first line gives two results, and after the failed one the
  // parser picks up again at the next line.
  EXPECT_EQ(o.results, (std::vector<int>{FedLineOk, FedLineFailed, FedLineOk}));
  EXPECT_EQ(o.err, "LINE   1:  show a;  frobnicate x y\n@------------------^\nERROR: Undefined Command\n");
  EXPECT_EQ(o.log, "open a.qvf[-2 -2 -2 -2]; show a.qvf[-2 -2 -2 -2]; help; ");
  // A logged warning names the label and brings the report; the line
  // number counts the lines read.
  o = Run("\n\nfrobnicate\n");
  // The two blank lines are counted too, which makes the failing line the third.
  EXPECT_EQ(o.err.substr(0, 14), "LINE   3:  fro");
  // Logged before the parse, so it is pending when the third argument fails the line; the label
  // then turns from ERROR to WARNING.
  StdErrLog(0xC61A);
  o = Run("copy a(S 0) b(S 0) x\n");
  EXPECT_NE(o.err.find("WARNING: Specification Error\nLogged errors exist:\n"), std::string::npos) << o.err;
  // A failed copy frees the destination's list again.
  g_fail_copy = true;
  o = Run("copy a(S 0) b(S 0)\n");
  EXPECT_EQ(o.log, "open a.qvf[-3 0 -2 -2]; dest b.qvf[-3 0 -2 -2]; copy; drop b.qvf; ");
  // quit with a list pending is refused; quit! and the end of input end.
  g_written = false;
  o = Run("quit\nquit!\nhelp\n");
  EXPECT_EQ(o.results, (std::vector<int>{FedLineFailed, FedLineQuit}));
  EXPECT_NE(o.err.find("ERROR: Not all files written (quit! overrides)"), std::string::npos);
  o = Run("help");
  EXPECT_EQ(o.results, std::vector<int>{FedLineOk}) << "the last line needs no line end";
}

TEST_F(Language, BufferLimits) {
  // A line over 260 bytes and a string over 520 are read to their end and
  // refused; the next line runs.
  Outcome o = Run("help" + std::string(300, ' ') + "; help\nhelp\n");
  EXPECT_EQ(o.results, (std::vector<int>{FedLineFailed, FedLineOk}));
  EXPECT_NE(o.err.find("ERROR: Line too long"), std::string::npos) << o.err;
  // The log holds one help, the second line's: neither command on the long line runs, not even the
  // one before the semicolon.
  EXPECT_EQ(o.log, "help; ");
  // This line passes 260 bytes as well, yet the report has to name the string.
  o = Run("set a->QflStrmStrmName = \"" + std::string(600, 'n') + "\"\nhelp\n");
  EXPECT_EQ(o.results, (std::vector<int>{FedLineFailed, FedLineOk}));
  EXPECT_NE(o.err.find("ERROR: String too long"), std::string::npos);
  // A token over 100 characters ends the program.
  o = Run("show " + std::string(101, 'w') + "\nhelp\n");
  EXPECT_EQ(o.results, std::vector<int>{FedLineFatal});
  // The report is the bare message without the echoed line, and the help on the next line isn't
  // reached.
  EXPECT_EQ(o.err, "yylex: Token buffer overflow\n");
  o = Run("show " + std::string(100, 'w') + "\n");
  EXPECT_EQ(o.err.find("yylex"), std::string::npos) << "100 characters fit";
}

}  // namespace
}  // namespace qvttest
