// dskmount MASK TARGET: the optical disks of the mask were changed.
#include "platform/hosted/hosted.h"
#include "standins/standin_optical.h"

int main(int argc, char** argv) {
  return HostedMain(argc, argv, "DSKMOUNT", [](int c, char** v) -> int {
    StandinOpticalMain(StandinOptical::kMount, c, v);
  });
}
