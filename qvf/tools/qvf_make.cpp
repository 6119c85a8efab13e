// The fixture maker: frame bytes, header fields by name, the library
// writer, the pokes, and the choice of writer (see qvf_make.h).
#include "qvf/tools/qvf_make.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/tools/qvf_make_internal.h"

// Turns a fixture description into a file on disk. QvfMake is the entry: QvfMakeCheck must accept
// the description first, because the writers index and convert its values without testing them
// again. It then has the file made either through the library or as a byte buffer from the layout
// and older-layout writers, and Poke patches the finished file. Header values travel as text: a
// lookup turns a name into an offset and width, and QvfMakePut converts and stores the value.
// Frame data are computed from stream, frame and position alone, so a reader can recompute any
// byte it expects.
uint8_t QvfMakeByte(const QvfMakeStream& st, int s, int32_t f, int32_t i) {
  uint8_t b = uint8_t(f * 31 + s * 7 + i * 13 + 1);
  if (!st.index.empty()) {
    int32_t n = int32_t(st.index.size());
    if (i == 8) return uint8_t(st.index_at);
    if (i == 9) return uint8_t(n);
    if (i >= st.index_at && i < st.index_at + n) return st.index[size_t(i - st.index_at)];
  }
  if (st.type == QflTypeCim && i == 2) {
    bool ref = st.still_period > 0 && f % st.still_period == 0;
    b = ref ? uint8_t(b | 4) : uint8_t(b & ~4);
  }
  return b;
}

// The size list repeats over the frames: with sizes 100, 200, 300, frame 4 takes entry 4 % 3 = 1
// and has 200 bytes.
int32_t QvfMakeSize(const QvfMakeStream& st, int32_t f) {
  if (st.sizes.empty()) return 0;
  return st.sizes[size_t(f) % st.sizes.size()];
}

void QvfMakeData(const QvfMakeStream& st, int s, int32_t f, std::vector<uint8_t>* out) {
  out->resize(size_t(QvfMakeSize(st, f)));
  for (size_t k = 0; k < out->size(); ++k) (*out)[k] = QvfMakeByte(st, s, f, int32_t(k));
}

// Generates the frame's data again and asks the library's own test, so the reference bit in the
// directory follows the bytes actually written, not the still period alone.
bool QvfMakeRefFrame(const QvfMakeSpec& spec, int32_t f) {
  std::vector<uint8_t> data;
  for (size_t s = 0; s < spec.streams.size(); ++s) {
    const QvfMakeStream& st = spec.streams[s];
    if (st.type != QflTypeCim) continue;
    QvfMakeData(st, int(s), f, &data);
    // One compressed-image stream without reference data is enough to refuse the frame; streams
    // with no bytes in this frame have no say.
    if (!data.empty() && !QflIsRefFrame(data.data(), int32_t(data.size()))) return false;
  }
  return true;
}

// With end 1000 and align 512 the result is 1000 / 512 * 512 + 512 = 1024. An end already on a
// boundary still moves a whole step, 1024 giving 1536. The gap is added after the rounding, so a
// gap that is no multiple of align shifts the frame off the boundary.
int32_t QvfMakeFirstFrame(int32_t end, int32_t gap, int32_t align) {
  return align == 0 ? gap + end : gap + end / align * align + align;
}

// --- Fields by name --------------------------------------------------------

