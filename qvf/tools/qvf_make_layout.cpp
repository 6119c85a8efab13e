// The fixture maker's own writers: files the library never writes, laid out
// byte by byte by the format's rules (see qvf_make.h).
//
// Current layout: the standard and file headers, the stream headers from
// 132, the sub-stream headers stream by stream (each where it is asked to
// stand, else behind the last), the labels and the VSH block behind them,
// then the frames from the first-frame offset (with frame headers, or,
// with file Flag 1, fixed-size frames without them) and the directory.
// Zero bytes fill what lies between. The fields the writer computes are
// those the library's close would leave; fields the description names are
// written last, so they win.
//
// Older layout (header version 0-2; what the copy program converts):
//   0    ID "QVFS" (not the standard header's), 4 size 100, 6 version,
//        12 stream count, 16 stream index, 36 name-list entries, 40 VSH
//        size, 44 VSH offset, 48 frame index, 52 frame count, 56 flags,
//        64 first frame
//   100  stream index: 32 bytes a stream (type, sub-type, header count,
//        0, flags, 0, first sub-stream header, 12-byte name)
//   then the sub-stream headers of the older sizes, the VSH block, the
//        name list (20-byte entries: 16-byte name, frame offset), the
//        frames and the frame index (an offset a frame)
// An older frame header is (streams + 3) words: frame number, previous
// frame header's offset, a size a stream, and a check word, the XOR of the
// words before it and of "QVFS" read little-endian (5346 5651h). With flags
// not 0 the frames have no headers.
#include <cstring>

#include "platform/machine/le.h"
#include "qvf/qvf_format.h"
#include "qvf/std_err.h"
#include "qvf/tools/qvf_make_internal.h"

namespace {

constexpr uint32_t kOldCheckSeed = 0x53465651u;  // "QVFS", first letter in the low byte

void Put16At(std::vector<uint8_t>& b, size_t at, uint16_t v) { Put16(&b[at], v); }
void Put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) { Put32(&b[at], v); }

void Place(std::vector<uint8_t>& b, size_t at, const void* src, size_t n) {
  if (b.size() < at + n) b.resize(at + n, 0);
  std::memcpy(&b[at], src, n);
}

// The frames' part of a file: every frame's data behind its header (or
// alone), frame offsets, stream sizes, and the equal-size rule.
struct FrameRun {
  std::vector<int32_t> offsets;
  std::vector<int32_t> largest;
  std::vector<bool> varies;
  bool equal = true;
  int32_t total0 = 0;  // frame 0's data bytes
  int32_t end = 0;     // first byte behind the last frame's data
};

// Frame headers: the current layout's is frame number, previous header's
// offset, checksum, sizes; the older one's frame number, previous offset,
// sizes, check word.
FrameRun WriteFrames(std::vector<uint8_t>& b, const QvfMakeSpec& spec, int32_t first, bool headers, bool old) {
  size_t n = spec.streams.size();
  FrameRun run;
  run.largest.assign(n, 0);
  run.varies.assign(n, false);
  int32_t at = first, prev = 0;
  std::vector<uint8_t> data;
  for (int32_t f = 0; f < spec.frames; ++f) {
    run.offsets.push_back(at);
    std::vector<uint32_t> sizes;
    int32_t total = 0;
    for (size_t s = 0; s < n; ++s) {
      int32_t size = QvfMakeSize(spec.streams[s], f);
      sizes.push_back(uint32_t(size));
      total += size;
      if (f > 0 && size != run.largest[s]) run.varies[s] = true;
      if (size > run.largest[s]) run.largest[s] = size;
    }
    if (f == 0) run.total0 = total;
    if (total != run.total0) run.equal = false;
    int32_t pos = at;
    if (headers) {
      uint32_t rev = uint32_t(f == 0 ? 0 : prev);
      uint32_t sum = (old ? kOldCheckSeed : QflIdFrm) ^ uint32_t(f) ^ rev;
      for (uint32_t v : sizes) sum ^= v;
      std::vector<uint32_t> words = {uint32_t(f), rev};
      if (!old) words.push_back(sum);
      words.insert(words.end(), sizes.begin(), sizes.end());
      if (old) words.push_back(sum);
      b.resize(size_t(pos) + 4 * words.size(), 0);
      for (uint32_t w : words) {
        Put32At(b, size_t(pos), w);
        pos += 4;
      }
    }
    for (size_t s = 0; s < n; ++s) {
      QvfMakeData(spec.streams[s], int(s), f, &data);
      Place(b, size_t(pos), data.data(), data.size());
      pos += int32_t(data.size());
    }
    prev = at;
    at = pos;
  }
  run.end = at;
  if (b.size() < size_t(at)) b.resize(size_t(at), 0);
  return run;
}

