/*
 * Turns the event lists in memory into exact text and sets up the state that tests run on.
 * DumpLists follows a track from its head number and draws its events with DumpEvent. Both read
 * the global lists, so a TestBank must be alive first: its constructor resets them and binds its
 * own slots.
 */
#include "tests/edl/edl_dump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "edl/edl_lists.h"
#include "platform/dos/dos_files.h"
#include "tests/edl/fake_editor.h"

std::string DumpEvent(int16_t n) {
  const EdlEvent& e = EdlAt(n);
  char text[160];
  int len = std::snprintf(text, sizeof text, "#%d %c%d [%d,%d) s%d-%d", n, e.kind ? e.kind : '?', int(e.roll),
                          int(e.recordIn), int(e.recordOut), int(e.sourceIn), int(e.sourceOut));
  auto add = [&](const char* fmt, int a, int b = 0) {
    len += std::snprintf(text + len, sizeof text - size_t(len), fmt, a, b);  // NOLINT
  };
  // A plain cut adds nothing here; 'D' with length 10 adds D10, and 'W' with length 4 and wipe 7
  // adds W4/w7.
  if (e.transition != 'C' || e.length != 0 || e.wipe != 0) {
    add(" %c%d", e.transition, e.length);
    if (e.wipe) add("/w%d", e.wipe);
  }
  if (e.mark != ' ') add(" m=%c", e.mark);
  if (e.effectFile != 0) add(" fx%d", e.effectFile);
  if (e.flags & kEdlHoldBit) add(" hold", 0);
  return text;
}

std::string DumpLists() {
  const EdlTrackLists& L = gEdlLists;
  std::string out;
  auto list = [&](const char* name, int t, int16_t head) {
    if (head == 0) return;
    out += name;
    out += ":";
    const char* sep = " ";
    // A link of 0 or below ends the walk, since an unlinked event keeps its old neighbours as
    // negated numbers.
    for (int16_t n = head; n > 0; n = EdlNextOnTrack(n, int16_t(t))) {
      out += sep + DumpEvent(n);
      sep = " | ";
    }
    out += "\n";
  };
  list("V", 0, L.head[0]);
  for (int t = 1; t <= 6; ++t) {
    std::string name = "A" + std::to_string(t);
    list(name.c_str(), t, L.head[t]);
  }
  for (int t = 1; t <= 6; ++t) {
    std::string name = "P" + std::to_string(t);
    list(name.c_str(), t, L.parkedHead[t]);
  }
  out += "next " + std::to_string(L.nextNumber);
  return out;
}

TestBank::TestBank(int16_t capacity) : slots(size_t(capacity)) {
  InstallFakeEditor();
  gEdlLists = EdlTrackLists{};
  // The lists now work on this vector's storage, so the TestBank must outlive every use of them.
  EdlReset(slots.data(), capacity);
}

std::string GoldenTestName(const char* description) {
  std::string name;
  for (const char* c = description; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += *c;
    } else if (!name.empty() && name.back() != '_') {
      // A run of other characters gives one underscore, so "cut, then" becomes cut_then.
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

void EnterTestJob() {
  uint8_t drives = 0;
  // Drives count from 0 at A:, so 2 is C:.
  ASSERT_EQ(DosSetDrive(2, &drives), 0);
  ASSERT_EQ(DosMkdir("C:\\JOB"), 0);
  ASSERT_EQ(DosChdir("C:\\JOB"), 0);
  ASSERT_EQ(DosMkdir("UNDO"), 0);
}

bool ScriptInsertEvent(std::istream& in) {
  std::string kind, word;
  int ch = 0, roll = 0, sin = 0, sout = 0, rin = 0, rout = 0, tlen = 0, after = 0;
  char trans = 'C';
  in >> kind >> ch >> roll >> sin >> sout >> rin >> rout;
  while (in >> word) {
    if (word == "after") {
      in >> after;
    } else {
      // A word other than "after" is a transition letter with its length behind it, as in "D 20".
      trans = word[0];
      in >> tlen;
    }
  }
  return EdlInsertEvent(nullptr, int16_t(roll), uint8_t(kind[0]), uint8_t(ch), EdlTransitionWord(uint8_t(trans), 0),
                        int16_t(tlen), sin, sout, rin, rout, int16_t(after)) != 0;
}
