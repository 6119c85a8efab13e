/*
 * Derives reel media codes and their list lines from the file records, and builds a paged clip
 * catalog from the scene log. Clips gather in gEdCatalogPage; each full group of four is copied to
 * the catalog bank before the work page is reused. OpenScenes must fill g_scenes before scene
 * fields can be read. Public calls that map the catalog bank finish by mapping the event bank
 * again.
 */
#include "editor/ed_sources.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "edl/edl_db.h"
#include "editor/ed_labels.h"
#include "editor/ed_play_store.h"
#include "platform/dbf/dbf.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

EdCatalog gEdCatalog = {0, 0, kEdFilterAll, "", 0};
EdSourceDesc gEdCatalogPage[4];

namespace {

// The scene log while a catalog is read: table and fields.
struct Scenes {
  int t = 0;
  int roll = 0, sp = 0, scene = 0, take = 0, desc = 0, angle = 0, playin = 0, playout = 0;
} g_scenes;

// The status or the drive letter of a present file record; 0 when absent.
char Presence(int id, char* letter) {
  // The letter is written only for a present record, so callers use it only after a nonzero
  // result.
  const FileRec* r = EdFileRecord(id);
  if (!r || r->status == kFileDeleted) return 0;
  *letter = char(r->audio_letter);
  return char(r->status == kFileReady ? r->drive_letter : r->status);
}

// A field the table lacks reads as empty text. The buffer limits width to 63.
std::string FieldText(int f, int width) {
  char buf[64] = {};
  if (g_scenes.t <= 0 || f <= 0 || DbfGetText(g_scenes.t, f, buf, width + 1) < 0) return "";
  return buf;
}

void Describe(EdSourceDesc* d, int16_t reel, int32_t in, int32_t out, const char* text) {
  // Clearing first leaves the last text byte zero, which strncpy would not do for 39 characters or
  // more.
  std::memset(d, 0, sizeof *d);
  d->reel = reel;
  d->in = in;
  d->out = out;
  d->current = in;
  std::strncpy(d->text, text, sizeof d->text - 1);
}

// Maps the catalog bank over the page frame, so the pointer must be used before anything else is
// mapped. Page 10 starts 2160 bytes into the frame; 300 pages take 64800 bytes, which fits the
// bank's four 16K pages.
uint8_t* CatalogPage(int16_t p) {
  const EmsBankLayout& b = EmsBanks();
  if (b.main < 0 || b.frame == 0 || p < 0 || p > kEdCatalogPages) return nullptr;
  EmsMapCatalogBank();
  return ArenaPtr(uint32_t(b.frame) * 16 + uint32_t(p) * kEdCatalogPageBytes, kEdCatalogPageBytes);
}

void WritePage(int16_t p) {
  if (uint8_t* page = CatalogPage(p)) std::memcpy(page, gEdCatalogPage, kEdCatalogPageBytes);
}

void ReadPage(int16_t p) {
  if (const uint8_t* page = CatalogPage(p)) std::memcpy(gEdCatalogPage, page, kEdCatalogPageBytes);
}

bool OpenScenes() {
  EdlDbInit();
  Scenes& s = g_scenes;
  s = Scenes{};
  int t = DbfOpen("SCENES");
  if (t <= 0) return false;
  s.t = t;
  NdxOpen(t, "LOGKEY");  // without it the table's own order
  s.roll = DbfFieldByName(t, "ROLL", false);
  s.sp = DbfFieldByName(t, "SP", false);
  s.scene = DbfFieldByName(t, "SCENE", false);
  s.take = DbfFieldByName(t, "TAKE", false);
  s.desc = DbfFieldByName(t, "SHOTDESC", false);
  s.angle = DbfFieldByName(t, "CAMANGLE", false);
  s.playin = DbfFieldByName(t, "PLAYIN", false);
  s.playout = DbfFieldByName(t, "PLAYOUT", false);
  return DbfGoTop(t) >= 0;
}

void CloseScenes() {
  if (g_scenes.t > 0) DbfClose(g_scenes.t);
  g_scenes = Scenes{};
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(uint8_t(c)));
  return s;
}

