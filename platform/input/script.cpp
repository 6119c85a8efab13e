#include "platform/input/script.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

// State record "SCRIPT".
struct ScriptState {
  Le32 hash;        // of the script's path: another script starts afresh
  Le32 offset;      // byte offset of the next line
  Le32 line;        // its line number (from 1)
  Le32 col;         // characters of the current "type" line done
  Le32 due_lo, due_hi;  // end of the running wait
  uint8_t ended;
  uint8_t pad;
  Le16 buttons;     // mouse buttons held
  Le16s mx, my;     // mouse position sent last
};
static_assert(sizeof(ScriptState) == 32);

// State record "SCRIPTRUN": which chain of programs the script runs for,
// and the keys its "down" lines hold.
//   +0  run id (64 bits): a program that is not of this chain (it does not
//       carry the id in NK_SCRIPT_RUN) starts the script afresh
//   +8  number of keys held, then up to 7 of them (scan | 80h for grey)
struct ScriptRun {
  Le32 id_lo, id_hi;
  uint8_t held_count;
  uint8_t held[7];
};
static_assert(sizeof(ScriptRun) == 16);
constexpr const char* kRunEnv = "NK_SCRIPT_RUN";

constexpr uint64_t kTickUs = 54925;   // one BIOS tick
constexpr uint64_t kFrameUs = 33367;  // one video frame (29.97 a second)

ScriptState* g_st = nullptr;
std::string g_path;
std::string g_text;
bool g_loaded = false;
std::vector<int (*)(const std::string&)> g_snapshot_hooks;
bool (*g_busy)() = nullptr;

ScriptState& St() {
  if (!g_st) g_st = ArenaAt<ScriptState>(MachineStateSlot("SCRIPT", sizeof(ScriptState)));
  return *g_st;
}

ScriptRun& RunRec() { return *ArenaAt<ScriptRun>(MachineStateSlot("SCRIPTRUN", sizeof(ScriptRun))); }

uint64_t RunId() { return uint64_t(uint32_t(RunRec().id_lo)) | uint64_t(uint32_t(RunRec().id_hi)) << 32; }

// True when this program belongs to the chain the script last ran for: it
// was started (by exec or spawn) from a program of that chain, whose
// environment it inherited. Otherwise this program starts a new chain.
bool SameRun() {
  const char* env = getenv(kRunEnv);
  return env && RunId() != 0 && strtoull(env, nullptr, 16) == RunId();
}

void NewRun() {
  auto t = std::chrono::steady_clock::now().time_since_epoch().count();
  uint64_t id = (uint64_t(t) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(getpid()) << 32) ^ uint64_t(time(nullptr));
  id |= 1;
  ScriptRun& r = RunRec();
  memset(&r, 0, sizeof r);
  r.id_lo = uint32_t(id);
  r.id_hi = uint32_t(id >> 32);
  char text[20];
  snprintf(text, sizeof text, "%llx", (unsigned long long)id);
  setenv(kRunEnv, text, 1);
}

uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h | 1;
}

void Load() {
  if (g_loaded) return;
  g_loaded = true;
  const char* env = getenv("NK_SCRIPT");
  g_path = env ? env : "";
  // The boot of a new or reset machine is no program: it takes no input.
  if (MachineProgramName() == "BOOT") g_path.clear();
  if (g_path.empty()) return;
  std::ifstream in(g_path, std::ios::binary);
  if (!in) MachineFault("input script %s cannot be read", g_path.c_str());
  std::stringstream ss;
  ss << in.rdbuf();
  g_text = ss.str();
  ScriptState& s = St();
  bool same_run = SameRun();
  if (!same_run) NewRun();
  if (s.hash != Hash(g_path) || !same_run) {
    memset(&s, 0, sizeof s);
    s.hash = Hash(g_path);
    s.line = 1;
    s.mx = 320;
    s.my = 240;
  }
}

uint64_t Due() { return uint64_t(St().due_lo) | (uint64_t(St().due_hi) << 32); }
void SetDue(uint64_t t) {
  St().due_lo = uint32_t(t);
  St().due_hi = uint32_t(t >> 32);
}