void PutDirectory(std::vector<uint8_t>& b, const QvfMakeSpec& spec, const FrameRun& run, bool ref_bits) {
  size_t at = b.size();
  b.resize(at + 4 * run.offsets.size(), 0);
  for (size_t f = 0; f < run.offsets.size(); ++f) {
    uint32_t e = uint32_t(run.offsets[f]);
    if (ref_bits && QvfMakeRefFrame(spec, int32_t(f))) e |= QflDirRefBit;
    Put32At(b, at + 4 * f, e);
  }
}

}  // namespace

StdStatus QvfMakeLayout(const char* path, const QvfMakeSpec& spec, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& b = *out;
  int n = int(spec.streams.size());
  bool headers = !(spec.flag & QflFileNoFrmHdrs);
  b.assign(12 + sizeof(QflFile) + sizeof(QflStrm) * size_t(n), 0);
  QvfStdHdr std_hdr;
  std_hdr.ID = QflIdStd;
  std_hdr.Size = 12;
  std_hdr.Version = 1;
  std_hdr.Reserved = 0;
  std::memcpy(&b[0], &std_hdr, sizeof std_hdr);
  QflFile fh;
  QflHdrDefaults(QflKindFile, &fh, 0);
  fh.StrmCnt = int16_t(n);
  fh.FrmsPerSec = int16_t(spec.fps);
  fh.Flag = spec.flag;
  fh.FrmHdrSize = int16_t(QflFrmHdrBytes(n));
  fh.StrmOffset = n > 0 ? 12 + int32_t(sizeof(QflFile)) : 0;

  // Sub-stream headers, chained per stream.
  std::vector<QflStrm> strms(static_cast<size_t>(n));
  int32_t pos = int32_t(b.size());
  for (int i = 0; i < n; ++i) {
    const QvfMakeStream& st = spec.streams[size_t(i)];
    QflStrm& sh = strms[size_t(i)];
    QflHdrDefaults(QflKindStrm, &sh, 0);
    sh.Type = int16_t(st.type);
    sh.SubType = int16_t(st.sub_type);
    std::memset(sh.StrmName, 0, sizeof sh.StrmName);
    std::strncpy(sh.StrmName, st.name.c_str(), sizeof sh.StrmName - 1);
    std::vector<QvfMakeSub> subs;
    if (QflIsSubKind(st.type) && !st.no_subs) subs = st.subs.empty() ? std::vector<QvfMakeSub>{QvfMakeSub{}} : st.subs;
    int32_t last = 0;
    for (const QvfMakeSub& d : subs) {
      int32_t at = d.at ? d.at : pos;
      if (at < pos) return StdErrLog(QflErrOrder);  // it would overlap what stands before it
      std::vector<uint8_t> hdr(size_t(QflHdrSizeOf(st.type, 0)));
      QflHdrDefaults(st.type, hdr.data(), 0);
      QflSubHead* head = reinterpret_cast<QflSubHead*>(hdr.data());
      std::strncpy(head->OrigFile, path, sizeof head->OrigFile - 1);
      if (st.type == QflTypeCim && st.still_period > 0)
        reinterpret_cast<QflCim*>(hdr.data())->StillPeriod = st.still_period;
      QvfMakePutAll(hdr.data(), st.type, false, d.fields);
      Place(b, size_t(at), hdr.data(), hdr.size());
      if (last) Put32At(b, size_t(last) + offsetof(QflSubHead, NextHdrOffset), uint32_t(at));
      if (!sh.FirstHdrOffset) sh.FirstHdrOffset = at;
      if (!fh.HdrPoolOffset) fh.HdrPoolOffset = at;
      sh.HdrCnt = int16_t(sh.HdrCnt + 1);
      last = at;
      pos = at + int32_t(hdr.size());
    }
  }
  for (size_t k = 0; k < spec.labels.size(); ++k) {
    QflLabel l;
    QflHdrDefaults(QflKindLabel, &l, 0);
    std::memset(l.Label, 0, sizeof l.Label);
    std::strncpy(l.Label, spec.labels[k].name.c_str(), sizeof l.Label - 1);
    if (k == 0) fh.LabelOffset = pos;
    Place(b, size_t(pos), &l, sizeof l);
    pos += int32_t(sizeof l);
  }
  fh.LabelCnt = int32_t(spec.labels.size());
  if (!spec.vsh.empty()) {
    fh.VshOffset = pos;
    fh.VshSize = uint16_t(spec.vsh.size());
    Place(b, size_t(pos), spec.vsh.data(), spec.vsh.size());
    pos += int32_t(spec.vsh.size());
  }

  // Frames and directory.
  int32_t first = spec.first ? spec.first : QvfMakeFirstFrame(pos, spec.gap, spec.align);
  if (first < pos) return StdErrLog(QflErrOrder);
  if (spec.frames == 0 && spec.first) b.resize(size_t(first), 0);
  FrameRun run = WriteFrames(b, spec, first, headers, false);
  if (spec.frames > 0) {
    fh.FrmCnt = spec.frames;
    fh.FirstFrmOffset = first;
    fh.EndOfFrmsOffset = run.end;
    int32_t each = run.total0 + (headers ? QflFrmHdrBytes(n) : 0);
    fh.FrmSize = run.equal ? each : 0;
    if (spec.dir) {
      fh.FrmDirOffset = int32_t(b.size());
      PutDirectory(b, spec, run, true);
    }
    for (size_t k = 0; k < spec.labels.size(); ++k)
      Put32At(b, size_t(fh.LabelOffset) + 20 * k + 16, uint32_t(run.offsets[size_t(spec.labels[k].frame)]));
  }
  for (int i = 0; i < n; ++i) {
    QflStrm& sh = strms[size_t(i)];
    int32_t largest = run.largest.empty() ? 0 : run.largest[size_t(i)];
    sh.FrmSize = largest;
    sh.Flag = QflStrmPlayed | (largest == 0 ? QflStrmNoData : run.varies[size_t(i)] ? QflStrmVarSize : 0);
    QvfMakePutAll(reinterpret_cast<uint8_t*>(&sh), QflKindStrm, false, spec.streams[size_t(i)].fields);
    std::memcpy(&b[12 + sizeof(QflFile) + sizeof(QflStrm) * size_t(i)], &sh, sizeof sh);
  }
  std::memcpy(&b[12], &fh, sizeof fh);
  return 0;
}

