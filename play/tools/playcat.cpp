// playcat: the play list the engine builds, and the frames its stream
// pipelines hand out, for tests and people.
//
//   playcat JOB EDL [--spfx] [--mix] [--streams LIST] [--builds N] [--frames A-B[,C-D...]] [--quiet]
//       builds the play list of EDL n of the job (its table and its overlay
//       track "REEL%03d.OVL"), as the editor does before a play, and prints
//       each stream's chain; --streams the streams switched on (e.g. 0,1,2,7;
//       default all), --builds how many times to build (each build prints
//       the directory sectors it read)
//   playcat --source N [--still] [--frames A-B[,C-D...]] [--quiet]
//       the single-source list of source (or still) n
//   --frames A-B cues the streams at A and consumes every frame to B (B-A:
//   backwards) through the pipelines; more ranges after commas go on from
//   there without a cue (turning back, jumping). It prints for each frame the video
//   frame's tag (decoded from what the consumer returns), each audio
//   channel's block tag or "silent", and the overlay's still tag; --quiet
//   prints only a summary line.
//
// Uses the media-only start of the engine and the board's ports (no
// display). Runs on the machine of NK_MACHINE (or ./machine). Exit code 0,
// 1 for a failure (with a message), 2 for a bad command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/ed_overlay.h"
#include "edl/edl_db.h"
#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "platform/board/ap.h"
#include "platform/board/codec.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "play/disk_layer.h"
#include "play/file_rec.h"
#include "play/play_build.h"
#include "play/play_engine.h"
#include "play/play_event.h"
#include "play/play_lookup.h"
#include "play/play_pump.h"
#include "play/play_stop.h"
#include "play/play_stream.h"
#include "qvf/qfl.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: playcat JOB EDL [--spfx] [--mix] [--streams LIST] [--builds N] [--frames A-B[,C-D...]] [--quiet]\n"
      "       playcat --source N [--still] [--frames A-B[,C-D...]] [--quiet]\n");
  return 2;
}

int Fail(const std::string& msg) {
  std::fprintf(stderr, "playcat: %s\n", msg.c_str());
  return 1;
}

void ToolStop(int16_t code) {
  std::fflush(stdout);
  std::fprintf(stderr, "playcat: stopped with error %x\n", unsigned(-int32_t(code)) & 0xFFFF);
  PlayExit(1);
}

void Box(EdlBoxPlace, const char* title, const char* text) { std::fprintf(stderr, "playcat: %s: %s\n", title, text); }

bool Number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && !*end && *out >= lo && *out <= hi;
}

// ---------------------------------------------------------------------
// Chains.

void PrintChains(const bool shown[kPlayStreams]) {
  std::printf("# slot start end file source tc first last end-offset left right status\n");
  for (int s = 0; s < kPlayStreams; ++s) {
    if (!shown[s]) continue;
    std::printf("stream %d head %d\n", s, PlayStreamHead(s));
    int16_t e = PlayStreamHead(s);
    for (int steps = 0; PlaySlotValid(e) && steps < kEventSlots; ++steps) {
      PlayEvent ev = PlayGetEvent(e);
      if (s == kStreamOverlay) {
        EdOverlayEvent o = PlayGetOverlayEvent(e);
        std::printf("  %d %d %d picture %d prev %d next %d status %d\n", e, int32_t(o.start), int32_t(o.end),
                    int16_t(o.picture), int16_t(o.prev), int16_t(o.next), int16_t(o.status));
      } else {
        std::printf("  %d %d %d file %d source %d tc %d offsets %u %u %u levels %d %d prev %d next %d status %d\n", e,
                    int32_t(ev.start), int32_t(ev.end), int16_t(ev.file), int32_t(ev.source), int32_t(ev.tc_offset),
                    uint32_t(ev.first_offset), uint32_t(ev.last_offset), uint32_t(ev.end_offset), int16_t(ev.left),
                    int16_t(ev.right), int16_t(ev.prev), int16_t(ev.next), int16_t(ev.status));
      }
      e = ev.next;
    }
  }
}

// ---------------------------------------------------------------------
// Tags of the frames the consumer hands out.

// The last picture decoded, so that a predicted frame decodes on the frame
// before it.
struct Picture {
  int file = -1;
  int32_t frame = -1;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kCodecRawBytes);
};
Picture g_picture;
std::string g_media_dir;  // "\JOB" of the media files

