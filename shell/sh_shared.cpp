// The shell's client of the shared state and its board link (sh_shared.h).
#include "shell/sh_shared.h"

#include <algorithm>
#include <cstring>

#include "board/znv_board.h"
#include "edl/edl_lists.h"
#include "edl/timecode.h"
#include "edl/timecode_machine.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"
#include "play/disk_layer.h"
#include "play/fat_mapper.h"
#include "play/play_board.h"
#include "play/play_ports.h"
#include "play/play_stop.h"
#include "play/shared_layout.h"
#include "ui/ems_services.h"
#include "ui/mn_input.h"
#include "ui/mn_message.h"
#include "ui/mn_startup.h"
#include "ui/sys_services.h"

namespace {

constexpr int kPage2 = 2;
constexpr uint16_t kHeaderPage = kRecordAreaPage;
constexpr uint16_t kWorkPages = 16;
// As a signed value this is -79, so it fails the same handle >= 0 tests as -1 and is not passed to
// EmsFree.
constexpr int16_t kNoEmsMarker = int16_t(0xFFB1);
constexpr uint32_t kConventionalEvents = 400;
constexpr uint32_t kLabelAreaBytes = 2048u * 32u;
constexpr uint32_t kFrameBytes = 4u * 16384u;
// Still 595 is file id 3500 + 595 = 4095, the last id of the file table.
constexpr int kLastTitledStill = 595;

struct Shared {
  int16_t handle = -1;
  bool attached = false;
  SysHeader header{};
  int32_t cached = -1;
  uint16_t text_seg = 0, small_seg = 0;
};

struct Work {
  int16_t handle = -1;  // the 16-page handle, kNoEmsMarker without EMS
  bool ems = false;
  uint16_t frame = 0, total = 0, free = 0;
  uint16_t event_seg = 0, label_seg = 0, output_seg = 0;  // without EMS
  EdlEvent* events = nullptr;
  int16_t capacity = 0;
};

Shared g;
Work w;
char g_title[31];

// A DOS block of `bytes` for the program; 0 when DOS has none.
uint16_t Block(uint32_t bytes) {
  uint16_t seg = 0, largest = 0;
  // DOS allocates in 16-byte paragraphs, so the size rounds up: 4,000 bytes ask for 250
  // paragraphs, 17 bytes would ask for 2. A failure leaves no partial block.
  if (DosAllocMem(uint16_t((bytes + 15) / 16), DosCurrentPsp(), &seg, &largest) != 0) return 0;
  return seg;
}

uint8_t* BlockPtr(uint16_t seg, uint32_t bytes) { return seg ? ArenaPtr(uint32_t(seg) * 16, bytes) : nullptr; }

uint8_t* FramePtr() { return ArenaPtr(EmsPagePtr(0), kFrameBytes); }

// The header of a shell without the shared state: nothing to link to, no
// drive of the system, the time code of the machine's rate.
void NeutralHeader(SysHeader* h) {
  *h = SysHeader{};
  for (int d = 0; d < kSysDrives; ++d) h->SetByte(uint16_t(kShDriveMethod + d), kMethodNone);
  TcSetFrameRateFromSystem(nullptr);
  bool pal = TcFrameRate() == 25;
  // The weights count whole frames without drop-frame correction. At 30 a second, ten seconds are
  // 300 frames, a minute 1,800 and an hour 108,000; at 25 they are 250, 1,500 and 90,000.
  h->SetWord(kShFps, pal ? 25 : 30);
  h->SetWord(kShRate25, pal ? 1 : 0);
  h->SetWord(kShFramesTenSeconds, pal ? 250 : 300);
  h->SetDword(kShFramesMinute, pal ? 1500 : 1800);
  h->SetDword(kShFramesTenMinutes, pal ? 15000 : 18000);
  h->SetDword(kShFramesHour, pal ? 90000 : 108000);
  h->SetDword(kShFramesTenHours, pal ? 900000 : 1080000);
}

// The failure exit of ShOpenSharedState: puts the neutral header back, gives it to the disk layer
// and passes the code through. DOS blocks already obtained are kept, and a later attempt uses them
// again.
int16_t Refuse(int16_t code) {
  g.attached = false;
  g.cached = -1;
  NeutralHeader(&g.header);
  DiskUseHeader(&g.header);
  return code;
}

// Maps the work area's logical pages first..first+3 at physical pages 0-3:
// the status of the last map. The file-table page is no longer shown.
int MapWork(uint16_t first) {
  // Without EMS the three areas are separate blocks that stay addressable, so there is nothing to
  // map and the file-table page is undisturbed.
  if (!w.ems) return 0;
  g.cached = -1;
  int status = 0;
  for (int i = 0; i < 4; ++i) status = EmsMap(w.handle, i, uint16_t(first + i));
  return status;
}

void EmsBox(const char* reason) {
  MnInputOn(1);
  SysBeep();
  MnNoticeBox(-1, -1, "EMS Memory Error:", reason);
  MnInputOff();
}

// The conventional work area: three blocks of their own.
void ConventionalArea() {
  w.ems = false;
  w.handle = kNoEmsMarker;
  w.event_seg = Block(kConventionalEvents * sizeof(EdlEvent));
  w.label_seg = Block(kLabelAreaBytes);
  w.output_seg = Block(kConventionalEvents * sizeof(EdlEvent));
  w.events = reinterpret_cast<EdlEvent*>(BlockPtr(w.event_seg, kConventionalEvents * sizeof(EdlEvent)));
  // Only the event block decides the capacity. The label or output block may still have failed;
  // its segment is then 0 and its accessor gives null.
  w.capacity = w.events ? int16_t(kConventionalEvents) : int16_t(0);
}

[[noreturn]] void FatalTextEnd(const char* text) { MnFatalExit(1, 1, text); }

}  // namespace

