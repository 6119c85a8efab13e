// fatalprobe: ends through the menu system's fatal exit with the text given
// as its argument, as a program that meets something fatal does.
#include "platform/hosted/hosted.h"
#include "ui/mn_startup.h"

namespace {

int ProbeMain(int argc, char** argv) {
  MnFatal(argc > 1 ? argv[1] : "fatal");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "FATALPRB", ProbeMain); }
