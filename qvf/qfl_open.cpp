// Opening and closing QVF files.
//
// State of a handle: open (tag "FILE") from a successful QflOpen to
// QflClose; the tag becomes B9B6B3BAh when it closes or an open fails, and
// its block is freed.
// Invariants of an open handle:
//   1. `file` and `frm` are live headers (kinds 9 and 12); `frm` is sized
//      for file->StrmCnt streams, `strms` has file->StrmCnt entries (both
//      null in a new file until its file header is written).
//   2. Reading: frame `frm_num` is in `frm`, its header at frm_a, and the
//      next frame's header at frm_b.
//   3. While the handle is open for create, the file on disk has the update
//      flag (QflFileUpdating) set; close clears it. An update open sets it
//      too, and from then on a write of the file header puts it on disk as
//      the caller's header has it; close clears it.
//   4. Every count, size and offset read from a file is bounded before it
//      sizes a block or a walk (QflMaxStrms, QflMaxSubHdrs, the file size):
//      a file opens only when its size can hold every count its header
//      gives.
#include <cstring>

#include "qvf/qfl_internal.h"
#include "qvf/rtx.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/std_mem.h"

StdStatus QflReadAt(QflOpenFile* f, int32_t pos, void* buf, int32_t n) {
  if (pos < 0 || StdSeek(f->fh, pos, 0) != pos) return QflLog(QflErrSeek);
  if (StdRead(f->fh, buf, uint32_t(n)) != n) return QflLog(QflErrRead);
  return 0;
}

StdStatus QflWriteAt(QflOpenFile* f, int32_t pos, const void* buf, int32_t n) {
  if (pos < 0 || StdSeek(f->fh, pos, 0) != pos) return QflLog(QflErrSeek);
  if (StdWrite(f->fh, buf, uint32_t(n)) != n) return QflLog(QflErrWrite);
  return 0;
}

int32_t QflFileEnd(QflOpenFile* f) {
  int32_t size = 0;
  StdFileGet(f->fh, 2, &size);
  return size;
}

StdStatus QflWriteFileHdr(QflOpenFile* f, bool closing) {
  QflFile copy;
  std::memcpy(&copy, f->file, sizeof copy);
  uint32_t flag = copy.Flag;
  copy.Flag = closing ? (flag & ~QflFileUpdating) : (flag | QflFileUpdating);
  return QflWriteAt(f, 12, &copy, sizeof copy);
}

int32_t QflFrmDataTotal(const QflFrm* frm, int strm_cnt) {
  int64_t sum = 0;
  for (int i = 0; i < strm_cnt; ++i) sum += int32_t(QflFrmSizes(frm)[i]);
  return QflPos(sum);
}

StdStatus QflEntryAdd(QflStrmEntry* e, int32_t offset) {
  if (e->count >= e->capacity || !e->offsets) {
    int cap = e->offsets ? e->capacity * 2 : 1;
    if (cap > QflMaxSubHdrs) {
      if (e->count >= QflMaxSubHdrs) return QflLog(QflErrTooMany);
      cap = QflMaxSubHdrs;
    }
    int32_t* grown = static_cast<int32_t*>(StdFarAlloc(uint32_t(cap) * sizeof(int32_t)));
    if (!grown) return QflLog(QflErrNoMem);
    if (e->offsets) std::memcpy(grown, e->offsets, size_t(e->count) * sizeof(int32_t));
    StdFarFree(e->offsets);
    e->offsets = grown;
    e->capacity = int16_t(cap);
  }
  e->offsets[e->count++] = offset;
  return 0;
}

