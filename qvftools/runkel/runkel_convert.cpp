// The conversion of an old-layout file (runkel_old.h) into the current
// layout: the file header, the stream headers from the old stream index,
// the sub-stream headers field by field, the VSH block, the frames with
// their check words, the frame directory.
//
// The old file is outside data: every count is bounded by the file's size
// before it sizes a table or a loop (860Fh), old files without frame headers
// are refused (8605h: nothing in them gives the streams' data sizes), and a
// rate code, timer divisor or filter index outside its range is an unknown
// sample rate (8605h), never a division by zero or a read past the filter
// table.
#include <cstring>

#include "qvf/std_err.h"
#include "qvftools/lib/cpy_audio.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/runkel/runkel_internal.h"
#include "qvftools/runkel/runkel_old.h"

namespace {

// Carries what one conversion step reads on to the later ones. FileHeader fills the header, the
// size, the stream count and the index. RunkelConvert then loads the VSH block, which must be
// there before SubStreams runs because compressed image headers take their decode algorithm from
// it.
struct Old {
  RkOldFile hdr;
  int32_t size = 0;  // of the file
  int strm_cnt = 0;
  RkMem index;       // strm_cnt RkOldIndex entries
  RkMem vsh;
  int32_t vsh_size = 0;
  // There is no range check here: callers keep i below strm_cnt, and FileHeader tests for an empty
  // index before it asks for the last entry.
  const RkOldIndex* Entry(int i) const { return reinterpret_cast<const RkOldIndex*>(index.p) + i; }
};

// A negative offset from the old header fails here without reaching StdSeek; otherwise the
// position reached must be exactly the one asked for.
bool Seek(RunkelRun& r, int32_t at) { return at >= 0 && StdSeek(r.src_fh, at, 0) == at; }

// All or nothing: a short count is a failure like any other, so callers never work on a
// half-filled buffer. The error is logged here and the caller adds the title that says what was
// being read.
bool Read(RunkelRun& r, void* buf, int32_t n) {
  if (StdRead(r.src_fh, buf, uint32_t(n)) == n) return true;
  StdErrLog(QflErrRead);
  return false;
}

// True when count items of each bytes, beginning at start, end within size. The end itself is
// allowed: start 100 with 10 items of 20 bytes just fits a size of 300. The 64-bit parameters keep
// a large 32-bit count from wrapping in the product, and negative starts or counts are refused.
bool Bounded(int64_t start, int64_t count, int64_t each, int32_t size) {
  return start >= 0 && count >= 0 && start + count * each <= size;
}

// A zero-ended copy of a fixed-width name.
template <size_t N>
void Name(char (&out)[N + 1], const char (&in)[N]) {
  std::memcpy(out, in, N);
  out[N] = 0;
}

// Relies on FileHeader having checked strm_cnt and IndexOffset against the file size, since both
// are used here as they are.
bool CpyReadIndex(RunkelRun& r, Old& o) {
  // A file without streams still asks for one entry, so the allocation is never of zero bytes.
  if (!o.index.Alloc(uint32_t(o.strm_cnt > 0 ? o.strm_cnt : 1) * sizeof(RkOldIndex)))
    return RkFail("Can't get memory to hold substream info");
  if (!Seek(r, o.hdr.IndexOffset)) return RkFail("Seek to Streem Index Offset");
  for (int i = 0; i < o.strm_cnt; ++i)
    if (!Read(r, o.index.p + i * sizeof(RkOldIndex), sizeof(RkOldIndex))) return RkFail("Read of Source Streem Index");
  return true;
}

// Has to run before the other steps, as they all work from the counts and the index it puts in o.
// The index is read only after the counts have passed their bounds.
bool FileHeader(RunkelRun& r, Old& o) {
  StdPrintf("Updating a Version 2 QFL File\n");
  RkHdr h;
  if (!h.Alloc(QflKindFile)) return RkFail("Destination QflFile");
  if (!Seek(r, 0)) return RkFail("Can't seek to beginning of source file");
  if (!Read(r, &o.hdr, sizeof o.hdr)) return RkFail("Read Source QflFile");
  StdFileGet(r.src_fh, 2, &o.size);
  if (uint32_t(o.hdr.Flags) != 0) {
    StdErrLog(QflErrParm);
    return RkFail("Source has no frame headers");
  }
  o.strm_cnt = o.hdr.StrmCnt;
  // Each old frame takes at least its frame header, so FrmCnt is bounded by that minimum. Frame
  // data that is missing shows up later, as a failed read in Frames.
  int32_t frm_hdr = RkOldFrmHdrBytes(o.strm_cnt);
  if (o.strm_cnt > QflMaxStrms || !Bounded(o.hdr.IndexOffset, o.strm_cnt, sizeof(RkOldIndex), o.size) ||
      !Bounded(o.hdr.FirstFrmOffset, o.hdr.FrmCnt, frm_hdr, o.size)) {
    StdErrLog(QflErrCount);
    return RkFail("Read Source QflFile");
  }
  if (!CpyReadIndex(r, o)) return false;
  QflFile* fh = h.As<QflFile>();
  fh->StrmCnt = int16_t(o.strm_cnt);
  // A last pad stream gives the frame rate (when it has a header to give it).
  if (o.strm_cnt > 0 && o.Entry(o.strm_cnt - 1)->Type == QflTypePad && o.Entry(o.strm_cnt - 1)->HdrCnt > 0) {
    RkOldPad pad;
    if (!Seek(r, o.Entry(o.strm_cnt - 1)->FirstHdrOffset)) return RkFail("Seek to Pad Header Offset");
    if (!Read(r, &pad, sizeof pad)) return RkFail("Can't read sted header");
    // The old value counts images per four seconds, so 120 gives 30 frames a second. A value below
    // 4 would give 0 and leaves the rate of the fresh header in place.
    if (pad.ImagesPer4s / 4 != 0) fh->FrmsPerSec = int16_t(pad.ImagesPer4s / 4);
  }
  if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Destination QflFile");
  if (!h.Free()) return RkFail("Free Destination QflFile");
  return true;
}

// One header block serves every stream; the same four fields are set anew on each pass, so nothing
// of the previous stream is left in them.
bool StreamHeaders(RunkelRun& r, const Old& o) {
  RkHdr h;
  if (!h.Alloc(QflKindStrm)) return RkFail("Destination QflStrm");
  for (int i = 0; i < o.strm_cnt; ++i) {
    const RkOldIndex* e = o.Entry(i);
    // One byte longer than the old field; Name takes its width from the source array and does not
    // compile if the two sizes disagree.
    char name[13];
    Name(name, e->Name);
    QflSet(h.p, QflStrmType, int32_t(e->Type));
    QflSet(h.p, QflStrmSubType, int32_t(e->SubType));
    QflSet(h.p, QflStrmFlag, uint32_t(e->Flag));
    QflSet(h.p, QflStrmStrmName, name);
    if (QflWriteHdr(r.dst, 0, h.p) < 0) return RkFail("Write Destination QflStrm");
  }
  if (!h.Free()) return RkFail("Free Destination QflStrmheader");
  return true;
}

// Returns false so that callers can report and fail in one statement.
bool UnknownRate() {
  StdPrintf("Unknown Audio sample rate value\n");
  StdErrLog(QflErrParm);
  return false;
}

// The sample rate and cut-off of an old audio header.
bool AudioRates(RunkelRun& r, const RkOldAud& a, QflAud* n) {
  // The filter decides how the rate is read: with a filter, the rate is a timer divisor and the
  // filter an index; with filter 0, the rate is a code for the table below.
  uint16_t filter = a.Filter, rate = a.Rate;
  if (filter != 0) {
    if (filter >= CpyFilterCount || rate >= 256) return UnknownRate();
    // The value 1 asks for a bind and the result replaces it, so once the driver is bound, later
    // audio headers of the run do not bind it again.
    if (r.bind == 1) r.bind = CpyDrvBind();
    if (r.bind != 0) return RkFail("Can't reach the audio driver for its clock");
    if (CpyAudGetClock() == 0) {
      StdErrLog(CpyErrNoDriver);
      return RkFail("Can't reach the audio driver for its clock");
    }
    n->Parm1 = CpyDivToRate(rate);
    n->Parm2 = int16_t(CpyAudRate(filter));
    return true;
  }
  // Indexed by the rate code: code 2 gives 133333 for Parm1 and 16666 for Parm2. The code is
  // unsigned, so the upper limit is the only check needed.
  static const struct {
    int32_t bits;
    int16_t cutoff;
  } codes[] = {{31250, 3846}, {62500, 7142}, {133333, 16666}, {250000, 22372}};
  if (rate > 3) return UnknownRate();
  n->Parm1 = codes[rate].bits;
  n->Parm2 = codes[rate].cutoff;
  return true;
}

bool Audio(RunkelRun& r, QflAud* n) {
  RkOldAud a;
  if (!Read(r, &a, sizeof a)) return RkFail("Can't read audio header");
  // A count of -1 is not copied; the new header keeps its default.
  if (a.FrmCnt != -1) n->h.FrmCnt = a.FrmCnt;
  char lib[10], alg[14];
  Name(lib, a.Lib);
  Name(alg, a.Alg);
  QflSet(n, QflAudLib, lib);
  // An empty algorithm name and osrcdm.mpo both become adpcm4.mpo; other names are kept.
  QflSet(n, QflAudAlg, (alg[0] == 0 || std::strcmp(alg, "osrcdm.mpo") == 0) ? "adpcm4.mpo" : alg);
  n->Parm3 = 1;
  if (!AudioRates(r, a, n)) return false;
  n->LeftVol = a.LeftVol;
  n->RightVol = a.RightVol;
  n->LoopOffset = a.LoopOffset;
  n->StartFrm = a.StartFrm;
  return true;
}

// One old sub-stream header of `type` into the new header `h`.
bool SubHeader(RunkelRun& r, const Old& o, int type, void* h) {
  // The caller allocates h for this same type, which is what makes the casts below valid. The old
  // header is read at the current file position, so successive calls walk through a stream's
  // headers.
  QflSubHead* head = static_cast<QflSubHead*>(h);
  switch (type) {
    case QflTypeAudio:
      return Audio(r, static_cast<QflAud*>(h));
    case QflTypeCim: {
      RkOldCim c;
      if (!Read(r, &c, sizeof c)) return RkFail("Can't read compressed image header");
      QflCim* n = static_cast<QflCim*>(h);
      head->FrmCnt = c.FrmCnt;
      n->XPos = int16_t(c.XPos);
      n->YPos = int16_t(c.YPos);
      n->XLen = int16_t(c.XLen);
      n->YLen = int16_t(c.YLen);
      // Without a VSH block (or its word) the default decode algorithm stays.
      int32_t alg = o.vsh_size != 0 ? QflVshDecodeAlg(o.vsh.p, o.vsh_size) : -1;
      if (alg != -1) n->DeCodeAlg = int16_t(alg);
      return true;
    }
    case QflTypeData: {
      RkOldData d;
      if (!Read(r, &d, sizeof d)) return RkFail("Can't read data header");
      head->FrmCnt = d.FrmCnt;
      static_cast<QflData*>(h)->ByteCnt = d.ByteCnt;
      return true;
    }
    case QflTypeUlay: {
      RkOldShort u;
      if (!Read(r, &u, sizeof u)) return RkFail("Can't read underlay header");
      head->FrmCnt = u.FrmCnt;
      return true;
    }
    case QflTypeUim: {
      RkOldUim u;
      if (!Read(r, &u, sizeof u)) return RkFail("Can't read uncompressed image header");
      QflUim* n = static_cast<QflUim*>(h);
      head->FrmCnt = u.FrmCnt;
      n->XPos = int16_t(u.XPos);
      n->YPos = int16_t(u.YPos);
      n->XLen = int16_t(u.XLen);
      n->YLen = int16_t(u.YLen);
      n->PixBits = int16_t(u.PixBits);
      return true;
    }
    case QflTypePad: {
      RkOldPad p;
      if (!Read(r, &p, sizeof p)) return RkFail("Can't read sted header");
      QflPad* n = static_cast<QflPad*>(h);
      head->FrmCnt = p.FrmCnt;
      // The count is kept whole over 4 seconds, so no fraction is lost: 50 stays 50 in 4 seconds,
      // where the file header's rate rounds down to 12.
      n->ImagesPer = int32_t(p.ImagesPer4s);
      n->Seconds = 4;
      n->UlayFast = p.UlayFast;
      n->UlayVar = p.UlayVar;
      n->UlayRev = p.UlayRev;
      n->VidFast = p.VidFast;
      n->VidVar = p.VidVar;
      n->VidRev = p.VidRev;
      n->VidStart = p.VidStart;
      n->UlayStart = p.UlayStart;
      n->PipeDepth = p.PipeDepth;
      n->PipeStart = p.PipeStart;
      n->MinSeek = p.MinSeek;
      n->MinPad = p.MinPad;
      return true;
    }
    default: {  // sparse
      RkOldShort sp;
      if (!Read(r, &sp, sizeof sp)) return RkFail("Can't read sparse header");
      Le32s next;
      if (!Read(r, &next, sizeof next)) return RkFail("Can't read NextDataFrmNum for sparse header");
      head->FrmCnt = sp.FrmCnt;
      static_cast<QflSparse*>(h)->NextDataFrmNum = next;
      return true;
    }
  }
}

// Must equal the bytes SubHeader reads for the same type, because SubStreams bounds the headers
// with it. The default is the sparse header with the four-byte NextDataFrmNum that follows it.
int32_t OldSubSize(int type) {
  switch (type) {
    case QflTypeAudio: return sizeof(RkOldAud);
    case QflTypeCim: return sizeof(RkOldCim);
    case QflTypeData: return sizeof(RkOldData);
    case QflTypeUlay: return sizeof(RkOldShort);
    case QflTypeUim: return sizeof(RkOldUim);
    case QflTypePad: return sizeof(RkOldPad);
    default: return sizeof(RkOldShort) + 4;
  }
}

bool SubStreams(RunkelRun& r, const Old& o) {
  for (int s = 0; s < o.strm_cnt; ++s) {
    const RkOldIndex* e = o.Entry(s);
    int type = e->Type, count = e->HdrCnt;
    // Skipped before the type is looked at, so an unknown type does no harm in a stream without
    // headers.
    if (count == 0) continue;
    if (!QflIsSubKind(type)) {
      StdPrintf("Unknown substream type %d for stream %d\n", type, s);
      StdErrLog(QflErrKind);
      return false;
    }
    // Also refuses a negative header count. The one seek below is enough for the stream, as its
    // headers lie back to back.
    if (!Bounded(e->FirstHdrOffset, count, OldSubSize(type), o.size)) {
      StdErrLog(QflErrCount);
      return RkFail("Can't seek to SubStrm Header");
    }
    RkHdr h;
    if (!h.Alloc(type)) return RkFail("Destination SubStrm");
    if (!Seek(r, e->FirstHdrOffset)) return RkFail("Can't seek to SubStrm Header");
    for (int k = 0; k < count; ++k) {
      // Each header starts from the defaults of a new one.
      QflHdrDefaults(type, h.p, 0);
      if (!SubHeader(r, o, type, h.p)) return false;
      if (QflWriteHdr(r.dst, s, h.p) < 0) return RkFailf("Can't write substream header for stream %d", s);
    }
    if (!h.Free()) return RkFailf("Can't free stream's %d substream header", s);
  }
  return true;
}

// Reads straight on from the first frame without seeking again: a frame header, then the data of
// each stream in order. Every byte of a frame must therefore be read for the next header to be
// found.
bool Frames(RunkelRun& r, const Old& o) {
  if (!Seek(r, o.hdr.FirstFrmOffset)) return RkFail("Can't seek to First Frame Data");
  // Asks for the new first frame to have the same remainder modulo RkAlign as the old one, before
  // any chunk is written.
  if (!r.compat && !r.no_align && !RkAlignFirst(r, o.hdr.FirstFrmOffset % RkAlign)) return false;
  int32_t hdr_bytes = RkOldFrmHdrBytes(o.strm_cnt);
  RkMem hdr, piece;
  if (!hdr.Alloc(uint32_t(hdr_bytes))) return RkFail("Can't allocate space for source frame header");
  if (!piece.Alloc(RkPiece)) return RkFail("Can't allocate space for frame data");
  int32_t f = 0;
  for (; f < o.hdr.FrmCnt; ++f) {
    if (!Read(r, hdr.p, hdr_bytes)) return RkFailf("Can't read source frame %ld's header", long(f));
    // The seed and the first strm_cnt + 2 words are XORed and must match the word after them. With
    // 3 streams, words 0 to 4 are combined and word 5 holds the result. This comes before the
    // stream sizes, words 2 to 4 here, are used.
    uint32_t check = RkOldCheckSeed;
    for (int i = 0; i < o.strm_cnt + 2; ++i) check ^= Get32(hdr.p + 4 * i);
    if (check != Get32(hdr.p + 4 * (o.strm_cnt + 2))) {
      StdErrLog(QflErrChkSum);
      return RkFailf("Source Frame %ld's Header", long(f));
    }
    for (int s = 0; s < o.strm_cnt; ++s) {
      if (r.terminal) QflShowProgress(f, s);
      uint32_t left = Get32(hdr.p + 4 * (2 + s));
      // An empty stream still gets its (empty) piece, so the frame exists.
      if (left == 0 && QflWriteChunk(r.dst, s, f, 0, piece.p) < 0)
        return RkFailf("Can't write frame %ld stream %d data", long(f), s);
      while (left > 0) {
        // Data passes through one buffer of RkPiece bytes: a stream of two pieces and 100 bytes
        // takes three writes with the same stream and frame number. The comparison is unsigned, so
        // a huge size cannot turn into a negative length.
        int32_t n = left < uint32_t(RkPiece) ? int32_t(left) : RkPiece;
        // A short read is a truncated frame: never a shorter copy.
        if (!Read(r, piece.p, n)) return RkFailf("Can't read frame %ld stream %d data", long(f), s);
        if (QflWriteChunk(r.dst, s, f, n, piece.p) < 0) return RkFailf("Can't write frame %ld stream %d data", long(f), s);
        left -= uint32_t(n);
      }
    }
  }
  if (f != o.hdr.FrmCnt) {
    StdPrintf("Wrong number of frames %ld vrs. %ld expected\n", long(f), long(o.hdr.FrmCnt));
    StdErrLog(QflErrCount);
    return false;
  }
  if (!hdr.Free()) return RkFail("Can't free source frame header");
  return true;
}

}  // namespace