namespace {

// Indexed by header kind, so the order of the strings must follow the kind numbers. Other kinds
// get an empty prefix.
const char* KindPrefix(int kind) {
  static const char* const prefix[] = {"",    "",    "Aud",    "Cim",  "Data",    "Ulay", "Uim",  "Pad",
                                       "Sparse", "File", "StrmGrp", "Strm", "Frm",    "Label", "FrmDir"};
  return kind >= 0 && kind <= QflKindFrmDir ? prefix[kind] : "";
}

// Sub-stream headers of the older layout (frame count first in every one).
struct OldField {
  int type;
  const char* name;
  // A negative width marks a text field of that many bytes, as in QvfMakeDef.
  int offset, width;
  const char* init;  // default value as written
};
// Bytes that no entry covers, such as 4-7 of every type here, stay zero in a default header. Each
// default must be a value QvfMakePut accepts, since QvfMakeOldDefaults ignores its result.
const OldField kOldFields[] = {
    {2, "FrmCnt", 0, 4, "-1"},       {2, "Lib", 8, -9, ""},          {2, "Alg", 17, -13, "adpcm4e.mpo"},
    {2, "Rate", 30, 2, "2"},         {2, "Filter", 32, 2, "0"},      {2, "LeftVol", 34, 2, "100"},
    {2, "RightVol", 36, 2, "100"},   {2, "LoopOffset", 38, 4, "-1"}, {2, "StartFrm", 42, 4, "0"},
    {3, "FrmCnt", 0, 4, "0x7FFFFFFF"}, {3, "XPos", 8, 4, "0"},       {3, "YPos", 12, 4, "0"},
    {3, "XLen", 16, 4, "256"},       {3, "YLen", 20, 4, "240"},      {4, "FrmCnt", 0, 4, "0x7FFFFFFF"},
    {4, "ByteCnt", 8, 4, "-1"},      {5, "FrmCnt", 0, 4, "0x7FFFFFFF"}, {6, "FrmCnt", 0, 4, "0x7FFFFFFF"},
    {6, "XLen", 8, 4, "256"},        {6, "YLen", 12, 4, "240"},      {6, "XPos", 16, 4, "0"},
    {6, "YPos", 20, 4, "0"},         {6, "PixBits", 24, 4, "8"},     {7, "FrmCnt", 0, 4, "0x7FFFFFFF"},
    {7, "ImagesPer4", 8, 2, "120"},  {7, "UlayFast", 10, 2, "0"},    {7, "UlayVar", 12, 2, "0"},
    {7, "UlayRev", 14, 2, "0"},      {7, "VidFast", 16, 4, "0"},     {7, "VidVar", 20, 4, "0"},
    {7, "VidRev", 24, 4, "0"},       {7, "VidStart", 28, 4, "0"},    {7, "UlayStart", 32, 2, "0"},
    {7, "PipeDepth", 34, 2, "0"},    {7, "PipeStart", 36, 2, "0"},   {7, "MinSeek", 38, 2, "0"},
    {7, "MinPad", 40, 2, "0"},       {8, "FrmCnt", 0, 4, "0x7FFFFFFF"}, {8, "NextDataFrmNum", 8, 4, "0"},
};

// Accepts a number only when the whole text is one. Base 0 follows C notation, so "0x10" is 16 and
// "010" is 8.
bool Number(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (!end || *end) return false;
  *out = v;
  return true;
}

}  // namespace

// On failure *def is left as it was, so callers must look at the result before using it.
bool QvfMakeFindField(int kind, const std::string& name, QvfMakeDef* def) {
  std::string full = std::string("Qfl") + KindPrefix(kind) + name;
  for (int i = 0; i < QflFieldCount; ++i) {
    const QflField& f = QflFields[i];
    if (f.kind != kind || f.size == 0) continue;
    // The table's name is tried against both the prefixed and the bare form, so for kind 3
    // "DeCodeAlg" also finds "QflCimDeCodeAlg".
    if (strcasecmp(f.name, full.c_str()) != 0 && strcasecmp(f.name, name.c_str()) != 0) continue;
    def->offset = QflCodeOffset(f.code);
    // The sign of the width carries the text or number distinction on to QvfMakePut.
    def->width = QflCodeForm(f.code) == QflFormText ? -int(f.size) : int(f.size);
    return true;
  }
  return false;
}

bool QvfMakeFindOldField(int type, const std::string& name, QvfMakeDef* def) {
  for (const OldField& f : kOldFields)
    if (f.type == type && strcasecmp(f.name, name.c_str()) == 0) {
      *def = QvfMakeDef{f.offset, f.width};
      return true;
    }
  return false;
}

