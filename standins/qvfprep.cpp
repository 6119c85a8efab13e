// qvfprep: the preparation program the shell, the file-preparation utility,
// the copy commands and the audio import start before the next program.
// It builds the shared media state "NkFiles!" for the job (the current
// directory) and then starts its target.
//
//   qvfprep 1|0 [TARGET [ARGUMENTS...]]
//
//   "1", or no "NkFiles!" yet: the old state (and the stream-buffer handle
//       "NkStream") is freed and a new one built: the system header from
//       the machine (qvfprep_machine.h), the board assets (qvfprep_board.h),
//       the stream buffers when [qvfprep] stream_buffers = ems.
//   "0" with "NkFiles!": the 704-byte header stays as it stands (the
//       shell's export settings); the file table and the record area from
//       record 96 are reset; the board assets are loaded again.
// Then every media file of "X:\JOB" on each drive whose access method is
// not 'x' is registered: REEL001-999.QVF, AUDM, AUDL, AUDR000-999.QVF,
// SFXV000-499.QVF, STIL000-595.UVI; other names are skipped. Everything
// goes into "qvfprep.log" in the system directory (the header, one line a
// file with its id, result, frame count and drive, every refusal with its
// reason); one summary line goes to the screen. Then the target is started
// in its place (the DOS look-up, ".exe" tried) with the arguments given;
// without a target qvfprep ends with 0. When the state cannot be built it
// says why in the log and still starts the target, which shows its own
// message. A target that cannot be started is logged and shown, and
// qvfprep ends with 1; a bad command line ends with 2.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/ems/ems.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "play/fat_register.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"
#include "play/shared_writer.h"
#include "standins/qvfprep_board.h"
#include "standins/qvfprep_machine.h"
#include "ui/ems_services.h"

namespace {

constexpr char kStreamName[8] = {'N', 'k', 'S', 't', 'r', 'e', 'a', 'm'};
constexpr uint16_t kBufferFirstPage = 1;  // page 0 of the buffer handle holds the renderer's tables

struct Run {
  std::string mode, target, cwd, job, system;
  std::vector<std::string> args;  // the target's further arguments
  std::vector<std::string> log;
  int registered = 0, refused = 0, skipped = 0;
  bool built = false, media = false, finishing = false;
};
Run g;

void Log(const std::string& line) { g.log.push_back(line); }

std::string Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%Xh", v);
  return b;
}

// INT 67h 5401h / 5301h with the 8-byte name in a DOS block.
int16_t NamedHandle(const char name[8], bool set, int16_t handle = -1) {
  uint16_t seg = 0, largest = 0;
  if (DosAllocMem(1, DosCurrentPsp(), &seg, &largest) != 0) return -1;
  ArenaWrite(uint32_t(seg) * 16, name, 8);
  Regs r;
  r.ax = set ? 0x5301 : 0x5401;
  r.dx = uint16_t(handle);
  r.ds = seg;
  r.si = 0;
  Int86(0x67, r);
  DosFreeMem(seg);
  if (r.ah() != 0) return -1;
  return set ? handle : int16_t(r.dx);
}

const char* Reason(int rc) {
  switch (rc) {
    case kRegBadName: return "the name or the drive is not acceptable";
    case kRegNoWorkHandle: return "no 8 pages of expanded memory for the FAT";
    case kRegNoMount: return "the volume cannot be mounted (or its access method is not in this program)";
    case kRegNoFile: return "the file is not found, or empty";
    case kRegTooManyExtents: return "more than 4000 extents, or a damaged cluster chain";
    case kRegSectorSize: return "a sector size other than 512 and 1024";
    case kRegAtWithEmsBuffers: return "an AT-disk drive while the stream buffers are in expanded memory";
    case kRegNoRoom: return "no room left in the record area";
    case kRegHeaderBase + kReadNoId: return "no standard header ID (a still: no \"VUVI\" mark)";
    case kRegHeaderBase + kReadVersion: return "file-header version not 3, or header offsets outside the first 2048 bytes";
    case kRegHeaderBase + kReadPastEnd:
      return "the file ends before a header, the frame directory or the last frame, or a read failed";
    case kRegHeaderBase + kReadNoFrames: return "frame count 0";
    case kRegHeaderBase + kReadChecksum: return "the last frame's checksum is wrong";
    case kRegHeaderBase + kReadAlgorithm: return "a decode algorithm other than 195, 200, 201 and 445";
    default: return "refused";
  }
}

