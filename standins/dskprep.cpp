// dskprep MASK TARGET 2: files were deleted from the optical disks of the
// mask.
#include "platform/hosted/hosted.h"
#include "standins/standin_optical.h"

int main(int argc, char** argv) {
  return HostedMain(argc, argv, "DSKPREP", [](int c, char** v) -> int {
    StandinOpticalMain(StandinOptical::kPrepare, c, v);
  });
}
