// shdialog: the shell's entry dialogs and pickers in a program of their
// own, driven by an input script. It starts as nk1 does (the menu system
// with the shell's switches and item types, the engine's and the editor
// services' calls into the shell, the shared state when there is one, the
// work area), runs the dialog its arguments name and prints the result:
//
//   shdialog timecode             "timecode R frames N"
//   shdialog number WARN          "number R [DDD]"
//   shdialog pickedl DRIVE MODE   "pickedl R [DDD]"
//   shdialog pickedls DRIVE       "pickedls N [n n ...]"
//   shdialog pickqvf              "pickqvf R reel N"
//   shdialog pickqvfs             "pickqvfs N [n n ...]"
//   shdialog drive                "drive R N"
//   shdialog optical              "optical R MASK"
//   shdialog launch LINE          the launcher's exec of LINE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edl/edl_lists.h"
#include "platform/hosted/hosted.h"
#include "shell/sh_entry.h"
#include "shell/sh_jobs.h"
#include "shell/sh_launch.h"
#include "shell/sh_main.h"
#include "shell/sh_pickers.h"
#include "shell/sh_shared.h"
#include "ui/mn_input.h"
#include "ui/mn_item_types.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/sh_switches.h"

namespace {

void Numbers(const char* what, int n, const int16_t* numbers) {
  std::printf("%s %d [", what, n);
  for (int i = 0; i < n; ++i) std::printf(i ? " %d" : "%d", numbers[i]);
  std::printf("]\n");
}

int Main(int argc, char** argv) {
  MnUseShellSwitches();
  MnUseShellSaveBackEnds();
  MnStartup(argc, argv);
  MnInstallItemTypes(true);
  ShInstallEdlCalls();
  ShOpenSharedState();
  MnOpenMainView("shdialog", nullptr);
  EdlReset(ShEdlAreaInit(), ShEdlAreaCapacity());
  MnInputOn(1);
  std::string what = argc > 1 ? argv[1] : "";
  auto arg = [&](int i) { return argc > i ? std::atoi(argv[i]) : 0; };
  if (what == "timecode") {
    int32_t frames = -1;
    int r = ShTkTimecodeDialog("Bumper length", &frames);
    std::printf("timecode %d frames %d\n", r, int(frames));
  } else if (what == "number") {
    char digits[4] = "---";
    int r = ShTkEdlNumberDialog(digits, arg(2), "EDL#", "Enter New EDL#");
    std::printf("number %d [%s]\n", r, digits);
  } else if (what == "pickedl") {
    char digits[4] = "---";
    int r = ShTkPickEdl(arg(2), "Select EDL to Copy", digits, arg(3));
    std::printf("pickedl %d [%s]\n", r, digits);
  } else if (what == "pickedls") {
    int16_t numbers[999], count = 0;
    int n = ShTkPickEdls(arg(2), "Remove EDLs", numbers, 999, &count);
    Numbers("pickedls", n, numbers);
  } else if (what == "pickqvf") {
    int16_t reel = -1;
    int r = ShTkPickQvfFile(&reel);
    std::printf("pickqvf %d reel %d\n", r, reel);
  } else if (what == "pickqvfs") {
    int16_t reels[998], count = 0;
    int n = ShTkPickQvfFiles(reels, 998, &count);
    Numbers("pickqvfs", n, reels);
  } else if (what == "drive") {
    int drive = -1;
    int r = ShChooseHardOrFloppy(&drive);
    std::printf("drive %d %d\n", r, drive);
  } else if (what == "optical") {
    uint32_t mask = 0;
    int r = ShChooseOpticalDrives(&mask);
    std::printf("optical %d %08x\n", r, unsigned(mask));
  } else if (what == "launch" && argc > 2) {
    ShLaunch(argv[2], -1, argc, argv);
  }
  std::fflush(stdout);
  MnInputOff();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "SHDIALOG", Main); }
