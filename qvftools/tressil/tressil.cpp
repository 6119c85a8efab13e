// The examiner's passes over one file, in order: file header, stream
// groups, streams, sub-stream headers, frames, labels, the frame directory
// (through a second open), the VSH block, and the verdict.
//
// Definitions:
//   verdict   0 no error; 1 a header could not be freed; 2 the file is
//             inconsistent; 3 its VSH block is unsupported. Each later
//             assignment replaces the earlier value.
//   fatal     a failure that ends the examination: the error report with its
//             title, then exit code 1.
// Invariants:
//   1. Everything the run allocated or opened is held in `Run` and released
//      by Release() on every way out, so the program can run many times in
//      one process (the fuzz target does).
//   2. Every read loop ends: the library bounds each kind by its count and
//      the file's size, and a failed read ends the loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qfl_print.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/tressil/tressil.h"

namespace {

constexpr const char* kTitle = "Tressil: Qf file examination program";
constexpr int32_t kIoBuffer = 15360;
constexpr int32_t kDirIoBuffer = 512;
constexpr int32_t kDumpDefault = 64;
constexpr int kExitHelp = 3;

struct Fatal {};  // thrown after the fatal error report; caught in TressilMain

struct Run {
  bool info = false, verify = false, dump = false;
  int32_t dump_len = kDumpDefault;
  const char* name = nullptr;
  char full[StdPathMax + 1] = {};
  int verdict = 0;
  bool terminal = false;

  QflOpenFile* f = nullptr;
  QflOpenFile* f2 = nullptr;
  uint8_t* dump_buf = nullptr;
  uint8_t* vsh = nullptr;
  void** strms = nullptr;  // stream headers read, then a null end mark
  int strm_read = 0;
  void* hdr[4] = {};  // the headers of the pass in progress

  // Counts of the file header.
  int32_t frm_cnt = 0, label_cnt = 0;
  int strm_cnt = 0, grp_cnt = 0, fps = 0;
  uint32_t flag = 0;
  uint16_t vsh_size = 0;
  int video = -1;
};

[[noreturn]] void Die(const char* title) {
  StdErrReport(title);
  throw Fatal{};
}

void Help(const char* program) {
  StdPrintf("Usage: %s [-? | ? | -v | -i ] filename\n", program);
  StdPrintf("\t-? or ?\t\tThis help message\n");
  StdPrintf("\t-i\t\tdisplay file information ONLY\n");
  StdPrintf("\t-v\t\tverify file consistency ONLY\n");
  StdPrintf("Both -i & -v are set by default\n");
}

// "***" findings go to standard error.
void Finding(Run& r, int verdict, const char* text) {
  StdFprintf(stderr, "%s", text);
  r.verdict = verdict;
}

void* Alloc(int kind, int strm_cnt, const char* fatal) {
  void* h = nullptr;
  if (QflHdrAlloc(&h, kind, strm_cnt) < 0) Die(fatal);
  return h;
}

void Free(Run& r, void*& h, const char* title) {
  if (!h) return;
  StdStatus s = QflHdrFree(h);
  h = nullptr;
  if (s != 0) {
    StdErrReport(title);
    r.verdict = 1;
  }
}

// A short character field, cut at its width.
int Width(const char* field, int width) { return int(strnlen(field, size_t(width))); }

void DumpWords(const uint8_t* bytes, int32_t count) {
  for (int32_t i = 0; i + 1 < count; i += 2) StdPrintf("%4.4X ", unsigned(Get16(bytes + i)));
  StdPrintf("\n");
}

// Parses the arguments; returns -1 to go on, else the exit code.
int Arguments(Run& r, int argc, char** argv) {
  const char* program = QvtProgramPath(argc > 0 ? argv[0] : "TRESSIL");
  if (argc < 2) {
    Help(program);
    return kExitHelp;
  }
  bool gave_i = false, gave_v = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '?' || (a[0] == '-' && a[1] == '?')) {
      Help(program);
      return kExitHelp;
    }
    if (a[0] != '-') {
      r.name = a;
      continue;
    }
    switch (a[1]) {
      case 'i':
        r.info = gave_i = true;
        break;
      case 'v':
        r.verify = gave_v = true;
        break;
      case 'd':
        r.dump = true;
        r.info = false;
        break;
      case 'b': {
        const char* num = a[2] ? a + 2 : (i + 1 < argc ? argv[++i] : "");
        char* end = nullptr;
        long v = std::strtol(num, &end, 10);
        if (!*num || *end || v < 0 || v > 32767) {
          Help(program);
          return kExitHelp;
        }
        r.dump_len = int32_t(v);
        break;
      }
      default:
        Help(program);
        break;
    }
  }
  if (!gave_i && !gave_v) {
    r.verify = true;
    r.info = !r.dump;
  }
  if (!r.name) {
    Help(program);
    return kExitHelp;
  }
  return -1;
}