// True for the names the scan registers.
bool ScanTakes(const std::string& name) {
  if (name.size() != 11 || name[7] != '.') return false;
  std::string prefix = name.substr(0, 4), ext = name.substr(8);
  int n = 0;
  for (int i = 4; i < 7; ++i) {
    if (name[size_t(i)] < '0' || name[size_t(i)] > '9') return false;
    n = n * 10 + (name[size_t(i)] - '0');
  }
  if (prefix == "STIL") return ext == "UVI" && n <= 595;
  if (ext != "QVF") return false;
  if (prefix == "REEL") return n >= 1;
  if (prefix == "SFXV") return n <= 499;
  return prefix == "AUDM" || prefix == "AUDL" || prefix == "AUDR";
}

// In the system directory (the current one when none is known).
void WriteLog() {
  std::string path = g.system.empty() ? "qvfprep.log" : g.system + "\\qvfprep.log";
  uint16_t h = 0, done = 0;
  if (DosCreate(path.c_str(), 0, &h) != 0) {
    std::fprintf(stderr, "qvfprep: cannot write %s\n", path.c_str());
    return;
  }
  std::string text;
  for (const std::string& l : g.log) text += l + "\r\n";
  for (size_t at = 0; at < text.size(); at += 32768) {
    uint16_t n = uint16_t(std::min<size_t>(32768, text.size() - at));
    DosWrite(h, text.data() + at, n, &done);
  }
  DosClose(h);
}

// Writes the log, shows the summary and starts the target; does not
// return.
[[noreturn]] void Finish() {
  g.finishing = true;
  if (g.media) PlayMediaStop();
  g.media = false;
  char summary[160];
  std::snprintf(summary, sizeof summary, "qvfprep: job %s: %s, %d files registered, %d refused, %d skipped",
                g.job.empty() ? "-" : g.job.c_str(), g.built ? "shared state ready" : "no shared state",
                g.registered, g.refused, g.skipped);
  Log(summary + 9);
  WriteLog();
  std::printf("%s\n", summary);
  std::fflush(stdout);
  if (g.target.empty()) PlayExit(0);
  std::vector<std::string> argv{g.target};
  argv.insert(argv.end(), g.args.begin(), g.args.end());
  int rc = DosSpawn(kDosExecOverlay, g.target, argv);
  std::string why = "cannot start " + g.target + ": DOS error " + std::to_string(-rc);
  MachineTrace("exec.log", why);
  Log(why);
  WriteLog();
  std::printf("qvfprep: %s\n", why.c_str());
  std::fflush(stdout);
  PlayExit(1);
}

// A fatal stop of the media layers ends the preparation, not the chain.
void PrepStop(int16_t code) {
  if (g.finishing) PlayExit(1);
  Log("stopped by error " + Hex(unsigned(-int32_t(code)) & 0xFFFF) + " of the media layers");
  g.built = false;
  Finish();
}

// The stream-buffer handle: 7 streams x 3 buffers from page 1, video
// `pages` pages each, audio one page, shown at a physical address.
bool StreamBuffers(SysHeader* h, const PrepSettings& s) {
  uint16_t pages = uint16_t(kBufferFirstPage + kStreamBuffers * s.video_buffer_pages +
                            (kBufferStreams - 1) * kStreamBuffers);
  int16_t handle = EmsAlloc(pages);
  if (handle < 0) {
    Log("stream buffers in host memory: no " + std::to_string(pages) + " pages of expanded memory");
    return false;
  }
  uint32_t linear = 0;
  if (NamedHandle(kStreamName, true, handle) < 0 || EmsSetPhysical(uint16_t(handle), &linear) != 0) {
    EmsFree(handle);
    Log("stream buffers in host memory: the buffer handle cannot be shown at a physical address");
    return false;
  }
  h->SetWord(kShBuffersInEms, 1);
  h->SetWord(kShBufferHandle, uint16_t(handle));
  h->SetDword(kShBufferOffset, linear + kBufferFirstPage * kSharedPageSize);
  h->SetWord(kShBufferPage, kBufferFirstPage);
  h->SetWord(kShVideoBufferPages, s.video_buffer_pages);
  return true;
}