std::string MediaPath(int id) {
  const FileRec* r = PlayFileRecord(id);
  char name[64];
  const char* kind = id >= kFirstEffectId ? "SFXV" : "REEL";
  std::snprintf(name, sizeof name, "%c:%s\\%s%03d.QVF", r->drive_letter, g_media_dir.c_str(), kind, id % 1000);
  return name;
}

// A predicted frame whose predecessor was not the last decoded: the
// picture before it is decoded from the nearest reference frame before it,
// the frames read through the file (not the engine's disk reads, which the
// traces count).
bool DecodeBefore(int id, int32_t frame) {
  QflOpenFile* f = nullptr;
  if (QflOpen(MediaPath(id).c_str(), QflModeRead, &f) != 0) return false;
  // Each frame is read once (a second read of the frame just read would go
  // on where the first stopped): back to the reference, then decoded on.
  std::vector<std::vector<uint8_t>> frames;
  bool found = false;
  for (int32_t k = frame - 1; k >= 0 && !found && frames.size() < 1000; --k) {
    std::vector<uint8_t> data(kCodecMaxFrame);
    int32_t n = QflReadData(f, 0, k, int32_t(data.size()), data.data());
    if (n < int32_t(kCodecHeaderBytes)) break;
    data.resize(size_t(n));
    found = CodecIsReference(data.data());
    frames.push_back(std::move(data));
  }
  QflClose(f);
  bool ok = found;
  for (auto it = frames.rbegin(); ok && it != frames.rend(); ++it)
    ok = CodecDecode(it->data(), uint32_t(it->size()), g_picture.pixels.data(), g_picture.pixels.data()) == kCodecOk;
  g_picture.file = ok ? id : -1;
  g_picture.frame = frame - 1;
  return ok;
}

std::string Tag(const uint8_t* row) {
  uint16_t reel = 0, frame = 0;
  if (!CodecReadTag(row, &reel, &frame)) return "untagged";
  return std::to_string(reel) + "," + std::to_string(frame);
}

// `n` bytes of board memory from `address` (the port moves words from even
// addresses).
std::vector<uint8_t> ReadBoard(uint32_t address, uint32_t n) {
  FarPtr host = PlayHostBuffer();
  uint32_t lead = address & 1;
  PlayVramRead(host, address - lead, n + lead);
  const uint8_t* p = ArenaPtr(host, n + lead) + lead;
  return std::vector<uint8_t>(p, p + n);
}

std::string VideoTag(int32_t f, int32_t address) {
  int16_t slot = PlayEventAt(kStreamVideo, f);
  if (!PlaySlotValid(slot)) return "none";
  PlayEvent e = PlayGetEvent(slot);
  if (!PlayStatusReads(e.status)) return "status " + std::to_string(int16_t(e.status));
  int id = e.file;
  int32_t source = e.status == kPlayHold ? int32_t(e.source) : int32_t(e.source) + (f - e.start);
  int streams = PlayFileRecord(id)->streams;
  int hs = PlayFrameHeaderSize(streams);
  std::vector<uint8_t> header = ReadBoard(uint32_t(address), uint32_t(hs));
  if (!PlayFrameCheck(header.data(), streams)) return "bad";
  uint32_t size = Get32(header.data() + 12);
  if (size < kCodecHeaderBytes || size > kCodecMaxFrame) return "bad";
  std::vector<uint8_t> data = ReadBoard(uint32_t(address) + uint32_t(hs), size);
  bool reference = CodecIsReference(data.data());
  if (!reference && !(g_picture.file == id && g_picture.frame == source - 1) && !DecodeBefore(id, source))
    return "undecodable";
  if (CodecDecode(data.data(), size, g_picture.pixels.data(), g_picture.pixels.data()) != kCodecOk) {
    g_picture.file = -1;
    return "undecodable";
  }
  g_picture.file = id;
  g_picture.frame = source;
  return Tag(g_picture.pixels.data());
}

std::string AudioTag(int s, int32_t f, int32_t address) {
  int16_t slot = PlayEventAt(s, f);
  if (!PlaySlotValid(slot) || !PlayStatusReads(PlayGetEvent(slot).status) || address == 0) return "silent";
  const uint8_t* header = ArenaPtr(uint32_t(address), 16);
  if (!PlayFrameCheck(header, 1)) return "bad";
  uint16_t file = 0, frame = 0;
  if (!ApReadTag(ArenaPtr(uint32_t(address) + 16, 8), &file, &frame)) return "untagged";
  return std::to_string(file) + ":" + std::to_string(frame);
}