void Open(Run& r) {
  int dh = StdFindOpen(r.name, StdORdOnly | StdOBinary, ".qvf", "VQF", r.full, 0);
  if (dh < 0) Die("Can't open file");
  DosClose(uint16_t(dh));
  StdStatus s = QflOpen(r.full, QflModeRead, &r.f);
  if (s != 0 && (StdSeverity(uint16_t(s)) != 2 || !r.f)) Die("Can't open file");
  if (QflSet(r.f, 2, kIoBuffer) != 0) Die("Can't set I/O buffer size");
  r.dump_buf = static_cast<uint8_t*>(StdMemAlloc(uint16_t(r.dump_len)));
  if (!r.dump_buf) {
    StdFprintf(stderr, "Can't allocate frame buffer, errno = %d\n", StdRtlErrno());
    Die("Can't get buffer space");
  }
  r.terminal = QvtStdoutIsTerminal();
}

void FileHeader(Run& r) {
  void*& h = r.hdr[0];
  h = Alloc(QflKindFile, 0, "Can't get file header");
  QflFile* fh = static_cast<QflFile*>(h);
  if (QflReadHdr(r.f, 0, h) < 0) {
    StdErrReport("Can't read file header");
    r.verdict = 2;
    std::memcpy(fh, r.f->file, sizeof *fh);
  }
  r.frm_cnt = fh->FrmCnt;
  r.strm_cnt = fh->StrmCnt;
  r.grp_cnt = fh->StrmGrpCnt;
  r.label_cnt = fh->LabelCnt;
  r.flag = fh->Flag;
  r.fps = fh->FrmsPerSec;
  r.vsh_size = fh->VshSize;
  if (r.info) {
    StdPrintf("File %s: %d fps, %d Streams, %ld Frames\n", r.full, r.fps, r.strm_cnt, long(r.frm_cnt));
    StdPrintf("\t%d Stream Groups, %ld Frame Labels, ", r.grp_cnt, long(r.label_cnt));
    if (fh->FrmSize != 0)
      StdPrintf("%ld Bytes per Frame\n", long(int32_t(fh->FrmSize)));
    else
      StdPrintf("Variable Frame size\n");
    if (r.vsh_size != 0)
      StdPrintf("\t%d bytes of VSH data\n", int(r.vsh_size));
    else
      StdPrintf("\tNo VSH data\n");
    if (r.flag & QflFileNoFrmHdrs) StdPrintf("\tNo Frame Headers in file\n");
    if (r.flag & QflFileUpdating) StdPrintf("\tInplace update in progress\n");
    if (r.flag & QflFileStub) StdPrintf("\tThis is a STUB file\n");
    if (r.flag & QflFileHdrOnly) StdPrintf("\tThis is a HEADER ONLY file\n");
  }
  if (r.dump) QflPrintHdr(stdout, h);
  Free(r, h, "Can't free file header");
}

