// Writing a new file: headers at the end in the caller's order, then the
// frames, the frame directory and the close fix-ups; in an updated file,
// headers overwritten in place.
//
// Writer state (create mode): frame `frm_num` is being written; its header
// stands at frm_a and its data end at frm_b; `last_strm` is the stream
// written last in it. Invariants:
//   1. Frames follow one another without gaps: frame n + 1's header starts
//      at frame n's frm_b; the file ends at frm_b while frames are written.
//   2. The in-memory frame header's checksum always matches its sizes.
//   3. No header is written once the first frame began (it would land
//      between frames). Labels and the VSH block may follow the frames: they
//      are appended at the end, after which no frame data can be added
//      (the file no longer ends at frm_b: 8619h).
//   4. Per stream, `largest` is the largest size of a completed frame and
//      `var_mark` is set exactly when two completed frames differ in size.
//   5. file->FrmSize is frame 0's data total while all completed frames
//      match it (frm_equal), and 0 for good once one does not.
#include <algorithm>
#include <cstring>

#include "qvf/qfl_internal.h"
#include "qvf/std_file.h"

namespace {

bool FramesBegun(const QflOpenFile* f) { return f->frm_num >= 0; }

// The in-memory frame header to disk at frm_a.
StdStatus FlushFrmHdr(QflOpenFile* f) { return QflWriteAt(f, f->frm_a, f->frm, QflFrmHdrBytes(f->file->StrmCnt)); }

// Frame frm_num is complete: its header goes to disk and its sizes are
// compared with the earlier frames' (invariants 4 and 5).
StdStatus Complete(QflOpenFile* f, bool skipped) {
  StdStatus s = FlushFrmHdr(f);
  QflFile* fh = f->file;
  int n = fh->StrmCnt;
  for (int i = 0; i < n; ++i) {
    QflStrmEntry* e = &f->strms[i];
    int32_t size = QflFrmSizes(f->frm)[i];
    if (f->frm_num == 0) {
      e->largest = size;
    } else {
      if (size != e->largest) e->var_mark = QflStrmVarSize;
      e->largest = std::max(e->largest, size);
    }
  }
  if (f->frm_num == 0) {
    fh->FrmSize = f->frm_bytes;
  } else if (skipped || f->frm_bytes != fh->FrmSize) {
    f->frm_equal = 0;
  }
  if (!f->frm_equal) fh->FrmSize = 0;
  return s;
}

// Starts frame frm_num + 1 at the end of the file.
StdStatus Begin(QflOpenFile* f) {
  QflFile* fh = f->file;
  int32_t next = f->frm_num + 1;
  int32_t at, rev;
  if (next == 0) {
    // The first frame: the gap and alignment set before it.
    int32_t gap = f->frm_a, align = f->frm_b;
    int32_t end = QflFileEnd(f);
    int64_t pos = align == 0 ? int64_t(gap) + end : int64_t(gap) + (end / align) * int64_t(align) + align;
    if (pos > 0x7FFFFFFF) return QflLog(QflErrParm);
    at = int32_t(pos);
    static const uint8_t zeros[512] = {0};
    for (int32_t p = end; p < at;) {
      int32_t n = std::min<int32_t>(at - p, sizeof zeros);
      StdStatus s = QflWriteAt(f, p, zeros, n);
      if (s != 0) return s;
      p += n;
    }
    fh->FirstFrmOffset = at;
    rev = at;
  } else {
    at = f->frm_b;
    rev = f->frm_a;
  }
  QflHdrDefaults(QflKindFrm, f->frm, fh->StrmCnt);
  f->frm->FrmNum = next;
  f->frm->RevOffset = rev;
  f->frm->ChkSum = QflFrmCheckSum(f->frm, fh->StrmCnt);
  f->frm_num = next;
  f->frm_a = at;
  f->frm_b = at + QflFrmHdrBytes(fh->StrmCnt);
  f->last_strm = -1;
  f->frm_bytes = 0;
  fh->FrmCnt = fh->FrmCnt + 1;
  return FlushFrmHdr(f);
}

// Moves the writer on to frame `frame`, writing empty frames in between.
StdStatus AdvanceTo(QflOpenFile* f, int32_t frame) {
  bool skipping = false;
  while (f->frm_num < frame) {
    if (FramesBegun(f)) {
      StdStatus s = Complete(f, skipping);
      if (s != 0) return s;
    }
    StdStatus s = Begin(f);
    if (s != 0) return s;
    skipping = f->frm_num < frame;
  }
  if (skipping) f->frm_equal = 0;
  return 0;
}

int32_t WriteInPlace(QflOpenFile* f, int32_t* pos, int32_t base, int32_t count, int32_t size, const void* hdr,
                     int32_t bytes) {
  if (base == 0 || *pos < base || size <= 0 || (int64_t(*pos) - base) / size >= count) return QflLog(QflErrAbsent);
  StdStatus s = QflWriteAt(f, *pos, hdr, bytes);
  if (s != 0) return s;
  *pos = QflPos(int64_t(*pos) + size);
  return bytes;
}

int32_t WriteFile(QflOpenFile* f, const QflFile* in) {
  QflFile* fh = f->file;
  int n = in->StrmCnt;
  if (f->mode == QflModeCreate) {
    if (FramesBegun(f)) return QflLog(QflErrOrder);
    if (n < 0 || n > QflMaxStrms || n < f->strms_written) return QflLog(QflErrCount);
    if (n != fh->StrmCnt || !f->strms) {
      StdStatus s = QflTableSize(f, n);
      if (s != 0) return s;
    }
    fh->StrmCnt = int16_t(n);
    fh->Flag = uint32_t(in->Flag) & ~QflFileNoFrmHdrs;
    fh->FrmHdrSize = int16_t(QflFrmHdrBytes(n));
  } else {
    if (n != fh->StrmCnt) return QflLog(QflErrCount);
    fh->Flag = (uint32_t(in->Flag) & ~QflFileNoFrmHdrs) | (uint32_t(fh->Flag) & QflFileNoFrmHdrs);
  }
  fh->FrmsPerSec = int16_t(in->FrmsPerSec);
  fh->StrmGrpVer = 3;
  fh->StrmVer = 3;
  fh->LabelVer = 3;
  fh->FrmVer = 3;
  fh->FrmDirVer = 3;
  // An update handle puts the update bit on disk as its caller writes it:
  // the file editor clears the mark its open set, so other programs can read
  // the file while it stays open, and raises it around each rewrite.
  StdStatus s = f->mode == QflModeUpdate ? QflWriteAt(f, 12, fh, sizeof *fh) : QflWriteFileHdr(f, false);
  return s != 0 ? s : int32_t(sizeof(QflFile));
}

int32_t WriteStrm(QflOpenFile* f, const QflStrm* in) {
  QflFile* fh = f->file;
  if (f->mode != QflModeCreate)
    return WriteInPlace(f, &f->pos_strm, fh->StrmOffset, fh->StrmCnt, int16_t(fh->StrmSize), in, sizeof *in);
  if (FramesBegun(f)) return QflLog(QflErrOrder);
  if (!f->strms || f->strms_written >= fh->StrmCnt) return QflLog(QflErrCount);
  int32_t at = QflFileEnd(f);
  // Stream headers stand together: nothing may come between two of them.
  if (f->strms_written > 0 && at != fh->StrmOffset + f->strms_written * int32_t(sizeof(QflStrm)))
    return QflLog(QflErrOrder);
  QflStrm copy;
  std::memcpy(&copy, in, sizeof copy);
  StdStatus s = QflWriteAt(f, at, &copy, sizeof copy);
  if (s != 0) return s;
  if (f->strms_written == 0) fh->StrmOffset = at;
  QflStrmEntry* e = &f->strms[f->strms_written++];
  e->type = copy.Type;
  e->largest = 0;
  e->var_mark = 0;
  return sizeof copy;
}

int32_t WriteSub(QflOpenFile* f, int strm, int kind, const void* in, int size) {
  QflFile* fh = f->file;
  int limit = f->mode == QflModeCreate ? f->strms_written : int(fh->StrmCnt);
  if (strm < 0 || strm >= limit) return QflLog(QflErrStrmNum);
  QflStrmEntry* e = &f->strms[strm];
  if (e->type != kind) return QflLog(QflErrId);
  uint8_t buf[sizeof(QflAud)];
  std::memcpy(buf, in, size_t(size));
  QflSubHead* head = reinterpret_cast<QflSubHead*>(buf);
  head->HdrVer = kind == QflKindAud ? 5 : 4;
  if (f->mode != QflModeCreate) {
    if (e->cur >= e->count) return QflLog(QflErrAbsent);
    // The chain on disk stays as it is.
    head->NextHdrOffset = e->cur + 1 < e->count ? e->offsets[e->cur + 1] : 0;
    int bytes = e->size_read > 0 && e->size_read < size ? e->size_read : size;
    StdStatus s = QflWriteAt(f, e->offsets[e->cur], buf, bytes);
    if (s != 0) return s;
    ++e->cur;
    return bytes;
  }
  if (FramesBegun(f)) return QflLog(QflErrOrder);
  int32_t at = QflFileEnd(f);
  head->NextHdrOffset = 0;  // chained at close
  StdStatus s = QflEntryAdd(e, at);
  if (s != 0) return s;
  if ((s = QflWriteAt(f, at, buf, size)) != 0) {
    --e->count;
    return s;
  }
  if (fh->HdrPoolOffset == 0) fh->HdrPoolOffset = at;
  e->id = head->HdrID;
  e->hdr_size = head->HdrSize;
  return size;
}

int32_t WriteLabel(QflOpenFile* f, const QflLabel* in) {
  QflFile* fh = f->file;
  if (f->mode != QflModeCreate)
    return WriteInPlace(f, &f->pos_label, fh->LabelOffset, fh->LabelCnt, int16_t(fh->LabelSize), in, sizeof *in);
  int32_t at = QflFileEnd(f);
  if (fh->LabelCnt > 0 && at != fh->LabelOffset + fh->LabelCnt * int32_t(sizeof(QflLabel))) return QflLog(QflErrOrder);
  StdStatus s = QflWriteAt(f, at, in, sizeof *in);
  if (s != 0) return s;
  if (fh->LabelCnt == 0) fh->LabelOffset = at;
  fh->LabelCnt = fh->LabelCnt + 1;
  return sizeof *in;
}

// The frame header stands at `at`: the reference bit of its directory entry.
StdStatus RefBit(QflOpenFile* f, int32_t at, const QflFrm* frm, bool* ref) {
  const QflFile* fh = f->file;
  int64_t data = int64_t(at) + int16_t(fh->FrmHdrSize);
  *ref = true;
  for (int i = 0; i < fh->StrmCnt; ++i) {
    int32_t size = QflFrmSizes(frm)[i];
    if (f->strms[i].type == QflTypeCim && size > 0) {
      uint8_t head[3] = {0, 0, 0};
      int32_t n = std::min<int32_t>(size, 3);
      StdStatus s = QflReadAt(f, int32_t(data), head, n);
      if (s != 0) return s;
      if (!QflIsRefFrame(head, n)) *ref = false;
    }
    data += size;
  }
  return 0;
}

}  // namespace