std::string OverlayTag(int32_t f, int32_t still) {
  int16_t slot = PlayEventAt(kStreamOverlay, f);
  if (!PlaySlotValid(slot) || PlayGetEvent(slot).status != kPlayPlays || still < 0 || still >= kStreamBuffers)
    return "-";
  return Tag(ReadBoard(kStillLumaBoard[still], kCodecWidth).data());
}

// The frames of `ranges` in turn: the streams cued at the first range's
// start, every later range going on from where the one before stopped
// (turning back, or jumping), as the play loop asks for frames.
int Frames(const std::vector<std::pair<int32_t, int32_t>>& ranges, bool quiet) {
  int32_t a = ranges.front().first;
  PlayResetStreams();
  PlaySetPosition(a);
  PlayCueStream(a, kStreamOverlay);
  PlayResetBufferCursor();
  for (int s = 0; s < kStreamOverlay; ++s) PlayCueStream(a, s);
  long frames = 0;
  uint64_t started = ClockNow();
  for (auto [from, to] : ranges) {
    int step = from <= to ? 1 : -1;
    for (int32_t f = from;; f += step) {
      std::string line = std::to_string(f) + ":";
      int32_t v = PlayStreamFrame(kStreamVideo, f);
      if (!quiet) line += " video " + VideoTag(f, v);
      for (int s = 1; s < kStreamOverlay; ++s) {
        int32_t addr = PlayStreamFrame(s, f);
        if (!quiet) line += " a" + std::to_string(s) + " " + AudioTag(s, f, addr);
      }
      int32_t still = PlayStreamFrame(kStreamOverlay, f);
      if (!quiet) {
        line += " overlay " + OverlayTag(f, still);
        std::printf("%s\n", line.c_str());
      }
      ++frames;
      MachineNoteProgress();  // a frame handed out, as a frame shown
      PlayPump();
      if (f == to) break;
    }
  }
  PlayDrainStreams();
  DiskClose();
  if (quiet) std::printf("frames %ld machine time %llu us\n", frames, (unsigned long long)(ClockNow() - started));
  return 0;
}

// ---------------------------------------------------------------------