// Indexed by stream type; types 0 and 1 have no sub-stream header. Every offset plus width in
// kOldFields must stay within the size given here.
int QvfMakeOldSubSize(int type) {
  static const int sizes[] = {0, 0, 46, 28, 12, 8, 28, 44, 12};
  return type >= 0 && type <= 8 ? sizes[type] : 0;
}

void QvfMakeOldDefaults(int type, uint8_t* hdr) {
  std::memset(hdr, 0, size_t(QvfMakeOldSubSize(type)));
  for (const OldField& f : kOldFields)
    if (f.type == type) QvfMakePut(hdr, QvfMakeDef{f.offset, f.width}, f.init);
}

bool QvfMakePut(uint8_t* hdr, const QvfMakeDef& def, const std::string& value) {
  uint8_t* at = hdr + def.offset;
  if (def.width < 0) {
    // A text must leave room for its closing NUL: a 9-byte field takes at most 8 characters.
    if (value.size() >= size_t(-def.width)) return false;
    // The whole field is cleared first, so a short value leaves no tail of the default behind.
    std::memset(at, 0, size_t(-def.width));
    std::memcpy(at, value.data(), value.size());
    return true;
  }
  int64_t v = 0;
  if (!Number(value, &v)) return false;
  // The range joins the signed and the unsigned one. A 2-byte field takes -32768 to 65535, and -1
  // and 65535 both store FF FF.
  int64_t lo = -(int64_t(1) << (8 * def.width - 1)), hi = (int64_t(1) << (8 * def.width)) - 1;
  if (v < lo || v > hi) return false;
  // Low byte first, whatever the host's byte order: 1234h in two bytes is stored as 34 12.
  for (int i = 0; i < def.width; ++i) at[i] = uint8_t(uint64_t(v) >> (8 * i));
  return true;
}

// Fields are written in list order, so a name given twice keeps its last value. A failure stops
// the loop with the earlier fields already stored.
bool QvfMakePutAll(uint8_t* hdr, int kind, bool old, const std::vector<QvfMakeField>& fields) {
  for (const QvfMakeField& f : fields) {
    QvfMakeDef def;
    bool found = old ? QvfMakeFindOldField(kind, f.name, &def) : QvfMakeFindField(kind, f.name, &def);
    if (!found || !QvfMakePut(hdr, def, f.value)) return false;
  }
  return true;
}

