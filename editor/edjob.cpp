// edjob: prints what the editor reads from a job, through the editor's own
// services, on the machine of NK_MACHINE (or ./machine).
//   edjob JOB settings        the 25 settings of "nkc.cfg"
//   edjob JOB labels          the labels of LABELS
//   edjob JOB mix N           each audio track's mix points of EDL N
//   edjob JOB overlay N       the overlay track of EDL N, the read's result
//                             and message
//   edjob JOB tc REEL FRAME   the tape time-code runs of a reel from a frame
//   edjob JOB find TC         the capture clips that hold tape time code TC
//                             (hh:mm:ss:ff, or a label as a number)
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edl/edl_editor.h"
#include "edl/timecode.h"
#include "edl/timecode_machine.h"
#include "editor/ed_cache.h"
#include "editor/ed_engine_hooks.h"
#include "editor/ed_labels.h"
#include "editor/ed_mix.h"
#include "editor/ed_overlay.h"
#include "editor/ed_play_store.h"
#include "editor/ed_settings.h"
#include "editor/ed_state.h"
#include "editor/ed_tape.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "play/play_ems.h"
#include "play/sys_header.h"
#include "ui/ems_services.h"

namespace {

// In the order of EdSettingWord's numbers, which start at 1: setting n has its name at n - 1.
const char* const kSettingNames[kEdSettingLines] = {
    "EDL list view",       "Precue after trim",   "Video @ Full Screen (inverted)", "Display Time Code (inverted)",
    "Keep Sync on REC",    "SPFX Enabled",        "Lock Head & Tail",               "video armed",
    "audio 1 armed",       "audio 2 armed",       "audio 3 armed",                  "audio 4 armed",
    "audio 5 armed",       "audio 6 armed",       "master left",                    "master right",
    "Mixing Enabled",      "overlay armed",       "Y/C Video Output",               "Update Rec VCR",
    "Lock Source Catalog", "Eventwise Sync Counter", "Original Source TC",          "Stream Muting On",
    "edit mode",
};

// Message boxes raised during a command, kept as "title / text" until PrintBoxes writes them out.
// That way they follow the command's own output instead of waiting for a key.
std::vector<std::string> g_boxes;

void Box(EdlBoxPlace, const char* title, const char* text) { g_boxes.push_back(std::string(title) + " / " + text); }

// A negative label is printed as 00:00:00:00.
std::string Tc(int32_t label) {
  TcFields f = TcSplitLabel(label < 0 ? 0 : label);
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", int(f.hours), int(f.minutes), int(f.seconds), int(f.frames));
  return b;
}

// The whole text must be a decimal number within lo..hi. On failure *out keeps its old value.
bool Number(const char* text, long lo, long hi, long* out) {
  char* end;
  long v = std::strtol(text, &end, 10);
  if (*text == 0 || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "hh:mm:ss:ff" (':' or ';') or a plain label.
bool Label(const char* text, int32_t* out) {
  long v;
  // A plain number is tried first. "01:00:00:00" fails here because strtol stops at the first
  // colon, and then goes to the field form below. The upper bound keeps the value within int32_t.
  if (Number(text, 0, 0x7fffffff, &v)) {
    *out = int32_t(v);
    return true;
  }
  int h, m, s, f;
  char c1, c2, c3;
  if (std::sscanf(text, "%d%c%d%c%d%c%d", &h, &c1, &m, &c2, &s, &c3, &f) != 7) return false;
  *out = TcJoinLabel({h, m, s, f});
  return true;
}

// Enters the job directory (its drive too); the machine's current
// directory comes back when the program ends.
struct JobDir {
  uint8_t drive = 0;
  // Empty until Enter has noted the old directory; the destructor does nothing while it is.
  std::string back;
  bool Enter(const char* job) {
    drive = DosGetDrive();
    char cwd[64] = {};
    DosGetCwd(0, cwd);
    // Noted before anything changes, so a failed Enter is undone as well. Drive 2 with the
    // directory DEMO gives "C:\DEMO".
    back = std::string(1, char('A' + drive)) + ":\\" + cwd;
    // DOS keeps a current directory for each drive, and changing the directory does not change the
    // drive. For "C:\DEMO" drive 2 is therefore selected first.
    if (job[0] && job[1] == ':') {
      uint8_t n;
      DosSetDrive(uint8_t(toupper(uint8_t(job[0])) - 'A'), &n);
    }
    return DosChdir(job) == 0;
  }
  // Restores the directory and then the drive, on each return path of EdjobMain after the object
  // is made.
  ~JobDir() {
    if (back.empty()) return;
    DosChdir(back.c_str());
    uint8_t n;
    DosSetDrive(drive, &n);
  }
};

// Returns 2 for a wrong command line; a missing job directory or missing expanded memory returns
// 1.
int Usage() {
  std::fprintf(stderr,
               "usage: edjob JOB settings | labels | mix N | overlay N | tc REEL FRAME | find TC\n"
               "   e.g. edjob C:\\DEMO mix 7\n");
  return 2;
}

void PrintBoxes() {
  for (const std::string& b : g_boxes) std::printf("box: %s\n", b.c_str());
  // Emptied so that a later call does not print the same boxes again.
  g_boxes.clear();
}

int Settings() {
  EdLoadSettings();
  for (int n = 1; n <= kEdSettingLines; ++n) std::printf("%2d %-32s %d\n", n, kSettingNames[n - 1], EdSettingWord(n));
  return 0;
}

int Labels() {
  EdLoadLabels();
  std::printf("%d labels\n", gEdLabelCount);
  for (int16_t n = 0; n <= 2999; ++n) {
    const char* l = EdLabelOf(n);
    // Numbers without a label yield an empty text and are skipped.
    if (*l) std::printf("%03d %s\n", n, l);
  }
  return 0;
}

int Mix(int16_t edl) {
  EdLoadMix(edl);
  for (int16_t t = 1; t <= gEdState.audioTracks; ++t) {
    std::vector<EdMixValue> points = EdMixList(t);
    std::printf("track %d: %zu points\n", t, points.size());
    for (const EdMixValue& p : points) std::printf("  %7d %3d %3d %d\n", p.time, p.level, p.pan, p.fade);
    // An empty answer means the check found nothing to report; otherwise its text is printed and
    // the next track still follows.
    std::string why = EdMixCheck(t);
    if (!why.empty()) std::printf("  BROKEN: %s\n", why.c_str());
  }
  return 0;
}

int Overlay(int16_t edl) {
  // The result is printed whatever it is, and the boxes after it show the message the read raised.
  // The list and the check then work on what was loaded.
  int16_t r = EdLoadOverlayTrack(edl, 0);
  std::printf("read %s: %d\n", EdOverlayFileName(edl, 0).c_str(), r);
  PrintBoxes();
  for (const EdOverlaySlot& s : EdOverlayList()) {
    const EdOverlayEvent& e = s.event;
    std::printf("%3d [%d,%d) picture %d (%d, %d) %d (%d, %d) %d %d (%d, %d) transition %d in %d out %d status %d\n",
                s.slot, int(e.start), int(e.end), int(e.picture), int(e.startX), int(e.startY), int(e.travelIn),
                int(e.middleX), int(e.middleY), int(e.hold), int(e.travelOut), int(e.endX), int(e.endY),
                int(e.transition), int(e.inDuration), int(e.outDuration), int(e.status));
  }
  std::string why = EdOverlayCheck();
  if (!why.empty()) std::printf("BROKEN: %s\n", why.c_str());
  return 0;
}

// Walks the reel run by run: each call gets the current frame in end and moves it to the end of
// the run, while index and offset carry over to the next call. A run 0-300 makes the next one
// start at 300.
int TapeRuns(int16_t reel, int32_t frame) {
  EdSourceCacheReset();
  int16_t index = 1;
  int32_t at = frame, offset = 0;
  std::printf("reel %03d%s\n", reel, EdIsDropFrameTape(reel) ? " (drop frame)" : "");
  for (int steps = 0; steps < 100000; ++steps) {
    int32_t end = at;
    if (!EdOriginalTimecode(&index, &end, &offset, reel)) break;
    // The tape time code of a frame is the frame plus the run's offset: frame 300 with offset 1000
    // is label 1300.
    std::printf("frames %d-%d offset %d tape %s\n", at, end, offset, Tc(at + offset).c_str());
    // A run that does not advance would repeat until the step limit, so it ends the walk.
    if (end <= at) break;
    at = end;
  }
  EmsMapEventBank();
  PrintBoxes();
  return 0;
}

int Find(int32_t tc) {
  // The search returns no more than kEdTcCandidates entries, so a count of 100 may mean that there
  // are others.
  std::vector<EdTcCandidate> found = EdSearchOriginalTc(tc);
  std::printf("%zu candidates for %s\n", found.size(), Tc(tc).c_str());
  for (const EdTcCandidate& c : found) std::printf("tape %d edl %03d position %d\n", c.tape, c.edl, c.position);
  PrintBoxes();
  return 0;
}

int EdjobMain(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[2];
  long a = 0, b = 0;
  int32_t tc = 0;
  // The argument count must match exactly and each number is range-checked here, before the
  // directory or the editor state is touched. The bounds also make the later casts to int16_t and
  // int32_t lossless.
  bool args_ok = (cmd == "settings" || cmd == "labels") ? argc == 3
                 : (cmd == "mix" || cmd == "overlay")   ? argc == 4 && Number(argv[3], 0, 999, &a)
                 : cmd == "tc"   ? argc == 5 && Number(argv[3], 1, 998, &a) && Number(argv[4], 0, 0x7fffffff, &b)
                 : cmd == "find" ? argc == 4 && Label(argv[3], &tc)
                                 : false;
  if (!args_ok) return Usage();
  // Declared before the later returns, so its destructor puts the old directory back on each of
  // them.
  JobDir job;
  if (!job.Enter(argv[1])) {
    std::fprintf(stderr, "edjob: no job directory %s\n", argv[1]);
    return 1;
  }
  EdlEditor ed{};
  ed.EdMessageBox = Box;
  EdFillEngineHooks(&ed);
  EdlSetEditor(&ed);
  EdResetState();
  // Settings need no expanded memory, so they are served before it is looked for.
  if (cmd == "settings") return Settings();
  if (!EmsDetect()) {
    std::fprintf(stderr, "edjob: no expanded memory on this machine\n");
    return 1;
  }
  EmsInitEditor();
  // With the machine's shared state: its file table and play-event store,
  // the system's frame rate and audio track count.
  SysHeader header;
  // The shared state is optional. Without it the track count stays as EdResetState left it and the
  // frame rate is chosen without a system header.
  bool shared = PlayOpenSharedEms(true) == 0;
  if (shared) {
    PlayCopySysHeader(&header);
    int16_t tracks = int16_t(header.Word(kShAudioTracks));
    // Another value in the header leaves the track count unchanged.
    if (tracks == 2 || tracks == 4 || tracks == 6) gEdState.audioTracks = tracks;
  }
  TcSetFrameRateFromSystem(shared ? &header : nullptr);
  // Read only after the rate has been set from the system, as the editor keeps its own copy.
  gEdState.frameRate = TcFrameRate();
  int rc = cmd == "labels"    ? Labels()
           : cmd == "mix"     ? Mix(int16_t(a))
           : cmd == "overlay" ? Overlay(int16_t(a))
           : cmd == "tc"      ? TapeRuns(int16_t(a), int32_t(b))
                              : Find(tc);
  // Released in this order after the command; the shared event handle only if it was opened. The
  // earlier returns come before EmsInitEditor, so they have nothing to free.
  EdFreeOwnEventStore();
  if (shared) PlayFreeEventHandle();
  EmsFreeEditor();
  return rc;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "EDJOB", EdjobMain); }