void StreamGroups(Run& r) {
  void*& h = r.hdr[0];
  h = Alloc(QflKindStrmGrp, 0, "Can't get stream group header");
  const QflStrmGrp* g = static_cast<const QflStrmGrp*>(h);
  int n = 0;
  bool stopped = false;
  for (;;) {
    int32_t got = QflReadHdr(r.f, 0, h);
    if (got == QflErrAbsent) {
      QvtDropEndOfHeaders();
      break;
    }
    if (got < 0) {
      StdErrReport("Can't read stream group header");
      r.verdict = 2;
      break;
    }
    if (r.verify && n + 1 > r.grp_cnt) {
      Finding(r, 2, "\n*** Wrong number of Stream Groups in file\n");
      stopped = true;
      break;
    }
    if (r.info) {
      if (n == 0) StdPrintf("\n");
      StdPrintf("Stream Group %d: Name \"%16.*s\", %d Streams", n, Width(g->Name, 16), g->Name, int(g->StrmCnt));
      StdPrintf("First Stream %d\n", int(g->FirstStrmNum));
    }
    if (r.dump) QflPrintHdr(stdout, h);
    ++n;
  }
  if (r.verify && !stopped && n != r.grp_cnt) Finding(r, 2, "\n*** Wrong number of Stream Groups in file\n");
  Free(r, h, "Can't free stream group header");
}

bool IsVideo(const QflStrm* s) {
  int sub = s->SubType;
  return (s->Type == QflTypeCim || s->Type == QflTypeUim) && (sub == 1 || sub == 10 || sub == 13 || sub == 14);
}

void Streams(Run& r) {
  int slots = (r.strm_cnt > 0 ? r.strm_cnt : 0) + 1;
  r.strms = static_cast<void**>(StdMemAlloc(uint16_t(slots * sizeof(void*))));
  if (!r.strms) Die("Can't memory for stream header handles");
  bool stopped = false;
  for (;;) {
    void* h = Alloc(QflKindStrm, 0, "Can't get stream header");
    int32_t got = QflReadHdr(r.f, 0, h);
    if (got < 0) {
      if (got == QflErrAbsent) {
        QvtDropEndOfHeaders();
      } else {
        StdErrReport("Can't read stream header");
        r.verdict = 2;
      }
      QflHdrFree(h);
      break;
    }
    if (r.strm_read + 1 >= slots) {
      // More headers than the count (the table holds no more).
      QflHdrFree(h);
      if (r.verify) Finding(r, 2, "\n*** Wrong number of Streams in file\n");
      stopped = true;
      break;
    }
    int n = r.strm_read;
    r.strms[r.strm_read++] = h;
    const QflStrm* s = static_cast<const QflStrm*>(h);
    if (r.video < 0 && IsVideo(s)) r.video = n;
    if (r.info) {
      if (n == 0) StdPrintf("\n");
      StdPrintf("Stream %d: Name \"%-16.*s\", ", n, Width(s->StrmName, 16), s->StrmName);
      StdPrintf("Type %s, SubType %s\n", TressilTypeName(s->Type), TressilSubTypeName(s->Type, s->SubType));
      StdPrintf("\tLargest Frame %ld bytes with ", long(int32_t(s->FrmSize)));
      StdPrintf((uint32_t(s->Flag) & QflStrmVarSize) ? "variable frame sizes\n" : "fixed frame sizes\n");
      if (uint32_t(s->Flag) & QflStrmPlayed) StdPrintf("\tStream is played by default\n");
      if (uint32_t(s->Flag) & QflStrmNoData) StdPrintf("\tStream has no frame data\n");
    }
  }
  r.strms[r.strm_read] = nullptr;
  if (r.verify && !stopped && r.strm_read != r.strm_cnt) Finding(r, 2, "\n*** Wrong number of Streams in file\n");
}

void Pause(Run& r) {
  if (!r.info || !r.terminal) return;
  StdPrintf("\n\nHit Enter to display more information ...");
  std::fflush(stdout);
  QvtReadLine();
}

// The audio push: frames from `first` on whose video data are empty.
void AudioPush(Run& r, int32_t first) {
  uint8_t probe[4];
  int32_t f = first;
  for (; f < r.frm_cnt; ++f) {
    int32_t got = QflReadChunk(r.f, r.video, f, sizeof probe, probe);
    if (got < 0) {
      StdErrReport("Can't read frame data");
      return;
    }
    if (got > 0) break;
  }
  // The format's "%\t" (a percent sign before the tab) is not a conversion:
  // the line is the tab and the count.
  StdPrintf("\tFirst %ld frames ", long(f - first));
  StdPrintf("of Video with no data\n");
}