void LogHeader(const SysHeader& h) {
  Log("header: board interrupt " + Hex(h.Word(kShVideoInt)) + ", ports " + Hex(h.Word(kShPort1)) + " " +
      Hex(h.Word(kShPort2)) + " " + Hex(h.Word(kShPort4)) + ", interrupt-line port " + Hex(h.Word(kShIrqPort)) +
      ", " + std::to_string(h.Word(kShFps)) + " frames a second, " + std::to_string(h.Word(kShAudioTracks)) +
      " audio tracks, audio block " + std::to_string(h.Word(kShAudioUpload)));
  Log(std::string("header: stream buffers ") +
      (h.Word(kShBuffersInEms) ? "in EMS handle " + std::to_string(h.Word(kShBufferHandle)) + ", " +
                                     std::to_string(h.Word(kShVideoBufferPages)) + " pages a video buffer"
                               : std::string("in host memory")) +
      ", list area " + Hex(h.Dword(kShListStart)) + "-" + Hex(h.Dword(kShListEnd)) + ", time-code device " +
      (h.Word(kShDeviceMode) == 5 ? "on at " + Hex(h.Word(kShSerialPort)) : std::string("off")));
  for (int d = 0; d < kSysDrives; ++d) {
    char m = h.DriveMethod(d);
    if (m == 0 || m == kMethodNone) continue;
    Log("drive " + std::string(1, char('A' + d)) + ": method " + std::string(1, m) + " unit " +
        std::to_string(h.DriveUnit(d)) + " partition " + std::to_string(h.DrivePartition(d)));
  }
}

// A new shared state from the machine.
bool Build() {
  int16_t old = NamedHandle(kNkFilesName, false);
  if (old >= 0) EmsFree(old);
  int16_t buffers = NamedHandle(kStreamName, false);
  if (buffers >= 0) EmsFree(buffers);
  PrepSettings s;
  std::string err;
  if (!PrepReadSettings(&s, &err)) {
    Log("settings: " + err + "; the defaults are used");
    s = PrepSettings{};
  }
  SysHeader h;
  PrepMachineHeader(&h, s, &g.log);
  std::memcpy(h.bytes + kShSystemDir, g.system.c_str(), g.system.size());
  std::memcpy(h.bytes + kShJobDir, g.job.c_str(), g.job.size());
  std::string assets = PrepLoadBoardAssets(&h);
  if (!assets.empty()) Log("board assets not loaded: " + assets);
  if (s.ems_buffers) StreamBuffers(&h, s);
  if (PlayWriteEmptySharedState(h) < 0) {
    Log("no shared state: no " + std::to_string(kSharedPages) + " pages of expanded memory for \"NkFiles!\"");
    if (h.Word(kShBuffersInEms)) EmsFree(int16_t(h.Word(kShBufferHandle)));
    return false;
  }
  return true;
}

// The kept state made ready for a new scan.
void Reset() {
  for (int id = 0; id < kFileIdCount; ++id) {
    FileRec* r = PlayFileRecord(id);
    std::memset(r, 0, sizeof *r);
    r->status = kFileDeleted;
  }
  uint32_t records = SharedRecordCount(PlayEms().shared_pages);
  int32_t next = PlayExtentRecord(kNextFreeRecord)->first;
  uint32_t used = SharedNextFreeValid(next, PlayEms().shared_pages) ? uint32_t(next) : records;
  for (uint32_t n = kFirstExtentRecord; n < used; ++n) *PlayExtentRecord(int32_t(n)) = ExtentRec{};
  PlayExtentRecord(kNextFreeRecord)->first = int32_t(kFirstExtentRecord);
  // The header stays; the board memory it names is filled again.
  SysHeader scratch = PlaySysHeader();
  std::string assets = PrepLoadBoardAssets(&scratch);
  if (!assets.empty()) Log("board assets not loaded: " + assets);
}