int16_t ShOpenSharedState() {
  NeutralHeader(&g.header);
  DiskUseHeader(&g.header);
  if (!g.text_seg && !(g.text_seg = Block(kShTextBufferSize))) return Refuse(kShNoTextBuffer);
  if (!g.small_seg && !(g.small_seg = Block(kShSmallBufferSize))) return Refuse(kShNoSmallBuffer);
  if (!EmsDetect()) return Refuse(kShNoEms);
  g.handle = EmsFindNamed(kNkFilesName);
  if (g.handle < 0) return Refuse(kShNoHandle);
  if (EmsMap(g.handle, kPage2, kHeaderPage) != 0) return Refuse(kShMapFailed);
  // The header is copied out before file-table page 0 is mapped, because both are shown at
  // physical page 2 and the second map replaces the first.
  ArenaRead(Linear(EmsPagePtr(kPage2)), g.header.bytes, kSysHeaderSize);
  g.cached = -1;
  if (EmsMap(g.handle, kPage2, 0) != 0) return Refuse(kShMapFailed);
  g.cached = 0;
  g.attached = true;
  // The ports are derived only from a header that was really read; a refused attachment does not
  // reach this step.
  PlayDerivePorts(g.header);
  DiskUseHeader(&g.header);
  return kShAttached;
}

bool ShSharedStateAttached() { return g.attached; }

int ShSharedStatePresent() { return EmsDetect() && EmsFindNamed(kNkFilesName) >= 0 ? 1 : 0; }

void ShSharedStateFree() {
  if (EmsDetect()) {
    // The handle is looked up by name, not taken from g.handle, so the shared state is also freed
    // when this shell never attached to it.
    int16_t h = EmsFindNamed(kNkFilesName);
    if (h >= 0) EmsFree(h);
  }
  g.handle = -1;
  g.attached = false;
  g.cached = -1;
}

SysHeader& ShSysHeader() { return g.header; }

int ShSysHeaderWriteBack() {
  if (!g.attached) return 1;
  // Cleared before the map because even a successful write-back leaves the header page, not a
  // file-table page, at physical page 2.
  g.cached = -1;
  int status = EmsMap(g.handle, kPage2, kHeaderPage);
  if (status != 0) return status;
  ArenaWrite(Linear(EmsPagePtr(kPage2)), g.header.bytes, kSysHeaderSize);
  return 0;
}