int32_t QflWriteHdr(QflOpenFile* f, int strm, const void* hdr) {
  StdStatus s = QflFileCheck(f, QflModeRead);
  if (s != 0) return s;
  if (!hdr) return QflLog(QflErrNull);
  QflMemHdr* mem = QflMemOf(const_cast<void*>(hdr));
  if (QflMemCheck(mem) != 0) return QflErrMemHdr;
  int kind = mem->Kind;
  if (QflIsSubKind(kind)) return WriteSub(f, strm, kind, hdr, mem->Size);
  switch (kind) {
    case QflKindFile:
      return WriteFile(f, static_cast<const QflFile*>(hdr));
    case QflKindStrm:
      return WriteStrm(f, static_cast<const QflStrm*>(hdr));
    case QflKindLabel:
      return WriteLabel(f, static_cast<const QflLabel*>(hdr));
    case QflKindStrmGrp:
      return QflLog(QflErrKind);
    case QflKindFrm:
    case QflKindFrmDir:
      return QflLog(QflErrNotHdr);
    default:
      return QflLog(QflErrKind);
  }
}

int32_t QflWriteChunk(QflOpenFile* f, int strm, int32_t frame, int32_t count, const void* buffer) {
  StdStatus s = QflFileCheck(f, QflModeRead);
  if (s != 0) return s;
  if (f->mode != QflModeCreate) return QflErrNotAtEnd;
  if (FramesBegun(f) && QflFileEnd(f) != f->frm_b) return QflErrNotAtEnd;
  if (!buffer && count > 0) return QflLog(QflErrNull);
  QflFile* fh = f->file;
  if (count < 0 || count > QflMaxChunk || frame < 0) return QflLog(QflErrParm);
  if (!f->strms || strm < 0 || strm >= fh->StrmCnt) return QflLog(QflErrCount);
  if (frame < f->frm_num || (frame == f->frm_num && strm < f->last_strm)) return QflLog(QflErrOrder);
  if (frame > f->frm_num && (s = AdvanceTo(f, frame)) != 0) return s;
  if (count > 0 && (s = QflWriteAt(f, f->frm_b, buffer, count)) != 0) return s;
  Le32s* sizes = QflFrmSizes(f->frm);
  int32_t old = sizes[strm];
  sizes[strm] = old + count;
  f->frm->ChkSum = uint32_t(f->frm->ChkSum) ^ uint32_t(old) ^ uint32_t(old + count);
  f->frm_b += count;
  f->frm_bytes += count;
  f->last_strm = int16_t(strm);
  return count;
}

