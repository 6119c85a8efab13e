// The copy of a current-layout file: the headers unchanged, the VSH block
// before the frames (after them with option c), the frames in pieces of at
// most 5120 bytes, the frame directory, the labels.
//
// The labels follow the frames in the new file, each moved with its frame:
// a label holds the offset of its frame's header, and the frames of the new
// file stand at the same distances from its first frame as in the source
// (frames follow one another without gaps, each as long as its source), so
// a label's new offset is its old one less the source's first-frame offset
// plus the new file's.
#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/runkel/runkel_internal.h"

namespace {

struct Source {
  int strm_cnt = 0;
  int32_t frm_cnt = 0, dir_offset = 0, first = 0;
  uint16_t vsh_size = 0;
  uint32_t flag = 0;
};

bool FileHeader(RunkelRun& r, Source& s) {
  RkHdr h;
  if (!h.Alloc(QflKindFile)) return RkFail("Source QflFile");
  if (QflReadHdr(r.src, 0, h.p) < 0) return RkFail("Read Source QflFile");
  const QflFile* fh = h.As<QflFile>();
  s.strm_cnt = fh->StrmCnt;
  s.frm_cnt = fh->FrmCnt;
  s.dir_offset = fh->FrmDirOffset;
  s.vsh_size = fh->VshSize;
  s.first = fh->FirstFrmOffset;
  s.flag = fh->Flag;
  if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Source QflFile");
  if (!h.Free()) return RkFail("Free Source QflFile");
  return true;
}

bool StreamGroups(RunkelRun& r) {
  RkHdr h;
  if (!h.Alloc(QflKindStrmGrp)) return RkFail("Source QflStrmGrp");
  for (;;) {
    int32_t got = QflReadHdr(r.src, 0, h.p);
    if (got == QflErrAbsent) {
      QvtDropEndOfHeaders();
      break;
    }
    if (got < 0) return RkFail("Read Source StrmGrp");
    if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Source StrmGrp");
  }
  if (!h.Free()) return RkFail("Free Source StrmGrp");
  return true;
}

// The stream headers, keeping each stream's type and sub-stream count.
bool Streams(RunkelRun& r, const Source& s, RkMem& table) {
  if (!table.Alloc(uint32_t(s.strm_cnt > 0 ? s.strm_cnt : 1) * 4)) return RkFail("Can't space for types");
  int16_t* types = reinterpret_cast<int16_t*>(table.p);
  RkHdr h;
  if (!h.Alloc(QflKindStrm)) return RkFail("Source QflStrm");
  for (int i = 0; i < s.strm_cnt; ++i) {
    if (QflReadHdr(r.src, 0, h.p) < 0) return RkFail("Read Source QflStrmheader");
    types[2 * i] = h.As<QflStrm>()->Type;
    types[2 * i + 1] = h.As<QflStrm>()->HdrCnt;
    if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Source QflStrm");
  }
  if (!h.Free()) return RkFail("Free Source QflStrmheader");
  return true;
}

bool SubStreams(RunkelRun& r, const Source& s, RkMem& table) {
  const int16_t* types = reinterpret_cast<const int16_t*>(table.p);
  for (int i = 0; i < s.strm_cnt; ++i) {
    int kind = types[2 * i];
    // A stream of no header kind, or without headers, has none to copy.
    if (!QflIsSubKind(kind) || types[2 * i + 1] <= 0) continue;
    RkHdr h;
    if (!h.Alloc(kind)) return RkFail("Source SubStrm");
    for (;;) {
      int32_t got = QflReadHdr(r.src, i, h.p);
      if (got == QflErrAbsent) {
        QvtDropEndOfHeaders();
        break;
      }
      if (got < 0) return RkFail("Read Source SubStrm");
      if (QflWriteHdr(r.dst, i, h.p) < 0) return RkFail("Write Source SubStrm");
    }
    if (!h.Free()) return RkFail("Free Source QflStrmheader");
  }
  if (!table.Free()) return RkFail("Can't free space for types");
  return true;
}

bool Frames(RunkelRun& r, const Source& s) {
  RkHdr frm;
  if (!frm.Alloc(QflKindFrm, s.strm_cnt)) return RkFail("Source Frame Header");
  RkMem piece;
  if (!piece.Alloc(RkPiece)) return RkFail("Can't allocate space for frame data");
  int32_t f = 0;
  for (; f < s.frm_cnt; ++f) {
    if (s.flag == 0) {
      int32_t got = QflReadHdr(r.src, 0, frm.p);
      if (got == QflErrAbsent) {
        QvtDropEndOfHeaders();
        break;
      }
      if (got < 0) return RkFail("Source Frame Header");
    }
    for (int st = 0; st < s.strm_cnt; ++st) {
      if (r.terminal) QflShowProgress(f, st);
      bool any = false;
      for (;;) {
        int32_t n = QflReadChunk(r.src, st, f, RkPiece, piece.p);
        if (n < 0) return RkFailf("Can't read frame %ld stream %d data", long(f), st);
        // A stream without data in this frame still gets its (empty) piece,
        // so every frame of the source is a frame of the copy.
        if (n == 0 && any) break;
        if (QflWriteChunk(r.dst, st, f, n, piece.p) < 0) return RkFailf("Can't write frame %ld stream %d data", long(f), st);
        if (n == 0) break;
        any = true;
      }
    }
  }
  if (f != s.frm_cnt) {
    StdPrintf("Wrong number of frames %ld vrs. %ld expected\n", long(f), long(s.frm_cnt));
    StdErrLog(QflErrCount);
    return false;
  }
  if (!frm.Free()) return RkFail("Free Source Frame Header");
  return true;
}

bool Labels(RunkelRun& r, const Source& s) {
  RkHdr h;
  if (!h.Alloc(QflKindLabel)) return RkFail("Source Name Entry");
  int64_t shift = int64_t(r.dst->file->FirstFrmOffset) - s.first;
  for (;;) {
    int32_t got = QflReadHdr(r.src, 0, h.p);
    if (got == QflErrAbsent) {
      QvtDropEndOfHeaders();
      break;
    }
    if (got < 0) return RkFail("Read Source Name Entry");
    QflLabel* l = h.As<QflLabel>();
    l->FrmOffset = int32_t(l->FrmOffset + shift);
    if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Source Name Entry");
  }
  if (!h.Free()) return RkFail("Free Source Name Entry");
  return true;
}

}  // namespace

