// shprobe: the shell's fatal stop in a program of its own. It starts the
// menu system in graphics mode as nk1 does, installs the shell's stop and
// stops as the FAT and disk code would with the code of its argument
// (hexadecimal, shown negated).
#include <cstdlib>

#include "platform/hosted/hosted.h"
#include "play/play_stop.h"
#include "shell/sh_shared.h"
#include "ui/mn_startup.h"

namespace {

int Main(int argc, char** argv) {
  MnStartup(argc, argv);
  ShUseFatalPxrss();
  PlayStop(int16_t(-std::strtol(argc > 1 ? argv[1] : "310", nullptr, 16)));
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "SHPROBE", Main); }
