// Engine start and stop (see play_engine.h).
#include "play/play_engine.h"

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "play/disk_layer.h"
#include "play/play_board.h"
#include "play/play_ems.h"
#include "play/play_ports.h"
#include "play/play_stop.h"

namespace {

// Brings playback up and down in two forms, the engine with its board and the media alone. Both
// are built on OpenMedia and share the one state g, which holds the header copy and the DOS
// segments of the transfer and staging buffers. A start opens the shared EMS state, copies the
// header, gives its address to the other modules and then allocates; the matching stop frees the
// event handle and the buffers. The steps and the started-by-interface flag must be set before
// PlayEngineInit, which reads them as it runs.
struct Engine {
  PlayEngineSteps steps;
  bool by_interface = false;
  bool running = false;
  bool media = false;
  SysHeader header{};
  uint16_t host_buffer = 0;  // DOS segments
  uint16_t staging[kStagingSets][kStagingBuffers] = {};
  uint16_t staging_size = 0;
  uint16_t video_staging[2] = {};
  uint16_t still_staging = 0;
};
Engine g;

// Sizes are rounded up to 16-byte DOS paragraphs, so 34816 bytes ask for 2176. Segment 0 reports
// failure, and the callers also read it as not yet allocated.
uint16_t Alloc(uint32_t bytes) {
  uint16_t seg = 0, largest = 0;
  if (DosAllocMem(uint16_t((bytes + 15) / 16), DosCurrentPsp(), &seg, &largest) != 0) return 0;
  return seg;
}

// Zeroing the segment makes a second release do nothing and lets a later start allocate again.
void Release(uint16_t* seg) {
  if (*seg) DosFreeMem(*seg);
  *seg = 0;
}

// The shared state, the header copy, the buffer pages and the host buffer:
// the part both starts have. 0, -1 without "NkFiles!", or the EMS code.
int16_t OpenMedia(bool with_events) {
  int16_t rc = PlayOpenSharedEms(with_events);
  if (rc != 0) return rc;
  PlayCopySysHeader(&g.header);
  PlayEmsUseHeader(&g.header);
  DiskUseHeader(&g.header);
  PlaySetupBufferPages(g.header);
  if (!g.host_buffer) g.host_buffer = Alloc(kHostBufferSize);
  if (!g.host_buffer) PlayStop(kFatalHostMemory);
  return 0;
}

// The stream pipelines' host buffers: the audio staging sets and the video
// staging halves when stream buffers are not in EMS (the audio sets also
// when the play interface did not start the engine), the still pieces.
void TakeStreamBuffers() {
  if (!g.header.Word(kShBuffersInEms) || !g.by_interface) {
    // Two sets of three buffers take 36864 bytes at the small size and 73728 at the large one.
    g.staging_size = g.by_interface ? kStagingSmall : kStagingLarge;
    for (auto& set : g.staging)
      for (uint16_t& b : set)
        if (!b && !(b = Alloc(g.staging_size))) PlayStop(kFatalHostMemory);
  }
  if (!g.header.Word(kShBuffersInEms))
    for (uint16_t& h : g.video_staging)
      if (!h && !(h = Alloc(kVideoStagingBytes))) PlayStop(kFatalHostMemory);
  if (!g.still_staging && !(g.still_staging = Alloc(kStillStagingBytes))) PlayStop(kFatalHostMemory);
}

void ReleaseStreamBuffers() {
  for (auto& set : g.staging)
    for (uint16_t& b : set) Release(&b);
  for (uint16_t& h : g.video_staging) Release(&h);
  Release(&g.still_staging);
}

}  // namespace

void PlaySetEngineSteps(const PlayEngineSteps& steps) { g.steps = steps; }
void PlaySetStartedByInterface(bool yes) { g.by_interface = yes; }
bool PlayEngineRunning() { return g.running; }
SysHeader& PlaySysHeader() { return g.header; }
FarPtr PlayHostBuffer() { return MakeFar(g.host_buffer, 0); }
uint16_t PlayStagingSize() { return g.staging_size; }

FarPtr PlayStagingBuffer(int set, int buffer) {
  if (set < 0 || set >= kStagingSets || buffer < 0 || buffer >= kStagingBuffers) return FarPtr{};
  return MakeFar(g.staging[set][buffer], 0);
}

int PlayEngineInit() {
  int16_t rc = OpenMedia(true);
  if (rc == kFatalNoSharedState) return -1;
  PlayBoardUseHeader(&g.header);
  if (rc != 0) {
    PlayBoardAttach();
    PlayStop(rc);
  }
  // Set before the remaining steps, because PlayEngineShutdown returns at once while it is false,
  // and a fatal stop in one of them would then release nothing.
  g.running = true;
  PlayDerivePorts(g.header);
  PlayBoardAttach();
  if (g.steps.display_start) g.steps.display_start();
  TakeStreamBuffers();
  if (g.steps.audio_start) g.steps.audio_start();
  return 0;
}

void PlayEngineShutdown() {
  if (!g.running) return;
  // Cleared first, so that a fatal stop in a step below, which comes back here through PlayFatal,
  // does not run the steps again.
  g.running = false;
  DiskClose();
  if (g.steps.display_reset) g.steps.display_reset();
  PlayBoardDetach();
  if (g.steps.audio_shutdown) g.steps.audio_shutdown();
  PlayFreeEventHandle();
  ReleaseStreamBuffers();
  Release(&g.host_buffer);
}

int PlayMediaStart(bool streams) {
  int16_t rc = OpenMedia(streams);
  if (rc == kFatalNoSharedState) return -1;
  if (rc != 0) PlayStop(rc);
  g.media = true;
  if (streams) {
    PlayDerivePorts(g.header);
    TakeStreamBuffers();
  }
  return 0;
}

void PlayMediaStop() {
  if (!g.media) return;
  g.media = false;
  DiskClose();
  PlayFreeEventHandle();
  ReleaseStreamBuffers();
  Release(&g.host_buffer);
}

FarPtr PlayVideoStaging(int half) {
  return half >= 0 && half < 2 && g.video_staging[half] ? MakeFar(g.video_staging[half], 0) : FarPtr{};
}
FarPtr PlayStillStaging() { return g.still_staging ? MakeFar(g.still_staging, 0) : FarPtr{}; }