FileRec* ShFileRecord(int id) {
  if (!g.attached || id < 0 || id >= kFileIdCount) return nullptr;
  int32_t page = FileRecPage(id);
  if (g.cached != page) {
    // Forgotten first, so a failed map leaves the page unknown and the next call maps again.
    g.cached = -1;
    if (EmsMap(g.handle, kPage2, uint16_t(page)) != 0) return nullptr;
    g.cached = page;
  }
  // The record is not copied: the pointer looks into physical page 2. It holds only until
  // something else is mapped there, such as a record on another page, the header or the work area.
  return ArenaAt<FileRec>(Linear(EmsPagePtr(kPage2)) + FileRecOffset(id));
}

void ShFileTableMapFirst() {
  if (!g.attached) return;
  g.cached = EmsMap(g.handle, kPage2, 0) == 0 ? 0 : -1;
}

uint16_t ShBoardPort(int n) {
  // The shell and the engine number the ports differently: shell port 0 is engine port 2, and
  // shell port 1 is engine port 1. A number outside 0-3 gives 0.
  static const int kEnginePort[4] = {2, 1, 3, 4};
  return n >= 0 && n < 4 ? PlayPort(kEnginePort[n]) : 0;
}

FarPtr ShTextBuffer() { return g.text_seg ? MakeFar(g.text_seg, 0) : FarPtr{}; }
FarPtr ShSmallBuffer() { return g.small_seg ? MakeFar(g.small_seg, 0) : FarPtr{}; }

EdlEvent* ShEdlAreaInit() {
  if (!EmsDetect()) {
    EmsBox("EMS Memory not loaded.");
    ConventionalArea();
    return w.events;
  }
  w.frame = EmsPageFrame();
  w.total = EmsTotalPages();
  w.free = EmsFreePages();
  // A missing page frame is treated like a failed allocation, since the events could not be
  // addressed without one.
  w.handle = w.frame ? EmsAlloc(kWorkPages) : int16_t(-1);
  if (w.handle < 0) {
    EmsBox("Not enough EMS Memory.");
    ConventionalArea();
    return w.events;
  }
  w.ems = true;
  MapWork(0);
  // The array is the page frame itself, so this pointer shows events only while pages 0-3 are
  // mapped. After ShLabelArea or ShOutputArea the same addresses show other data until
  // ShEdlAreaMapLow.
  w.events = reinterpret_cast<EdlEvent*>(FramePtr());
  w.capacity = kEdlBankSlots;
  return w.events;
}

int16_t ShEdlAreaCapacity() { return w.capacity; }
bool ShEdlAreaInEms() { return w.ems; }
int ShEdlAreaMapLow() { return MapWork(0); }
int ShEdlAreaMapHigh() { return MapWork(8); }
int ShEdlAreaMapLabels() { return MapWork(4); }

uint8_t* ShLabelArea() {
  if (w.ems) {
    MapWork(4);
    return FramePtr();
  }
  return BlockPtr(w.label_seg, kLabelAreaBytes);
}

EdlEvent* ShOutputArea() {
  if (w.ems) {
    MapWork(8);
    return reinterpret_cast<EdlEvent*>(FramePtr());
  }
  return reinterpret_cast<EdlEvent*>(BlockPtr(w.output_seg, kConventionalEvents * sizeof(EdlEvent)));
}

void ShEdlAreaFree() {
  if (w.ems && w.handle >= 0) EmsFree(w.handle);
  w.ems = false;
  w.handle = -1;
  w.events = nullptr;
  // Zero capacity makes ShEdlAreaUsable refuse commands until ShEdlAreaInit has run again.
  w.capacity = 0;
}

bool ShEdlAreaUsable() {
  if (w.capacity > 0) return true;
  MnNoticeBox(-1, -1, "EDL Work Area", "Not enough memory");
  return false;
}

