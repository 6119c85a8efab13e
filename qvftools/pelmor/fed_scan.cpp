// The command language's scanner (see fed_lang.h) and the line it keeps for
// the error printer.
//
// State: bytes come from the push-back buffer first, then from the input.
// Everything read for a token (blanks and comments too) is appended to the
// line buffer as the token is recognised, so the error printer can echo the
// line and put its caret under the point of failure; the line buffer is
// emptied when the token after a line end is read.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qvftools/lib/qvt_glue.h"
#include "qvftools/pelmor/fed_lang.h"
#include "qvftools/pelmor/fed_scan.h"

namespace {

struct Scanner {
  FedReadFn read = nullptr;
  int push[FedPushBackMax] = {};
  int pushed = 0;
  int raw_next = -2;  // a byte read after a CR that was not LF
  bool ended = false;
  char line[FedLineMax + 1] = {};
  int line_len = 0;
  bool line_over = false, over_told = false;
  bool clear_next = false;
  int line_no = 1;
  char tok[FedTokenMax + 2] = {};
  int tok_len = 0;
  char str[FedStringMax + 1] = {};
  int str_len = 0;
  bool str_over = false;
  int last = FedTokEol;
  bool fatal = false;
};

Scanner g;

void Fatal(const char* what) {
  if (!g.fatal) StdFprintf(stderr, "yylex: %s\n", what);
  g.fatal = true;
}

// The next byte of the input as a text file, or -1.
int Raw() {
  if (g.ended) return -1;
  int c = g.raw_next != -2 ? g.raw_next : (g.read ? g.read() : -1);
  g.raw_next = -2;
  if (c < 0 || c == 0x1A) {
    g.ended = true;
    return -1;
  }
  if (c == '\r') {
    int n = g.read ? g.read() : -1;
    if (n == '\n') return '\n';
    g.raw_next = n;
  }
  return c;
}

int Get() { return g.pushed > 0 ? g.push[--g.pushed] : Raw(); }

void Unget(int c) {
  if (c < 0) return;
  if (g.pushed >= FedPushBackMax) {
    Fatal("Push-back buffer overflow");
    return;
  }
  g.push[g.pushed++] = c;
}

void LineAdd(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    if (g.line_len < FedLineMax) {
      g.line[g.line_len++] = s[i];
    } else if (s[i] != '\n') {
      g.line_over = true;
    }
  }
}

void LineAdd(int c) {
  char ch = char(c);
  LineAdd(&ch, 1);
}

bool TokAdd(int c) {
  if (g.tok_len >= FedTokenMax) {
    Fatal("Token buffer overflow");
    return false;
  }
  g.tok[g.tok_len++] = char(c);
  g.tok[g.tok_len] = 0;
  return true;
}

bool PathChar(int c) {
  return (c >= 0 && std::isalnum(c)) || c == '_' || c == '.' || c == '/' || c == ':' || c == '\\';
}
bool PathStart(int c) { return (c >= 0 && std::isalpha(c)) || c == '_' || c == '.' || c == '/' || c == '\\'; }
bool WordStart(int c) { return (c >= 0 && std::isalpha(c)) || c == '_'; }
bool WordChar(int c) { return (c >= 0 && std::isalnum(c)) || c == '_'; }
bool Digit(int c) { return c >= '0' && c <= '9'; }

int Keyword(const char* t) {
  static const struct {
    const char* text;
    int tok;
  } kWords[] = {{"help", FedTokHelp}, {"quit", FedTokQuit}, {"set", FedTokSet},     {"show", FedTokShow},
                {"write", FedTokWrite}, {"copy", FedTokCopy}, {"empty", FedTokEmpty}};
  for (const auto& k : kWords)
    if (strcasecmp(t, k.text) == 0) return k.tok;
  return 0;
}

// A run of path characters: a keyword, a word, a letter or a path.
int Run(int c, FedTokVal* v) {
  do {
    if (!TokAdd(c)) return FedTokFatal;
    c = Get();
  } while (PathChar(c));
  int word = 0;
  if (WordStart(g.tok[0])) {
    word = 1;
    while (word < g.tok_len && WordChar(uint8_t(g.tok[word]))) ++word;
  }
  int tok = FedTokPath;
  if (word == g.tok_len) {
    int k = Keyword(g.tok);
    if (k == FedTokQuit && c == '!') {
      if (!TokAdd(c)) return FedTokFatal;
      c = Get();
      k = FedTokQuitOverride;
    }
    if (k) {
      tok = k;
    } else if (g.tok_len >= 2) {
      tok = FedTokWord;
    } else if (std::isalpha(uint8_t(g.tok[0]))) {
      tok = FedTokLetter;
      v->num = uint8_t(g.tok[0]);
    }
  }
  Unget(c);
  if (tok == FedTokCopy) v->num = QflCmdCopy;
  if (tok == FedTokEmpty) v->num = QflCmdEmpty;
  return tok;
}

