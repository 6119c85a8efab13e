// qvfmake: writes a QVF fixture file on the machine.
//
//   qvfmake FILE [--frames N] [--fps N] [--stream TYPE:SIZES[:NAME[:PERIOD]]]...
//           [--label NAME@FRAME]... [--vsh B,B,...] [--gap N] [--align N] [--no-dir]
//
// TYPE is video (compressed image), audio, still (uncompressed image), data,
// ulay, pad, sparse or a stream type number; SIZES the data bytes of each
// frame, cycled ("1000" or "1000,800"); PERIOD the reference-frame period of
// a video stream. FILE is a DOS path; the default extension is "qvf". The
// frame directory is written unless --no-dir is given.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "qvf/std_err.h"
#include "qvf/tools/qvf_make.h"

namespace {

int QvfMakeMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string path, error;
  QvfMakeSpec spec;
  if (!QvfMakeParse(args, &path, &spec, &error)) {
    std::fprintf(stderr, "qvfmake: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: qvfmake FILE [--frames N] [--fps N] [--stream TYPE:SIZES[:NAME[:PERIOD]]]... "
                 "[--label NAME@FRAME]... [--vsh B,B,...] [--gap N] [--align N] [--no-dir]\n");
    return 2;
  }
  StdStatus s = QvfMake(path.c_str(), spec);
  if (s != 0) {
    std::fprintf(stderr, "qvfmake: cannot write %s (status %04X)\n", path.c_str(), unsigned(uint16_t(s)));
    StdErrReport("qvfmake");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "QVFMAKE", QvfMakeMain); }