StdStatus QvfMakeOld(const QvfMakeSpec& spec, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& b = *out;
  size_t n = spec.streams.size();
  constexpr size_t kIndex = 100, kEntry = 32;
  b.assign(kIndex + kEntry * n, 0);
  Put32At(b, 0, QflIdFile);
  Put16At(b, 4, 100);
  Put16At(b, 6, uint16_t(spec.old_version));
  Put16At(b, 12, uint16_t(n));
  Put32At(b, 16, kIndex);
  for (size_t i = 0; i < n; ++i) {
    const QvfMakeStream& st = spec.streams[i];
    size_t e = kIndex + kEntry * i;
    Put16At(b, e, uint16_t(st.type));
    Put16At(b, e + 2, uint16_t(st.sub_type));
    Put32At(b, e + 8, 1);  // played
    std::strncpy(reinterpret_cast<char*>(&b[e + 20]), st.name.c_str(), 11);
    int size = QvfMakeOldSubSize(st.type);
    std::vector<QvfMakeSub> subs;
    if (size > 0 && !st.no_subs) subs = st.subs.empty() ? std::vector<QvfMakeSub>{QvfMakeSub{}} : st.subs;
    Put16At(b, e + 4, uint16_t(subs.size()));
    if (!subs.empty()) Put32At(b, e + 16, uint32_t(b.size()));
    for (const QvfMakeSub& d : subs) {
      std::vector<uint8_t> hdr(static_cast<size_t>(size));
      QvfMakeOldDefaults(st.type, hdr.data());
      QvfMakePutAll(hdr.data(), st.type, true, d.fields);
      b.insert(b.end(), hdr.begin(), hdr.end());
    }
  }
  if (!spec.vsh.empty()) {
    Put16At(b, 40, uint16_t(spec.vsh.size()));
    Put32At(b, 44, uint32_t(b.size()));
    b.insert(b.end(), spec.vsh.begin(), spec.vsh.end());
  }
  size_t names = b.size();
  Put32At(b, 36, uint32_t(spec.labels.size()));
  b.resize(names + 20 * spec.labels.size(), 0);
  for (size_t k = 0; k < spec.labels.size(); ++k)
    std::strncpy(reinterpret_cast<char*>(&b[names + 20 * k]), spec.labels[k].name.c_str(), 15);
  int32_t first = spec.first ? spec.first : QvfMakeFirstFrame(int32_t(b.size()), spec.gap, spec.align);
  if (first < int32_t(b.size())) return StdErrLog(QflErrOrder);
  FrameRun run = WriteFrames(b, spec, first, spec.flag == 0, true);
  Put32At(b, 52, uint32_t(spec.frames));
  Put32At(b, 56, spec.flag);
  Put32At(b, 64, spec.frames > 0 ? uint32_t(first) : 0);
  for (size_t k = 0; k < spec.labels.size(); ++k)
    Put32At(b, names + 20 * k + 16, uint32_t(run.offsets[size_t(spec.labels[k].frame)]));
  if (spec.dir && spec.frames > 0) {
    Put32At(b, 48, uint32_t(b.size()));
    PutDirectory(b, spec, run, false);
  }
  return 0;
}
