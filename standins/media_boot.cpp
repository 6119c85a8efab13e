// The default job's media: when a machine is created or reset with
// [media] demo = yes, a boot step after the resident drivers partitions and
// formats the media disk behind drive D: when it is blank, makes D:\DEMO
// with reels 1-3 (900 frames each: reel 1 with stereo audio, reel 2 with
// mono audio, reel 3 video only) and still 1 (files already there are
// kept), and runs "qvfprep 1" in C:\DEMO, so that the machine has the
// shared state "NkFiles!". The programs run as DOS programs (nkmedia,
// qvfprep); what goes wrong is noted in state/boot.log and the machine
// boots on.
#include "standins/media_boot.h"

#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "standins/jobs.h"

namespace {

constexpr int kBootOrder = 950;  // after the resident drivers (900)
constexpr const char* kMediaJob = "D:\\DEMO";
constexpr int kDemoFrames = 900;  // 30 s at 30 frames a second

void Note(const std::string& what) { MachineTrace("boot.log", "media: " + what); }

// The disk and partition behind D:, partitioned and formatted when blank.
bool MediaVolume() {
  int n = 0;
  DiskUnit* d = DiskDriveImage(3, &n);
  if (!d) {
    Note("D: is not an image drive");
    return false;
  }
  std::string name = d->name;
  PartitionInfo p;
  if (PartitionFind(d->img, n, &p) == 0 && p.count > 0) return true;
  std::vector<uint8_t> mbr(d->img.geo.sector_size);
  if (DiskImageRead(d->img, 0, 1, mbr.data()) != 0) return false;
  for (uint8_t b : mbr)
    if (b) {
      Note("disk " + name + " holds data but no partition " + std::to_string(n) + ": left as it is");
      return false;
    }
  if (n != 1) {
    Note("a blank disk is given one partition: D: must be image:" + name + ":1");
    return false;
  }
  std::vector<PartitionInfo> made;
  std::string error;
  uint32_t sectors = GeometrySectors(d->img.geo) - d->img.geo.sectors;
  FatFormatOptions opt;
  opt.label = "MEDIA";
  if (PartitionWriteTable(d->img, {{kPartFat16, sectors, false}}, &made, &error) != 0 ||
      FatFormat(d->img, made[0], opt, &error) != 0) {
    Note("disk " + name + " not formatted: " + error);
    return false;
  }
  return true;
}

void Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  DosConfig c = DosReadConfig();
  std::vector<std::string> env = DosMasterEnvStrings(c);
  int rc = DosSpawn(kDosExecWait, c.system_dir + "\\" + program + ".EXE", argv, &env);
  if (rc != 0) Note(program + " ended with " + std::to_string(rc));
}

void MakeUnlessThere(const std::string& file, const std::vector<std::string>& args) {
  uint16_t attr = 0;
  if (DosGetAttr((std::string(kMediaJob) + "\\" + file).c_str(), &attr) == 0) return;
  std::vector<std::string> a{kMediaJob};
  a.insert(a.end(), args.begin(), args.end());
  Run("NKMEDIA", a);
}

void MediaBoot() {
  bool demo = false;
  std::string err;
  if (!IniGetBool(MachineIni(), "media", "demo", false, &demo, &err)) MachineFault("%s", err.c_str());
  if (!demo || !MediaVolume()) return;
  DosKernel& k = DosK();
  uint16_t boot_psp = 0;
  if (DosNewPsp("C:\\BOOT", {}, "", 0, nullptr, &boot_psp) != 0) return;
  uint16_t saved = k.cur_psp;
  k.cur_psp = boot_psp;
  std::string frames = std::to_string(kDemoFrames);
  MakeUnlessThere("REEL001.QVF", {"--reel", "1", "--frames", frames, "--audio", "stereo"});
  MakeUnlessThere("REEL002.QVF", {"--reel", "2", "--frames", frames, "--audio", "mono"});
  MakeUnlessThere("REEL003.QVF", {"--reel", "3", "--frames", frames});
  MakeUnlessThere("STIL001.UVI", {"--still", "1"});
  // qvfprep takes the job from the current directory.
  uint8_t drive = DosGetDrive(), drives = 0;
  char cwd[64] = {};
  DosGetCwd(3, cwd);
  DosSetDrive(2, &drives);
  if (DosChdir(kDefaultJob) == 0) Run("QVFPREP", {"1"});
  DosChdir((std::string("C:\\") + cwd).c_str());
  DosSetDrive(drive, &drives);
  DosCloseAll();
  k.cur_psp = saved;
  DosDiscardPsp(boot_psp);
}

}  // namespace

void StandinMediaRegister() { RegisterBootStep(kBootOrder, "standin.demo-media", MediaBoot); }
