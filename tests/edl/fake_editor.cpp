/*
 * Stands in for the editor: it fills an EdlEditor table with callbacks that read and change one
 * global FakeEditor, and adds a text line to that state's log for calls which ask the editor to do
 * work. Plain settings and positions are read and written without a log line. InstallFakeEditor
 * clears the state before it registers the table, so a test sets armed tracks, hooks and queued
 * answers after that call. The log keeps the order of the calls, and the two functions that read
 * it also empty it.
 */
#include "tests/edl/fake_editor.h"

#include <cstdio>

#include "edl/edl_editor.h"

namespace {

// The callbacks capture nothing, so this global is their one way to the state. A reset assigns to
// it in place, which keeps references from Fake() valid.
FakeEditor g_fake;

// Arguments are widened to long by the signature, so a format may use %ld alone, even for an
// int16_t or bool. Values the format doesn't name are ignored. Lines are cut at 199 characters.
void Log(const char* fmt, long a = 0, long b = 0, long c = 0) {
  char line[200];
  std::snprintf(line, sizeof line, fmt, a, b, c);
  g_fake.log.push_back(line);
}

const char* Place(EdlBoxPlace p) { return p == EdlBoxPlace::kCentred ? "centred" : "above undo"; }

EdlEditor MakeEditor() {
  EdlEditor e{};
  e.AudioTrackCount = [] { return g_fake.audioTracks; };
  // Tracks 0 to 6 match armed[7]; a number outside them counts as not armed instead of reading
  // past the array.
  e.TrackArmed = [](int16_t t) { return t >= 0 && t <= 6 && g_fake.armed[t]; };
  e.OverwriteMode = [] { return g_fake.overwrite; };
  e.RecordPosition = [] { return g_fake.recordPosition; };
  e.SetRecordPosition = [](int32_t p) { g_fake.recordPosition = p; };
  e.SetCurrentSource = [](int16_t reel, int32_t frame) {
    g_fake.sourceReel = reel;
    g_fake.sourceFrame = frame;
  };
  e.CurrentEdl = [] { return g_fake.edl; };
  e.SetCurrentEdl = [](int16_t n) { g_fake.edl = n; };
  e.SetChangesMade = [] { g_fake.changesMade = true; };
  e.ClearChangesMade = [] { g_fake.changesMade = false; };
  // Calling an empty std::function throws, so without a hook the label is an empty string.
  e.LabelOf = [](int16_t n) -> const char* { return g_fake.labelOf ? g_fake.labelOf(n) : ""; };
  e.RecordEventOpen = [](int16_t t) { return t >= 0 && t <= 7 && g_fake.recordOpen[t]; };
  e.CancelRecordEvents = [] {
    Log("cancel record events");
    for (bool& f : g_fake.recordOpen) f = false;
  };
  e.LiftMarkSet = [] { return g_fake.liftMarkSet; };
  e.LiftMark = [] { return g_fake.liftMark; };
  // Frame 0 is a possible mark, so whether a mark is set needs its own flag.
  e.SetLiftMark = [](int32_t p) {
    g_fake.liftMark = p;
    g_fake.liftMarkSet = true;
  };
  e.LiftPending = [] { return g_fake.liftPending; };
  e.LiftWaiting = [] { return g_fake.liftWaiting; };
  e.EndLift = [] {
    Log("end lift");
    g_fake.liftPending = g_fake.liftWaiting = g_fake.liftMarkSet = false;
  };
  e.SetLiftWaiting = [](bool w) {
    Log("lift waiting %ld", w);
    g_fake.liftWaiting = w;
  };
  // Unlike EndLift this leaves liftWaiting alone; a lift is over only when that has been cleared
  // too.
  e.ClearLiftMark = [] {
    Log("lift mark cleared");
    g_fake.liftMarkSet = g_fake.liftPending = false;
  };
  e.OverlayArmed = [] { return g_fake.overlayArmed; };
  e.PrecueAfterTrim = [] { return g_fake.precueAfterTrim; };
  e.MapEventBank = [] {
    ++g_fake.mapCount;
    if (g_fake.onMapEventBank) g_fake.onMapEventBank();
  };
  e.EdLoadMix = [](int16_t n) { Log("load mix %ld", n); };
  // The line is logged before the hook runs, so whatever the hook logs or inspects comes after it.
  e.EdSaveUndoMix = [](int16_t s) {
    Log("save undo mix %ld", s);
    if (g_fake.onSaveUndoMix) g_fake.onSaveUndoMix(s);
    return true;
  };
  e.EdLoadUndoMix = [](int16_t s) { Log("load undo mix %ld", s); };
  e.EdMixSplitAt = [](int32_t t) { Log("mix split %ld", t); };
  e.EdMixShift = [](int32_t t, int32_t d) { Log("mix shift %ld %ld", t, d); };
  e.EdMixCompact = [] { Log("mix compact"); };
  e.EdMixLiftToFile = [](int32_t t, int32_t n) {
    Log("mix lift %ld %ld", t, n);
    if (g_fake.onMixLiftToFile) g_fake.onMixLiftToFile(t, n);
  };
  e.EdMixPasteFromFile = [](int32_t t, int32_t n) {
    Log("mix paste %ld %ld", t, n);
    if (g_fake.onMixPasteFromFile) g_fake.onMixPasteFromFile(t, n);
  };
  e.EdLoadOverlayTrack = [](int16_t n, int16_t kind) -> int16_t {
    Log("load overlay %ld kind %ld", n, kind);
    return 0;
  };
  e.EdSaveOverlayTrack = [](int16_t n, int16_t kind) -> int16_t {
    Log("save overlay %ld kind %ld", n, kind);
    return g_fake.onSaveOverlay ? g_fake.onSaveOverlay(n, kind) : int16_t(0);
  };
  e.EdOverlayLiftRange = [](int32_t t, int32_t n) -> int16_t {
    Log("overlay lift %ld %ld", t, n);
    return 1;
  };
  e.EdOverlayCopyRange = [](int32_t a, int32_t b, int16_t cut) -> int16_t {
    Log("overlay copy %ld-%ld cut %ld", a, b, cut);
    return 0;
  };
  e.EdOverlayCutRange = [](int32_t t, int32_t n, int16_t keep) -> int16_t {
    Log("overlay cut %ld %ld keep %ld", t, n, keep);
    return 0;
  };
  e.EdOverlayPasteRange = [](int32_t t, int32_t n) -> int16_t {
    Log("overlay paste %ld %ld", t, n);
    return 0;
  };
  e.EdOverlayTrimTail = [](int32_t t, int32_t d) { Log("overlay trim tail %ld %ld", t, d); };
  e.EdOverlayTrimHead = [](int32_t t, int32_t d) { Log("overlay trim head %ld %ld", t, d); };
  e.EdOverlayTrim = [] { Log("overlay trim"); };
  // Built by hand because Log takes numbers only and this line has the word open or close in it.
  e.EdTrackRecordEvent = [](bool open, int16_t t, int16_t* status, int32_t p) {
    g_fake.log.push_back(std::string("record event ") + (open ? "open" : "close") + " track " + std::to_string(t) +
                         " at " + std::to_string(p));
    *status = 0;
    return true;
  };
  e.EdFillTrackGap = [](int32_t from, int32_t to, int16_t t, int16_t* status) {
    Log("fill gap %ld-%ld track %ld", from, to, t);
    *status = 0;
    // The hook's result replaces the 0 set above, which lets a test make a gap fill report a
    // status of its own.
    if (g_fake.onFillGap) *status = g_fake.onFillGap(from, to, t);
  };
  e.EdTimelineReset = [] { Log("timeline reset"); };
  e.EdTimelineRedraw = [] { Log("timeline redraw"); };
  e.TimelineDrawing = [] { return g_fake.timelineDrawing; };
  e.UseScreenPortAndFont = [] { Log("screen port and font"); };
  e.UseTimelinePortAndFont = [] { Log("timeline port and font"); };
  e.EdMessageBox = [](EdlBoxPlace p, const char* title, const char* text) {
    g_fake.log.push_back(std::string("box ") + Place(p) + " \"" + title + "\" \"" + text + "\"");
  };
  e.MnConfirmBox = [](EdlBoxPlace p, const char* title, const char* text) {
    g_fake.log.push_back(std::string("confirm ") + Place(p) + " \"" + title + "\" \"" + text + "\"");
    return g_fake.confirmAnswer;
  };
  // The sign of the answer carries its meaning: 0 is yes, above 0 no, below 0 escape.
  e.EdAskYesNo = [](const char* l1, const char* l2) -> int16_t {
    int16_t a = 0;
    if (!g_fake.yesNo.empty()) {
      a = g_fake.yesNo.front();
      g_fake.yesNo.pop_front();
    }
    g_fake.log.push_back(std::string("ask \"") + l1 + "\" \"" + l2 + "\" -> " +
                         (a == 0  ? "yes"
                          : a > 0 ? "no"
                                  : "esc"));
    return a;
  };
  e.EdTrimDialog = [](int16_t reel_a, int16_t reel_b, int32_t* tail, int32_t* head, int32_t start_tail,
                      int32_t start_head, int16_t* mode, int16_t overlay) {
    char line[200];
    std::snprintf(line, sizeof line, "trim dialog A%d B%d tail %d head %d from %d %d overlay %d", reel_a, reel_b,
                  int(*tail), int(*head), int(start_tail), int(start_head), overlay);
    // Logged before an answer is taken, so the line shows the tail and head as the engine passed
    // them in. With no answer queued, or a cancelled one, both stay untouched. Otherwise they are
    // counted from the start values: start_head 100 with headDelta 5 gives 105.
    g_fake.log.push_back(line);
    if (g_fake.trimAnswers.empty()) return false;
    FakeTrimAnswer a = g_fake.trimAnswers.front();
    g_fake.trimAnswers.pop_front();
    if (!a.ok) return false;
    *tail = start_tail + a.tailDelta;
    *head = start_head + a.headDelta;
    *mode = a.mode;
    return true;
  };
  e.EdTrimReleaseButton = [] { Log("trim button released"); };
  e.ListBoxChoose = [](const char* title, const char* const* rows, int16_t n, int16_t visible,
                       int16_t width) -> int16_t {
    Log("list %ld rows, %ld visible, width %ld", n, visible, width);
    g_fake.listTitle = title;
    // Copies the text of the rows, so a test can look at them after the caller's pointers are
    // gone.
    g_fake.listRows.assign(rows, rows + n);
    return g_fake.listChoice;
  };
  return e;
}

}  // namespace

FakeEditor& InstallFakeEditor() {
  g_fake = FakeEditor{};
  EdlEditor e = MakeEditor();
  EdlSetEditor(&e);
  return g_fake;
}

FakeEditor& Fake() { return g_fake; }

std::vector<std::string> FakeTakeBoxes() {
  std::vector<std::string> b;
  // Matches "box " at the start of a line only, so "confirm" and "ask" lines are left out. They
  // are lost to a later TakeLog all the same, since the whole log is cleared.
  for (const std::string& l : g_fake.log)
    if (l.rfind("box ", 0) == 0) b.push_back(l);
  g_fake.log.clear();
  return b;
}

std::string TakeLog() {
  std::string all;
  for (const std::string& l : g_fake.log) all += (all.empty() ? "" : "\n") + l;
  g_fake.log.clear();
  return all;
}