void Nothing(void*) {}

[[noreturn]] void Bad(const std::string& why) {
  MachineFault("input script %s:%u: %s", g_path.c_str(), unsigned(St().line), why.c_str());
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Key {
  uint8_t scan = 0;
  bool grey = false;
  bool shift = false;  // a character that needs Shift
};

bool IsPadScan(uint8_t scan) { return scan == 0x37 || scan == 0x4A || scan == 0x4E || (scan >= 0x47 && scan <= 0x53); }

bool CharKey(unsigned char c, Key* k) {
  for (int pass = 0; pass < 2; ++pass)
    for (int scan = 1; scan <= 0x39; ++scan) {
      if (IsPadScan(uint8_t(scan))) continue;
      uint16_t w = KbdKeyWord(uint8_t(scan), false, pass ? kShiftLeft : 0);
      if (w && (w & 0xFF) == c) {
        *k = Key{uint8_t(scan), false, pass == 1};
        return true;
      }
    }
  return false;
}

bool NamedKey(const std::string& name, Key* k) {
  struct Named {
    const char* name;
    uint8_t scan;
    bool grey;
  };
  static const Named kNames[] = {
      {"esc", 0x01, false},     {"enter", 0x1C, false},  {"return", 0x1C, false}, {"tab", 0x0F, false},
      {"backspace", 0x0E, false}, {"bs", 0x0E, false},  {"space", 0x39, false},  {"up", 0x48, true},
      {"down", 0x50, true},     {"left", 0x4B, true},    {"right", 0x4D, true},   {"home", 0x47, true},
      {"end", 0x4F, true},      {"pgup", 0x49, true},    {"pgdn", 0x51, true},    {"ins", 0x52, true},
      {"insert", 0x52, true},   {"del", 0x53, true},     {"delete", 0x53, true},  {"kp0", 0x52, false},
      {"kp1", 0x4F, false},     {"kp2", 0x50, false},    {"kp3", 0x51, false},    {"kp4", 0x4B, false},
      {"kp5", 0x4C, false},     {"kp6", 0x4D, false},    {"kp7", 0x47, false},    {"kp8", 0x48, false},
      {"kp9", 0x49, false},     {"kpdot", 0x53, false},  {"kpplus", 0x4E, false}, {"kpminus", 0x4A, false},
      {"kpstar", 0x37, false},  {"kpslash", 0x35, true}, {"kpenter", 0x1C, true}, {"lshift", 0x2A, false},
      {"shift", 0x2A, false},   {"rshift", 0x36, false}, {"ctrl", 0x1D, false},   {"rctrl", 0x1D, true},
      {"alt", 0x38, false},     {"ralt", 0x38, true},    {"caps", 0x3A, false},   {"num", 0x45, false},
      {"scroll", 0x46, false},  {"f11", 0x57, false},    {"f12", 0x58, false},
  };
  std::string n = Lower(name);
  for (const Named& e : kNames)
    if (n == e.name) {
      *k = Key{e.scan, e.grey, false};
      return true;
    }
  if (n.size() >= 2 && n[0] == 'f' && isdigit(static_cast<unsigned char>(n[1]))) {
    int f = atoi(n.c_str() + 1);
    if (f >= 1 && f <= 10) {
      *k = Key{uint8_t(0x3A + f), false, false};
      return true;
    }
  }
  if (name.size() == 1) return CharKey(static_cast<unsigned char>(name[0]), k);
  return false;
}

Key ParseKey(const std::string& word, std::vector<Key>* mods) {
  std::string rest = word;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    Key m;
    if (!NamedKey(rest.substr(0, plus), &m)) Bad("unknown modifier in \"" + word + "\"");
    mods->push_back(m);
    rest = rest.substr(plus + 1);
  }
  Key k;
  if (!NamedKey(rest, &k)) Bad("unknown key \"" + rest + "\"");
  return k;
}