int32_t QflWriteData(QflOpenFile* f, int strm, int32_t frame, int32_t count, const void* buffer) {
  if (count < 0) return QflLog(QflErrParm);
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  int32_t total = 0;
  do {
    int32_t piece = std::min(count - total, QflMaxChunk);
    int32_t put = QflWriteChunk(f, strm, frame, piece, in ? in + total : nullptr);
    if (put < 0) return put;
    if (put == 0) break;
    total += put;
  } while (total < count);
  return total;
}

int32_t QflWriteNext(QflOpenFile* f, int32_t count, const void* buffer) {
  StdStatus s = QflFileCheck(f, QflModeRead);
  if (s != 0) return s;
  int strm = f->last_strm + 1;
  int32_t frame = f->frm_num < 0 ? 0 : f->frm_num;
  if (strm >= f->file->StrmCnt) {
    strm = 0;
    ++frame;
  }
  return QflWriteData(f, strm, frame, count, buffer);
}

int32_t QflWriteVsh(QflOpenFile* f, const void* buffer, int32_t count) {
  StdStatus s = QflFileCheck(f, QflModeRead);
  if (s != 0) return s;
  if (!buffer || count < 0) return QflLog(count < 0 ? QflErrParm : QflErrNull);
  QflFile* fh = f->file;
  if (f->mode != QflModeCreate) return QflErrNotAtEnd;
  int32_t at = QflFileEnd(f);
  if (fh->VshOffset != 0 && fh->VshOffset + int32_t(uint16_t(fh->VshSize)) != at) return QflErrNotAtEnd;
  if (int32_t(uint16_t(fh->VshSize)) + count > 0xFFFF) return QflLog(QflErrParm);
  if ((s = QflWriteAt(f, at, buffer, count)) != 0) return s;
  if (fh->VshOffset == 0) fh->VshOffset = at;
  fh->VshSize = uint16_t(uint16_t(fh->VshSize) + count);
  return count;
}

