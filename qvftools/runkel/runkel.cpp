// The copy program's start-up, dispatch and end check.
//
// The new file is written under a name of its own in the destination's
// directory (the destination's name with the extension "$$$") and takes the
// destination's name only when it is complete, so a failed or killed run
// never leaves a half-written file under the name asked for, nor destroys a
// file that stood there. A failed run deletes exactly the file it created.
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/runkel/runkel.h"
#include "qvftools/runkel/runkel_internal.h"

namespace {

constexpr const char* kTitle = "Runkel: Qfl Copy utility";
constexpr int kExitUsage = 1, kExitDeleted = 2;

void Help(const char* program) {
  StdPrintf("Usage: %s [-cdf?] [?] srcfile dstfile\n", program);
  StdPrintf("\tOptions:\n");
  StdPrintf("\tc\tMake file compatible with Pelmor's output\n");
  StdPrintf("\td\tForce creation of frame directory\n");
  StdPrintf("\t?\tThis help message\n");
}

// The options and the two names; false after the help.
bool Arguments(RunkelRun& r, int argc, char** argv, const char** src, const char** dst) {
  const char* program = QvtProgramPath(argc > 0 ? argv[0] : "RUNKEL");
  if (argc == 4) {
    const char* word = argv[1];
    if (word[0] == '?') {
      Help(program);
      return false;
    }
    for (const char* c = word + 1; *c; ++c) {
      switch (*c | 0x20) {
        case 'c': r.compat = true; break;
        case 'd': r.make_dir = true; break;
        case 'f': r.no_align = true; break;
        case 'z': r.align = true; break;
        default: Help(program); return false;
      }
    }
  } else if (argc != 3) {
    Help(program);
    return false;
  }
  *src = argv[argc - 2];
  *dst = argv[argc - 1];
  return true;
}

// The destination's full path and the name the new file is written under.
bool Names(RunkelRun& r, const char* dst) { return QvtNewFileNames(dst, r.dst_name, r.tmp_full); }

bool SameFile(const RunkelRun& r) {
  std::string src;
  return DosFullPath(r.src_full, &src) == 0 && src == r.dst_name;
}

void CloseSource(RunkelRun& r) {
  if (r.src) QflClose(r.src);
  if (r.src_fh >= 0) StdClose(r.src_fh);
  r.src = nullptr;
  r.src_fh = -1;
}

// The end check: an error in the log (or a failed step) deletes the new
// file; else it takes the destination's name.
int EndCheck(RunkelRun& r, bool ok) {
  CloseSource(r);
  int16_t logged = 0;
  StdErrGet(1, 0, &logged);
  if (r.dst) {
    if (QflClose(r.dst) != 0) ok = false;
    r.dst = nullptr;
  }
  if (!ok || logged > 0) {
    DosDelete(r.tmp_full);
    return kExitDeleted;
  }
  uint16_t attr = 0;
  if (DosGetAttr(r.dst_name, &attr) == 0) DosDelete(r.dst_name);
  if (int e = DosRename(r.tmp_full, r.dst_name); e != 0) {
    StdRtlSetDosError(e);
    StdErrLog(StdErrDos);
    RkFailf("Can't rename %s to %s", r.tmp_full, r.dst_name);
    DosDelete(r.tmp_full);
    return kExitDeleted;
  }
  StdPrintf("File Converted Successfully\n");
  return 0;
}

}  // namespace

bool RkFail(const char* title) {
  StdErrReport(title);
  return false;
}

bool RkFailf(const char* fmt, ...) {
  char title[80];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(title, sizeof title, fmt, ap);
  va_end(ap);
  return RkFail(title);
}

bool RkAlignFirst(RunkelRun& r, int32_t offset) {
  if (QflSet(r.dst, 1, RkAlign) != 0 || QflSet(r.dst, 0, offset) != 0) return RkFail("Can't align the first frame");
  return true;
}

bool RkWriteVsh(RunkelRun& r, RkMem& vsh, int32_t size) {
  if (QflWriteVsh(r.dst, vsh.p, size) != size) return RkFail("Write Destination VSH");
  if (!vsh.Free()) return RkFail("Can't free VSH header");
  return true;
}

int RunkelMain(int argc, char** argv) {
  if (QvtBannerCheck(kTitle) != 0) return 1;
  StdErrSet(2, 0);  // every error of the run stays logged for the end check
  RunkelRun r;
  const char *src = nullptr, *dst = nullptr;
  if (!Arguments(r, argc, argv, &src, &dst)) return kExitUsage;
  r.terminal = QvtStdoutIsTerminal();

  r.src_fh = StdOpenPath(src, StdORdOnly | StdOBinary, ".qvf", "VQF", r.src_full, 0);
  if (r.src_fh < 0) {
    RkFail("Can't open source file for reading");
    return kExitUsage;
  }
  // Buffered files are binary: there is no text mode to leave.
  uint8_t std_hdr[12];
  bool ok = StdFileSet(r.src_fh, 0, RkIoBuffer) == StdOk || RkFail("Can't set source file buffer size");
  ok = ok && (StdRead(r.src_fh, std_hdr, sizeof std_hdr) == int32_t(sizeof std_hdr) ||
              RkFail("Can't read StdFileHdr from source file"));
  if (ok && !Names(r, dst)) ok = RkFail(dst);
  if (ok && SameFile(r)) {
    StdFprintf(stderr, "Source and destination are the same file\n");
    ok = false;
  }
  bool current = ok && Get32(std_hdr) == QflIdStd;
  int version = int16_t(Get16(std_hdr + 6));
  if (ok && !current && (version < 0 || version > 2)) {
    StdPrintf("Standard file header version %d undefined:", version);
    StdPrintf(" file may be corrupted!\n");
    ok = false;
  }
  if (ok && current) {
    StdClose(r.src_fh);
    r.src_fh = -1;
    ok = QflOpen(r.src_full, QflModeRead, &r.src) == 0 || RkFail(src);
    ok = ok && (QflSet(r.src, 2, RkIoBuffer) == 0 || RkFail("Can't set source file buffer size"));
  }
  if (ok) ok = QflOpen(r.tmp_full, QflModeCreate, &r.dst) == 0 || RkFail(dst);
  if (!ok) {
    CloseSource(r);
    return kExitUsage;
  }

  ok = QflSet(r.dst, 2, RkIoBuffer) == 0 || RkFail("Can't set destination file buffer size");
  if (ok && r.align) ok = QflSet(r.dst, 1, RkAlign) == 0 && QflSet(r.dst, 0, 0) == 0;
  if (ok) {
    if (current) {
      ok = RunkelCopy(r);
    } else if (version == 0) {
      StdPrintf("Qfl Header Version 0 not supported\n");
      ok = false;
    } else {
      if (version == 1)
        StdPrintf("%s\n %s\n", "Qfl Header Version 1 converted as version 2",
                  "This may not be correct is the file is pre 4/87");
      ok = RunkelConvert(r);
    }
  }
  return EndCheck(r, ok);
}
