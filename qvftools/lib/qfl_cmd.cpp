// Edit-command lists: creation, validation, insertion in order, deletion
// and the print (the writer is qfl_cmd_exec.cpp).
#include "qvftools/lib/qfl_cmd.h"

#include <cstring>

#include "qvf/std_err.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qvt_glue.h"

namespace {

// One pointer serves every writer run: Frame and Frames in qfl_cmd_exec.cpp fetch it through
// QflProgress at each report, and null means no reports.
QflProgressFn g_progress = nullptr;

StdStatus CheckList(const QflCmdList* list) {
  if (!list) return StdErrLog(QflErrCmdNoList);
  if (list->tag != QflTagCmdList) return StdErrLog(QflErrMemHdr);
  return 0;
}

// Shared by QflCmdListFree and QflCmdListClear. The list block itself stays allocated, with the
// same field values that QflCmdListNew gives it.
StdStatus FreeEntries(QflCmdList* list) {
  StdStatus s = CheckList(list);
  if (s != 0) return s;
  // All tags are checked before the first free, so a bad entry returns 8604h with the list still
  // whole instead of half released.
  for (const QflCmdEntry* e = list->head; e; e = e->next)
    if (e->tag != QflTagCmdEntry) return StdErrLog(QflErrMemHdr);
  for (QflCmdEntry* e = list->head; e;) {
    // The link is read before StdMemFree, because the entry may not be touched afterwards.
    QflCmdEntry* next = e->next;
    e->tag = QflTagCmdEntryFreed;
    StdMemFree(e);
    e = next;
  }
  list->head = list->tail = nullptr;
  list->first = -1;
  list->last = 0;
  return 0;
}

bool Same(const QflCmdTriple& a, const QflCmdTriple& b) {
  return a.strm == b.strm && a.first == b.first && a.last == b.last;
}

// The warnings of a copy: 0 or QflWarnCmdInvalid (logged), or an error.
StdStatus Warnings(QflOpenFile* src, const QflCmdTriple& s) {
  // QflCmdCheck must have passed first: it bounds s.strm, which indexes strms here without a
  // further test.
  int type = src->strms[s.strm].type;
  if (type == QflTypeAudio) {
    void* hdr = nullptr;
    if (QflHdrAlloc(&hdr, QflKindAud, 0) < 0) return StdErrLog(QflErrMemHdr);
    bool read = QflSeek(src, s.strm, 0, QflKindAud, 0) == 0 && QflReadHdr(src, s.strm, hdr) > 0;
    const char* alg = static_cast<QflAud*>(hdr)->Alg;
    // Only the first 7 characters count, so a longer name that begins with either text is accepted
    // too.
    bool known = std::strncmp(alg, "adpcm4e", 7) == 0 || std::strncmp(alg, "adpcm4s", 7) == 0;
    QflHdrFree(hdr);
    if (!read) return StdErrLog(QflErrMemHdr);
    if (!known && s.first != 0) return StdErrLog(QflWarnCmdInvalid);
  } else if (type == QflTypeCim) {
    if (QflSeek(src, 0, s.first, QflKindFrm, 0) != 0) return StdErrLog(QflErrSeek);
    uint8_t data[512];
    int32_t n = QflReadData(src, s.strm, s.first, sizeof data, data);
    if (n < 0) return StdErrLog(QflErrRead);
    // A frame without data (n == 0) gives no warning, since there is nothing to test.
    if (n > 0 && !QflIsRefFrame(data, n)) return StdErrLog(QflWarnCmdInvalid);
  }
  return 0;
}

}  // namespace

StdStatus QflCmdListNew(QflCmdList** out) {
  if (!out) return StdErrLog(QflErrCmdNoList);
  QflCmdList* list = static_cast<QflCmdList*>(StdMemAlloc(sizeof(QflCmdList)));
  *out = list;
  // *out has already been set, so the caller holds null after a failed allocation.
  if (!list) return StdErrLog(QflErrNoMem);
  list->tag = QflTagCmdList;
  list->first = -1;
  list->last = 0;
  list->head = list->tail = nullptr;
  return 0;
}

StdStatus QflCmdListFree(QflCmdList* list) {
  StdStatus s = FreeEntries(list);
  if (s != 0) return s;
  list->tag = QflTagCmdListFreed;
  StdMemFree(list);
  return 0;
}

StdStatus QflCmdListClear(QflCmdList* list) { return FreeEntries(list); }

StdStatus QflCmdCheck(const QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s,
                      const QflCmdTriple* d) {
  StdStatus st = CheckList(list);
  if (st != 0) return st;
  if (cmd != QflCmdCopy && cmd != QflCmdEmpty) return StdErrLog(QflErrParm);
  if (!d || d->strm < 0) return StdErrLog(QflErrCmdNoTriple);
  if (d->first < 0 || d->last < 0 || d->first > d->last) return StdErrLog(QflErrCmdRange);
  // An empty command is complete here: src and s are not looked at and may be null.
  if (cmd == QflCmdEmpty) return 0;
  if ((st = QflFileCheck(src, QflModeCreate)) != 0) return st;
  if (!s) return StdErrLog(QflErrCmdNoTriple);
  const QflFile* fh = src->file;
  if (s->strm < 0 || s->strm >= fh->StrmCnt) return StdErrLog(QflErrStrmNum);
  if (s->first < 0 || s->last < 0 || s->first >= fh->FrmCnt || s->last >= fh->FrmCnt)
    return StdErrLog(QflErrCmdRange);
  // This also catches a reversed source range. The destination difference is at least 0 by now,
  // while a source of 5 to 3 gives -2, so it fails with 861Fh. All four values are non-negative,
  // so the subtractions cannot overflow.
  if (s->last - s->first != d->last - d->first) return StdErrLog(QflErrCmdLength);
  return 0;
}