StdStatus QflBuildFrmDir(QflOpenFile* f) {
  StdStatus s = QflFileCheck(f, QflModeRead);
  if (s != 0) return s;
  QflFile* fh = f->file;
  int32_t end = QflFileEnd(f);
  if (fh->FrmCnt <= 0 || fh->FirstFrmOffset == 0) return QflLog(QflErrAbsent);
  if (f->mode == QflModeCreate) {
    // Labels or the VSH block may stand between the frames and the directory.
    if (f->dir_built || end < f->frm_b) return QflErrNotAtEnd;
    if ((s = FlushFrmHdr(f)) != 0) return s;
  } else {
    if (uint32_t(fh->Flag) & QflFileNoFrmHdrs) return QflLog(QflErrParm);
    if (fh->FrmDirOffset != 0 || fh->EndOfFrmsOffset != end) return QflErrNotAtEnd;
  }
  int n_strm = fh->StrmCnt;
  int32_t hdr_bytes = QflFrmHdrBytes(n_strm);
  void* frm_mem = nullptr;
  if (QflHdrAlloc(&frm_mem, QflKindFrm, n_strm) < 0) return QflErrNoMem;
  QflFrm* frm = static_cast<QflFrm*>(frm_mem);
  int32_t dir_at = end;
  int32_t at = fh->FirstFrmOffset;
  Le32 batch[1000];
  int in_batch = 0;
  int32_t written = 0;
  for (int32_t n = 0; n < fh->FrmCnt && s == 0; ++n) {
    if (at > dir_at - hdr_bytes) {
      s = QflLog(QflErrRead);
      break;
    }
    if ((s = QflReadAt(f, at, frm, hdr_bytes)) != 0) break;
    bool ref = true;
    if ((s = RefBit(f, at, frm, &ref)) != 0) break;
    batch[in_batch++] = uint32_t(at) | (ref ? QflDirRefBit : 0);
    int64_t next = int64_t(at) + int16_t(fh->FrmHdrSize) + QflFrmDataTotal(frm, n_strm);
    if (next > dir_at || next <= at) {
      if (n + 1 < fh->FrmCnt) s = QflLog(QflErrRead);
    }
    at = int32_t(std::min<int64_t>(next, dir_at));
    if (in_batch == 1000 || n + 1 == fh->FrmCnt) {
      s = s != 0 ? s : QflWriteAt(f, dir_at + written * 4, batch, in_batch * 4);
      written += in_batch;
      in_batch = 0;
    }
  }
  QflHdrFree(frm);
  if (s != 0) return s;
  fh->FrmDirOffset = dir_at;
  fh->FrmDirSize = 4;
  f->dir_built = 1;
  f->pos_dir = dir_at;
  return 0;
}