StdStatus QflTableSize(QflOpenFile* f, int strm_cnt) {
  uint16_t bytes = uint16_t(sizeof(QflStrmEntry) * (strm_cnt > 0 ? strm_cnt : 1));
  QflStrmEntry* table = static_cast<QflStrmEntry*>(StdMemAlloc(bytes));
  void* frm = nullptr;
  if (!table || QflHdrAlloc(&frm, QflKindFrm, strm_cnt) < 0) {
    if (table) StdMemFree(table);
    return QflLog(QflErrNoMem);
  }
  int keep = f->strms_written < strm_cnt ? f->strms_written : strm_cnt;
  for (int i = 0; i < strm_cnt; ++i) table[i].type = -1;
  if (f->strms) {
    std::memcpy(table, f->strms, sizeof(QflStrmEntry) * size_t(keep));
    StdMemFree(f->strms);
  }
  f->strms = table;
  if (f->frm) {
    // A new frame header keeps the frame number of the old one.
    static_cast<QflFrm*>(frm)->FrmNum = int32_t(f->frm->FrmNum);
    QflHdrFree(f->frm);
  }
  f->frm = static_cast<QflFrm*>(frm);
  return 0;
}

void QflFreeAll(QflOpenFile* f) {
  if (f->strms) {
    int n = f->file ? int16_t(f->file->StrmCnt) : 0;
    if (n > QflMaxStrms || n < 0) n = 0;
    for (int i = 0; i < n; ++i) StdFarFree(f->strms[i].offsets);
    StdMemFree(f->strms);
  }
  if (f->frm) QflHdrFree(f->frm);
  if (f->file) QflHdrFree(f->file);
  f->tag = QflTagFileClosed;
  StdMemFree(f);
}

