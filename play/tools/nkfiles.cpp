// nkfiles: the shared media state and the FAT mapper, for tests and people.
//
//   nkfiles show [ID...]
//       the system header's fields by name, then the file records asked
//       for (all usable ones by default) with their extents
//   nkfiles extents D:\PATH [--method L] [--unit U] [--partition N]
//       the file's absolute extents ("FIRST COUNT" lines, after a "#" line
//       with the volume's start), through the FAT mapper with the drive
//       tables of the shared state, or with those given (without a shared
//       state --method is needed; a SCSI method names its adapter in use)
//
// Runs on the machine of NK_MACHINE (or ./machine). Exit code 0, 1 for a
// failure (with a message), 2 for a bad command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/machine/cpu.h"
#include "play/disk_layer.h"
#include "play/fat_mapper.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"
#include "play/sys_header.h"
#include "ui/ems_services.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: nkfiles show [ID...]\n"
               "       nkfiles extents D:\\PATH [--method L] [--unit U] [--partition N]\n");
  return 2;
}

int Fail(const std::string& msg) {
  std::fprintf(stderr, "nkfiles: %s\n", msg.c_str());
  return 1;
}

// A fatal stop of the layers is a failure of the tool: its message and exit
// code 1.
void ToolStop(int16_t code) {
  // The code is negated in 32 bits and then cut to 16, so -18 prints as 12 (hex) and -32768 as
  // 8000.
  std::fprintf(stderr, "nkfiles: stopped with error %x\n", unsigned(-int32_t(code)) & 0xFFFF);
  // Pushes out the lines already printed before control passes to PlayExit.
  std::fflush(stdout);
  PlayExit(1);
}

struct Field {
  const char* name;
  uint16_t off;
  int size;  // 1, 2, 4 bytes; 16: text
};
// The table's order is the print order, and ShowHeader picks the read and the format by size. The
// offsets may overlap the export rows: "display mode" at C8h is also row 1, column 0, so that word
// is printed twice.
const Field kFields[] = {
    {"video interrupt", kShVideoInt, 2},       {"transfer port 2", kShPort2, 2},
    {"transfer port 1", kShPort1, 2},          {"transfer port 4", kShPort4, 2},
    {"interrupt-line port", kShIrqPort, 2},    {"display variant", kShDisplayVariant, 2},
    {"display register block", kShDisplayBlock, 2}, {"single monitor", kShSingleMonitor, 2},
    {"output set-up", kShOutputSetup, 2},      {"25 frames", kShRate25, 2},
    {"no pulldown", kShNoPulldown, 2},         {"frames a second", kShFps, 2},
    {"frames per ten seconds", kShFramesTenSeconds, 2}, {"frames per minute", kShFramesMinute, 4},
    {"frames per ten minutes", kShFramesTenMinutes, 4}, {"frames per hour", kShFramesHour, 4},
    {"frames per ten hours", kShFramesTenHours, 4}, {"buffers in EMS", kShBuffersInEms, 2},
    {"buffer handle", kShBufferHandle, 2},     {"buffer offset", kShBufferOffset, 4},
    {"buffer page", kShBufferPage, 2},         {"video buffer pages", kShVideoBufferPages, 2},
    {"device char 1", kShDeviceChar1, 1},      {"device char 2", kShDeviceChar2, 1},
    {"device start tc", kShDeviceStartTc, 4},  {"device user bits", kShDeviceUserBits, 4},
    {"device mode", kShDeviceMode, 2},         {"serial port", kShSerialPort, 2},
    {"serial port slow", kShSerialPortSlow, 2}, {"audio tracks", kShAudioTracks, 2},
    {"audio upload bytes", kShAudioUpload, 2}, {"export QVF algorithm", kShExportQvfAlgorithm, 2},
    {"export bytes a frame", kShExportBytesPerFrame, 4}, {"display mode", kShDisplayMode, 2},
    {"display mode 2", kShDisplayMode2, 2},    {"display mode 3", kShDisplayMode3, 2},
    {"display flags", kShDisplayFlags, 1},     {"routine entries", kShRoutineEntries, 4},
    {"routine entry count", kShRoutineEntryCount, 2}, {"routine entry first", kShRoutineEntryFirst, 2},
    {"run entry", kShRunEntry, 2},             {"list area start", kShListStart, 4},
    {"list area end", kShListEnd, 4},          {"system directory", kShSystemDir, 16},
    {"job directory", kShJobDir, 16},          {"optical drives", kShOpticalMask, 4},
    {"new file drive", kShNewFileDrive, 1},    {"monitor side", kShMonitorSide, 1},
    {"monitor offset", kShMonitorOffset, 2},   {"play picture x", kShPlayPictureX, 2},
    {"play picture y", kShPlayPictureY, 2},
};