StdStatus QflWriteFinish(QflOpenFile* f) {
  QflFile* fh = f->file;
  StdStatus result = 0;
  auto keep = [&result](StdStatus s) {
    if (s != 0 && result == 0) result = s;
  };
  if (FramesBegun(f)) {
    // The last frame is compared like every other, so an unequal last frame
    // cannot leave a FrmSize that claims equal frames.
    keep(Complete(f, false));
    fh->EndOfFrmsOffset = f->frm_b;
    if (fh->FrmSize != 0) fh->FrmSize = fh->FrmSize + int16_t(fh->FrmHdrSize);
  }
  for (int i = 0; i < f->strms_written; ++i) {
    QflStrmEntry* e = &f->strms[i];
    QflStrm s;
    int32_t at = fh->StrmOffset + i * int32_t(sizeof(QflStrm));
    StdStatus st = QflReadAt(f, at, &s, sizeof s);
    if (st != 0) {
      keep(st);
      continue;
    }
    s.HdrCnt = e->count;
    s.FirstHdrOffset = e->count > 0 ? e->offsets[0] : 0;
    s.FrmSize = e->largest;
    uint32_t flag = s.Flag;
    if (e->largest == 0) {
      flag |= QflStrmNoData;
    } else {
      flag &= ~QflStrmNoData;
      flag = e->var_mark ? (flag | QflStrmVarSize) : (flag & ~QflStrmVarSize);
    }
    s.Flag = flag;
    keep(QflWriteAt(f, at, &s, sizeof s));
    for (int k = 0; k < e->count; ++k) {
      Le32s next;
      next = k + 1 < e->count ? e->offsets[k + 1] : 0;
      keep(QflWriteAt(f, e->offsets[k] + 100, &next, 4));
    }
  }
  if (FramesBegun(f)) {
    // Frame 0's RevOffset pointed at itself while writing; it becomes 0.
    int n = fh->StrmCnt;
    void* mem = nullptr;
    if (QflHdrAlloc(&mem, QflKindFrm, n) < 0) {
      keep(QflErrNoMem);
    } else {
      QflFrm* f0 = static_cast<QflFrm*>(mem);
      StdStatus st = QflReadAt(f, fh->FirstFrmOffset, f0, QflFrmHdrBytes(n));
      if (st == 0) {
        f0->ChkSum = uint32_t(f0->ChkSum) ^ uint32_t(int32_t(f0->RevOffset));
        f0->RevOffset = 0;
        st = QflWriteAt(f, fh->FirstFrmOffset, f0, QflFrmHdrBytes(n));
      }
      keep(st);
      QflHdrFree(mem);
    }
  }
  return result;
}