void Register(const std::string& dir, const std::string& name) {
  std::string path = dir + "\\" + name;
  if (!ScanTakes(name)) {
    Log(path + " skipped: not a media file name");
    ++g.skipped;
    return;
  }
  int rc = FatRegisterFile(path.c_str());
  FatFileName fn;
  FatFileIdFromName(path.c_str(), &fn);
  const FileRec r = *PlayFileRecord(fn.id);
  int32_t frames = fn.still ? (rc == 0 ? 1 : 0) : int32_t(r.frames);
  std::string line = path + " id " + std::to_string(fn.id) + " result " + std::to_string(rc) + " frames " +
                     std::to_string(frames) + " drive " + std::string(1, fn.drive);
  if (rc != 0) line += ", refused: " + std::string(Reason(rc));
  Log(line);
  ++(rc == 0 ? g.registered : g.refused);
}

void Scan() {
  const SysHeader h = PlaySysHeader();
  for (int d = 0; d < kSysDrives; ++d) {
    char m = h.DriveMethod(d);
    if (m == 0 || m == kMethodNone) continue;
    std::string dir = std::string(1, char('A' + d)) + ":\\" + g.job;
    // The names first: registration uses the find record of DOS itself.
    std::vector<std::string> names;
    DosDta dta;
    int rc = DosFindFirst((dir + "\\*.*").c_str(), 0, &dta);
    if (rc == 3) {
      Log(dir + ": no such directory");
      continue;
    }
    for (; rc == 0; rc = DosFindNext(&dta)) names.push_back(reinterpret_cast<const char*>(dta.bytes + 30));
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) Register(dir, n);
  }
}

int QvfprepMain(int argc, char** argv) {
  char cwd[64] = {};
  DosGetCwd(0, cwd);
  g.cwd = std::string(1, char('A' + DosGetDrive())) + ":\\" + cwd;
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + "\"" + argv[i] + "\"";
  MachineTrace("exec.log", "qvfprep args=" + args + " dir=" + g.cwd);
  if (argc < 2 || (std::strcmp(argv[1], "1") != 0 && std::strcmp(argv[1], "0") != 0)) {
    std::fprintf(stderr, "usage: qvfprep 1|0 [TARGET [ARGUMENTS...]]\n");
    return 2;
  }
  g.mode = argv[1];
  if (argc > 2) g.target = argv[2];
  for (int i = 3; i < argc; ++i) g.args.push_back(argv[i]);
  PlaySetFatalHook(PrepStop);
  const char* meta = DosGetEnv("METAPATH");
  g.system = meta ? meta : "";
  while (g.system.size() > 3 && g.system.back() == '\\') g.system.pop_back();
  size_t slash = g.cwd.find_last_of('\\');
  g.job = g.cwd.substr(slash + 1);
  Log("qvfprep " + g.mode + (g.target.empty() ? "" : " " + g.target) + " in " + g.cwd);
  if (g.system.empty() || g.system.size() >= kShDirSize) {
    Log("no shared state: the system directory \"" + g.system + "\" does not fit 16 bytes");
    Finish();
  }
  if (g.job.empty() || g.job.size() >= kShDirSize) {
    Log("no shared state: the job \"" + g.job + "\" (the current directory's name) does not fit 16 bytes");
    Finish();
  }
  if (!EmsDetect()) {
    Log("no shared state: no expanded memory driver");
    Finish();
  }
  bool present = NamedHandle(kNkFilesName, false) >= 0;
  bool keep = g.mode == "0" && present;
  if (!keep && !Build()) Finish();
  if (PlayMediaStart() != 0) {
    Log("no shared state: \"NkFiles!\" cannot be opened");
    Finish();
  }
  g.media = true;
  if (keep) Reset();
  Log(keep ? "the header kept; file table and extents reset" : "a new shared state");
  LogHeader(PlaySysHeader());
  g.built = true;
  Scan();
  Finish();
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "QVFPREP", QvfprepMain); }