// Every blank-separated word of the search text occurs in the text; false
// for a search text without words.
bool WordsMatch(const std::string& text, const std::string& search) {
  bool any = false;
  for (size_t at = 0; at < search.size();) {
    size_t end = search.find(' ', at);
    if (end == std::string::npos) end = search.size();
    if (end > at) {
      any = true;
      // Words match anywhere and in any order, even inside other words: "red car" matches "scarred
      // wall". Case is the caller's concern.
      if (text.find(search.substr(at, end - at)) == std::string::npos) return false;
    }
    at = end + 1;
  }
  return any;
}

}  // namespace

int16_t EdReelMediaCode(int16_t reel, char code[6]) {
  // Other code may have used the page frame since the records were read.
  EdPlay().RemapEms();
  // The code carries no terminating zero; EdSourceLine supplies one with a seventh byte.
  std::memset(code, ' ', 6);
  char letter = 0;
  bool any = false;
  if (char d = Presence(reel, &letter)) {
    code[0] = 'V';
    code[1] = d;
    any = true;
  }
  if (char d = Presence(reel + 1000, &letter)) {
    code[2] = letter;
    code[3] = d;
    any = true;
  }
  if (char d = Presence(reel + 2000, &letter)) {
    code[4] = 'R';
    code[5] = d;
    any = true;
  }
  return any ? 1 : 0;
}

bool EdSourceLine(int16_t reel, char line[32]) {
  char code[7] = {};
  if (!EdReelMediaCode(reel, code)) return false;
  std::snprintf(line, 32, "%03d %s %s", reel, code, EdGetLabel(reel).c_str());
  return true;
}

// Rows are indexed by reel, so slot needs at least 999 of them and lines needs room for 998
// pointers. Those pointers refer into slot, which must outlive the list.
int16_t EdSourceLines(char (*slot)[32], const char** lines) {
  int16_t n = 0;
  for (int16_t reel = 1; reel <= 998; ++reel)
    if (EdSourceLine(reel, slot[reel])) lines[n++] = slot[reel];
  EmsMapEventBank();
  return n;
}

void EdClearSourceInfo() {
  for (EdSourceDesc& d : gEdCatalogPage) Describe(&d, 0, 0, 0, "");
}

// The reel argument is ignored; the reel comes from the current record. Numbers whose fields are
// missing stay 0.
void EdReadSceneMarks(int16_t, int16_t slot) {
  if (slot < 0 || slot > 3) return;
  int t = g_scenes.t;
  int16_t reel = 0;
  int32_t in = 0, out = 0;
  if (t > 0) {
    if (g_scenes.roll > 0) DbfGetInt(t, g_scenes.roll, &reel);
    if (g_scenes.playin > 0) DbfGetLong(t, g_scenes.playin, &in);
    if (g_scenes.playout > 0) DbfGetLong(t, g_scenes.playout, &out);
  }
  std::string text;
  auto alnum = [&](const std::string& s) {
    for (char c : s)
      if (isalnum(uint8_t(c))) text += c;
  };
  alnum(FieldText(g_scenes.sp, 2));
  std::string digits;
  // Keeps the first four digits and drops everything else. With SP empty, scene "0012A", angle
  // "B", take "3" and description "Wide shot" give "0012B-3 Wide shot".
  for (char c : FieldText(g_scenes.scene, 16))
    if (isdigit(uint8_t(c)) && digits.size() < 4) digits += c;
  text += digits;
  alnum(FieldText(g_scenes.angle, 2));
  text += "-";
  alnum(FieldText(g_scenes.take, 4));
  text += " ";
  std::string desc = FieldText(g_scenes.desc, 29);
  while (!desc.empty() && desc.back() == ' ') desc.pop_back();
  text += desc;
  if (text.size() > 39) text.resize(39);
  Describe(&gEdCatalogPage[slot], reel, in, out, text.c_str());
}