// Expects the source handle and the new file open. After a failed step the handles still set in r
// are left to EndCheck, which closes them and deletes the new file.
bool RunkelConvert(RunkelRun& r) {
  Old o;
  if (!FileHeader(r, o) || !StreamHeaders(r, o)) return false;
  o.vsh_size = o.hdr.VshSize;
  if (o.vsh_size != 0) {
    if (!o.vsh.Alloc(uint32_t(o.vsh_size))) {
      StdPrintf("Can't allocate VSH header\n");
      return false;
    }
    if (!Seek(r, o.hdr.VshOffset)) return RkFail("Can't seek to VSH");
    if (!Read(r, o.vsh.p, o.vsh_size)) return RkFail("Read Source VSH");
  }
  if (!SubStreams(r, o)) return false;
  // The VSH block goes before the frames, or after them in compatible mode. RkWriteVsh frees it,
  // so SubStreams must be done with it by now.
  if (!r.compat && o.vsh_size != 0 && !RkWriteVsh(r, o.vsh, o.vsh_size)) return false;
  if (!Frames(r, o)) return false;
  if (r.compat && o.vsh_size != 0 && !RkWriteVsh(r, o.vsh, o.vsh_size)) return false;
  // A directory is built when the old file had one or the option forces it, but not for a file
  // without frames. It comes after Frames so that all frames are there to be listed.
  if ((o.hdr.FrmDirOffset != 0 || r.make_dir) && o.hdr.FrmCnt > 0 && QflBuildFrmDir(r.dst) != 0)
    return RkFail("Writing Frame Index");
  if (o.hdr.NameCnt > 0) StdPrintf("*** Warning *** Can't update name lists yet!\n");
  StdClose(r.src_fh);
  // Cleared so that EndCheck does not close the handle a second time.
  r.src_fh = -1;
  StdStatus s = QflClose(r.dst);
  // Cleared before the status is tested, so a failed close is not repeated by EndCheck either.
  r.dst = nullptr;
  if (s != 0) return RkFail("QflClose");
  return true;
}