// Stops at a zero byte or after 16 bytes, so a name that fills its whole field needs no
// terminator. Bytes outside printable ASCII come out as '?', which keeps damaged text from
// upsetting the terminal.
std::string Text(const SysHeader& h, uint16_t off) {
  std::string s;
  for (int i = 0; i < kShDirSize && h.Byte(uint16_t(off + i)); ++i) {
    uint8_t c = h.Byte(uint16_t(off + i));
    s += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
  }
  return s;
}

void ShowHeader(const SysHeader& h) {
  for (const Field& f : kFields) {
    if (f.size == 16)
      std::printf("%-24s \"%s\"\n", f.name, Text(h, f.off).c_str());
    else if (f.size == 4)
      std::printf("%-24s %lu\n", f.name, (unsigned long)h.Dword(f.off));
    else
      std::printf("%-24s %u (%Xh)\n", f.name, f.size == 1 ? h.Byte(f.off) : h.Word(f.off),
                  f.size == 1 ? h.Byte(f.off) : h.Word(f.off));
  }
  for (int r = kExportAlgorithm; r <= kExportSizeLimit; ++r)
    std::printf("export row %d           %u %u %u %u\n", r, h.Word(ShExportWord(uint16_t(r), 0)),
                h.Word(ShExportWord(uint16_t(r), 1)), h.Word(ShExportWord(uint16_t(r), 2)),
                h.Word(ShExportWord(uint16_t(r), 3)));
  for (int d = 0; d < kSysDrives; ++d) {
    char m = h.DriveMethod(d);
    // Method 0 is what a zeroed header holds and 'x' marks an unused drive; both are left out of
    // the list.
    if (m == 0 || m == kMethodNone) continue;
    std::printf("drive %c:                 method %c unit %u partition %u\n", 'A' + d, m, h.DriveUnit(d),
                h.DrivePartition(d));
  }
  std::printf("SCSI adapters            ");
  for (int a = 0; a < kShScsiAdapterCount; ++a) std::printf("%u ", h.Word(uint16_t(kShScsiAdapters + 2 * a)));
  std::printf("\n");
}

// A still's title: record bytes 0-3, 5-23 and 33-39, up to the first byte
// that is not printable.
std::string StillTitle(const FileRec& r) {
  const StillFileRec& s = reinterpret_cast<const StillFileRec&>(r);
  std::string t;
  // Appends printable bytes and returns false at the first other byte, which tells the caller that
  // the title has ended.
  auto add = [&](const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) {
      if (p[i] < 0x20 || p[i] >= 0x7F) return false;
      t += char(p[i]);
    }
    return true;
  };
  // The && chain keeps the pieces in order and stops at the first one cut short, so stray bytes
  // behind a terminator are not added. A title that fills all three pieces has 4 + 19 + 7 = 30
  // characters.
  if (add(s.head, 4) && add(s.title, 19)) add(s.tail, 7);
  return t;
}

bool IsStill(int id) { return id >= kFirstStillId; }