// Digits: a number, or a time code when one to three groups of ':' and
// digits follow.
int NumberOrTime(int c, FedTokVal* v) {
  uint64_t value = 0;
  do {
    if (!TokAdd(c)) return FedTokFatal;
    value = value * 10 + uint64_t(c - '0');
    if (value > 0x7FFFFFFF) value = 0x80000000;  // out of range, held there
    c = Get();
  } while (Digit(c));
  int groups = 0;
  while (groups < 3 && c == ':') {
    int n = Get();
    if (!Digit(n)) {
      Unget(n);
      break;
    }
    if (!TokAdd(':')) return FedTokFatal;
    c = n;
    do {
      if (!TokAdd(c)) return FedTokFatal;
      c = Get();
    } while (Digit(c));
    ++groups;
  }
  Unget(c);
  v->num = value > 0x7FFFFFFF ? -1 : int32_t(value);
  return groups > 0 ? FedTokTimeCode : FedTokNumber;
}

// The rest of a quoted string (its opening quote read).
void String(FedTokVal* v) {
  g.str_len = 0;
  g.str_over = false;
  auto put = [](int c) {
    if (g.str_len < FedStringMax) {
      g.str[g.str_len++] = char(c);
    } else {
      g.str_over = true;
    }
  };
  for (;;) {
    int c = Get();
    if (c < 0) break;
    if (c == '\n') {  // a line end ends the string and the line
      Unget(c);
      break;
    }
    LineAdd(c);
    if (c == '"') break;
    put(c);
    if (c == '\\') {
      int n = Get();
      if (n == '"') {
        LineAdd(n);
        put(n);
      } else {
        Unget(n);
      }
    }
  }
  g.str[g.str_len] = 0;
  v->text = g.str;
}

int Scan(FedTokVal* v) {
  g.tok_len = 0;
  g.tok[0] = 0;
  int c = Get();
  for (;;) {
    while (c == ' ' || c == '\t') {
      LineAdd(c);
      c = Get();
    }
    if (c != '#') break;
    while (c >= 0 && c != '\n') {
      LineAdd(c);
      c = Get();
    }
  }
  if (c < 0) return FedTokEnd;
  v->num = c;
  v->text = g.tok;
  if (c == '\n' || c == ';') {
    TokAdd(c);
    return FedTokEol;
  }
  if (c == '"') {
    LineAdd(c);
    String(v);
    return FedTokString;
  }
  if (c == '!') {
    do {
      if (!TokAdd(c)) return FedTokFatal;
      c = Get();
    } while (c >= 0 && c != '\n');
    Unget(c);
    v->text = g.tok + 1;
    return FedTokShell;
  }
  if (c == '?') {
    TokAdd(c);
    return FedTokHelp;
  }
  if (c == '-') {
    TokAdd(c);
    int n = Get();
    if (n == '>') {
      TokAdd(n);
      return FedTokArrow;
    }
    Unget(n);
    return '-';
  }
  if (Digit(c)) return NumberOrTime(c, v);
  if (PathStart(c)) return Run(c, v);
  TokAdd(c);
  return c == 0 ? FedTokNul : c;
}

}  // namespace

void FedScanSetInput(FedReadFn read) { g.read = read; }

void FedScanReset() {
  FedReadFn read = g.read;
  g = Scanner{};
  g.read = read;
}

bool FedAtLineStart() { return g.clear_next || (g.line_len == 0 && g.line_no == 1); }

int FedLex(FedTokVal* v) {
  FedTokVal dummy;
  if (!v) v = &dummy;
  *v = FedTokVal{};
  if (g.fatal) return g.last = FedTokFatal;
  if (g.clear_next) {
    g.line_len = 0;
    g.line_over = g.over_told = false;
    g.clear_next = false;
    ++g.line_no;
  }
  int tok = Scan(v);
  if (g.fatal) return g.last = FedTokFatal;
  bool newline = tok == FedTokEol && v->num == '\n';
  if (tok != FedTokString && !newline) LineAdd(g.tok, g.tok_len);
  if (tok == FedTokString && g.str_over) {
    g.over_told = true;
    return g.last = FedTokStringLong;
  }
  if (g.line_over && !g.over_told) {
    // The line is refused: its end stays for the error printer to read.
    g.over_told = true;
    if (newline) Unget('\n');
    return g.last = FedTokLineLong;
  }
  if (newline) {
    LineAdd('\n');
    g.clear_next = true;
  }
  return g.last = tok;
}

int FedLastToken() { return g.last; }
int FedLineNumber() { return g.line_no; }
const char* FedLineText(int* len) {
  *len = g.line_len;
  return g.line;
}
