// qvfmake: writes a QVF fixture file on the machine.
//
//   qvfmake FILE [OPTION]...        the description on the command line
//   qvfmake FILE --from TEXT        ... or one option a line in the DOS file
//                                   TEXT ("stream video:1000", '#' comments)
//
// Options (repeatable ones marked *):
//   --frames N  --fps N  --gap N  --align N  --no-dir
//   --stream TYPE[/SUB]:SIZES[:NAME[:PERIOD]]*   TYPE video (compressed
//        image), audio, still (uncompressed image), data, ulay, pad, sparse
//        or 0-8; SUB a sub-type number or name ("video/YUV"); SIZES data
//        bytes a frame, cycled ("1000" or "1000,800"); PERIOD a video
//        stream's reference-frame period
//   --header FIELD=VALUE[,...] | none*   a sub-stream header of the last
//        stream (the first replaces its default one; "none" leaves it
//        without); FIELD a field of that header ("DeCodeAlg", "FrmCnt",
//        "Alg"), "at=OFFSET" its place in the file
//   --strm FIELD=VALUE[,...]     fields of the last stream's header
//   --index OFFSET:B,B,...       the last (video) stream's frames carry these
//                sequence-header index bytes at OFFSET (10-255), with the
//                offset in data byte 8 and their number in byte 9
//   --label NAME@FRAME*  --vsh B,B,...
//   --flag N     file header Flag: 1 no frame headers, 2 left "being
//                updated", 4 stub, 8 header only
//   --first N    the first frame's offset (with no frames: the file's length)
//   --old V      the older layout, header version V (0-2)
//   --poke OFFSET[:WIDTH]=VALUE | file.FIELD=VALUE*   written last
// FILE is a DOS path; the default extension is "qvf". The frame directory is
// written unless --no-dir is given. Exit codes: 0 made, 1 not made (the
// error report says why), 2 a bad description.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/tools/qvf_make.h"

namespace {

constexpr int32_t kTextMax = 1 << 20;

// The options of the DOS text file `name`, or false.
bool ReadText(const std::string& name, std::vector<std::string>* args) {
  int h = StdOpen(name.c_str(), StdORdOnly | StdOBinary, 0);
  if (h < 0) return false;
  int32_t size = 0;
  StdFileGet(h, 2, &size);
  bool ok = size >= 0 && size <= kTextMax;
  std::string text(ok ? size_t(size) : 0, '\0');
  if (ok) ok = StdRead(h, text.data(), uint32_t(size)) == size;
  StdClose(h);
  if (ok) QvfMakeTextArgs(text, args);
  return ok;
}

int QvfMakeMain(int argc, char** argv) {
  std::vector<std::string> args;
  std::string path, error;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a != "--from") {
      args.push_back(a);
    } else if (i + 1 >= argc || !ReadText(argv[++i], &args)) {
      error = i < argc ? std::string("cannot read ") + argv[i] : "missing value after --from";
      break;
    }
  }
  QvfMakeSpec spec;
  for (const std::string& a : args)
    if (a == "--from" && error.empty()) error = "--from inside a text";
  if (!error.empty() || !QvfMakeParse(args, &path, &spec, &error)) {
    std::fprintf(stderr, "qvfmake: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: qvfmake FILE [--from TEXT] [--frames N] [--fps N] [--stream TYPE[/SUB]:SIZES[:NAME[:PERIOD]]]... "
                 "[--header FIELD=VALUE,...|none]... [--strm FIELD=VALUE,...] [--index OFFSET:B,...] [--label NAME@FRAME]... "
                 "[--vsh B,B,...] [--gap N] [--align N] [--first N] [--flag N] [--old V] "
                 "[--poke OFFSET[:WIDTH]=VALUE]... [--no-dir]\n");
    return 2;
  }
  StdStatus s = QvfMake(path.c_str(), spec);
  if (s != 0) {
    std::fprintf(stderr, "qvfmake: cannot write %s (status %04X)\n", path.c_str(), unsigned(uint16_t(s)));
    StdErrReport("qvfmake");
    // A file that could not be written whole is not left behind.
    std::string leaf = path.substr(path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
    DosDelete((leaf.find('.') == std::string::npos ? path + ".qvf" : path).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "QVFMAKE", QvfMakeMain); }
