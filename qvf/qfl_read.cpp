// Reading headers, frame data and the VSH block.
#include <algorithm>
#include <cstring>

#include "qvf/qfl_internal.h"
#include "qvf/std_file.h"

namespace {

// Reads the header at *pos among `count` of `size` bytes from `base`, then
// advances *pos.
StdStatus ReadTable(QflOpenFile* f, int32_t* pos, int32_t base, int32_t count, int32_t size, void* into,
                    int32_t bytes) {
  // The positions are copied from the file header's offsets at open, where zero marks an absent
  // table.
  if (base == 0 || *pos == 0) return QflLog(QflErrAbsent);
  if (size <= 0) return QflLog(QflErrCount);
  int64_t idx = (int64_t(*pos) - base) / size;
  // Division rounds toward zero, so a position just below base would give index 0; the first test
  // catches that. With base 100, size 44 and count 3, position 188 is index 2 and is read, while
  // 232 is index 3 and is refused.
  if (*pos < base || idx >= count) return QflLog(QflErrAbsent);
  // `bytes` is what the caller's structure holds and `size` the step between entries in the file,
  // so the two may differ. A failed read leaves *pos where it was.
  StdStatus s = QflReadAt(f, *pos, into, bytes);
  if (s != 0) return s;
  *pos = QflPos(int64_t(*pos) + size);
  return 0;
}

int32_t ReadSub(QflOpenFile* f, int strm, int kind, void* hdr, int own) {
  if (strm < 0 || strm >= f->file->StrmCnt) return QflLog(QflErrStrmNum);
  QflStrmEntry* e = &f->strms[strm];
  if (e->type != kind) return QflLog(QflErrId);
  if (e->count < 1) return QflLog(QflErrFrmNum);
  if (e->cur >= e->count) return QflLog(QflErrAbsent);
  int32_t at = e->offsets[e->cur];
  QflSubHead head;
  // The first 8 bytes give the HdrID and HdrSize, which decide how much may be read into the
  // caller's header.
  StdStatus s = QflReadAt(f, at, &head, 8);
  if (s != 0) return s;
  // An older, shorter header is read up to its own size; the fields behind
  // it keep what the caller's header holds.
  int size = head.HdrSize > 0 && head.HdrSize < own ? int(head.HdrSize) : own;
  // Either a matching ID or a matching size is enough; the header is refused only when both
  // differ.
  if (head.HdrID != QflHdrIdOf(kind) && head.HdrSize != own) return QflLog(QflErrId);
  // Reads again from the start of the header. With own = 40, a HdrSize of 32 reads 32 bytes and
  // one of 48 reads 40, so the caller's block is not overrun.
  if ((s = QflReadAt(f, at, hdr, size)) != 0) return s;
  e->size_read = int16_t(size);
  e->hdr_size = head.HdrSize;
  // Advances only after a full read, so a failed call can be repeated on the same header.
  ++e->cur;
  return size;
}

}  // namespace

// The kind comes from the caller's memory header, so the header passed in selects what is read;
// `strm` counts only for sub-stream kinds.
int32_t QflReadHdr(QflOpenFile* f, int strm, void* hdr) {
  StdStatus s = QflFileCheck(f, QflModeCreate);
  if (s != 0) return s;
  if (!hdr) return QflLog(QflErrNull);
  QflMemHdr* mem = QflMemOf(hdr);
  if (QflMemCheck(mem) != 0) return QflErrMemHdr;
  int kind = mem->Kind;
  QflFile* fh = f->file;
  if (QflIsSubKind(kind)) return ReadSub(f, strm, kind, hdr, mem->Size);
  switch (kind) {
    case QflKindFile: {
      // One file header: a second read without a seek back is past the last.
      QflFile tmp;
      // The table cases read into a local copy and check it first, so a refused header leaves the
      // caller's untouched. The position has already moved past it by then.
      if ((s = ReadTable(f, &f->pos_file, 12, 1, sizeof tmp, &tmp, sizeof tmp)) != 0) return s;
      if (tmp.HdrVer != 3) return QflLog(QflErrVersion);
      if (tmp.HdrID != QflIdFile && tmp.HdrSize != int16_t(sizeof tmp)) return QflLog(QflErrId);
      std::memcpy(hdr, &tmp, sizeof tmp);
      return sizeof tmp;
    }
    case QflKindStrmGrp: {
      QflStrmGrp tmp;
      s = ReadTable(f, &f->pos_grp, fh->StrmGrpOffset, fh->StrmGrpCnt, int16_t(fh->StrmGrpSize), &tmp, sizeof tmp);
      if (s != 0) return s;
      if (tmp.HdrID != QflIdStrmGrp) return QflLog(QflErrId);
      std::memcpy(hdr, &tmp, sizeof tmp);
      return sizeof tmp;
    }
    case QflKindStrm: {
      QflStrm tmp;
      s = ReadTable(f, &f->pos_strm, fh->StrmOffset, fh->StrmCnt, int16_t(fh->StrmSize), &tmp, sizeof tmp);
      if (s != 0) return s;
      if (tmp.HdrID != QflIdStrm) return QflLog(QflErrId);
      std::memcpy(hdr, &tmp, sizeof tmp);
      return sizeof tmp;
    }
    case QflKindFrm: {
      // The caller's header must be sized for this file's stream count, because the copy below
      // takes mem->Size bytes from f->frm.
      if (mem->Size != QflFrmHdrBytes(fh->StrmCnt)) return QflLog(QflErrCount);
      if (f->frm_hdr_pos >= fh->FrmCnt) return QflLog(QflErrAbsent);
      // This also makes the frame current for data reads, so QflReadNext goes on from it.
      if ((s = QflFrmLoad(f, f->frm_hdr_pos)) != 0) return s;
      std::memcpy(hdr, f->frm, size_t(mem->Size));
      ++f->frm_hdr_pos;
      return mem->Size;
    }
    case QflKindLabel: {
      QflLabel tmp;
      s = ReadTable(f, &f->pos_label, fh->LabelOffset, fh->LabelCnt, int16_t(fh->LabelSize), &tmp, sizeof tmp);
      if (s != 0) return s;
      if (tmp.FrmOffset < fh->FirstFrmOffset) return QflLog(QflErrFrmNum);
      std::memcpy(hdr, &tmp, sizeof tmp);
      return sizeof tmp;
    }
    case QflKindFrmDir: {
      QflFrmDir tmp;
      s = ReadTable(f, &f->pos_dir, fh->FrmDirOffset, fh->FrmCnt, int16_t(fh->FrmDirSize), &tmp, sizeof tmp);
      if (s != 0) return s;
      // The entry keeps its reference-frame bit; the offset below it is checked.
      if (int32_t(uint32_t(tmp.FrmOffset) & QflDirOffsetMask) < fh->FirstFrmOffset) return QflLog(QflErrFrmNum);
      std::memcpy(hdr, &tmp, sizeof tmp);
      return sizeof tmp;
    }
    default:
      return QflLog(QflErrKind);
  }
}

