// The EDL of the playback benchmark, on a machine (NK_MACHINE):
//   nk_bench_play FRAMES CHANNELS
// saves EDL 1 of C:\DEMO through the EDL engine: reel 1 frames 0 to
// FRAMES - 1 on video and on audio channels 1 to CHANNELS.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"

namespace {

int BenchMain(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nk_bench_play FRAMES CHANNELS\n");
    return 2;
  }
  int32_t frames = std::atoi(argv[1]);
  int channels = std::atoi(argv[2]);
  if (int rc = DosChdir("C:\\DEMO"); rc != 0) {
    std::fprintf(stderr, "nk_bench_play: no job C:\\DEMO (DOS error %d)\n", rc);
    return 1;
  }
  EdlEditor editor{};
  EdlSetEditor(&editor);
  std::vector<EdlEvent> bank(kEdlBankSlots);
  EdlReset(bank.data(), kEdlBankSlots);
  for (int track = 0; track <= channels; ++track)
    EdlInsertEvent(nullptr, 1, track ? 'A' : 'V', uint8_t(track), EdlTransitionWord('C', 0), 0, 0, frames, 0, frames,
                   0);
  if (!EdlSave(1)) {
    std::fprintf(stderr, "nk_bench_play: EDL 1 of C:\\DEMO not saved\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKBPLAY", BenchMain); }