// The information lines of one sub-stream header; false for a type whose
// headers are not described (no DCF line either).
bool DescribeSub(Run& r, int type, const void* h, int32_t first) {
  switch (type) {
    case QflTypeAudio: {
      const QflAud* a = static_cast<const QflAud*>(h);
      int fps = a->Parm4 != 0 ? int(a->Parm4) : r.fps;
      StdPrintf("\tAlgorithm %.*s, %d fps, ", Width(a->Alg, 16), a->Alg, fps);
      StdPrintf("Left Vol %d, Right Vol %d\n", int(a->LeftVol), int(a->RightVol));
      StdPrintf("\tSample Rate %ld bits/sec, ", long(int32_t(a->Parm1)));
      StdPrintf("Filter Cutoff %d Hz, ", int(a->Parm2));
      StdPrintf("%d SubFrames/Frame\n", int(a->Parm3));
      StdPrintf("\tAudio Push is %ld frames ", long(int32_t(a->StartFrm)));
      StdPrintf("(as specified in header)\n");
      if (r.video >= 0) AudioPush(r, first);
      StdPrintf((uint32_t(a->Flag) & 0x80000000u) ? "\tStereo recording\n" : "\tMono recording\n");
      return true;
    }
    case QflTypeCim: {
      const QflCim* c = static_cast<const QflCim*>(h);
      StdPrintf("\tX Start %d, Y Start %d, ", int(c->XPos), int(c->YPos));
      StdPrintf("X Length %d, Y Length %d, ", int(c->XLen), int(c->YLen));
      StdPrintf("Decode Alg %d\n", int(c->DeCodeAlg));
      if (c->StillPeriod != -1) StdPrintf("\tEvery %ld frames a still\n", long(int32_t(c->StillPeriod)));
      return true;
    }
    case QflTypeUim: {
      const QflUim* u = static_cast<const QflUim*>(h);
      StdPrintf("\tX Start %d, Y Start %d, ", int(u->XPos), int(u->YPos));
      StdPrintf("X Length %d, Y Length %d\n", int(u->XLen), int(u->YLen));
      return true;
    }
    case QflTypePad: {
      const QflPad* p = static_cast<const QflPad*>(h);
      int32_t per = p->ImagesPer, secs = p->Seconds;
      // No seconds: no rate (the quotient would divide by zero).
      double rate = secs != 0 ? double(per) / double(secs) : 0.0;
      StdPrintf("\tPlay Rate %ld / %ld = %lf frames/sec\n", long(per), long(secs), rate);
      return true;
    }
    default:
      StdPrintf("Unprocessed SubStream Header\n");
      return false;
  }
}

int32_t DcfOf(int type, const void* h) {
  switch (type) {
    case QflTypeAudio: return static_cast<const QflAud*>(h)->DCFId;
    case QflTypeCim: return static_cast<const QflCim*>(h)->DCFId;
    case QflTypeUim: return static_cast<const QflUim*>(h)->DCFId;
    default: return static_cast<const QflPad*>(h)->DCFId;
  }
}