std::string QvfMakeCheck(const QvfMakeSpec& spec) {
  bool old = spec.old_version >= 0;
  // Fields are written here only to try their names and values; the result is thrown away. The
  // layout and older-layout writers ignore what QvfMakePutAll returns and count on this trial.
  std::vector<uint8_t> scratch(256);
  for (size_t i = 0; i < spec.streams.size(); ++i) {
    const QvfMakeStream& st = spec.streams[i];
    std::string which = "stream " + std::to_string(i);
    if (!QflIsSubKind(st.type) && !st.subs.empty()) return which + ": a stream of type " + std::to_string(st.type) +
                                                          " has no sub-stream headers";
    for (const QvfMakeSub& sub : st.subs) {
      if (!QvfMakePutAll(scratch.data(), st.type, old, sub.fields))
        return which + ": a header field it does not have, or a bad value";
      if (old && sub.at) return which + ": at= places headers of the current layout only";
    }
    if (old && !st.fields.empty()) return which + ": the older layout has no stream header fields";
    if (!QvfMakePutAll(scratch.data(), QflKindStrm, false, st.fields))
      return which + ": a stream header field it does not have, or a bad value";
    if (!st.index.empty()) {
      if (st.type != QflTypeCim) return which + ": index bytes belong to a compressed-image stream";
      // Empty frames are exempt. An index of 4 bytes at offset 10 needs frames of at least 14
      // bytes.
      for (int32_t size : st.sizes)
        if (size != 0 && size < st.index_at + int32_t(st.index.size()))
          return which + ": a frame too short for its index bytes";
    }
    if ((spec.flag & QflFileNoFrmHdrs) && st.sizes.size() > 1)
      for (int32_t s : st.sizes)
        if (s != st.sizes[0]) return which + ": frames without headers have one size";
  }
  // Writers use a label's frame to look up a frame offset, so with no frames even a label on frame
  // 0 is refused.
  for (const QvfMakeLabel& l : spec.labels)
    if (l.frame >= spec.frames) return "label " + l.name + " beyond the last frame";
  // Offsets are 31 bits: the frames must stay below 2 GB.
  int64_t bytes = int64_t(spec.frames) * QflFrmHdrBytes(int(spec.streams.size())) + spec.first + spec.gap + spec.align;
  // Adds whole cycles first, then the frames left over, in 64 bits so the sum itself cannot wrap.
  // Sizes 100 and 200 over 5 frames give 2 * 300 + 100 = 700.
  for (const QvfMakeStream& st : spec.streams) {
    int64_t cycle = 0, n = int64_t(st.sizes.size());
    for (int32_t size : st.sizes) cycle += size;
    if (n > 0) bytes += spec.frames / n * cycle;
    for (int64_t f = 0; n > 0 && f < spec.frames % n; ++f) bytes += st.sizes[size_t(f)];
  }
  if (bytes > 0x7FFF0000) return "more than a QVF file can hold (2 GB)";
  for (const QvfMakePoke& p : spec.pokes) {
    QvfMakeDef def;
    // A named poke takes its place and width from the file header's field, so its own offset and
    // width are not looked at; text fields are refused.
    if (!p.field.empty() && (!QvfMakeFindField(QflKindFile, p.field, &def) || def.width < 0))
      return "no number field " + p.field + " in the file header";
    if (p.field.empty() && p.width != 1 && p.width != 2 && p.width != 4) return "a poke is 1, 2 or 4 bytes wide";
  }
  return "";
}

// --- Writing ---------------------------------------------------------------

