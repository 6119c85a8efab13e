// The media of the playback benchmark, made on a machine (NK_MACHINE) whose
// disk0 holds a formatted FAT16 partition as D:
//   nk_bench_play FRAMES CHANNELS conventional|ems
// places a video reel of FRAMES frames (image frames of 4-12 KB, a pad
// stream) and its left and right audio files (888-byte blocks) on D:,
// writes the shared state for the layout and registers the three files,
// and saves EDL 1 of C:\DEMO: the reel on video and on audio channels 1 to
// CHANNELS (left file on odd channels, right on even). The files' bytes
// are also left as C:\R.QVF, C:\L.QVF and C:\A.QVF for the page-cache
// peer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "platform/disk/disk_units.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"
#include "play/play_engine.h"
#include "play/shared_writer.h"
#include "tests/play/media_register.h"

namespace {

int Fail(const std::string& m) {
  std::fprintf(stderr, "nk_bench_play: %s\n", m.c_str());
  return 1;
}

int BenchMain(int argc, char** argv) {
  if (argc != 4) return Fail("usage: nk_bench_play FRAMES CHANNELS conventional|ems");
  int32_t frames = std::atoi(argv[1]);
  int channels = std::atoi(argv[2]);
  bool ems = std::string(argv[3]) == "ems";
  PartitionInfo part;
  DiskUnit* disk = DiskByName("disk0");
  if (!disk || PartitionFind(disk->img, 1, &part) != 0) return Fail("no partition 1 on disk0");
  MediaVolume volume;
  std::string error;
  if (!MediaMount(&volume, "disk0", part, &error)) return Fail(error);
  if (PlayWriteEmptySharedState(MediaSysHeader(ems, 4)) < 0) return Fail("cannot write the shared state");
  if (PlayMediaStart() != 0) return Fail("no shared state");
  struct File {
    int id;
    QvfMakeSpec spec;
    uint8_t letter;
    const char* copy;
  } files[] = {{1, VideoSpec(frames, 15, {6000, 9000, 7500, 12000, 4000}), 0, "R.QVF"},
               {1001, AudioSpec(frames, 888), 'L', "L.QVF"},
               {2001, AudioSpec(frames, 888), 'M', "A.QVF"}};
  for (const File& f : files) {
    std::vector<uint8_t> data = MediaMake(MachineDir(), f.spec);
    if (data.empty()) return Fail("cannot make " + MediaFileName(f.id, f.letter));
    std::vector<FatExtent> x = MediaPlace(&volume, MediaFileName(f.id, f.letter), data, {}, 1, &error);
    if (x.empty()) return Fail(error);
    MediaRegister(&volume, f.id, data, x, f.id < 1000, f.letter, 100, 100);
    std::rename((MachineDir() + "/c/MEDIA.QVF").c_str(), (MachineDir() + "/c/" + f.copy).c_str());
  }
  PlayMediaStop();
  if (DosChdir("C:\\DEMO") != 0) return Fail("no job C:\\DEMO");
  EdlEditor editor{};
  EdlSetEditor(&editor);
  std::vector<EdlEvent> bank(kEdlBankSlots);
  EdlReset(bank.data(), kEdlBankSlots);
  for (int track = 0; track <= channels; ++track)
    EdlInsertEvent(nullptr, 1, track ? 'A' : 'V', uint8_t(track), EdlTransitionWord('C', 0), 0, 0, frames, 0, frames,
                   0);
  if (!EdlSave(1)) return Fail("cannot save EDL 1");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKBPLAY", BenchMain); }
