// COMMAND: line handling, redirection, batch files and the main loop (see
// command.h).
#include "platform/dos/command/command.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

int g_out_error = 0;  // 0, a DOS error, or -1 for a short write (full)
bool g_break = false;  // INT 23h came while a line ran

constexpr int kMaxCallDepth = 32;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(uint8_t(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(uint8_t(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(uint8_t(s[b]))) ++b;
  while (e > b && std::isspace(uint8_t(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Substitute(const std::string& line, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      char n = line[i + 1];
      if (n == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (n >= '0' && n <= '9') {
        size_t k = size_t(n - '0');
        if (k < args.size()) out += args[k];
        ++i;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

std::string Prompt() {
  char cwd[64];
  DosGetCwd(0, cwd);
  return std::string(1, char('A' + DosGetDrive())) + ":\\" + cwd + ">";
}

int Echo(CmdState* s, const std::string& rest) {
  std::string r = Trim(rest);
  if (r.empty()) {
    CmdLine(std::string("ECHO is ") + (s->echo ? "on" : "off"));
  } else if (Upper(r) == "OFF") {
    s->echo = false;
  } else if (Upper(r) == "ON") {
    s->echo = true;
  } else {
    CmdLine(rest.substr(rest.find_first_not_of(" \t") == std::string::npos
                            ? 0
                            : rest.find_first_not_of(" \t")));
  }
  return 0;
}

int RunProgram(CmdState* s, const std::string& word, const std::vector<std::string>& args, bool call) {
  std::string full;
  if (DosFindProgram(word, &full) == 0 && Upper(full.substr(full.size() - 4)) == ".BAT") {
    std::vector<std::string> bargs{word};
    bargs.insert(bargs.end(), args.begin(), args.end());
    if (s->batch_depth > 0 && !call) {
      // Hand over: the running batch file ends and this one takes its place.
      s->hand_over = true;
      s->next_batch = full;
      s->next_args = bargs;
      return s->last;
    }
    if (s->batch_depth >= kMaxCallDepth) {
      CmdLine("Batch files nested too deep");
      return 1;
    }
    return CmdRunBatch(s, full, bargs);
  }
  if (call) {
    CmdLine("Bad command or file name");
    return 1;
  }
  std::vector<std::string> argv{word};
  argv.insert(argv.end(), args.begin(), args.end());
  int rc = DosSpawn(kDosExecWait, word, argv);
  if (rc < 0) {
    CmdLine("Bad command or file name");
    return 1;
  }
  // A program stopped by Ctrl-C stops the batch files too.
  if (DosK().exit_type == 1) s->stopped = true;
  return rc;
}

// Runs a line whose redirection has been taken off.
int Dispatch(CmdState* s, const std::string& line) {
  std::string text = Trim(line);
  if (text.empty()) return 0;
  // The command word ends at a blank, or before '.', '\' or '/' for the
  // built-ins that DOS lets them follow ("ECHO.", "CD\").
  size_t end = 0;
  while (end < text.size() && !std::isspace(uint8_t(text[end])) && text[end] != '/' &&
         text[end] != '\\' && text[end] != '.')
    ++end;
  std::string word = Upper(text.substr(0, end));
  std::string rest = text.substr(end);
  if (word == "ECHO") {
    if (!rest.empty() && rest[0] == '.') {
      CmdLine(rest.substr(1));
      return 0;
    }
    return Echo(s, rest.empty() ? rest : rest.substr(1));
  }
  if (word == "REM") return 0;
  if (word == "VER") return CmdVer();
  bool builtin_sep = end < text.size() && (text[end] == '\\' || text[end] == '.');
  std::vector<std::string> args = Split(rest);
  if (word == "CD" || word == "CHDIR") return CmdCd(args);
  if (word == "MD" || word == "MKDIR") return CmdMd(args);
  if (word == "RD" || word == "RMDIR") return CmdRd(args);
  if (word == "EXIT") {
    s->exit = true;
    return s->last;
  }
  if (!builtin_sep) {
    if (word == "COPY") return CmdCopy(args);
    if (word == "DEL" || word == "ERASE") return CmdDel(args);
    if (word == "REN" || word == "RENAME") return CmdRen(args);
    if (word == "TYPE") return CmdType(args);
    if (word == "DIR") return CmdDir(args);
    if (word == "CALL") {
      if (args.empty()) return 0;
      std::vector<std::string> called(args.begin() + 1, args.end());
      return RunProgram(s, args[0], called, true);
    }
  }
  // "A:" changes the drive.
  std::vector<std::string> all = Split(text);
  if (all[0].size() == 2 && all[0][1] == ':' && all.size() == 1) {
    uint8_t n;
    if (DosSetDrive(uint8_t(std::toupper(uint8_t(all[0][0])) - 'A'), &n) != 0 ||
        !DosIsDir((all[0] + "\\").c_str())) {
      CmdLine("Invalid drive");
      return 1;
    }
    return 0;
  }
  std::vector<std::string> pargs(all.begin() + 1, all.end());
  return RunProgram(s, all[0], pargs, false);
}

// Where a command's standard input and output go ("" as they are).
struct Redirect {
  std::string in, out;
  bool append = false;
};

// The commands of a pipe "a | b | c".
std::vector<std::string> SplitPipe(const std::string& t) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t bar; (bar = t.find('|', from)) != std::string::npos; from = bar + 1) parts.push_back(t.substr(from, bar - from));
  parts.push_back(t.substr(from));
  return parts;
}

// Takes "< file", "> file" and ">> file" off a command (anywhere in it, the
// last of each kind winning). False, said why, for one without a file.
bool TakeRedirections(std::string* t, Redirect* r) {
  for (size_t at; (at = t->find_first_of("<>")) != std::string::npos;) {
    bool in = (*t)[at] == '<';
    size_t k = at + 1;
    bool append = !in && k < t->size() && (*t)[k] == '>';
    if (append) ++k;
    while (k < t->size() && std::isspace(uint8_t((*t)[k]))) ++k;
    size_t e = k;
    while (e < t->size() && !std::isspace(uint8_t((*t)[e])) && (*t)[e] != '<' && (*t)[e] != '>') ++e;
    std::string target = t->substr(k, e - k);
    *t = t->substr(0, at) + " " + t->substr(e);
    if (target.empty()) {
      CmdLine("Invalid parameter");
      return false;
    }
    if (in) {
      r->in = target;
    } else {
      r->out = target;
      r->append = append;
    }
  }
  return true;
}

// A new file name in TMP (else the root of the current drive) for a pipe.
std::string PipeFile() {
  static unsigned counter = 0;
  const char* tmp = DosGetEnv("TMP");
  if (!tmp || !*tmp) tmp = DosGetEnv("TEMP");
  std::string dir = tmp && *tmp ? tmp : std::string(1, char('A' + DosGetDrive())) + ":";
  if (dir.back() != '\\') dir += '\\';
  for (;;) {
    char name[16];
    std::snprintf(name, sizeof name, "PIPE%04X.$$$", (DosCurrentPsp() + counter++) & 0xFFFF);
    uint16_t attr = 0;
    if (DosGetAttr((dir + name).c_str(), &attr) != 0) return dir + name;
  }
}

// Runs one command with its redirections.
int RunRedirected(CmdState* s, const std::string& text, const Redirect& r) {
  uint16_t in = 0, saved_in = 0, out = 0, saved_out = 0;
  if (!r.in.empty()) {
    if (DosOpen(r.in.c_str(), 0, &in) != 0) {
      CmdLine("File not found");
      return 1;
    }
    DosDup(0, &saved_in);
    DosForceDup(in, 0);
  }
  auto restore_in = [&]() {
    if (r.in.empty()) return;
    DosForceDup(saved_in, 0);
    DosClose(saved_in);
    DosClose(in);
  };
  if (!r.out.empty()) {
    int rc = r.append ? DosOpen(r.out.c_str(), 1, &out) : 2;
    if (rc == 0) {
      uint32_t pos;
      DosSeek(out, 0, 2, &pos);
    } else {
      rc = DosCreate(r.out.c_str(), 0, &out);
    }
    if (rc != 0 || DosDup(1, &saved_out) != 0) {
      if (rc == 0) DosClose(out);
      restore_in();
      CmdLine("File creation error");
      return 1;
    }
    DosForceDup(out, 1);
    CmdOutError();
  }
  int rc = Dispatch(s, text);
  if (!r.out.empty()) {
    int error = CmdOutError();
    DosForceDup(saved_out, 1);
    DosClose(saved_out);
    int closed = DosClose(out);
    if (error != 0 || closed != 0) {
      // What was asked for did not all reach the file: no partial file.
      if (!r.append) DosDelete(r.out.c_str());
      CmdLine(error == 0x15 ? "Not ready error writing " + Upper(r.out) : "Insufficient disk space");
      rc = 1;
    }
  }
  restore_in();
  return rc;
}

// INT 23h while COMMAND runs a line: the line goes on, the batch stops.
void OnBreak(Regs& r, void*) {
  g_break = true;
  r.set_carry(false);
}

}  // namespace

void CmdOut(const std::string& text) {
  for (size_t i = 0; i < text.size(); i += 0x4000) {
    uint16_t done = 0;
    size_t n = text.size() - i < 0x4000 ? text.size() - i : 0x4000;
    int rc = DosWrite(1, text.data() + i, uint16_t(n), &done);
    if (rc != 0 || done < n) g_out_error = rc ? rc : -1;
  }
}

int CmdOutError() {
  int e = g_out_error;
  g_out_error = 0;
  return e;
}

void CmdLine(const std::string& text) { CmdOut(text + "\r\n"); }

int CmdRunLine(CmdState* s, const std::string& raw, const std::vector<std::string>* batch_args) {
  std::string line = batch_args ? Substitute(raw, *batch_args) : raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::string t = Trim(line);
  bool quiet = !t.empty() && t[0] == '@';
  if (quiet) t = t.substr(1);
  if (t.empty() || t[0] == ':') return s->last;
  if (batch_args && s->echo && !quiet) CmdLine(Prompt() + t);
  // A pipe runs its commands one after the other, each one's standard
  // output in a temporary file in TMP that is the next one's standard input.
  std::vector<std::string> parts = SplitPipe(t);
  std::vector<std::string> pipes;
  std::string piped;  // what the command before wrote for this one ("NUL": nothing)
  int rc = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    Redirect r;
    if (!TakeRedirections(&parts[i], &r)) {
      rc = 1;
      break;
    }
    if (i > 0 && r.in.empty()) r.in = piped;
    piped = "NUL";
    if (i + 1 < parts.size() && r.out.empty()) {
      pipes.push_back(PipeFile());
      r.out = piped = pipes.back();
    }
    rc = RunRedirected(s, parts[i], r);
  }
  for (const std::string& p : pipes) DosDelete(p.c_str());
  if (g_break) {
    g_break = false;
    s->stopped = true;
  }
  return s->last = rc;
}

int CmdRunBatch(CmdState* s, const std::string& first, const std::vector<std::string>& first_args) {
  std::string path = first;
  std::vector<std::string> args = first_args;
  ++s->batch_depth;
  int rc = 0;
  for (;;) {
    DosFile* f = DosFopen(path.c_str(), "r");
    if (!f) {
      CmdLine("Batch file missing");
      rc = 1;
      break;
    }
    std::vector<std::string> lines;
    char buf[256];
    while (DosFgets(buf, sizeof buf, f)) lines.emplace_back(buf);
    DosFclose(f);
    s->hand_over = false;
    for (const std::string& l : lines) {
      // Ctrl-C (or Ctrl-Break) between lines stops the batch files.
      DosCheckBreak(true);
      if (g_break) {
        g_break = false;
        s->stopped = true;
      }
      if (s->stopped) break;
      rc = CmdRunLine(s, l, &args);
      if (s->exit || s->hand_over || s->stopped) break;
    }
    if (!s->hand_over || s->exit || s->stopped) break;
    // The next batch file takes this one's place: one more program of the
    // chain, so a batch that names itself ends at the chain limit.
    MachineChainStep();
    path = s->next_batch;
    args = s->next_args;
  }
  s->hand_over = false;
  if (--s->batch_depth == 0) s->stopped = false;
  return rc;
}

namespace {

int CommandMain(int argc, char** argv) {
  CmdState s;
  ThunkLocalHook(0x23, OnBreak, nullptr, nullptr);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 2 && a[0] == '/' && (a[1] == 'C' || a[1] == 'c')) {
      std::string line = a.substr(2);
      for (int k = i + 1; k < argc; ++k) line += std::string(line.empty() ? "" : " ") + argv[k];
      return CmdRunLine(&s, line, nullptr);
    }
  }
  // Interactive: a prompt, then a line from standard input, to its end.
  std::string line;
  CmdOut(Prompt());
  for (;;) {
    char c;
    uint16_t n = 0;
    if (DosRead(0, &c, 1, &n) != 0 || n == 0) break;
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    CmdRunLine(&s, line, nullptr);
    line.clear();
    if (s.exit) return s.last;
    CmdOut(Prompt());
  }
  if (!line.empty()) CmdRunLine(&s, line, nullptr);
  return s.last;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "COMMAND", CommandMain); }