namespace {

// The file's I/O buffer at 32 KB, halving while the support layer refuses.
bool BigBuffer(QflOpenFile* f) {
  int16_t saved = 0;
  StdErrGet(1, 0, &saved);
  for (int32_t size = 0x8000; size >= 512; size /= 2) {
    int32_t got = 0;
    if (StdFileSet(f->fh, 0, size) == StdOk && StdFileGet(f->fh, 0, &got) == StdOk && got == size) {
      StdErrSet(3, saved);
      return true;
    }
  }
  StdErrSet(3, saved);
  return false;
}

StdStatus ReadStreams(QflOpenFile* f) {
  QflFile* fh = f->file;
  int n = fh->StrmCnt;
  int32_t end = QflFileEnd(f);
  for (int i = 0; i < n; ++i) {
    QflStrm s;
    int32_t at = fh->StrmOffset + i * int32_t(int16_t(fh->StrmSize));
    StdStatus st = QflReadAt(f, at, &s, sizeof s);
    if (st != 0) return st;
    if (s.HdrID != QflIdStrm) return QflLog(QflErrId);
    QflStrmEntry* e = &f->strms[i];
    e->type = s.Type;
    e->largest = s.FrmSize;
    e->var_mark = uint8_t(uint32_t(s.Flag) & QflStrmVarSize);
    int hdr_cnt = s.HdrCnt;
    if (hdr_cnt < 0) return QflLog(QflErrCount);
    int kind_size = QflIsSubKind(e->type) ? QflHdrSizeOf(e->type, 0) : int(sizeof(QflSubHead));
    int32_t off = s.FirstHdrOffset;
    for (int k = 0; k < hdr_cnt; ++k) {
      if (off == 0) return QflLog(QflErrCount);
      if (off < 0 || off > end - 8) return QflLog(QflErrSeek);
      QflSubHead head;
      std::memset(&head, 0, sizeof head);
      if ((st = QflReadAt(f, off, &head, 8)) != 0) return st;
      // Read up to the smaller of its HdrSize and the kind's size; the head
      // (with the chain) is all the walk needs.
      int size = head.HdrSize > 0 && head.HdrSize < kind_size ? int(head.HdrSize) : kind_size;
      int head_bytes = size < int(sizeof head) ? size : int(sizeof head);
      if (off > end - size) return QflLog(QflErrRead);
      if ((st = QflReadAt(f, off, &head, head_bytes)) != 0) return st;
      if ((st = QflEntryAdd(e, off)) != 0) return st;
      e->id = head.HdrID;
      e->hdr_size = head.HdrSize;
      e->size_read = int16_t(size);
      off = head_bytes >= int(sizeof head) ? int32_t(head.NextHdrOffset) : 0;
    }
  }
  return 0;
}

// Every count the file header gives must fit in the file: the frames (each
// at least its frame header, or FrmSize bytes without headers), and the
// label, stream-group and VSH tables where they are present. A count the
// file cannot hold is damage (8609h), so no walk over it runs away.
StdStatus CheckCounts(const QflFile* fh, int strm_cnt, int32_t end) {
  int64_t room = int64_t(end) - fh->FirstFrmOffset;
  if (fh->FrmCnt > 0) {
    int64_t each = QflFrmHdrBytes(strm_cnt);
    if (uint32_t(fh->Flag) & QflFileNoFrmHdrs) {
      if (fh->FrmSize <= 0) return QflLog(QflErrCount);
      each = fh->FrmSize;
    }
    if (int64_t(fh->FrmCnt) * each > room) return QflLog(QflErrRead);
  }
  struct Table {
    int32_t offset;
    int64_t count, size, entry;
  } tables[] = {{fh->LabelOffset, fh->LabelCnt, int16_t(fh->LabelSize), int64_t(sizeof(QflLabel))},
                {fh->StrmGrpOffset, fh->StrmGrpCnt, int16_t(fh->StrmGrpSize), int64_t(sizeof(QflStrmGrp))},
                {fh->VshOffset, 1, 1, uint16_t(fh->VshSize)}};
  for (const Table& t : tables) {
    if (t.offset == 0 || t.count <= 0) continue;
    if (t.size <= 0) return QflLog(QflErrCount);
    if (t.offset < 0 || t.offset + (t.count - 1) * t.size + t.entry > end) return QflLog(QflErrRead);
  }
  return 0;
}

StdStatus OpenExisting(QflOpenFile* f) {
  if (!BigBuffer(f)) {
    RtxPrintf("QflOpen RDONLY - I/O size = %ld ", 512L);
    return QflLog(QflErrNoMem);
  }
  QvfStdHdr std_hdr;
  if (StdSeek(f->fh, 0, 0) != 0 || StdRead(f->fh, &std_hdr, sizeof std_hdr) != int32_t(sizeof std_hdr) ||
      std_hdr.ID != QflIdStd || std_hdr.Version > 1)
    return StdErrLog(StdErrStdHdr);
  QflFile* fh = f->file;
  if (StdRead(f->fh, fh, sizeof(QflFile)) != int32_t(sizeof(QflFile)) || fh->HdrVer != 3) return QflLog(QflErrVersion);
  if (fh->HdrID != QflIdFile && fh->HdrSize != int16_t(sizeof(QflFile))) return QflLog(QflErrId);
  if (uint32_t(fh->Flag) & QflFileUpdating) return QflLog(QflErrUpdating);
  // Bounds of what the file claims before anything is sized by it.
  int32_t end = QflFileEnd(f);
  int n = fh->StrmCnt;
  if (n < 0 || n > QflMaxStrms || fh->FrmCnt < 0 || fh->LabelCnt < 0 || fh->StrmGrpCnt < 0) return QflLog(QflErrCount);
  if (n > 0 && (fh->StrmOffset <= 0 || fh->StrmSize <= 0)) return QflLog(QflErrCount);
  if (n > 0 && int64_t(fh->StrmOffset) + int64_t(n - 1) * int16_t(fh->StrmSize) + 44 > end) return QflLog(QflErrRead);
  StdStatus s = CheckCounts(fh, n, end);
  if (s != 0) return s;
  s = QflTableSize(f, n);
  if (s != 0) return s;
  f->strms_written = int16_t(n);
  if (uint32_t(fh->Flag) & QflFileNoFrmHdrs) {
    f->frm->FrmNum = 0;
    f->frm_num = 0;
    f->frm_a = fh->FirstFrmOffset;
    f->frm_b = QflPos(int64_t(fh->FirstFrmOffset) + fh->FrmSize);
  } else {
    if (fh->FirstFrmOffset == 0) return QflLog(QflErrAbsent);
    if ((s = QflFrmReadHdr(f, fh->FirstFrmOffset, 0, f->frm)) != 0) return s;
    f->frm_num = 0;
    f->frm_a = fh->FirstFrmOffset;
    f->frm_b = QflPos(int64_t(fh->FirstFrmOffset) + int16_t(fh->FrmHdrSize) + QflFrmDataTotal(f->frm, n));
  }
  if ((s = ReadStreams(f)) != 0) return s;
  f->pos_grp = fh->StrmGrpOffset;
  f->pos_strm = fh->StrmOffset;
  f->pos_label = fh->LabelOffset;
  f->pos_dir = fh->FrmDirOffset;
  f->pos_vsh = fh->VshOffset;
  // Only a file that passed every check is marked as being updated, so a
  // refused update open leaves the file as it was.
  if (f->mode == QflModeUpdate) {
    s = QflWriteFileHdr(f, false);
    if (s == 0 && StdFileFlush(f->fh) != StdOk) s = QflLog(QflErrWrite);
    if (s != 0) return s;
  }
  return 0;
}

StdStatus CreateNew(QflOpenFile* f) {
  QvfStdHdr std_hdr;
  std_hdr.ID = QflIdStd;
  std_hdr.Size = 12;
  std_hdr.Version = 1;
  std_hdr.Reserved = 0;
  StdStatus s = QflWriteAt(f, 0, &std_hdr, sizeof std_hdr);
  if (s == 0) s = QflWriteFileHdr(f, false);
  if (s == 0 && StdSeek(f->fh, 12, 0) != 12) s = QflLog(QflErrSeek);
  f->frm_num = -1;
  f->frm_a = 0;  // frame gap
  f->frm_b = 0;  // frame alignment
  return s;
}

}  // namespace

