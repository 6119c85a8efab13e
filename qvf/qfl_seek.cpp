// Positioning: headers by kind and number, frames by walking their headers
// or through the frame directory.
#include <cstring>

#include "qvf/qfl_internal.h"
#include "qvf/std_file.h"

// Reads the header at `at` into `into` and accepts it only as frame `expected`. The checksum is
// tested before the frame number, so a damaged header gives QflErrChkSum and an intact header of
// another frame gives QflErrFrmNum. `into` is filled before these tests, so its contents count
// only when the result is 0.
StdStatus QflFrmReadHdr(QflOpenFile* f, int32_t at, int32_t expected, QflFrm* into) {
  const QflFile* fh = f->file;
  int n = fh->StrmCnt;
  int32_t size = QflFrmHdrBytes(n);
  int32_t end = QflFileEnd(f);
  if (at < fh->FirstFrmOffset || at > end - size) return QflLog(QflErrFrmNum);
  StdStatus s = QflReadAt(f, at, into, size);
  if (s != 0) return s;
  if (QflFrmCheckSum(into, n) != uint32_t(into->ChkSum)) return QflLog(QflErrChkSum);
  if (into->FrmNum != expected) return QflLog(QflErrFrmNum);
  // The sum runs in 64 bits because a single size may be as large as 0x7FFFFFFF; in 32 bits it
  // could wrap and pass the test against the file end.
  int64_t data_end = int64_t(at) + int16_t(fh->FrmHdrSize);
  for (int i = 0; i < n; ++i) {
    int32_t sz = QflFrmSizes(into)[i];
    if (sz < 0) return QflLog(QflErrRead);
    data_end += sz;
  }
  if (data_end > end) return QflLog(QflErrRead);
  return 0;
}

namespace {

// Makes the header at `at` (frame n, already read into f->frm) current.
void Current(QflOpenFile* f, int32_t n, int32_t at) {
  f->frm_num = n;
  f->frm_a = at;
  // The data end is also where the next frame's header starts, and the forward walk in QflFrmLoad
  // reads there.
  f->frm_b = QflPos(int64_t(at) + int16_t(f->file->FrmHdrSize) + QflFrmDataTotal(f->frm, f->file->StrmCnt));
  f->strm_read = 0;
  f->last_strm = -1;
}

// The offset of frame n through the directory. The I/O buffer drops to its
// least size for the single entry and is always put back.
StdStatus DirLookup(QflOpenFile* f, int32_t n, int32_t* at) {
  int32_t saved = 0;
  StdFileGet(f->fh, 0, &saved);
  StdFileSet(f->fh, 0, StdBufMin);
  Le32 entry;
  int64_t pos = int64_t(f->file->FrmDirOffset) + int64_t(n) * int16_t(f->file->FrmDirSize);
  StdStatus s = pos > 0x7FFFFFFF ? QflLog(QflErrSeek) : QflReadAt(f, int32_t(pos), &entry, 4);
  StdFileSet(f->fh, 0, saved);
  if (s != 0) return s;
  *at = int32_t(uint32_t(entry) & QflDirOffsetMask);
  return 0;
}

}  // namespace

StdStatus QflFrmLoad(QflOpenFile* f, int32_t n) {
  const QflFile* fh = f->file;
  if (n < 0 || n >= fh->FrmCnt) return QflLog(QflErrAbsent);
  if (n == f->frm_num) return 0;
  // Without frame headers the frames lie at equal distances: with FirstFrmOffset 2000 and FrmSize
  // 500, frame 3 runs from 3500 to 4000. Nothing is read from the file, and of the header in
  // memory only FrmNum changes.
  if (uint32_t(fh->Flag) & QflFileNoFrmHdrs) {
    int64_t at = int64_t(fh->FirstFrmOffset) + int64_t(n) * fh->FrmSize;
    if (at > 0x7FFFFFFF) return QflLog(QflErrSeek);
    f->frm->FrmNum = n;
    f->frm_num = n;
    f->frm_a = int32_t(at);
    f->frm_b = QflPos(at + fh->FrmSize);
    f->strm_read = 0;
    f->last_strm = -1;
    return 0;
  }
  StdStatus s;
  // Walking to a neighbour costs one header read, while the directory needs its entry read as
  // well. From frm_num -1, frame 0 counts as a neighbour and is read at frm_b, so frm_b must then
  // already hold the first frame's offset.
  bool near = n == f->frm_num + 1 || n == f->frm_num - 1;
  if (fh->FrmDirOffset != 0 && !near) {
    int32_t at = 0;
    if ((s = DirLookup(f, n, &at)) != 0) return s;
    if ((s = QflFrmReadHdr(f, at, n, f->frm)) != 0) return s;
    Current(f, n, at);
    return 0;
  }
  // Walk the headers from the current frame. Each step moves one frame, so
  // a walk ends after at most FrmCnt reads.
  while (f->frm_num < n) {
    int32_t at = f->frm_b;
    if ((s = QflFrmReadHdr(f, at, f->frm_num + 1, f->frm)) != 0) return s;
    Current(f, f->frm_num + 1, at);
  }
  while (f->frm_num > n) {
    // Taken from the current header before the next read replaces it. The previous frame must
    // start lower in the file, so a link to itself or forwards ends the walk with an error.
    int32_t at = f->frm->RevOffset;
    if (at >= f->frm_a) return QflLog(QflErrFrmNum);
    if ((s = QflFrmReadHdr(f, at, f->frm_num - 1, f->frm)) != 0) return s;
    Current(f, f->frm_num - 1, at);
  }
  return 0;
}

