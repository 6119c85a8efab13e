// The edit-list writer: QflCmdListExec turns a list into a new QVF file.
//
// Steps, in the order they reach the file:
//   1. the file is created under its temporary name, its file header
//      written (stream count from the last command, frame rate from the
//      first copy's source);
//   2. stream headers: each destination stream takes the stream header of
//      its first copy's source unchanged; later copies must match its type
//      and sub-type (860Ch); streams must follow each other from 0 without
//      a stream left out (861Ah); a compressed-image stream whose source
//      has a VSH block and whose sub-type is not YIQ, YVU or YUV (10, 13,
//      14) has its VSH blocks merged;
//   3. the decode-algorithm scan (6 when a copied compressed-image
//      sub-stream header carries 6, else 5);
//   4. sub-stream headers: the source's headers over each copied range,
//      each counting the destination frames up to the next one, so the
//      headers describe the frames written: frames of a stream before its
//      first copy (empty commands, or none) belong to its first header,
//      frames after a copy (empty commands, or a gap) to that copy's last
//      header, and the last header covers the rest (7FFFFFFFh). A partial
//      write keeps the headers over its range, numbered from its first
//      frame;
//   5. the VSH merge of every merged stream's copies;
//   6. the frames, stream by stream in each frame, in reads of at most 512
//      bytes; the first piece of a merged stream's frame has its index bytes
//      rewritten; an empty command writes a zero-length piece;
//   7. the merged VSH block, or else the first compressed-image copy's
//      source block unchanged; the frame directory; the close.
// The first error wins. A failed write deletes the temporary file; a
// complete one takes the destination's name in one step.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qfl_cmd.h"
#include "qvftools/lib/qfl_vsh.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/lib/qvt_hold.h"