StdStatus QflOpen(const char* name, int mode, QflOpenFile** out) {
  if (!out || !name) return QflLog(QflErrNull);
  *out = nullptr;
  int flags;
  switch (mode) {
    case QflModeRead:
      flags = StdORdOnly | StdOBinary;
      break;
    case QflModeCreate:
      flags = StdORdWr | StdOCreat | StdOTrunc | StdOBinary;
      break;
    case QflModeUpdate:
      flags = StdORdWr | StdOBinary;
      break;
    default:
      return QflLog(QflErrMode);
  }
  int fh = StdOpenPath(name, flags, "qvf", "VQF", nullptr, StdSRead | StdSWrite);
  if (fh < 0) return QflLog(QflErrOpen);
  QflOpenFile* f = static_cast<QflOpenFile*>(StdMemAlloc(sizeof(QflOpenFile)));
  void* file = nullptr;
  if (!f || QflHdrAlloc(&file, QflKindFile, 0) < 0) {
    if (f) StdMemFree(f);
    StdClose(fh);
    return QflLog(QflErrNoMem);
  }
  f->tag = QflTagFile;
  f->fh = int16_t(fh);
  f->mode = int16_t(mode);
  f->file = static_cast<QflFile*>(file);
  f->pos_file = 12;
  f->last_strm = -1;
  f->frm_equal = 1;
  StdStatus s = mode == QflModeCreate ? CreateNew(f) : OpenExisting(f);
  if (s != 0) {
    StdClose(fh);
    QflFreeAll(f);
    return s;
  }
  *out = f;
  return 0;
}

StdStatus QflClose(QflOpenFile* f) {
  StdStatus check = QflFileCheck(f, -1);
  if (check != 0) return check;
  StdStatus result = 0;
  if (f->mode == QflModeCreate) result = QflWriteFinish(f);
  if (f->mode != QflModeRead) {
    StdStatus s = QflWriteFileHdr(f, true);
    if (s != 0) result = s;
  }
  if (StdClose(f->fh) != StdOk) result = QflLog(QflErrClose);
  QflFreeAll(f);
  return result;
}