void ShDriverReset() {
  uint8_t b = uint8_t(g.header.Word(kShVideoInt));
  // Two neighbouring vectors are used, b for the video driver and b + 1 for the VRAM entry. Both
  // are checked before either is set, so a missing driver leaves the current entries alone.
  FarPtr video, vram = GetVector(uint8_t(b + 1));
  if (!PlayVideoDriverEntry(b, &video) || !ThunkCallable(vram)) return;
  VidDrvSetEntry(video);
  VramSetEntry(vram);
  VidDrvCall(9, {1});
  FarPtr window;
  if (VramMap(0x0000, 0x00FA, &window) != 0) return;
  FarPtr control = MakeFar(window.seg, uint16_t(window.off + 7));
  // The order of the writes matters: the byte at offset 7 of the window goes to 1, 0 and 1 again.
  // The word at offset 2 is then read and its value dropped.
  for (uint8_t v : {1, 0, 1}) PlayRegWrite8(control, v);
  PlayRegRead16(MakeFar(window.seg, uint16_t(window.off + 2)));
}

int ShDriveFreeBytes(int drive, uint32_t* bytes) {
  *bytes = 0;
  if (drive < 0 || drive >= kSysDrives || g.header.DriveMethod(drive) == kMethodNone) return 0;
  int16_t pages = EmsAlloc(kFatPages);
  if (pages < 0) return 0;
  uint16_t buffer = Block(kFatHostBufferMin);
  int known = 0;
  if (buffer) {
    FatVolumeRec v;
    v.fat_handle = pages;
    // The FAT is viewed through physical page 3, away from page 2, whose content g.cached
    // describes.
    v.fat_frame = EmsPagePtr(3);
    v.host_buffer = MakeFar(buffer, 0);
    if (FatMount(&v, char('A' + drive)) == 0) {
      uint64_t free_clusters = 0;
      known = 1;
      // Cluster numbers start at 2, as the first two FAT entries stand for no cluster. An entry of
      // 0 is a free cluster; a negative result is a read failure and makes the whole count unknown
      // rather than too small.
      for (uint32_t c = 2; c <= v.clusters; ++c) {
        int32_t e = FatGetEntry(&v, c);
        if (e < 0) {
          known = 0;
          break;
        }
        if (e == 0) ++free_clusters;
      }
      // The product is formed in 64 bits and capped to fit the result. 2,000 free clusters of 4
      // sectors of 512 bytes give 4,096,000; 70,000 clusters of 128 such sectors exceed 32 bits
      // and give 0xFFFFFFFF.
      if (known) *bytes = uint32_t(std::min<uint64_t>(free_clusters * v.sectors_per_cluster * v.bytes_per_sector,
                                                      0xFFFFFFFFu));
    }
    DiskClose();
    DosFreeMem(buffer);
  }
  EmsFree(pages);
  return known;
}

// Except for the fixed text of still 0, the result is the shared buffer g_title, which the next
// call overwrites; a caller that keeps a title must copy it.
const char* ShStillTitle(int still) {
  g_title[0] = 0;
  if (still == 0) return "Empty Overlay";
  if (still < 0 || still > kLastTitledStill) return g_title;
  const FileRec* r = ShFileRecord(kFirstStillId + still);
  if (!r) return g_title;
  auto* s = reinterpret_cast<const StillFileRec*>(r);
  if (s->status == kFileDeleted || s->status == kFileDamaged || s->status == kFileRegistering) return g_title;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r);
  // The title lies in three pieces of the record, as offset and length: 4 + 19 + 7 = 30
  // characters, which with the terminator just fill g_title. The first unprintable byte ends it:
  // one at offset 6 leaves five characters, from offsets 0-3 and 5.
  static const int kRuns[3][2] = {{0, 4}, {5, 19}, {33, 7}};
  int n = 0;
  for (const auto& run : kRuns)
    for (int i = 0; i < run[1]; ++i) {
      uint8_t c = bytes[run[0] + i];
      if (c < 0x20 || c > 0x7E) {
        g_title[n] = 0;
        return g_title;
      }
      g_title[n++] = char(c);
    }
  g_title[n] = 0;
  return g_title;
}

void ShUseFatalPxrss() {
  PlaySetFatalHook(ShFatalPxrss);
  PlaySetFatalTextEnd(FatalTextEnd);
}

void ShSharedResetForTest() {
  g = Shared{};
  w = Work{};
}