namespace {

constexpr int32_t kIoBuffer = 0x7E00;
constexpr int32_t kTransfer = 6144;
constexpr int32_t kPiece = 512;

struct Stream {
  QflCmdEntry* first = nullptr;  // its first command
  bool typed = false;            // a copy gave it its stream header
  int16_t type = 0, sub = 0;
  bool merge = false;
};

// One destination sub-stream header: the source header's bytes, the
// destination frame it begins at and the frames it counts (-1: to the end).
struct Piece {
  std::vector<uint8_t> hdr;
  int64_t d0 = 0, n = 0;
  bool alg_rule = false;  // the stream's first header: DeCodeAlg 5 takes the scan's value
};

struct Run {
  QflCmdList* list = nullptr;
  QflOpenFile* dst = nullptr;
  int strm_cnt = 0;
  std::vector<Stream> strms;
  int16_t alg = 5;
  bool merging = false;
  int32_t merged_size = 0;
  StdStatus result = 0;
  bool Fail(StdStatus s) {
    if (result == 0) result = s;
    return false;
  }
};

int SubKindOf(QflOpenFile* src, int strm) { return src->strms[strm].type; }

// Walks stream `strm` of `src` over its sub-stream headers from the one
// holding frame `first` to the one holding `last`, calling
// fn(header, bytes, start frame of the header, frames it counts). 0 or a
// status.
template <class Fn>
StdStatus WalkSubs(QflOpenFile* src, int strm, int32_t first, int32_t last, Fn fn) {
  int kind = SubKindOf(src, strm);
  QvtHdr h;
  StdStatus s = !QflIsSubKind(kind) ? StdErrLog(QflErrKind) : h.Alloc(kind) ? 0 : h.status;
  if (s == 0) s = QflSeek(src, strm, 0, kind, 0);
  if (s != 0) return s;
  int32_t bytes = QflHdrSizeOf(kind, 0);
  int64_t start = 0, count = 0;
  auto read = [&]() -> StdStatus {
    int32_t n = QflReadHdr(src, strm, h.p);
    if (n < 0) return StdStatus(n);
    count = std::max<int32_t>(0, static_cast<QflSubHead*>(h.p)->FrmCnt);
    return 0;
  };
  for (;;) {
    if ((s = read()) != 0) return s;
    if (start + count > first) break;
    start += count;
  }
  for (;;) {
    if (!fn(static_cast<const uint8_t*>(h.p), bytes, start, count)) return 0;
    if (start + count > last) return 0;
    start += count;
    if ((s = read()) != 0) return s;
  }
}

bool SameStream(const QflCmdEntry* c, int s) { return c && c->d.strm == s; }

// Stream headers (and the per-stream records).
bool StreamHeaders(Run& r) {
  if (r.list->head->d.strm != 0) return r.Fail(StdErrLog(QflErrCmdStreams));
  QvtHdr strm;
  if (!strm.Alloc(QflKindStrm)) return r.Fail(strm.status);
  int written = 0;
  for (QflCmdEntry* c = r.list->head; c; c = c->next) {
    Stream& st = r.strms[size_t(c->d.strm)];
    if (!st.first) st.first = c;
    if (!c->src) continue;
    StdStatus s = QflSeek(c->src, 0, c->s.strm, QflKindStrm, 0);
    if (s != 0) return r.Fail(s);
    int32_t n = QflReadHdr(c->src, 0, strm.p);
    if (n < 0) return r.Fail(StdStatus(n));
    const QflStrm* h = static_cast<const QflStrm*>(strm.p);
    if (st.typed) {
      if (h->Type != st.type || h->SubType != st.sub) return r.Fail(StdErrLog(QflErrId));
      continue;
    }
    st.typed = true;
    st.type = h->Type;
    st.sub = h->SubType;
    st.merge = c->src->file->VshSize != 0 && st.type == QflTypeCim && st.sub != 10 && st.sub != 13 && st.sub != 14;
    if (c->d.strm != written) return r.Fail(StdErrLog(QflErrCmdStreams));
    if ((n = QflWriteHdr(r.dst, c->d.strm, strm.p)) < 0) return r.Fail(StdStatus(n));
    ++written;
  }
  // A stream of empty commands alone has no stream header.
  if (written != r.strm_cnt) return r.Fail(StdErrLog(QflErrCmdStreams));
  return true;
}

bool AlgScan(Run& r) {
  for (const QflCmdEntry* c = r.list->head; c; c = c->next) {
    if (!c->src || r.strms[size_t(c->d.strm)].type != QflTypeCim) continue;
    bool six = false;
    StdStatus s = WalkSubs(c->src, c->s.strm, c->s.first, c->s.last, [&](const uint8_t* h, int32_t, int64_t, int64_t) {
      const QflCim* cim = reinterpret_cast<const QflCim*>(h);
      six = cim->h.HdrID == QflIdCim && cim->DeCodeAlg == 6;
      return !six;
    });
    if (s != 0) return r.Fail(s);
    if (six) {
      r.alg = 6;
      return true;
    }
  }
  r.alg = 5;
  return true;
}

// The sub-stream headers of stream `s`, for destination frames first..last.
bool SubHeaders(Run& r, int s, int32_t first, int32_t last) {
  Stream& st = r.strms[size_t(s)];
  std::vector<Piece> pieces;
  bool leading_empty = st.first && !st.first->src;
  for (QflCmdEntry* c = st.first; SameStream(c, s); c = c->next) {
    if (!c->src) continue;
    bool empty_after = SameStream(c->next, s) && !c->next->src;
    StdStatus e = WalkSubs(c->src, c->s.strm, c->s.first, c->s.last,
                           [&](const uint8_t* h, int32_t bytes, int64_t start, int64_t count) {
                             Piece p;
                             p.hdr.assign(h, h + bytes);
                             p.d0 = c->d.first + (std::max<int64_t>(start, c->s.first) - c->s.first);
                             bool last_of_cmd = start + count > c->s.last;
                             p.alg_rule = pieces.empty() && !leading_empty && !(last_of_cmd && empty_after);
                             pieces.push_back(std::move(p));
                             return true;
                           });
    if (e != 0) return r.Fail(e);
  }
  if (pieces.empty()) return true;
  // Each header counts the frames up to the next one; the first begins at
  // frame 0, the last goes to the end.
  pieces.front().d0 = 0;
  for (size_t i = 0; i < pieces.size(); ++i) pieces[i].n = i + 1 < pieces.size() ? pieces[i + 1].d0 - pieces[i].d0 : -1;
  // The range written, numbered from its first frame.
  std::vector<Piece*> kept;
  for (Piece& p : pieces) {
    int64_t lo = std::max<int64_t>(p.d0, first), hi = p.n < 0 ? last : std::min<int64_t>(p.d0 + p.n - 1, last);
    if (lo > hi) continue;
    p.d0 = lo - first;
    p.n = hi - lo + 1;
    kept.push_back(&p);
  }
  if (kept.empty()) kept.push_back(&pieces.back());  // nothing of the stream in range
  QvtHdr h;
  int kind = st.type;
  if (!h.Alloc(kind)) return r.Fail(h.status);
  for (size_t i = 0; i < kept.size(); ++i) {
    Piece& p = *kept[i];
    std::memcpy(h.p, p.hdr.data(), p.hdr.size());
    QflSubHead* sub = static_cast<QflSubHead*>(h.p);
    sub->FrmCnt = i + 1 == kept.size() ? QflFrmCntAll : int32_t(p.n);
    QflCim* cim = static_cast<QflCim*>(h.p);
    if (p.alg_rule && kind == QflKindCim && sub->HdrID == QflIdCim && cim->DeCodeAlg == 5) cim->DeCodeAlg = r.alg;
    int32_t n = QflWriteHdr(r.dst, s, h.p);
    if (n < 0) return r.Fail(StdStatus(n));
  }
  return true;
}

// The source's VSH block into `m` (its size in *bytes).
StdStatus ReadVsh(QflOpenFile* src, QvtMem& m, int32_t* bytes) {
  int32_t size = uint16_t(src->file->VshSize);
  StdStatus s = m.Alloc(uint32_t(size)) ? 0 : StdErrLog(QflErrNoMem);
  if (s == 0) s = QflSeek(src, 0, 0, QflKindVsh, 0);
  if (s != 0) return s;
  int32_t n = QflReadVsh(src, m.p, size);
  if (n < 0) return StdStatus(n);
  *bytes = n;
  return n == size ? 0 : StdErrLog(QflErrRead);
}

bool MergeVsh(Run& r) {
  if (QflVshBegin() != 0) return r.Fail(StdErrLog(QflErrVshMerge));
  r.merging = true;
  for (QflCmdEntry* c = r.list->head; c; c = c->next) {
    if (!c->src || !r.strms[size_t(c->d.strm)].merge) continue;
    QvtMem block;
    int32_t bytes = 0;
    if (ReadVsh(c->src, block, &bytes) != 0 || QflVshAdd(block.p, bytes, &c->merge) != 0)
      return r.Fail(StdErrLog(QflErrVshMerge));
  }
  if (QflVshEnd(&r.merged_size) != 0) return r.Fail(StdErrLog(QflErrVshMerge));
  return true;
}

// One frame of one stream: the command's data, or a zero-length piece.
bool Frame(Run& r, QflCmdEntry* c, int s, int32_t f, int32_t out, uint8_t* buf) {
  if (QflProgressFn progress = QflProgress()) progress(out, s);
  if (c->cmd == QflCmdEmpty) {
    int32_t n = QflWriteChunk(r.dst, s, out, 0, nullptr);
    return n >= 0 || r.Fail(StdStatus(n));
  }
  if (c->cmd != QflCmdCopy) return r.Fail(StdErrLog(QflErrMemHdr));
  QflOpenFile* src = c->src;
  src->strm_read = 0;  // the frame's data from its first byte
  int32_t frame = c->s.first + (f - c->d.first);
  int32_t n = QflReadData(src, c->s.strm, frame, kPiece, buf);
  if (n < 0) return r.Fail(StdStatus(n));
  if (n == 0) {
    n = QflWriteChunk(r.dst, s, out, 0, nullptr);
    return n >= 0 || r.Fail(StdStatus(n));
  }
  if (r.strms[size_t(s)].merge && QflVshUpdate(buf, n, c->merge) != 0) return r.Fail(StdErrLog(QflErrVshMerge));
  while (n > 0) {
    int32_t put = QflWriteData(r.dst, s, out, n, buf);
    if (put < 0) return r.Fail(StdStatus(put));
    n = QflReadData(src, c->s.strm, frame, kPiece, buf);
    if (n < 0) return r.Fail(StdStatus(n));
  }
  return true;
}

bool Frames(Run& r, int32_t first, int32_t last) {
  QvtMem buf;
  if (!buf.Alloc(kTransfer)) return r.Fail(StdErrLog(QflErrNoMem));
  std::vector<QflCmdEntry*> cur(size_t(r.strm_cnt));
  for (int s = 0; s < r.strm_cnt; ++s) cur[size_t(s)] = r.strms[size_t(s)].first;
  for (int64_t f = first; f <= last; ++f) {
    for (int s = 0; s < r.strm_cnt; ++s) {
      QflCmdEntry*& c = cur[size_t(s)];
      while (SameStream(c, s) && c->d.last < f) c = c->next;
      if (!SameStream(c, s) || c->d.first > f) continue;  // no data of this stream in this frame
      if (!Frame(r, c, s, int32_t(f), int32_t(f - first), buf.p)) return false;
    }
  }
  // Every frame of the range is a frame of the file, also where no stream
  // has data up to its last.
  if (last >= first && r.dst->frm_num < last - first) {
    if (QflProgressFn progress = QflProgress()) progress(last - first, 0);
    int32_t n = QflWriteChunk(r.dst, 0, last - first, 0, nullptr);
    if (n < 0) return r.Fail(StdStatus(n));
  }
  return true;
}

bool WriteVsh(Run& r) {
  QvtMem block;
  int32_t bytes = 0;
  if (r.merging) {
    if (!block.Alloc(uint32_t(r.merged_size))) return r.Fail(StdErrLog(QflErrNoMem));
    bytes = r.merged_size;
    if (QflVshDone(block.p) != 0) return r.Fail(StdErrLog(QflErrVshMerge));
    r.merging = false;
  } else {
    const QflCmdEntry* c = r.list->head;
    while (c && !(c->src && r.strms[size_t(c->d.strm)].type == QflTypeCim && c->src->file->VshSize != 0)) c = c->next;
    if (!c) return true;
    if (StdStatus s = ReadVsh(c->src, block, &bytes); s != 0) return r.Fail(s);
  }
  int32_t n = QflWriteVsh(r.dst, block.p, bytes);
  if (n < 0) return r.Fail(StdStatus(n));
  return n == bytes || r.Fail(StdErrLog(QflErrWrite));
}

bool Write(Run& r, int32_t first, int32_t last) {
  QvtHdr file;
  if (!file.Alloc(QflKindFile)) return r.Fail(file.status);
  const QflCmdEntry* c = r.list->head;
  while (c && !c->src) c = c->next;
  QflSet(file.p, QflFileStrmCnt, int32_t(r.strm_cnt));
  QflSet(file.p, QflFileFrmsPerSec, c ? int32_t(c->src->file->FrmsPerSec) : 30);
  int32_t n = QflWriteHdr(r.dst, 0, file.p);
  if (n < 0) return r.Fail(StdStatus(n));
  r.strms.assign(size_t(r.strm_cnt), Stream{});
  if (!StreamHeaders(r) || !AlgScan(r)) return false;
  for (int s = 0; s < r.strm_cnt; ++s)
    if (!SubHeaders(r, s, first, last)) return false;
  bool merge = false;
  for (const Stream& st : r.strms) merge |= st.merge;
  if (merge && !MergeVsh(r)) return false;
  if (!Frames(r, first, last) || !WriteVsh(r)) return false;
  StdStatus s = QflBuildFrmDir(r.dst);
  return s == 0 || r.Fail(s);
}

}  // namespace