void SubStreams(Run& r) {
  char title[80];
  for (int s = 0; s < r.strm_read; ++s) {
    const QflStrm* st = static_cast<const QflStrm*>(r.strms[s]);
    int type = st->Type, expected = st->HdrCnt;
    if (r.info && s == 0) StdPrintf("\n");
    int n = 0;
    bool stopped = false;
    if (QflIsSubKind(type)) {
      void*& h = r.hdr[0];
      h = Alloc(type, 0, "Can't get sub stream header");
      int64_t a = 0;
      for (;;) {
        int32_t got = QflReadHdr(r.f, s, h);
        if (got == QflErrAbsent) {
          QvtDropEndOfHeaders();
          break;
        }
        if (got < 0) {
          StdErrReport("Can't read stream header");
          r.verdict = 2;
          break;
        }
        if (n + 1 > expected) {
          StdSprintf(title, sizeof title, "\n*** Wrong number of Sub Streams Headers for stream %d\n", s);
          Finding(r, 2, title);
          stopped = true;
          break;
        }
        const QflSubHead* head = static_cast<const QflSubHead*>(h);
        int64_t count = head->FrmCnt == QflFrmCntAll ? int64_t(r.frm_cnt) - a : int64_t(head->FrmCnt);
        int64_t first = a;
        a += count;
        if (r.info) {
          StdPrintf("Stream %d SubStream %d: ", s, n);
          StdPrintf("Applies to frames %ld - %ld\n", long(first), long(first + count - 1));
          int32_t from = first < 0 ? 0 : first > r.frm_cnt ? r.frm_cnt : int32_t(first);
          if (DescribeSub(r, type, h, from)) {
            StdPrintf("\t");
            ChkDcfName(DcfOf(type, h));
            StdPrintf("\n");
          }
        }
        if (r.dump) QflPrintHdr(stdout, h);
        ++n;
      }
      if (!stopped && r.verify && n != expected) {
        StdSprintf(title, sizeof title, "\n*** Wrong number of Sub Streams Headers for stream %d\n", s);
        Finding(r, 2, title);
        stopped = true;
      }
      Free(r, h, "Can't free sub stream header");
    } else if (r.verify && expected != 0) {
      // A stream of no header kind has no sub-stream headers to read.
      StdSprintf(title, sizeof title, "\n*** Wrong number of Sub Streams Headers for stream %d\n", s);
      Finding(r, 2, title);
      stopped = true;
    }
    if (stopped) return;
  }
}

void FreeStreams(Run& r) {
  if (!r.strms) return;
  for (int s = 0; s < r.strm_read; ++s) Free(r, r.strms[s], "Can't free stream header");
  StdMemFree(r.strms);
  r.strms = nullptr;
}

void Frames(Run& r) {
  if (!r.verify && !r.dump) {
    FreeStreams(r);
    return;
  }
  void*& h = r.hdr[0];
  h = Alloc(QflKindFrm, r.strm_read, "Can't get frame header");
  const QflFrm* frm = static_cast<const QflFrm*>(h);
  // Flags 1, 4 and 8 (no frame headers, stub, header only) leave nothing to
  // walk; a file being updated in place (2) is walked.
  bool walk = r.flag == 0 || (r.flag & QflFileUpdating);
  if (walk && QflSeek(r.f, 0, 0, QflKindFrm, 0) != 0) Die("Can't seek to 1st frame header");
  int32_t frames = walk ? 0 : r.frm_cnt;
  const char* error = nullptr;
  bool beyond = false;
  char title[80];
  while (walk) {
    int32_t got = QflReadHdr(r.f, 0, h);
    if (got < 0) {
      if (got != QflErrAbsent) error = "Can't read frame header";
      break;
    }
    if (r.verify && frames + 1 > r.frm_cnt) {
      Finding(r, 2, "\n*** Wrong number of Frames in file\n");
      beyond = true;
      break;
    }
    int32_t f = frames;
    for (int s = 0; s < r.strm_read; ++s) {
      int32_t size = QflFrmSizes(frm)[s];
      if (size > static_cast<const QflStrm*>(r.strms[s])->FrmSize) {
        StdSprintf(title, sizeof title, "\n*** Frame %ld, stream %d: frame size greater than the 'Largest Frame' field.\n",
                   long(f), s);
        Finding(r, 2, title);
      }
      if (size & 1) {
        StdSprintf(title, sizeof title, "\n*** Frame %ld, stream %d: odd data size\n", long(f), s);
        Finding(r, 2, title);
      }
    }
    ++frames;
    if (r.dump) {
      QflPrintHdr(stdout, h);
      for (int s = 0; s < r.strm_read && !error; ++s) {
        int32_t got_data = QflReadData(r.f, s, f, r.dump_len, r.dump_buf);
        if (got_data < 0) {
          error = "Can't read frame data";
          break;
        }
        if (r.dump_len != 0) {
          StdPrintf("Frame %ld Stream %d\n", long(f), s);
          DumpWords(r.dump_buf, got_data);
        }
      }
      if (error) break;
    } else if (r.terminal) {
      QflShowProgress(f, 0);
    }
  }
  FreeStreams(r);
  if (!r.dump && r.terminal) StdPrintf("%50s\r", "");
  if (!r.verify || (frames == r.frm_cnt && !beyond && !error)) {
    StdErrSet(3, 0);
  } else if (error) {
    StdErrReport(error);
    r.verdict = 2;
  } else if (!beyond) {
    StdPrintf("\n*** Wrong number of Frames in file\n");
    r.verdict = 2;
  }
  Free(r, h, "Can't free frame header");
}

