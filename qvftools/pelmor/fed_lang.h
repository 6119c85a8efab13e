// The file editor's command language: the scanner (FedLex), the parser that
// reads and runs one command line at a time (FedParse) and the error printer
// (FedError). What a command does is the editor's (FedActions, installed by
// FedSetActions), so the language runs over stubs too.
//
// Tokens: keywords in any case ("help" or "?", "quit", "quit!", "set",
// "show", "write", "copy", "empty"); "->"; words (a letter or '_' and at
// least one more letter, digit or '_'); single letters; paths (a run of
// letters, digits, '_', '.', '/', ':' and '\' that is no word and does not
// begin with a digit); time codes (digits and one to three groups of ':'
// and digits); decimal numbers; strings in double quotes (\" stays in the
// string as both characters; a line end ends it); '!' and the rest of the
// line; ';' and the line end end a command; '#' begins a comment; blanks
// and tabs part tokens; any other byte is a token of its own. The longest
// match wins, a keyword before a word before a path. Input is read as a
// text file: CR before LF is dropped, Ctrl-Z ends the input.
//
// Limits: a token of more than 100 characters, or a full push-back buffer,
// prints "yylex: ..." on standard error and ends the program (FedParse
// gives FedLineFatal). A command line of more than 260 bytes, or a string of
// more than 520, is read to its end and refused ("Line too long", "String
// too long").
#pragma once
#include <cstdint>

#include "qvftools/lib/qfl_cmd.h"

// Token numbers.
enum FedTok : int {
  FedTokEnd = 0,
  FedTokHelp = 257,
  FedTokQuit = 258,
  FedTokQuitOverride = 259,
  FedTokSet = 260,
  FedTokShow = 261,
  FedTokShell = 262,
  FedTokWrite = 263,
  FedTokArrow = 264,
  FedTokNop = 265,  // a command of its own in the grammar; never scanned
  FedTokWord = 266,
  FedTokString = 267,
  FedTokPath = 268,
  FedTokTimeCode = 269,
  FedTokLetter = 270,
  FedTokEol = 271,
  FedTokNumber = 272,
  FedTokCopy = 273,
  FedTokEmpty = 274,
  // The scanner's own reports, which no rule takes.
  FedTokLineLong = 300,
  FedTokStringLong = 301,
  FedTokFatal = 302,
  FedTokNul = 303,  // a zero byte (0 is the end of the input)
};

constexpr int FedTokenMax = 100;
constexpr int FedPushBackMax = 100;
constexpr int FedLineMax = 260;
constexpr int FedStringMax = 520;
constexpr int FedNameMax = 80;
constexpr int FedParserStates = 150;

struct FedTokVal {
  int32_t num = 0;             // numbers (-1 for 2^31 and more), characters
  const char* text = nullptr;  // text tokens: valid until the next FedLex
};

// The scanner's input: the next byte (0-255), or -1 at the end.
using FedReadFn = int (*)();
void FedScanSetInput(FedReadFn read);
// Forgets the scanner's state (line number, buffers, the end of input).
void FedScanReset();
int FedLex(FedTokVal* v);
// The scanner stands at the beginning of a line (nothing of it read yet).
bool FedAtLineStart();

// A file specification as the parser fills it. Group and stream: -2 not
// given, -3 the other one was given instead; frames -2 not given.
struct FedSpec {
  int16_t group = -2, strm = -2;
  int32_t first = -2, last = -2;
  QflOpenFile* file = nullptr;
  QflCmdList* list = nullptr;
  char name[FedNameMax] = {};  // lower case, ".qvf" added when it has no '.'
};

// The value after '=' of a set command.
struct FedValue {
  bool is_number = false;
  int32_t num = 0;
  const char* text = nullptr;
};

// What the commands do. Each returns 0, or a negative status after it has
// reported why through FedError (the line fails).
struct FedActions {
  int (*open_source)(FedSpec* spec);    // a source or set target: opened and locked
  int (*dest_list)(FedSpec* spec);      // a destination: its edit list found or made
  void (*drop_empty_list)(FedSpec* spec);  // after a failed copy or empty
  int (*copy)(FedSpec* src, FedSpec* dst);
  int (*empty)(FedSpec* dst);
  int (*write)(const char* name, bool whole, int32_t first, int32_t last);
  int (*show_set)(FedSpec* spec, bool frames, bool show, const char* field, const FedValue* value);
  int (*shell)(const char* text);
  bool (*all_written)();
  void (*help)();
};
void FedSetActions(const FedActions* actions);

// Results of FedParse.
enum FedLine : int {
  FedLineOk = 0,      // the command line succeeded (or was empty)
  FedLineFailed = 1,  // it failed and said why
  FedLineEnd = 2,     // the input ended
  FedLineQuit = 3,    // quit (nothing pending) or quit!
  FedLineFatal = 4,   // a scanner buffer overflowed: the program ends with 1
};
// Reads and runs one command line.
int FedParse();

// Reports a failed command on standard error: the line so far ("LINE %3d:
// ..."), a caret line under the point of failure, the label by the last
// logged error's severity and the message, and the error report when errors
// were logged. The rest of the line is read first.
void FedError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