void ShowFile(int id) {
  // Works on a copy, so the fields stay as read while PlayExtentRecord fetches other records
  // further down.
  FileRec r = *PlayFileRecord(id);
  if (IsStill(id)) {
    std::printf("file %d: still status '%c' title \"%s\" drive %c: sector %u\n", id, r.status >= 0x20 ? r.status : '?',
                StillTitle(r).c_str(), r.drive_letter >= 'A' ? r.drive_letter : '?', uint16_t(r.sector_size));
  } else {
    std::printf("file %d: frames %d status '%c' decoder %u streams %u letter %c volumes %u %u drive %c: sector %u\n",
                id, int32_t(r.frames), r.status >= 0x20 ? r.status : '?', r.decoder, r.streams,
                r.audio_letter ? r.audio_letter : '-', r.left_volume, r.right_volume,
                r.drive_letter >= 'A' ? r.drive_letter : '?', uint16_t(r.sector_size));
    std::printf("  frames at %u to %u, end %u, directory %u, first extent %d\n", uint32_t(r.first_frame),
                uint32_t(r.last_frame), uint32_t(r.frames_end), uint32_t(r.directory), int32_t(r.first_extent));
  }
  // The bound comes from the size of the attached handle: 43 pages give (43 - 11) x 2048 = 65536
  // records.
  uint32_t records = SharedRecordCount(PlayEms().shared_pages);
  int32_t n = r.first_extent;
  // Records below 96 belong to the header and the next-free word, so a smaller or negative number
  // cannot start an extent list, and the file is shown without extents.
  if (n < int32_t(kFirstExtentRecord)) return;
  // A count of 0 ends the list; the record bound also ends one that has lost its terminator, so
  // the walk stays inside the handle.
  for (; uint32_t(n) < records; ++n) {
    ExtentRec x = *PlayExtentRecord(n);
    if (int32_t(x.count) == 0) break;
    std::printf("  extent %d: first %d count %d\n", n, int32_t(x.first), int32_t(x.count));
  }
}

int Show(const std::vector<std::string>& ids) {
  // Attaching comes first, since the header, file and extent records are read from the shared
  // state.
  if (PlayMediaStart() != 0) return Fail("no shared state \"NkFiles!\" on this machine");
  ShowHeader(PlaySysHeader());
  if (ids.empty()) {
    // Without ids the whole table is scanned and filtered; an id named on the command line is
    // shown whatever its status.
    for (int id = 0; id < kFileIdCount; ++id) {
      FileRec r = *PlayFileRecord(id);
      // A still's first bytes are its title: its status says it is there.
      if (IsStill(id) ? r.status == kFileReady : FileRecUsable(r)) ShowFile(id);
    }
    return 0;
  }
  // Ids are checked one at a time, so those before a bad one have already been printed when the
  // tool fails.
  for (const std::string& s : ids) {
    char* end = nullptr;
    long id = std::strtol(s.c_str(), &end, 10);
    // The end pointer catches trailing text such as "12x". A number too large for long is clamped
    // by strtol and then fails the range test.
    if (s.empty() || *end || id < 0 || id >= kFileIdCount) return Fail("'" + s + "' is not a file id (0-4095)");
    ShowFile(int(id));
  }
  return 0;
}

// True only when the whole string is a decimal number from lo to hi, both included. The parsed
// value is stored in *out even when the result is false, so callers use it only after true.
bool Number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && !*end && *out >= lo && *out <= hi;
}