StdStatus QflSeek(QflOpenFile* f, int strm, int32_t n, int kind, int whence) {
  StdStatus s = QflFileCheck(f, QflModeCreate);
  if (s != 0) return s;
  if (whence < 0 || whence > 2) return QflLog(QflErrWhence);
  const QflFile* fh = f->file;
  if (QflIsSubKind(kind)) {
    if (strm < 0 || strm >= fh->StrmCnt) return QflLog(QflErrStrmNum);
    QflStrmEntry* e = &f->strms[strm];
    if (e->type != kind) return QflLog(QflErrId);
    if (n < 0) return QflLog(QflErrParm);
    if (e->count < 1) return QflLog(QflErrFrmNum);
    if (whence == 2) return QflLog(QflErrWhence);
    // WriteSub can leave cur equal to count; a relative seek by 0 then gives QflErrAbsent.
    int64_t idx = whence == 0 ? n : int64_t(e->cur) + n;
    if (idx >= e->count) return QflLog(QflErrAbsent);
    e->cur = int16_t(idx);
    return 0;
  }
  if (kind == QflKindFrm) {
    if (whence != 0) return QflLog(QflErrWhence);
    if (fh->FrmCnt <= 0 || fh->FirstFrmOffset == 0 || n < 0 || n >= fh->FrmCnt) return QflLog(QflErrAbsent);
    if ((s = QflFrmLoad(f, n)) != 0) return s;
    f->frm_hdr_pos = n;
    // QflFrmLoad returns early when frame n is already current and leaves strm_read alone, so it
    // is cleared here too.
    f->strm_read = 0;
    return 0;
  }
  int32_t base, count, size;
  int32_t* pos;
  switch (kind) {
    case QflKindFile:
      base = 12, count = 1, size = sizeof(QflFile), pos = &f->pos_file;
      break;
    case QflKindStrmGrp:
      base = fh->StrmGrpOffset, count = fh->StrmGrpCnt, size = int16_t(fh->StrmGrpSize), pos = &f->pos_grp;
      break;
    case QflKindStrm:
      base = fh->StrmOffset, count = fh->StrmCnt, size = int16_t(fh->StrmSize), pos = &f->pos_strm;
      break;
    case QflKindLabel:
      base = fh->LabelOffset, count = fh->LabelCnt, size = int16_t(fh->LabelSize), pos = &f->pos_label;
      break;
    case QflKindFrmDir:
      base = fh->FrmDirOffset, count = fh->FrmCnt, size = int16_t(fh->FrmDirSize), pos = &f->pos_dir;
      break;
    case QflKindVsh:
      // VshSize is taken as unsigned, since a block of 40000 bytes would come out negative as
      // int16_t.
      base = fh->VshOffset, count = 1, size = uint16_t(fh->VshSize), pos = &f->pos_vsh;
      break;
    default:
      return QflLog(QflErrKind);
  }
  if (base == 0) return QflLog(QflErrAbsent);
  if (size <= 0 && kind != QflKindVsh) return QflLog(QflErrCount);
  int64_t cur = size > 0 ? (int64_t(*pos) - base) / size : 0;
  // From the end, n is subtracted from the count: with 5 labels, n = 1 selects index 4, the last,
  // while n = 0 gives 5 and is rejected.
  int64_t idx = whence == 0 ? n : whence == 1 ? cur + n : int64_t(count) - n;
  if (idx < 0 || idx >= count) return QflLog(QflErrAbsent);
  int64_t at = int64_t(base) + idx * size;
  if (at > 0x7FFFFFFF) return QflLog(QflErrSeek);
  *pos = int32_t(at);
  return 0;
}