void Labels(Run& r) {
  void*& h = r.hdr[0];
  h = Alloc(QflKindLabel, 0, "Can't get name entry header");
  const QflLabel* l = static_cast<const QflLabel*>(h);
  int32_t n = 0;
  for (; n < r.label_cnt; ++n) {
    int32_t got = QflReadHdr(r.f, 0, h);
    if (got == QflErrAbsent) {
      QvtDropEndOfHeaders();
      break;
    }
    if (got < 0) {
      StdErrReport("Can't read name entry header");
      r.verdict = 2;
      break;
    }
    if (r.info) {
      if (n == 0) StdPrintf("\nFrame Labels:");
      if (n % 2 == 0) StdPrintf("\n");
      StdPrintf("%.*s = 0x%8.8lx\t", Width(l->Label, 16), l->Label, static_cast<unsigned long>(uint32_t(int32_t(l->FrmOffset))));
    }
    if (r.dump) QflPrintHdr(stdout, h);
  }
  if (r.info && n % 2 == 1) StdPrintf("\n");
  if (r.verify && n != r.label_cnt) Finding(r, 2, "\n*** Wrong number of Frame Labels in file\n");
  Free(r, h, "Can't free name entry header");
}

// The still-frame list: runs of consecutive still frames, eight numbers a row.
struct Stills {
  bool heading = false;
  int32_t first = -1, last = -1;
  int in_row = 0;

  void Emit() {
    if (first < 0) return;
    if (!heading) {
      StdPrintf("\nStill Frames:\n");
      heading = true;
    }
    if (in_row > 0) StdPrintf("   ");
    if (first == last) {
      StdPrintf("%7ld", long(first));
      in_row += 1;
    } else {
      StdPrintf("%7ld - %7ld", long(first), long(last));
      in_row += 2;
    }
    if (in_row >= 8) {
      StdPrintf("\n");
      in_row = 0;
    }
    first = last = -1;
  }
  void Entry(int32_t e, bool still) {
    if (still && first >= 0 && e == last + 1) {
      last = e;
      return;
    }
    Emit();
    if (still) first = last = e;
  }
};

void Directory(Run& r) {
  char title[80];
  if (QflOpen(r.full, QflModeRead, &r.f2) != 0) Die("Can't open file second time for frame directory");
  if (QflSet(r.f2, 2, kDirIoBuffer) != 0) Die("Can't set second open buffer size");
  void*& frm_h = r.hdr[1];
  void*& dir_h = r.hdr[2];
  frm_h = Alloc(QflKindFrm, r.f2->file->StrmCnt, "Can't get frame header for frame directory");
  dir_h = Alloc(QflKindFrmDir, 0, "Can't get frame index header");
  const QflFrm* frm = static_cast<const QflFrm*>(frm_h);
  Stills stills;
  int32_t e = 0;
  bool corrupted = false;
  for (;; ++e) {
    int32_t got = QflReadHdr(r.f, 0, dir_h);
    if (got == QflErrAbsent) {
      QvtDropEndOfHeaders();
      break;
    }
    if (got < 0) {
      StdSprintf(title, sizeof title, "\nCan't read frame directory header %ld", long(e));
      StdErrReport(title);
      r.verdict = 2;
      break;
    }
    uint32_t entry = static_cast<const QflFrmDir*>(dir_h)->FrmOffset;
    if (r.verify) {
      if (e >= r.frm_cnt) {
        Finding(r, 2, "\n*** Wrong number of Frame Directory entries\n");
        break;
      }
      if (e + 1 < r.frm_cnt) {
        if (QflSeek(r.f2, 0, e + 1, QflKindFrm, 0) != 0) {
          StdSprintf(title, sizeof title, "\n*** Can't seek frame %ld (frame directory)", long(e + 1));
          StdErrReport(title);
          r.verdict = 2;
          break;
        }
        if (QflReadHdr(r.f2, 0, frm_h) < 0) {
          StdSprintf(title, sizeof title, "\n*** Can't get frame %ld's header(frame directory)\n", long(e + 1));
          StdErrReport(title);
          r.verdict = 2;
          break;
        }
        if (int32_t(entry & QflDirOffsetMask) != frm->RevOffset) {
          StdSprintf(title, sizeof title, "\n*** Frame directory corrupted @ %ld. Processing Stopped\n", long(e));
          Finding(r, 2, title);
          corrupted = true;
          break;
        }
      }
    }
    if (r.info) {
      stills.Entry(e, (entry & QflDirRefBit) != 0);
    } else if (r.verify && r.terminal) {
      StdPrintf("Checking Frame Directory entry %ld \r", long(e));
    }
    if (r.dump) QflPrintHdr(stdout, dir_h);
  }
  if (corrupted) e = 0;
  if (!r.info && r.verify && r.terminal) StdPrintf("%50s\r", "");
  if (r.info) {
    stills.Emit();
    if (stills.heading && stills.in_row > 0) StdPrintf("\n");
  }
  if (r.verify && e != 0 && e != r.frm_cnt) Finding(r, 2, "\n*** Wrong number of Frame Directory entries in file\n");
  Free(r, dir_h, "Can't free frame directory header");
  Free(r, frm_h, "Can't free frame header for directory");
  StdStatus s = QflClose(r.f2);
  r.f2 = nullptr;
  if (s != 0) Die("Can't close second open of file");
}

