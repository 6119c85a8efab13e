// The command language's parser and error printer (see fed_lang.h).
//
// Grammar (spec: a file specification, name: a word, letter or path):
//   line   := EOL | help | quit | quit! | !text
//           | copy spec | copy spec spec | empty spec | empty spec spec
//           | write name | write name number number
//           | show spec | show spec letter | show spec -> word
//           | set spec -> word = (number | word | letter | string)
//   spec   := name | name ( sel )
//   sel    := letter number | letter number , range | number
//           | letter word | word
//   range  := number | number - number | time | letter time
//           | time - time | letter time - time
// Each command ends with ';', a line end or the end of the input.
//
// A syntax error is put down to the innermost place that can take one, as
// the language's three error rules do: inside the parentheses after the
// comma "Framerange specification error"; anywhere after copy, empty, show
// or set "Specification Error"; otherwise "Undefined Command". The
// semantic reports of a spec (options, ranges, names and time codes that
// are not implemented) come once its closing parenthesis is read.
//
// Actions run where the rules reduce: a source spec is opened (and a set
// target) once the token after it is seen, a destination's edit list is
// found or made then, and a command's own work runs after its end was read.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/pelmor/fed_lang.h"
#include "qvftools/pelmor/fed_scan.h"

namespace {

enum Context { kLine, kSpec, kRange };

struct Parser {
  const FedActions* actions = nullptr;
  int tok = 0;
  FedTokVal val;
  bool have = false;
  int ctx = kLine;
  int states = 0;
  FedSpec spec, src, dst;
  bool dst_open = false;  // the destination's edit list was found or made
  char field[FedTokenMax + 1] = {};
  char text[FedStringMax + 1] = {};
};

Parser p;

// The result of a step: go on, or the line's result.
constexpr int kGoOn = -1;

int Peek() {
  if (!p.have) {
    p.tok = FedLex(&p.val);
    p.have = true;
  }
  return p.tok;
}

void Shift() {
  p.have = false;
  ++p.states;
}

bool IsName(int t) { return t == FedTokWord || t == FedTokLetter || t == FedTokPath; }

void CopyText(char* to, size_t size, const char* from) {
  std::strncpy(to, from ? from : "", size - 1);
  to[size - 1] = 0;
}

// The line failed: an empty destination list made for it goes again.
int Failed() {
  if (p.dst_open && p.actions->drop_empty_list) p.actions->drop_empty_list(&p.dst);
  p.dst_open = false;
  return FedLineFailed;
}

int SyntaxError() {
  switch (Peek()) {
    case FedTokFatal:
      return FedLineFatal;
    case FedTokLineLong:
      FedError("Line too long");
      break;
    case FedTokStringLong:
      FedError("String too long");
      break;
    default:
      FedError("%s", p.ctx == kRange  ? "Framerange specification error"
                     : p.ctx == kSpec ? "Specification Error"
                                      : "Undefined Command");
  }
  return Failed();
}

int Shifted(int t) {
  if (Peek() != t) return SyntaxError();
  Shift();
  if (p.states > FedParserStates) {
    FedError("Parser stack overflow");
    return Failed();
  }
  return kGoOn;
}

// The end of a command: ';' or a line end (taken), or the end of the input.
bool AtEnd() {
  int t = Peek();
  if (t == FedTokEol) {
    Shift();
    return true;
  }
  return t == FedTokEnd;
}

// A file name into `spec`: lower case, ".qvf" added when it has no '.'.
int Name(FedSpec* spec) {
  if (!IsName(Peek())) return SyntaxError();
  char name[FedTokenMax + 1];
  CopyText(name, sizeof name, p.val.text);
  Shift();
  size_t n = std::strlen(name);
  if (n + (std::strchr(name, '.') ? 0 : 4) >= sizeof spec->name) {
    FedError("File name too long: %s", name);
    return Failed();
  }
  for (char* c = name; *c; ++c) *c = char(std::tolower(uint8_t(*c)));
  std::strcpy(spec->name, name);
  if (!std::strchr(name, '.')) std::strcat(spec->name, ".qvf");
  return kGoOn;
}

int Number(int32_t* n) {
  if (Peek() != FedTokNumber) return SyntaxError();
  *n = p.val.num;
  return Shifted(FedTokNumber);
}

// The frame range after the comma: frames, or one of the time-code forms
// (`timecode` 1 original, 2 global; `range` when it is a range).
int Range(FedSpec* spec, int* timecode, bool* range) {
  int t = Peek(), r;
  if (t == FedTokNumber) {
    if ((r = Number(&spec->first)) != kGoOn) return r;
    spec->last = spec->first;
    if (Peek() != '-') return kGoOn;
    Shift();
    return Number(&spec->last);
  }
  *timecode = 1;
  if (t == FedTokLetter) {
    *timecode = 2;
    Shift();
  }
  if ((r = Shifted(FedTokTimeCode)) != kGoOn) return r;
  if (Peek() != '-') return kGoOn;
  Shift();
  *range = true;
  return Shifted(FedTokTimeCode);
}

bool ScannerReport(int t) { return t == FedTokLineLong || t == FedTokStringLong || t == FedTokFatal; }

// A file specification into p.spec.
int Spec() {
  p.spec = FedSpec{};
  int r = Name(&p.spec);
  if (r != kGoOn) return r;
  if (ScannerReport(Peek())) return SyntaxError();  // a refused line runs nothing more
  if (Peek() != '(') return kGoOn;
  Shift();
  FedSpec& s = p.spec;
  char letter = 0;
  char word[FedTokenMax + 1] = {};
  int32_t number = 0;
  bool has_number = false, has_range = false, range = false;
  int timecode = 0;
  if (Peek() == FedTokLetter) {
    letter = char(p.val.num);
    Shift();
  }
  if (Peek() == FedTokNumber) {
    if ((r = Number(&number)) != kGoOn) return r;
    has_number = true;
    if (letter && Peek() == ',') {
      Shift();
      p.ctx = kRange;
      if ((r = Range(&s, &timecode, &range)) != kGoOn) return r;
      has_range = true;
    }
  } else if (Peek() == FedTokWord) {
    CopyText(word, sizeof word, p.val.text);
    Shift();
  } else {
    return SyntaxError();
  }
  if ((r = Shifted(')')) != kGoOn) return r;
  p.ctx = kSpec;
  if (letter && letter != 'S' && letter != 's') {
    FedError("Illegal option %c", letter);
    return Failed();
  }
  if (!has_number) {
    if (letter) {
      FedError("Stream Names not implemented yet: %s", word);
    } else {
      FedError("StreamGroup Names not implemented: %s", word);
    }
    return Failed();
  }
  if (!letter) {
    if (number < 0 || number > 0x7FFF) {
      FedError("Stream Group range: 0 - (Number of Groups - 1)");
      return Failed();
    }
    s.group = int16_t(number);
    s.strm = -3;
    return kGoOn;
  }
  if (number < 0 || number > 0x7FFF) {
    FedError("Stream range: 0 - (Number of Streams - 1)");
    return Failed();
  }
  s.group = -3;
  s.strm = int16_t(number);
  if (timecode) {
    static const char* const kTimes[2][2] = {
        {"Original timecode not implemented\n", "Original timecode range not implemented\n"},
        {"Global timecode not implemented\n", "Global timecode range not implemented\n"}};
    FedError("%s", kTimes[timecode - 1][range ? 1 : 0]);
    return Failed();
  }
  if (has_range && (s.first < 0 || s.last < 0)) {
    FedError("Frame Number range: 0 - (Number of frames - 1)\n");
    return Failed();
  }
  return kGoOn;
}

// The command word taken and the spec after it read: errors from here on
// are the spec's.
int CommandSpec() {
  Shift();
  p.ctx = kSpec;
  return Spec();
}

// The destination p.spec: its edit list found or made.
int Destination() {
  p.dst = p.spec;
  if (p.actions->dest_list(&p.dst) < 0) {
    FedError("Can't create edit list for Destination File");
    return Failed();
  }
  p.dst_open = true;
  return kGoOn;
}

int Copy() {
  int r = CommandSpec();
  if (r != kGoOn) return r;
  if (AtEnd()) {
    FedError("Command '%s' does not take 1 argument", "copy");
    return Failed();
  }
  p.src = p.spec;
  if (p.actions->open_source(&p.src) < 0) return Failed();
  if ((r = Spec()) != kGoOn || (r = Destination()) != kGoOn) return r;
  if (!AtEnd()) return SyntaxError();
  if (p.actions->copy(&p.src, &p.dst) < 0) return Failed();
  return FedLineOk;
}

int Empty() {
  int r = CommandSpec();
  if (r != kGoOn) return r;
  if (IsName(Peek())) {
    if ((r = Spec()) != kGoOn) return r;
    if (!AtEnd()) return SyntaxError();
    FedError("Command '%s' does not take 2 arguments", "empty");
    return Failed();
  }
  if ((r = Destination()) != kGoOn) return r;
  if (!AtEnd()) return SyntaxError();
  if (p.actions->empty(&p.dst) < 0) return Failed();
  return FedLineOk;
}

int Write() {
  Shift();
  FedSpec target;
  int r = Name(&target);
  if (r != kGoOn) return r;
  bool whole = true;
  int32_t first = 0, last = 0;
  if (Peek() == FedTokNumber) {
    whole = false;
    if ((r = Number(&first)) != kGoOn || (r = Number(&last)) != kGoOn) return r;
  }
  if (!AtEnd()) return SyntaxError();
  if (first < 0 || last < 0) {
    FedError("Frame Number range: 0 - (Number of frames - 1)\n");
    return Failed();
  }
  return p.actions->write(target.name, whole, first, last) < 0 ? Failed() : FedLineOk;
}

int Show() {
  int r = CommandSpec();
  if (r != kGoOn) return r;
  p.src = p.spec;
  if (p.actions->open_source(&p.src) < 0) return Failed();
  bool frames = false;
  const char* field = nullptr;
  if (Peek() == FedTokLetter) {
    Shift();
    frames = true;
  } else if (Peek() == FedTokArrow) {
    Shift();
    if (Peek() != FedTokWord) return SyntaxError();
    CopyText(p.field, sizeof p.field, p.val.text);
    Shift();
    field = p.field;
  }
  if (!AtEnd()) return SyntaxError();
  return p.actions->show_set(&p.src, frames, true, field, nullptr) < 0 ? Failed() : FedLineOk;
}

int Set() {
  int r = CommandSpec();
  if (r != kGoOn) return r;
  p.dst = p.spec;
  if (p.actions->open_source(&p.dst) < 0) return Failed();
  if ((r = Shifted(FedTokArrow)) != kGoOn) return r;
  if (Peek() != FedTokWord) return SyntaxError();
  CopyText(p.field, sizeof p.field, p.val.text);
  Shift();
  if ((r = Shifted('=')) != kGoOn) return r;
  FedValue value;
  int t = Peek();
  if (t == FedTokNumber) {
    value.is_number = true;
    value.num = p.val.num;
  } else if (t == FedTokWord || t == FedTokLetter || t == FedTokString) {
    CopyText(p.text, sizeof p.text, p.val.text);
    value.text = p.text;
  } else {
    return SyntaxError();
  }
  Shift();
  if (!AtEnd()) return SyntaxError();
  if (value.is_number && value.num < 0) {
    FedError("Value out of range for field %s", p.field);
    return Failed();
  }
  return p.actions->show_set(&p.dst, false, false, p.field, &value) < 0 ? Failed() : FedLineOk;
}

int Line() {
  p.ctx = kLine;
  p.states = 0;
  p.dst_open = false;
  int t = Peek();
  switch (t) {
    case FedTokEnd:
      return FedLineEnd;
    case FedTokFatal:
      return FedLineFatal;
    case FedTokEol:
      Shift();
      return FedLineOk;
    case FedTokHelp:
    case FedTokQuit:
    case FedTokQuitOverride:
    case FedTokShell: {
      char text[FedTokenMax + 1];
      CopyText(text, sizeof text, p.val.text);
      Shift();
      if (!AtEnd()) return SyntaxError();
      if (t == FedTokHelp) {
        p.actions->help();
        return FedLineOk;
      }
      if (t == FedTokShell) return p.actions->shell(text) < 0 ? FedLineFailed : FedLineOk;
      if (t == FedTokQuit && !p.actions->all_written()) {
        FedError("Not all files written (quit! overrides)");
        return FedLineFailed;
      }
      return FedLineQuit;
    }
    case FedTokCopy:
      return Copy();
    case FedTokEmpty:
      return Empty();
    case FedTokWrite:
      return Write();
    case FedTokShow:
      return Show();
    case FedTokSet:
      return Set();
    default:
      return SyntaxError();
  }
}

}  // namespace