namespace {

// Owns a header from QflHdrAlloc for one scope, so the early returns in the writers below also
// free it.
struct Hdr {
  void* p = nullptr;
  Hdr(int kind, int strm_cnt = 0) { QflHdrAlloc(&p, kind, strm_cnt); }
  ~Hdr() {
    if (p) QflHdrFree(p);
  }
  uint8_t* bytes() const { return static_cast<uint8_t*>(p); }
};

// Closes the file on an error path and keeps the status that caused it; the close's own status is
// dropped.
StdStatus Fail(QflOpenFile* f, StdStatus s) {
  if (f) QflClose(f);
  return s;
}

// Second pass over a finished file. Labels stand before the frames, so their frame offsets are not
// known when WithLibrary first writes them with names only; here each one is written again with
// its offset.
StdStatus SetLabels(const char* path, const QvfMakeSpec& spec) {
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen(path, QflModeUpdate, &f);
  if (s != 0) return s;
  Hdr label(QflKindLabel);
  for (size_t i = 0; i < spec.labels.size(); ++i) {
    if ((s = QflSeek(f, 0, spec.labels[i].frame, QflKindFrm, 0)) != 0) return Fail(f, s);
    // Copied at once, before the seek to the label moves the file away from the frame.
    int32_t frame_at = f->frm_a;
    QflSet(label.p, QflLabelLabel, spec.labels[i].name.c_str());
    QflSet(label.p, QflLabelFrmOffset, frame_at);
    if ((s = QflSeek(f, 0, int32_t(i), QflKindLabel, 0)) != 0) return Fail(f, s);
    int32_t n = QflWriteHdr(f, 0, label.p);
    if (n < 0) return Fail(f, StdStatus(n));
  }
  return QflClose(f);
}

// The sub-stream headers a stream gets: those described, or one default.
std::vector<QvfMakeSub> SubsOf(const QvfMakeStream& st) {
  // no_subs wins even over headers the description lists.
  if (!QflIsSubKind(st.type) || st.no_subs) return {};
  if (st.subs.empty()) return {QvfMakeSub{}};
  return st.subs;
}

// The calls follow the file's order: file header, stream headers, sub-stream headers, labels, VSH
// block, frames, directory. Every failure while the file is open goes through Fail so that it gets
// closed.
StdStatus WithLibrary(const char* path, const QvfMakeSpec& spec) {
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen(path, QflModeCreate, &f);
  if (s != 0) return s;
  int n = int(spec.streams.size());
  {
    Hdr file(QflKindFile);
    QflSet(file.p, QflFileStrmCnt, n);
    QflSet(file.p, QflFileFrmsPerSec, spec.fps);
    // The updating bit is held back here and set by Poke after the close, which would clear it. A
    // flag of 6 is thus written as 4.
    QflSet(file.p, QflFileFlag, int32_t(spec.flag & ~(QflFileNoFrmHdrs | QflFileUpdating)));
    int32_t w = QflWriteHdr(f, 0, file.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  for (const QvfMakeStream& st : spec.streams) {
    Hdr strm(QflKindStrm);
    QflSet(strm.p, QflStrmType, st.type);
    QflSet(strm.p, QflStrmSubType, st.sub_type);
    QflSet(strm.p, QflStrmFlag, int32_t(QflStrmPlayed));
    QflSet(strm.p, QflStrmStrmName, st.name.c_str());
    if (!QvfMakePutAll(strm.bytes(), QflKindStrm, false, st.fields)) return Fail(f, StdErrLog(QflErrParm));
    int32_t w = QflWriteHdr(f, 0, strm.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  for (int i = 0; i < n; ++i) {
    const QvfMakeStream& st = spec.streams[size_t(i)];
    for (const QvfMakeSub& d : SubsOf(st)) {
      Hdr sub(st.type);
      QflSet(sub.p, QflAudOrigFile, path);  // the head's fields share their codes
      if (st.type == QflTypeCim && st.still_period > 0) QflSet(sub.p, QflCimStillPeriod, st.still_period);
      // Described fields go in after the computed ones so that they win.
      if (!QvfMakePutAll(sub.bytes(), st.type, false, d.fields)) return Fail(f, StdErrLog(QflErrParm));
      int32_t w = QflWriteHdr(f, i, sub.p);
      if (w < 0) return Fail(f, StdStatus(w));
    }
  }
  for (const QvfMakeLabel& l : spec.labels) {
    Hdr label(QflKindLabel);
    QflSet(label.p, QflLabelLabel, l.name.c_str());
    int32_t w = QflWriteHdr(f, 0, label.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  if (!spec.vsh.empty()) {
    int32_t w = QflWriteVsh(f, spec.vsh.data(), int32_t(spec.vsh.size()));
    if (w < 0) return Fail(f, StdStatus(w));
  }
  // Both must be set before the first data write, because they decide where the first frame
  // starts. Zero leaves the library's own setting.
  if (spec.gap) QflSet(f, 0, spec.gap);
  if (spec.align) QflSet(f, 1, spec.align);
  std::vector<uint8_t> data;
  for (int32_t fr = 0; fr < spec.frames; ++fr) {
    for (int i = 0; i < n; ++i) {
      QvfMakeData(spec.streams[size_t(i)], i, fr, &data);
      // A stream with no bytes in this frame still gets its write, with size 0.
      int32_t w = QflWriteData(f, i, fr, int32_t(data.size()), data.data());
      if (w < 0) return Fail(f, StdStatus(w));
    }
  }
  if (spec.dir && spec.frames > 0 && (s = QflBuildFrmDir(f)) != 0) return Fail(f, s);
  // Returned directly and not through Fail, since the file must not be closed twice.
  if ((s = QflClose(f)) != 0) return s;
  if (!spec.labels.empty() && spec.frames > 0) return SetLabels(path, spec);
  return 0;
}

// Without create the existing file is opened in place and keeps its contents, which Poke depends
// on.
int OpenForWriting(const char* path, bool create) {
  int flags = StdORdWr | StdOBinary | (create ? StdOCreat | StdOTrunc : 0);
  return StdOpenPath(path, flags, "qvf", nullptr, nullptr, StdSRead | StdSWrite);
}

// The pokes; `mark` first sets the update flag again, which the library
// clears at close, for a fixture left "being updated".
StdStatus Poke(const char* path, const QvfMakeSpec& spec, bool mark) {
  if (!mark && spec.pokes.empty()) return 0;
  int h = OpenForWriting(path, false);
  if (h < 0) return StdErrLog(QflErrOpen);
  StdStatus result = 0;
  // Does nothing once a step has failed, so the first error is the one reported and the code still
  // runs on to the close. Negative values keep their low bytes: -1 in two bytes is FF FF.
  auto put = [&](int32_t at, int width, uint64_t value) {
    uint8_t b[4] = {};
    for (int i = 0; i < width; ++i) b[i] = uint8_t(value >> (8 * i));
    if (result == 0 && (StdSeek(h, at, 0) != at || StdWrite(h, b, uint32_t(width)) != width))
      result = StdErrLog(QflErrWrite);
  };
  if (mark) {
    uint8_t flag[4] = {};
    // The flag word stands 80 bytes into the file header, behind the 12-byte standard header. It
    // is read first so that its other bits survive, and marked before the pokes so that a poke on
    // the same field has the last word.
    if (StdSeek(h, 12 + 80, 0) != 12 + 80 || StdRead(h, flag, 4) != 4) result = StdErrLog(QflErrRead);
    put(12 + 80, 4, Get32(flag) | QflFileUpdating);
  }
  for (const QvfMakePoke& p : spec.pokes) {
    QvfMakeDef def{p.offset, p.width};
    if (!p.field.empty()) {
      QvfMakeFindField(QflKindFile, p.field, &def);
      // Field offsets count from the file header, plain poke offsets from the start of the file;
      // the 12 bytes of the standard header make up the difference.
      def.offset += 12;
    }
    put(def.offset, def.width, uint64_t(p.value));
  }
  if (StdClose(h) != StdOk && result == 0) result = StdErrLog(QflErrClose);
  return result;
}

}  // namespace

// Creates no file: the path only ends up as OrigFile in the sub-stream headers.
StdStatus QvfMakeLayoutBytes(const char* path, const QvfMakeSpec& spec, std::vector<uint8_t>* out) {
  if (!QvfMakeCheck(spec).empty()) return StdErrLog(QflErrParm);
  return QvfMakeLayout(path, spec, out);
}

StdStatus QvfMakeWriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  int h = OpenForWriting(path, true);
  if (h < 0) return StdErrLog(QflErrOpen);
  StdStatus result = 0;
  // A short write is reported, but the file is still closed and what was written stays on disk.
  if (StdWrite(h, bytes.data(), uint32_t(bytes.size())) != int32_t(bytes.size())) result = StdErrLog(QflErrWrite);
  if (StdClose(h) != StdOk && result == 0) result = StdErrLog(QflErrClose);
  return result;
}

StdStatus QvfMake(const char* path, const QvfMakeSpec& spec) {
  if (!QvfMakeCheck(spec).empty()) return StdErrLog(QflErrParm);
  // One such request moves the whole file to the layout writer; an older version number takes
  // precedence over that.
  bool layout = (spec.flag & QflFileNoFrmHdrs) || spec.first != 0;
  for (const QvfMakeStream& st : spec.streams)
    for (const QvfMakeSub& sub : st.subs) layout |= sub.at != 0;
  StdStatus s;
  if (spec.old_version >= 0 || layout) {
    std::vector<uint8_t> bytes;
    s = spec.old_version >= 0 ? QvfMakeOld(spec, &bytes) : QvfMakeLayout(path, spec, &bytes);
    if (s == 0) s = QvfMakeWriteBytes(path, bytes);
  } else {
    s = WithLibrary(path, spec);
  }
  // Only the library's files need the updating mark set afterwards, since the other two writers
  // store the flag as described. Pokes are skipped when the writer failed.
  return s != 0 ? s : Poke(path, spec, !layout && spec.old_version < 0 && (spec.flag & QflFileUpdating));
}
