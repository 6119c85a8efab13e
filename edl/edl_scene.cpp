/*
 * Finds the scene log entry that covers a given reel and frame and hands its texts out as
 * fixed-width, blank-filled strings. One log is current at a time: its table, index and field
 * handles are shared state that EdlSceneOpen or EdlSceneUse must set before a seek or read gives
 * anything. A lookup seeks the index, settles on the entry starting at or before the frame, reads
 * it, then checks its reel and end.
 */
#include "edl/edl_scene.h"

#include <cstdio>
#include <cstring>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "platform/dbf/dbf.h"

namespace {

SceneRef g_ref;
int g_table = 0;
int g_index = 0;

// A handle of 0 or less means the table lacks that field; its text then stays blank and its number
// 0.
struct Handles {
  int roll, sp, scene, take, line, desc, angle, playout;
} g_f;

// `out` needs width + 1 bytes; longer text is cut on the right.
void Text(int f, char* out, int width) {
  char buf[64];
  memset(out, ' ', size_t(width));
  out[width] = 0;
  if (f <= 0 || DbfGetText(g_table, f, buf, sizeof buf) < 0) return;
  size_t n = strlen(buf);
  memcpy(out, buf, n < size_t(width) ? n : size_t(width));
}

// A number field (or the digits of a character field) right-aligned.
void Number(int f, char* out, int width) {
  char buf[64];
  memset(out, ' ', size_t(width));
  out[width] = 0;
  if (f <= 0 || DbfGetText(g_table, f, buf, sizeof buf) < 0) return;
  const char* a = buf;
  while (*a == ' ') ++a;
  size_t n = strlen(a);
  while (n && a[n - 1] == ' ') --n;
  if (n > size_t(width)) n = size_t(width);
  // "12" in a width of 6 becomes four blanks and "12".
  memcpy(out + width - n, a, n);
}

void Box(const char* title, const char* text) { EdlEd().EdMessageBox(EdlBoxPlace::kCentred, title, text); }

}  // namespace

SceneRef& EdlSceneRef() { return g_ref; }

void EdlSceneBlank(SceneRef* s) {
  s->reel = 0;
  snprintf(s->prefix, sizeof s->prefix, "%2s", "");
  snprintf(s->scene, sizeof s->scene, "%6s", "");
  snprintf(s->take, sizeof s->take, "%4s", "");
  snprintf(s->line, sizeof s->line, "%4s", "");
  snprintf(s->description, sizeof s->description, "%30s", "");
  snprintf(s->angle, sizeof s->angle, "%2s", "");
}

void EdlSceneForget() {
  g_table = 0;
  g_index = 0;
}

void EdlSceneUse(int table, int index) {
  g_table = table > 0 ? table : 0;
  g_index = g_table && index > 0 ? index : 0;
  g_f = Handles{};
  if (!g_table) return;
  auto field = [](const char* name) { return DbfFieldByName(g_table, name, false); };
  g_f.roll = field("ROLL");
  g_f.sp = field("SP");
  g_f.scene = field("SCENE");
  g_f.take = field("TAKE");
  g_f.line = field("LINE");
  g_f.desc = field("SHOTDESC");
  g_f.angle = field("CAMANGLE");
  g_f.playout = field("PLAYOUT");
}

void EdlSceneOpen() {
  EdlDbInit();
  DbfCloseAll();
  // The old handles are dropped at once, so a failed open below leaves no log rather than a closed
  // table.
  EdlSceneForget();
  EdlSceneBlank(&g_ref);
  int t = DbfOpen("SCENES");
  if (t <= 0) {
    Box("Scenes File Error", "Invalid Job or Missing File");
    return;
  }
  int ix = NdxOpen(t, "LOGKEY");
  if (ix <= 0) Box("Scenes Index Error", "Please Re-index File");
  // Without an index the table is still taken: EdlSceneGet can read it, while EdlSceneLookup
  // answers false.
  EdlSceneUse(t, ix);
}

int EdlSceneSeek(int32_t a, int32_t b) {
  // Without its index the log cannot be searched; say nothing.
  if (g_table <= 0) return -kDbfErrNotOpen;
  return EdlDbSeek(g_index, a, b);
}

void EdlSceneGet(SceneRef* s) {
  EdlSceneBlank(s);
  if (g_table <= 0) return;
  int16_t reel = 0;
  if (g_f.roll > 0) DbfGetInt(g_table, g_f.roll, &reel);
  s->reel = reel;
  Text(g_f.sp, s->prefix, 2);
  Number(g_f.scene, s->scene, 6);
  Text(g_f.take, s->take, 4);
  Number(g_f.line, s->line, 4);
  Text(g_f.desc, s->description, 30);
  Text(g_f.angle, s->angle, 2);
}

bool EdlSceneLookup(SceneRef* s, int16_t roll, int32_t frame) {
  // Without its index the log cannot be searched; say nothing, per row.
  if (g_table <= 0 || g_index <= 0) return false;
  // With entries of reel 3 starting at 400 and 600, frame 500 lands on 600 and steps back to 400,
  // which matches if its PLAYOUT is at least 500.
  int rc = EdlSceneSeek(roll, frame);
  bool found;
  if (rc == kDbfSeekExact) {
    found = true;
  } else if (rc == kDbfSeekAfter) {
    EdlDbSetReporting(false);
    // From the first record there is nothing before the key.
    found = DbfSkip(g_table, -1) == kDbfOn;
    EdlDbSetReporting(true);
  } else if (rc == kDbfSeekEof) {
    // Past the last key, only the last entry can cover the frame.
    found = DbfGoBottom(g_table) == kDbfOn && DbfRecordCount(g_table) > 0;
  } else {
    return false;
  }
  if (!found) return false;
  EdlSceneGet(s);
  int32_t out = 0;
  if (g_f.playout > 0) DbfGetLong(g_table, g_f.playout, &out);
  // `s` is already filled here even when the answer is false.
  return s->reel == roll && out >= frame;
}