StdStatus QflCmdAdd(QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s, const QflCmdTriple* d) {
  StdStatus st = QflCmdCheck(list, cmd, src, s, d);
  if (st != 0) return st;
  // The tests that read the source run before the list is touched, so a read error leaves it
  // unchanged.
  StdStatus warning = cmd == QflCmdCopy ? Warnings(src, *s) : 0;
  if (warning != 0 && warning != QflWarnCmdInvalid) return warning;
  // The place: after the commands of lower streams and the commands of the
  // same stream that begin earlier.
  QflCmdEntry* prev = nullptr;
  QflCmdEntry* next = list->head;
  while (next && (next->d.strm < d->strm || (next->d.strm == d->strm && next->d.first < d->first))) {
    prev = next;
    next = next->next;
  }
  // The list is sorted and free of overlaps, so only the two neighbours can collide. With 0-9 and
  // 20-29 present, adding 9-12 fails on the left (9 >= 9) and 15-20 on the right (20 <= 20). An
  // equal first frame stops the search at that entry, which then fails as next.
  if ((prev && prev->d.strm == d->strm && prev->d.last >= d->first) ||
      (next && next->d.strm == d->strm && next->d.first <= d->last))
    return StdErrLog(QflErrCmdOverlap);
  QflCmdEntry* e = static_cast<QflCmdEntry*>(StdMemAlloc(sizeof(QflCmdEntry)));
  if (!e) return StdErrLog(QflErrNoMem);
  e->tag = QflTagCmdEntry;
  // The entry borrows the source and freeing it does not close the file. Printing and writing use
  // this pointer later, so the file must stay open until then.
  e->src = cmd == QflCmdCopy ? src : nullptr;
  e->cmd = int16_t(cmd);
  e->merge = 0;
  // An empty command stores its destination as source too, because s may be null; QflCmdDelete
  // builds its comparison in the same way.
  e->s = cmd == QflCmdCopy ? *s : *d;
  e->d = *d;
  e->next = next;
  (prev ? prev->next : list->head) = e;
  if (!next) list->tail = e;
  // The unsigned comparison turns the empty mark -1 into 4294967295, so the first command added,
  // say at frame 10, replaces it without a special case.
  if (uint32_t(d->first) < uint32_t(list->first)) list->first = d->first;
  if (d->last > list->last) list->last = d->last;
  return warning;
}

StdStatus QflCmdDelete(QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s, const QflCmdTriple* d) {
  StdStatus st = QflCmdCheck(list, cmd, src, s, d);
  if (st != 0) return st;
  // Source and triple are normalised as QflCmdAdd stored them, so whatever the caller passes as
  // src or s for an empty command does not affect the match.
  QflOpenFile* file = cmd == QflCmdCopy ? src : nullptr;
  const QflCmdTriple& from = cmd == QflCmdCopy ? *s : *d;
  QflCmdEntry* prev = nullptr;
  for (QflCmdEntry* e = list->head; e; prev = e, e = e->next) {
    if (e->cmd != cmd || e->src != file || !Same(e->s, from) || !Same(e->d, *d)) continue;
    (prev ? prev->next : list->head) = e->next;
    // Removing the last entry moves the tail back; for a sole entry prev is null, which leaves
    // head and tail both null.
    if (list->tail == e) list->tail = prev;
    e->tag = QflTagCmdEntryFreed;
    StdMemFree(e);
    return 0;
  }
  return StdErrLog(QflErrCmdNotFound);
}

StdStatus QflCmdListPrint(const QflCmdList* list) {
  if (!list) {
    StdPrintf("Bad(NULL) command list structure\n");
    return StdErrLog(QflErrCmdNoList);
  }
  StdPrintf("\t\t      Source\t\t   Destination\n");
  StdPrintf("Command\t\tStrm Start  End\tStrm Start  End\n");
  StdStatus st = CheckList(list);
  for (const QflCmdEntry* e = list->head; st == 0 && e; e = e->next) {
    // Each entry is validated again before it is printed, since its source may have been closed
    // since it was added. The first failure ends the table, and the rows before it stay printed.
    st = e->tag == QflTagCmdEntry ? QflCmdCheck(list, e->cmd, e->src, &e->s, &e->d) : StdErrLog(QflErrMemHdr);
    if (st != 0) break;
    StdPrintf("%s\t", e->cmd == QflCmdCopy ? "copy" : e->cmd == QflCmdEmpty ? "empty" : "Unknown");
    StdPrintf("\t%4d %5ld %5ld ", e->s.strm, long(e->s.first), long(e->s.last));
    StdPrintf("\t%4d %5ld %5ld\n", e->d.strm, long(e->d.first), long(e->d.last));
  }
  if (st != 0) StdPrintf("Bad command list structure\n");
  return st;
}

void QflSetProgress(QflProgressFn fn) { g_progress = fn; }

QflProgressFn QflProgress() { return g_progress; }