// Prepares a private header, mounts the volume with it, finds the file and prints its runs. The
// order matters: the drive tables must be complete before DiskUseHeader and FatMount, and the FAT
// handle, frame and transfer buffer must be in the volume record before mounting.
int Extents(const std::string& path, const std::string& method, const std::string& unit,
            const std::string& partition) {
  // The size test comes first, so indexing path[0] and path[1] is valid even for an empty
  // argument.
  if (path.size() < 3 || !std::isalpha(uint8_t(path[0])) || path[1] != ':')
    return Fail("'" + path + "' is not a path with a drive letter (D:\\DIR\\FILE)");
  int drive = std::toupper(uint8_t(path[0])) - 'A';
  // Static, so the address given to DiskUseHeader stays valid after this function returns. It
  // starts zeroed, so without a shared state the unit and partition are 0 unless options set them.
  static SysHeader header{};
  // The options below change only this copy, not the shared state. A missing shared state is
  // accepted when --method is given, because the drive's method would otherwise be unknown.
  if (PlayMediaStart() == 0) {
    header = PlaySysHeader();
  } else if (method.empty()) {
    return Fail("no shared state \"NkFiles!\" on this machine: give --method");
  }
  long v = 0;
  if (!method.empty()) {
    if (method.size() != 1) return Fail("--method is one letter (a, m, o-t)");
    // For D: the drive index is 3, so the letter lands at 256h + 3 = 259h. With method 'q' the
    // adapter index is 2, and its word at 2A4h + 4 = 2A8h is set to 1.
    header.SetByte(uint16_t(kShDriveMethod + drive), uint8_t(method[0]));
    // A SCSI method given here names its adapter as in use.
    if (IsScsiMethod(method[0])) header.SetWord(uint16_t(kShScsiAdapters + 2 * (method[0] - kMethodScsiFirst)), 1);
  }
  if (!unit.empty()) {
    if (!Number(unit, 0, 255, &v)) return Fail("--unit is 0-255");
    header.SetByte(uint16_t(kShDriveUnit + drive), uint8_t(v));
  }
  if (!partition.empty()) {
    if (!Number(partition, 0, 255, &v)) return Fail("--partition is 0-255");
    header.SetByte(uint16_t(kShDrivePartition + drive), uint8_t(v));
  }
  DiskUseHeader(&header);
  FatVolumeRec vol;
  vol.fat_handle = EmsAlloc(kFatPages);
  if (vol.fat_handle < 0) return Fail("no 8 pages of expanded memory for the FAT");
  // Its destructor frees the FAT's handle on each return below, so the failure paths need no
  // EmsFree of their own.
  struct FreeFat {
    int16_t h;
    ~FreeFat() { EmsFree(h); }
  } free_fat{vol.fat_handle};
  vol.fat_frame = EmsPagePtr(3);
  uint16_t seg = 0;
  {
    Regs r;
    // INT 21h function 48h takes the size in 16-byte paragraphs, rounded up here, and returns the
    // block's segment in AX, or sets carry on failure.
    r.ax = 0x4800;
    r.bx = uint16_t((kHostBufferSize + 15) / 16);
    Int86(0x21, r);
    if (r.carry()) return Fail("no memory for the transfer buffer");
    seg = r.ax;
  }
  vol.host_buffer = MakeFar(seg, 0);
  if (FatMount(&vol, path[0]) != 0)
    return Fail(std::string(1, char('A' + drive)) + ": cannot be mapped (method '" +
                std::string(1, header.DriveMethod(drive) ? header.DriveMethod(drive) : '?') +
                "'; not a FAT16 volume this program can read)");
  int32_t first = FatFindPath(&vol, path.c_str());
  // A negative result covers both a missing file and an empty one, which has no first cluster to
  // follow.
  if (first < 0) return Fail(path + ": no such file, or an empty one");
  // The extent list is built in the transfer buffer, so it has to be printed before that buffer is
  // used again.
  int n = FatBuildExtents(&vol, first, vol.host_buffer);
  if (n < 0) return Fail(path + ": more than 4000 extents, or a damaged cluster chain");
  std::printf("# %s volume %u extents %d\n", path.c_str(), vol.volume_start, n);
  uint32_t at = Linear(vol.host_buffer);
  // Each record is 8 bytes with the count first and the start second; the output swaps them.
  // Starts are relative to the volume, so a run of 8 at 100 on a volume starting at 63 prints as
  // "163 8".
  for (int i = 0; i < n; ++i)
    std::printf("%u %u\n", Peek32(at + 8u * uint32_t(i) + 4) + vol.volume_start, Peek32(at + 8u * uint32_t(i)));
  return 0;
}

int NkfilesMain(int argc, char** argv) {
  // Installed before any command runs, so a fatal stop during attaching or mounting is already
  // reported by ToolStop.
  PlaySetFatalHook(ToolStop);
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  std::vector<std::string> pos;
  std::string method, unit, partition;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Picks the string that receives the next argument, or null when this argument is not a known
    // option.
    std::string* opt = a == "--method" ? &method : a == "--unit" ? &unit : a == "--partition" ? &partition : nullptr;
    if (opt) {
      // An option in last place has no value to take. Otherwise the next argument is taken as it
      // stands, even one beginning with "--".
      if (i + 1 >= argc) return Usage();
      *opt = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Only a double dash marks an unknown option. "-5" becomes a positional argument, which Show
      // refuses as a negative id.
      return Usage();
    } else {
      pos.push_back(a);
    }
  }
  // The mapper options make no sense for show and lead to the usage text. The test is for an empty
  // string, so an option given an empty value counts as not given.
  if (cmd == "show" && method.empty() && unit.empty() && partition.empty()) return Show(pos);
  if (cmd == "extents" && pos.size() == 1) return Extents(pos[0], method, unit, partition);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKFILES", NkfilesMain); }