int16_t EdCatalogFilterAdd(int16_t reel, int16_t* slot, const char* description, int16_t reel_filter) {
  bool reel_ok = reel == reel_filter;
  bool words_ok = WordsMatch(Lower(description), Lower(gEdCatalog.search));
  bool pass = false;
  // An unknown mode admits nothing, and so does a word mode with an empty search text, because
  // WordsMatch then returns false.
  switch (gEdCatalog.mode) {
    case kEdFilterReel: pass = reel_ok; break;
    case kEdFilterWords: pass = words_ok; break;
    case kEdFilterReelWords: pass = reel_ok && words_ok; break;
    case kEdFilterAll: pass = true; break;
    default: pass = false;
  }
  if (!pass || *slot < 0 || *slot > 3) return 0;
  EdReadSceneMarks(reel, *slot);
  // A slot that reaches 4 tells EdSetSourceInfo that the page is full.
  ++*slot;
  return 1;
}

void EdSetSourceInfo(int16_t* count, int16_t reel_filter, int16_t rebuild) {
  int16_t page = 0, slot = 0;
  if (rebuild || *count < 1) {
    EdClearSourceInfo();
    gEdCatalog.refresh = 1;
    // Black takes slot 0 before the log is opened, so a missing or empty log still gives a catalog
    // of one clip.
    Describe(&gEdCatalogPage[0], 999, 0, 108000, "Black Video");
    slot = 1;
  } else {
    // With 10 clips present, work resumes at page 2, slot 2. That page is read back first, or
    // rewriting it would lose its two clips.
    page = int16_t(*count / 4);
    slot = int16_t(*count % 4);
    if (page >= kEdCatalogPages) {
      // A full catalog skips the log altogether and keeps its count at 1200.
      page = kEdCatalogPages;
      slot = 0;
    } else {
      ReadPage(page);
    }
  }
  if (page < kEdCatalogPages && OpenScenes()) {
    int t = g_scenes.t;
    for (int32_t at = DbfRecordNumber(t), count_all = DbfRecordCount(t); at <= count_all && page < kEdCatalogPages;) {
      int16_t reel = 0;
      if (g_scenes.roll > 0) DbfGetInt(t, g_scenes.roll, &reel);
      std::string desc = FieldText(g_scenes.desc, 30);
      EdCatalogFilterAdd(reel, &slot, desc.c_str(), reel_filter);
      if (slot == 4) {
        // The page must be stored before the work area is cleared, and stored under its number
        // before page advances.
        WritePage(page);
        EdClearSourceInfo();
        slot = 0;
        ++page;
      }
      if (DbfSkip(t, 1) != kDbfOn) break;
      at = DbfRecordNumber(t);
    }
    CloseScenes();
  }
  // Stores the last, partly filled page, whose unused slots are still clear.
  if (page < kEdCatalogPages && slot > 0) WritePage(page);
  // Leaves the first page in the work area; with page still 0 it is there already.
  if (page > 0) ReadPage(0);
  *count = int16_t(4 * page + slot);
  gEdCatalog.count = *count;
  EmsMapEventBank();
}

// Clip 13 is the second clip of page 3. An index out of range or a missing bank gives a zeroed
// description. The copy is made before the event bank replaces the page.
EdSourceDesc EdCatalogClip(int16_t i) {
  EdSourceDesc d;
  std::memset(&d, 0, sizeof d);
  if (i >= 0 && i < 4 * kEdCatalogPages)
    if (const uint8_t* page = CatalogPage(int16_t(i / 4)))
      std::memcpy(&d, page + (i % 4) * int(sizeof d), sizeof d);
  EmsMapEventBank();
  return d;
}