void Tap(const Key& k, const std::vector<Key>& mods) {
  std::vector<Key> all = mods;
  if (k.shift) all.push_back(Key{0x2A, false, false});
  for (const Key& m : all) KbdSendScan(m.scan, m.grey, true);
  KbdSendScan(k.scan, k.grey, true);
  KbdSendScan(k.scan, k.grey, false);
  for (auto it = all.rbegin(); it != all.rend(); ++it) KbdSendScan(it->scan, it->grey, false);
}

uint16_t Button(const std::string& word) {
  std::string b = Lower(word);
  if (b == "left") return kMouseLeft;
  if (b == "right") return kMouseRight;
  if (b == "middle") return kMouseMiddle;
  Bad("unknown button \"" + word + "\"");
}

int Number(const std::string& word) {
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  if (word.empty() || *end) Bad("not a number: \"" + word + "\"");
  return int(v);
}

void SendMouse() {
  ScriptState& s = St();
  MouseSendPacket(s.mx, s.my, s.buttons);
}

// Buttons act where the program's pointer is now (it may have moved the
// pointer since the script's last "move").
void AtPointer() {
  ScriptState& s = St();
  int x, y;
  uint16_t b;
  MouseGetState(&x, &y, &b);
  s.mx = int16_t(x);
  s.my = int16_t(y);
}

void NoteHeld(const Key& k, bool down) {
  ScriptRun& r = RunRec();
  uint8_t code = uint8_t(k.scan | (k.grey ? 0x80 : 0));
  int at = -1;
  for (int i = 0; i < r.held_count; ++i)
    if (r.held[i] == code) at = i;
  if (down && at < 0 && r.held_count < sizeof r.held) r.held[r.held_count++] = code;
  if (!down && at >= 0) {
    for (int i = at + 1; i < r.held_count; ++i) r.held[i - 1] = r.held[i];
    --r.held_count;
  }
}

// Lets go of every key and button the script holds. True when it sent any.
bool LetGo() {
  ScriptState& s = St();
  ScriptRun& r = RunRec();
  bool sent = r.held_count != 0 || s.buttons != 0;
  for (int i = r.held_count - 1; i >= 0; --i) KbdSendScan(uint8_t(r.held[i] & 0x7F), (r.held[i] & 0x80) != 0, false);
  r.held_count = 0;
  if (s.buttons) {
    AtPointer();
    s.buttons = 0;
    SendMouse();
  }
  return sent;
}