StdStatus QflCmdListExec(const char* name, QflCmdList* list, int32_t first, int32_t last) {
  if (!list || (list->tag == QflTagCmdList && !list->head)) return StdErrLog(QflErrCmdNoList);
  if (list->tag != QflTagCmdList) return StdErrLog(QflErrMemHdr);
  for (const QflCmdEntry* c = list->head; c; c = c->next)
    if (c->tag != QflTagCmdEntry) return StdErrLog(QflErrMemHdr);
  char full[StdPathMax + 1], tmp[StdPathMax + 1];
  if (!QvtNewFileNames(name, full, tmp)) return StdErrLog(QflErrOpen);
  Run r;
  r.list = list;
  r.strm_cnt = list->tail->d.strm + 1;
  StdStatus s = QflOpen(tmp, QflModeCreate, &r.dst);
  if (s != 0) return s;
  if ((s = QflSet(r.dst, 2, kIoBuffer)) != 0) r.Fail(s);
  if (r.result == 0) Write(r, std::max(first, 0), last);
  if ((s = QflClose(r.dst)) != 0) r.Fail(s);
  if (r.merging || QflVshState() != 0) QflVshReset();
  if (r.result == 0) {
    if (int e = DosReplace(tmp, full); e != 0) {
      StdRtlSetDosError(e);
      StdErrLog(StdErrDos);
      r.Fail(StdErrLog(QflErrWrite));
    }
  }
  if (r.result != 0) DosDelete(tmp);
  return r.result;
}