void FedSetActions(const FedActions* actions) { p.actions = actions; }

int FedParse() {
  // Every command takes its end, or the line was read to its end by the
  // error printer; only the end of the input is looked at and left (the
  // scanner gives it again).
  p.have = false;
  int r = Line();
  p.have = false;
  return r;
}

void FedError(const char* fmt, ...) {
  // The rest of the line is read (and goes into the line buffer), unless
  // the line has ended already.
  int len = 0;
  FedLineText(&len);
  int caret = len;
  for (int t = FedLastToken(); t != FedTokEol && t != FedTokEnd && t != FedTokFatal;) t = FedLex(nullptr);
  const char* line = FedLineText(&len);
  std::fflush(stdout);
  std::fprintf(stderr, "LINE %3d:  ", FedLineNumber());
  std::fwrite(line, 1, size_t(len), stderr);
  if (len == 0 || line[len - 1] != '\n') std::fputc('\n', stderr);
  std::fputc('@', stderr);
  for (int i = 1; i < caret; ++i) std::fputc('-', stderr);
  std::fputs("^\n", stderr);
  const char* label = "ERROR";
  int16_t logged = 0, last = 0;
  if (StdErrGet(1, 0, &logged) != StdOk) {
    StdErrReport("Can't get STD error count");
  } else if (logged > 0) {
    if (StdErrGet(2, logged - 1, &last) != StdOk) {
      StdErrReport("Can't get last STD error");
    } else {
      switch (StdSeverity(uint16_t(last))) {
        case 0: label = "FAILURE"; break;
        case 2: label = "WARNING"; break;
        case 3: label = "FATAL"; break;
        default: break;
      }
    }
  }
  std::fprintf(stderr, "%s: ", label);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  if (logged > 0) {
    std::fputc('\n', stderr);
    StdErrReport("Logged errors exist");
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