// Carries out one line. True when it gave input or started a wait (the
// caller stops), false to go on with the next line. `done` is set when the
// line is finished (a "type" line takes one call a character).
bool RunLine(const std::string& line, bool* done) {
  ScriptState& s = St();
  *done = true;
  std::istringstream in(line);
  std::string cmd;
  if (!(in >> cmd) || cmd[0] == '#') return false;
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  cmd = Lower(cmd);
  if (cmd == "key") {
    if (args.empty()) Bad("key needs a key name");
    size_t i = s.col < args.size() ? size_t(s.col) : 0;
    std::vector<Key> mods;
    Key k = ParseKey(args[i], &mods);
    Tap(k, mods);
    if (i + 1 < args.size()) {
      s.col = uint32_t(i + 1);
      *done = false;
    }
    return true;
  }
  if (cmd == "type") {
    // The text is everything after the command word and one blank.
    size_t start = line.find_first_not_of(" \t");
    start = line.find_first_of(" \t", start);
    std::string text = start == std::string::npos ? "" : line.substr(start + 1);
    if (s.col >= text.size()) return false;
    Key k;
    if (!CharKey(static_cast<unsigned char>(text[s.col]), &k)) Bad("cannot type this character");
    Tap(k, {});
    s.col = uint32_t(s.col + 1);
    *done = s.col >= text.size();
    return true;
  }
  if (cmd == "down" || cmd == "up") {
    if (args.size() != 1) Bad(cmd + " needs one key name");
    std::vector<Key> mods;
    Key k = ParseKey(args[0], &mods);
    KbdSendScan(k.scan, k.grey, cmd == "down");
    NoteHeld(k, cmd == "down");
    return true;
  }
  if (cmd == "move") {
    if (args.size() != 2) Bad("move needs X and Y");
    s.mx = int16_t(Number(args[0]));
    s.my = int16_t(Number(args[1]));
    SendMouse();
    return true;
  }
  if (cmd == "press" || cmd == "release") {
    if (args.size() != 1) Bad(cmd + " needs a button");
    uint16_t b = Button(args[0]);
    AtPointer();
    s.buttons = uint16_t(cmd == "press" ? (s.buttons | b) : (s.buttons & ~b));
    SendMouse();
    return true;
  }
  if (cmd == "click") {
    if (args.size() != 1 && args.size() != 3) Bad("click needs a button and optionally X Y");
    uint16_t b = Button(args[0]);
    if (args.size() == 3) {
      s.mx = int16_t(Number(args[1]));
      s.my = int16_t(Number(args[2]));
      SendMouse();
    } else {
      AtPointer();
    }
    s.buttons = uint16_t(s.buttons | b);
    SendMouse();
    s.buttons = uint16_t(s.buttons & ~b);
    SendMouse();
    return true;
  }
  if (cmd == "wait") {
    if (args.empty() || args.size() > 2) Bad("wait needs a count and optionally a unit");
    int n = Number(args[0]);
    std::string unit = args.size() == 2 ? Lower(args[1]) : "ticks";
    uint64_t us;
    if (unit == "ticks" || unit == "tick") us = kTickUs;
    else if (unit == "frames" || unit == "frame") us = kFrameUs;
    else if (unit == "ms") us = 1000;
    else if (unit == "s") us = 1000000;
    else Bad("unknown unit \"" + unit + "\"");
    SetDue(ClockNow() + uint64_t(n < 0 ? 0 : n) * us);
    ClockSchedule(Due(), Nothing, nullptr, "script wait");
    return true;
  }
  if (cmd == "snapshot") {
    if (args.size() != 1) Bad("snapshot needs a name");
    for (char c : args[0])
      if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') Bad("snapshot names are letters, digits, _ and -");
    for (auto hook : g_snapshot_hooks) hook(args[0]);
    return false;
  }
  Bad("unknown command \"" + cmd + "\"");
}

}  // namespace

std::string ScriptPath() {
  Load();
  return g_path;
}

void ScriptAddSnapshotHook(int (*fn)(const std::string&)) {
  for (auto h : g_snapshot_hooks)
    if (h == fn) return;
  g_snapshot_hooks.push_back(fn);
}
void ScriptSetBusyHook(bool (*fn)()) { g_busy = fn; }

ScriptStatus ScriptPull() {
  Load();
  if (g_path.empty()) return ScriptStatus::kNone;
  ScriptState& s = St();
  if (KbdPending() || !KbdBufferEmpty() || MousePending() || (g_busy && g_busy())) return ScriptStatus::kBusy;
  if (ClockNow() < Due()) return ScriptStatus::kWaiting;
  if (s.ended) return ScriptStatus::kEnded;
  while (s.offset < g_text.size()) {
    size_t end = g_text.find('\n', s.offset);
    if (end == std::string::npos) end = g_text.size();
    std::string line = g_text.substr(s.offset, end - s.offset);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool done = true;
    bool stop = RunLine(line, &done);
    if (done) {
      s.offset = uint32_t(end + 1 > g_text.size() ? g_text.size() : end + 1);
      s.line = s.line + 1;
      s.col = 0;
    }
    if (stop) return ClockNow() < Due() ? ScriptStatus::kWaiting : ScriptStatus::kInput;
  }
  // The end lets go of what the script still holds: a held key would
  // repeat for ever and a program would never see the script end.
  s.ended = 1;
  return LetGo() ? ScriptStatus::kInput : ScriptStatus::kEnded;
}

void ScriptRelease() {
  if (!MachineAttached()) return;
  St().buttons = 0;
  RunRec().held_count = 0;
}

void ScriptAttach() {
  g_st = nullptr;
  g_loaded = false;
  g_text.clear();
  Load();
  if (!g_path.empty() && ClockNow() < Due()) ClockSchedule(Due(), Nothing, nullptr, "script wait");
}

void ScriptDetach() { g_st = nullptr; }
