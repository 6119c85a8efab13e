// qvtother: the utilities' glue built with another version text than the
// libraries' (the test of the banner's version check).
#include "platform/hosted/hosted.h"
#include "qvftools/lib/qvt_glue.h"

namespace {
int Main(int, char**) {
  QflVersionBanner("Other: a mismatched build");
  return 0;
}
}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "QVTOTHER", Main); }