bool RunkelCopy(RunkelRun& r) {
  Source s;
  if (!FileHeader(r, s)) return false;
  RkMem vsh;
  if (s.vsh_size != 0) {
    if (!vsh.Alloc(s.vsh_size)) return RkFail("Can't allocate VSH header");
    if (QflReadVsh(r.src, vsh.p, s.vsh_size) != s.vsh_size) return RkFail("Read Source VSH");
  }
  RkMem table;
  if (!StreamGroups(r) || !Streams(r, s, table) || !SubStreams(r, s, table)) return false;
  if (!r.compat && s.vsh_size != 0 && !RkWriteVsh(r, vsh, s.vsh_size)) return false;
  if (!r.compat && !r.no_align && !RkAlignFirst(r, s.first % RkAlign)) return false;
  if (!Frames(r, s)) return false;
  if (r.compat && s.vsh_size != 0 && !RkWriteVsh(r, vsh, s.vsh_size)) return false;
  if ((s.dir_offset != 0 || r.make_dir) && s.frm_cnt > 0 && QflBuildFrmDir(r.dst) != 0)
    return RkFail("Writing Frame Index");
  if (!Labels(r, s)) return false;
  StdStatus a = QflClose(r.src);
  r.src = nullptr;
  StdStatus b = QflClose(r.dst);
  r.dst = nullptr;
  if (a != 0 || b != 0) return RkFail("Can't close files");
  return true;
}