int32_t QflReadChunk(QflOpenFile* f, int strm, int32_t frame, int32_t count, void* buffer) {
  StdStatus s = QflFileCheck(f, QflModeCreate);
  if (s != 0) return s;
  if (!buffer) return QflLog(QflErrNull);
  const QflFile* fh = f->file;
  if (count < 0 || count > QflMaxChunk) return QflLog(QflErrParm);
  if (frame < 0 || frame >= fh->FrmCnt) return QflLog(QflErrAbsent);
  if (strm < 0 || strm >= fh->StrmCnt) return QflLog(QflErrCount);
  // Must come before the offsets are worked out: it sets frm_a and the frame's sizes, and restarts
  // the read state when the frame changes.
  if ((s = QflFrmLoad(f, frame)) != 0) return s;
  int64_t base;
  int32_t size;
  if (uint32_t(fh->Flag) & QflFileNoFrmHdrs) {
    base = f->frm_a;
    for (int i = 0; i < strm; ++i) base += f->strms[i].largest;
    size = f->strms[strm].largest;
  } else {
    base = int64_t(f->frm_a) + int16_t(fh->FrmHdrSize);
    // Streams lie one after another behind the frame header. With frm_a 1000, FrmHdrSize 40 and
    // sizes 300 and 200, stream 1 starts at 1340.
    for (int i = 0; i < strm; ++i) base += int32_t(QflFrmSizes(f->frm)[i]);
    size = QflFrmSizes(f->frm)[strm];
  }
  // Only one read position is kept per frame, so coming back to a stream after reading another
  // starts it again from its first byte.
  if (strm != f->last_strm) f->strm_read = 0;
  f->last_strm = int16_t(strm);
  int32_t left = size - f->strm_read;
  // Cuts the request to what is left: with 450 of 500 bytes read, a count of 100 gives 50, and the
  // next call returns 0.
  int32_t n = std::min(count, left > 0 ? left : 0);
  if (n == 0) return 0;
  if (base + f->strm_read > 0x7FFFFFFF) return QflLog(QflErrSeek);
  if ((s = QflReadAt(f, int32_t(base + f->strm_read), buffer, n)) != 0) return s;
  f->strm_read += n;
  return n;
}

int32_t QflReadData(QflOpenFile* f, int strm, int32_t frame, int32_t count, void* buffer) {
  if (count < 0) return QflLog(QflErrParm);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  // A count of 70000 goes as 32767, 32767 and 4466. The end of the stream's data gives a short
  // total, while a failing piece returns its status in place of the bytes already read.
  while (total < count) {
    int32_t piece = std::min(count - total, QflMaxChunk);
    int32_t got = QflReadChunk(f, strm, frame, piece, out ? out + total : nullptr);
    if (got < 0) return got;
    if (got == 0) break;
    total += got;
  }
  return total;
}

int32_t QflReadNext(QflOpenFile* f, int32_t count, void* buffer) {
  StdStatus s = QflFileCheck(f, QflModeCreate);
  if (s != 0) return s;
  // last_strm is -1 when nothing has been read in the frame, which gives stream 0. In a file of
  // three streams, stream 2 of frame 5 is followed by stream 0 of frame 6.
  int strm = f->last_strm + 1;
  int32_t frame = f->frm_num < 0 ? 0 : f->frm_num;
  if (strm >= f->file->StrmCnt) {
    strm = 0;
    ++frame;
  }
  return QflReadData(f, strm, frame, count, buffer);
}

int32_t QflReadVsh(QflOpenFile* f, void* buffer, int32_t count) {
  StdStatus s = QflFileCheck(f, QflModeCreate);
  if (s != 0) return s;
  if (!buffer) return QflLog(QflErrNull);
  const QflFile* fh = f->file;
  if (fh->VshOffset == 0) return QflLog(QflErrAbsent);
  if (fh->VshOffset < 0) return QflLog(QflErrSeek);
  int32_t end = QflPos(int64_t(fh->VshOffset) + uint16_t(fh->VshSize));
  // A position outside the block restarts at its beginning; one exactly at the end is kept, so
  // further reads return 0.
  if (f->pos_vsh < fh->VshOffset || f->pos_vsh > end) f->pos_vsh = fh->VshOffset;
  int32_t n = std::min(count < 0 ? 0 : count, end - f->pos_vsh);
  if (n == 0) return 0;
  if ((s = QflReadAt(f, f->pos_vsh, buffer, n)) != 0) return s;
  f->pos_vsh += n;
  return n;
}