// "A-B[,C-D...]": frame numbers, each range forward or backward.
bool ParseRanges(const std::string& text, std::vector<std::pair<int32_t, int32_t>>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string s = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t dash = s.find('-', 1);
    long x = 0, y = 0;
    if (dash == std::string::npos || !Number(s.substr(0, dash), 0, 1079999, &x) ||
        !Number(s.substr(dash + 1), 0, 1079999, &y))
      return false;
    out->push_back({int32_t(x), int32_t(y)});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

// Enters the job directory (drive and directory); restored at the end.
struct JobDir {
  uint8_t drive = 0;
  std::string back;
  bool entered = false;
  bool Enter(const std::string& job) {
    drive = DosGetDrive();
    char cwd[64] = {};
    DosGetCwd(0, cwd);
    back = std::string(1, char('A' + drive)) + ":\\" + cwd;
    if (job.size() > 1 && job[1] == ':') {
      uint8_t drives = 0;
      DosSetDrive(uint8_t(std::toupper(uint8_t(job[0])) - 'A'), &drives);
    }
    entered = DosChdir(job.c_str()) == 0;
    return entered;
  }
  ~JobDir() {
    if (back.empty()) return;  // never entered
    DosChdir(back.c_str());
    uint8_t n = 0;
    DosSetDrive(drive, &n);
  }
};

int PlaycatMain(int argc, char** argv) {
  PlaySetFatalHook(ToolStop);
  std::vector<std::string> pos;
  bool spfx = false, mix = false, still = false, quiet = false, source_mode = false;
  std::string streams, frames, source, builds = "1";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string* opt = a == "--streams"  ? &streams
                       : a == "--frames" ? &frames
                       : a == "--source" ? &source
                       : a == "--builds" ? &builds
                                         : nullptr;
    if (opt) {
      if (i + 1 >= argc) return Usage();
      *opt = argv[++i];
      if (opt == &source) source_mode = true;
    } else if (a == "--spfx") {
      spfx = true;
    } else if (a == "--mix") {
      mix = true;
    } else if (a == "--still") {
      still = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Usage();
    } else {
      pos.push_back(a);
    }
  }
  if (source_mode ? !pos.empty() : pos.size() != 2) return Usage();
  if (source_mode && (spfx || mix || !streams.empty() || builds != "1")) return Usage();
  if (!source_mode && still) return Usage();
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!frames.empty() && !ParseRanges(frames, &ranges)) return Fail("--frames takes A-B[,C-D...] (frame numbers)");
  long n = 0, build_count = 0;
  if (source_mode && !Number(source, 0, 999, &n)) return Fail("--source takes a source or still number (0-999)");
  if (!source_mode && !Number(pos[1], 1, 999, &n)) return Fail("'" + pos[1] + "' is not an EDL number (1-999)");
  if (!Number(builds, 1, 100, &build_count)) return Fail("--builds takes 1-100");
  PlayEditorState ed;
  ed.spfx = spfx;
  ed.mixing = mix;
  if (!streams.empty()) {
    for (bool& on : ed.stream_on) on = false;
    for (size_t i = 0; i < streams.size(); ++i) {
      char c = streams[i];
      if (c == ',') continue;
      if (c < '0' || c > '7' || (i + 1 < streams.size() && streams[i + 1] != ','))
        return Fail("--streams takes 0-7, e.g. 0,1,2,7");
      ed.stream_on[c - '0'] = true;
    }
  }

  if (PlayMediaStart(true) != 0) return Fail("no shared state \"NkFiles!\" on this machine");
  struct Stop {
    ~Stop() { PlayMediaStop(); }
  } stop;
  const SysHeader& h = PlaySysHeader();
  for (int i = 0; i < kShDirSize && h.Byte(uint16_t(kShJobDir + i)) > ' '; ++i) {
    if (i == 0 && h.Byte(kShJobDir) != '\\') g_media_dir += '\\';
    g_media_dir += char(h.Byte(uint16_t(kShJobDir + i)));
  }
  bool shown[kPlayStreams];
  for (int s = 0; s < kPlayStreams; ++s) shown[s] = true;
  int32_t length = 0;
  JobDir job;
  std::vector<EdlEvent> bank;
  EdlEditor editor{};
  if (source_mode) {
    ed.still_source = still;
    length = PlayBuildSource(int16_t(n), ed);
  } else {
    if (!job.Enter(pos[0])) return Fail("no job directory " + pos[0]);
    if (g_media_dir.empty()) {
      size_t cut = pos[0].find_last_of("\\:");
      g_media_dir = "\\" + pos[0].substr(cut == std::string::npos ? 0 : cut + 1);
    }
    editor.EdMessageBox = Box;
    EdlSetEditor(&editor);
    bank.resize(kEdlBankSlots);
    EdlReset(bank.data(), kEdlBankSlots);
    if (EdlDbLoadNumber(int16_t(n)) != n) return Fail("EDL " + pos[1] + " of " + pos[0] + " cannot be read");
    EdlClearMarks();
    EdlRetime();
    EdlClean();
    // The overlay track through the editor's reader (a missing file is an
    // empty track; a bad line ends it there, with a box on standard error).
    EdLoadOverlayTrack(int16_t(n), 0);
    ed.overlay_head = gEdOverlay.head;
    ed.next_free_overlay = gEdOverlay.nextFree;
    ed.edl_end = gEdOverlay.trackEnd;
    for (int t = 0; t < kEdlTracks; ++t)
      if (gEdlLists.tail[t] > 0 && EdlAt(gEdlLists.tail[t]).recordOut > ed.edl_end)
        ed.edl_end = EdlAt(gEdlLists.tail[t]).recordOut;
    for (long b = 1; b <= build_count; ++b) {
      PlayResetDirectoryReads();
      if (PlayBuildEdl(ed) != 0) return Fail("EDL " + pos[1] + " of " + pos[0] + " is empty: nothing to play");
      std::printf("build %ld: directory sectors %u\n", b, PlayDirectoryReads());
      if (b < build_count) PlayUndoOverlayRenumbering();
    }
    std::printf("edl end %d\n", ed.edl_end);
    length = ed.edl_end;
  }
  if (!quiet) PrintChains(shown);
  int rc = 0;
  if (!frames.empty()) {
    bool inside = true;
    for (auto [from, to] : ranges) inside = inside && from < length && to < length;
    rc = inside ? Frames(ranges, quiet)
                : Fail("--frames lies past the play's end (" + std::to_string(length) + " frames)");
  }
  if (!source_mode) PlayUndoOverlayRenumbering();
  DiskClose();
  return rc;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "PLAYCAT", PlaycatMain); }