// Returns false when the examination ends without a verdict.
bool Vsh(Run& r) {
  if (r.vsh_size == 0) return true;
  r.vsh = static_cast<uint8_t*>(StdMemAlloc(r.vsh_size));
  if (!r.vsh) {
    StdErrReport("Can't allocate VSH header");
    return false;
  }
  int32_t got = QflReadVsh(r.f, r.vsh, r.vsh_size);
  if (got == QflErrAbsent) {
    QvtDropEndOfHeaders();
    got = 0;
  } else if (got != int32_t(r.vsh_size)) {
    StdErrReport("Can't read Vsh header");
    r.verdict = 2;
  }
  if (got > 0) {
    int32_t flags = ChkStrmFlags(r.vsh, got);
    if (flags < 0) {
      Finding(r, 2, "\n*** VSH block does not fit its size\n");
    } else if (flags != 0) {
      StdErrLog(StdStat(0x8632));
      StdErrReport("File unsupported");
      r.verdict = 3;
    }
  }
  if (r.dump) {
    StdPrintf("Vsh header\n");
    DumpWords(r.vsh, got < 0 ? 0 : (got < r.dump_len ? got : r.dump_len));
  }
  return true;
}

void Release(Run& r) {
  for (void*& h : r.hdr)
    if (h) QflHdrFree(h), h = nullptr;
  if (r.strms) {
    for (int s = 0; s < r.strm_read; ++s)
      if (r.strms[s]) QflHdrFree(r.strms[s]);
    StdMemFree(r.strms);
  }
  if (r.dump_buf) StdMemFree(r.dump_buf);
  if (r.vsh) StdMemFree(r.vsh);
  if (r.f2) QflClose(r.f2);
  if (r.f) QflClose(r.f);
  r = Run{};
}

}  // namespace

int TressilMain(int argc, char** argv) {
  if (QvtBannerCheck(kTitle) != 0) return 1;
  Run r;
  int rc = Arguments(r, argc, argv);
  if (rc >= 0) return rc;
  try {
    Open(r);
    FileHeader(r);
    StreamGroups(r);
    Streams(r);
    Pause(r);
    SubStreams(r);
    Frames(r);
    Labels(r);
    Directory(r);
    if (!Vsh(r)) {
      Release(r);
      return 1;
    }
  } catch (const Fatal&) {
    Release(r);
    return 1;
  }
  StdPrintf("\n");
  StdPrintf(r.verdict != 0 ? "File is invalid!\n" : "No errors found with File.\n");
  int verdict = r.verdict;
  Release(r);
  return verdict;
}
