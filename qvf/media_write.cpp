// Writers of playable media files (see media_write.h).
#include "qvf/media_write.h"

#include <cstring>

#include "platform/board/codec.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/le.h"
#include "qvf/qvf_fields.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/tools/qvf_make.h"

namespace {

// Offsets of the template that the close patches (the effect renderer's).
constexpr uint32_t kFile = 12;
constexpr uint32_t kStrm0 = 132;
constexpr uint32_t kCimAt = 220, kPadAt = 412;
constexpr uint32_t kFrameHeader = 20;  // two streams
constexpr int kSubTypeYvu = 13;

// Swaps the extension for ".$$$" in the same directory, so "JOB\REEL001.QVF" becomes
// "JOB\REEL001.$$$". A dot before the last separator belongs to a directory name and is kept.
// Paths that differ only in extension share one temporary name, so they must not be written at the
// same time.
std::string TempName(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  return stem + ".$$$";
}

// Puts the finished temporary file in place of `path`.
StdStatus Replace(const std::string& temp, const std::string& path) {
  // A DOS rename does not replace an existing file, so the old one has to go first. The result is
  // ignored because there may be no old file.
  DosDelete(path.c_str());
  if (DosRename(temp.c_str(), path.c_str()) != 0) {
    DosDelete(temp.c_str());
    return StdErrLog(QflErrWrite);
  }
  return 0;
}

// A short count is an error too: DOS reports a full disk by writing fewer bytes than asked.
StdStatus WriteAll(int fh, const void* p, uint32_t n) {
  return StdWrite(fh, p, n) == int32_t(n) ? StdStatus(0) : StdErrLog(QflErrWrite);
}

// Owns a library header for one scope, so the early returns in MediaAudioCreate still free it.
struct Hdr {
  void* p = nullptr;
  explicit Hdr(int kind) { QflHdrAlloc(&p, kind, 0); }
  ~Hdr() {
    if (p) QflHdrFree(p);
  }
};

}  // namespace

StdStatus MediaVideoTemplate(const char* path, int fps, int gop, std::vector<uint8_t>* out) {
  QvfMakeSpec spec;
  spec.fps = fps;
  spec.first = int32_t(kMediaTemplateBytes);
  // No directory in the template; MediaVideoClose writes it behind the last frame.
  spec.dir = false;
  QvfMakeStream video;
  video.type = QflTypeCim;
  video.sub_type = kSubTypeYvu;
  video.name = "Video";
  video.still_period = gop;
  video.subs = {QvfMakeSub{{{"DeCodeAlg", std::to_string(kMediaDecodeAlg)}}, int32_t(kCimAt)}};
  QvfMakeStream pad;
  pad.type = QflTypePad;
  pad.name = "Pad";
  pad.subs = {QvfMakeSub{{{"ImagesPer", std::to_string(fps)}}, int32_t(kPadAt)}};
  spec.streams = {video, pad};
  StdStatus s = QvfMakeLayoutBytes(path, spec, out);
  // MediaVideoClose patches at fixed offsets and the first frame is expected at 1024, so a layout
  // of any other length is refused.
  if (s == 0 && out->size() != kMediaTemplateBytes) s = StdErrLog(QflErrOrder);
  return s;
}

StdStatus MediaVideoCreate(MediaVideo* v, const char* path, int fps, int gop) {
  *v = MediaVideo{};
  v->path = path;
  v->temp = TempName(path);
  v->fps = fps;
  // MediaVideoAdd takes the frame count modulo gop, so 0 would divide by zero. A period of 1 makes
  // every frame a reference frame.
  v->gop = gop < 1 ? 1 : gop;
  StdStatus s = MediaVideoTemplate(path, fps, v->gop, &v->head);
  if (s != 0) return s;
  v->fh = StdOpen(v->temp.c_str(), StdORdWr | StdOBinary | StdOCreat | StdOTrunc, StdSRead | StdSWrite);
  if (v->fh < 0) return StdErrLog(QflErrOpen);
  StdFileSet(v->fh, 0, StdBufMax);
  if ((s = WriteAll(v->fh, v->head.data(), kMediaTemplateBytes)) != 0) {
    MediaVideoDiscard(v);
    return s;
  }
  // From here on `at` is the offset where the next frame header goes; it must advance by exactly
  // what is written.
  v->at = int32_t(kMediaTemplateBytes);
  v->ref.assign(kCodecRawBytes, 0);
  // Room for the frame header and the largest frame together, so that each frame goes out in one
  // write.
  v->frame.assign(kFrameHeader + kCodecMaxFrame, 0);
  return 0;
}

// Frames must come in play order, since each may predict from the one before. On an error the file
// stays open, and the caller has to end it with MediaVideoDiscard.
StdStatus MediaVideoAdd(MediaVideo* v, const uint8_t* picture) {
  if (v->fh < 0) return StdErrLog(QflErrHandle);
  // With a gop of 15, frames 0, 15 and 30 are coded without a predecessor.
  bool intra = v->frames % v->gop == 0;
  uint8_t* data = v->frame.data() + kFrameHeader;
  uint32_t size = CodecEncode(picture, intra ? nullptr : v->ref.data(), data);
  // The next frame predicts from what a decoder shows, not from the input.
  if (CodecDecode(data, size, v->ref.data(), v->ref.data()) != kCodecOk) return StdErrLog(QflErrWrite);
  // Frame 0 has no predecessor and stores 0; later frames store the offset of the previous frame
  // header.
  int32_t rev = v->frames == 0 ? 0 : v->prev;
  uint8_t* h = v->frame.data();
  Put32(h, uint32_t(v->frames));
  Put32(h + 4, uint32_t(rev));
  // The checksum is the XOR of the other header words with the frame id; the final 0 is the pad
  // stream's size.
  Put32(h + 8, uint32_t(v->frames) ^ uint32_t(rev) ^ QflIdFrm ^ size ^ 0u);
  Put32(h + 12, size);
  Put32(h + 16, 0);
  StdStatus s = WriteAll(v->fh, h, kFrameHeader + size);
  if (s != 0) return s;
  // The reference bit is read from the encoded data, not from `intra`, so it matches what was
  // really stored. A reference frame at 1024 gives the entry 0x80000400.
  v->dir.push_back(uint32_t(v->at) | (CodecIsReference(data) ? QflDirRefBit : 0));
  // first_size is -1 until the first frame is in; any later size that differs marks the whole file
  // as variable.
  if (v->first_size >= 0 && int32_t(size) != v->first_size) v->varies = true;
  if (v->first_size < 0) v->first_size = int32_t(size);
  if (int32_t(size) > v->largest) v->largest = int32_t(size);
  // `prev` must take the old offset before `at` moves. A first frame of 500 bytes leaves prev at
  // 1024 and at at 1544.
  v->prev = v->at;
  v->at += int32_t(kFrameHeader + size);
  ++v->frames;
  return 0;
}

StdStatus MediaVideoClose(MediaVideo* v) {
  if (v->fh < 0) return StdErrLog(QflErrHandle);
  // The file position is still just behind the last frame, so the directory lands at `at`, the
  // offset stored below both as the end of the frames and as the directory's place.
  std::vector<uint8_t> dir(4 * v->dir.size());
  for (size_t i = 0; i < v->dir.size(); ++i) Put32(&dir[4 * i], v->dir[i]);
  StdStatus s = dir.empty() ? StdStatus(0) : WriteAll(v->fh, dir.data(), uint32_t(dir.size()));
  uint8_t* b = v->head.data();
  Put32(b + kFile + offsetof(QflFile, FrmCnt), uint32_t(v->frames));
  // 0 tells of varying sizes. Equal frames of 500 bytes give 520, as this field includes the frame
  // header, while the stream's FrmSize below does not.
  Put32(b + kFile + offsetof(QflFile, FrmSize), v->varies ? 0 : uint32_t(v->first_size + int32_t(kFrameHeader)));
  Put32(b + kFile + offsetof(QflFile, FirstFrmOffset), v->frames ? kMediaTemplateBytes : 0);
  Put32(b + kFile + offsetof(QflFile, EndOfFrmsOffset), uint32_t(v->at));
  Put32(b + kFile + offsetof(QflFile, FrmDirOffset), v->frames ? uint32_t(v->at) : 0);
  Put16(b + kFile + offsetof(QflFile, FrmsPerSec), uint16_t(v->fps));
  Put32(b + kStrm0 + offsetof(QflStrm, FrmSize), uint32_t(v->largest));
  Put32(b + kStrm0 + offsetof(QflStrm, Flag), QflStrmPlayed | (v->varies ? QflStrmVarSize : 0));
  Put32(b + kCimAt + offsetof(QflCim, StillPeriod), uint32_t(v->gop));
  Put16(b + kCimAt + offsetof(QflCim, DeCodeAlg), uint16_t(kMediaDecodeAlg));
  Put32(b + kPadAt + offsetof(QflPad, ImagesPer), uint32_t(v->fps));
  // The header is rewritten only after the directory is down, so a file with real counts in it
  // also has its directory.
  if (s == 0) s = StdSeek(v->fh, 0, 0) == 0 ? WriteAll(v->fh, b, kMediaTemplateBytes) : StdErrLog(QflErrSeek);
  // Closed even after an earlier error, and the first error is the one returned.
  if (StdClose(v->fh) != StdOk && s == 0) s = StdErrLog(QflErrClose);
  // Marks the writer as finished: a further add or close gets QflErrHandle, and a discard does not
  // close the handle twice.
  v->fh = -1;
  if (s != 0) {
    DosDelete(v->temp.c_str());
    return s;
  }
  return Replace(v->temp, v->path);
}

// Touches only the temporary file, never the one at `path`.
void MediaVideoDiscard(MediaVideo* v) {
  if (v->fh >= 0) StdClose(v->fh);
  v->fh = -1;
  DosDelete(v->temp.c_str());
}

StdStatus MediaAudioCreate(MediaAudio* a, const char* path, int fps, int left_volume, int right_volume) {
  *a = MediaAudio{};
  a->path = path;
  a->temp = TempName(path);
  StdStatus s = QflOpen(a->temp.c_str(), QflModeCreate, &a->f);
  if (s != 0) return s;
  // Ends a failed create: drops the half-made file and hands the library's negative result on as
  // the status.
  auto fail = [&](int32_t w) {
    MediaAudioDiscard(a);
    return StdStatus(w);
  };
  {
    // The library takes the headers in file order: file, then stream, then the stream's audio
    // sub-header.
    Hdr file(QflKindFile);
    QflSet(file.p, QflFileStrmCnt, 1);
    QflSet(file.p, QflFileFrmsPerSec, fps);
    int32_t w = QflWriteHdr(a->f, 0, file.p);
    if (w < 0) return fail(w);
  }
  {
    Hdr strm(QflKindStrm);
    QflSet(strm.p, QflStrmType, int32_t(QflTypeAudio));
    QflSet(strm.p, QflStrmFlag, int32_t(QflStrmPlayed));
    QflSet(strm.p, QflStrmStrmName, "Audio");
    int32_t w = QflWriteHdr(a->f, 0, strm.p);
    if (w < 0) return fail(w);
  }
  {
    Hdr aud(QflKindAud);
    // Records the final path, not the temporary name the file is being written under.
    QflSet(aud.p, QflAudOrigFile, path);
    // At 30 frames a second this is 444 * 30 * 16 = 213120.
    QflSet(aud.p, QflAudParm1, int32_t(kMediaAudioBlock / 2 * fps * 16));  // bits a second
    QflSet(aud.p, QflAudParm4, fps);
    QflSet(aud.p, QflAudLeftVol, left_volume);
    QflSet(aud.p, QflAudRightVol, right_volume);
    int32_t w = QflWriteHdr(a->f, 0, aud.p);
    if (w < 0) return fail(w);
  }
  return 0;
}

StdStatus MediaAudioAdd(MediaAudio* a, const uint8_t* block) {
  if (!a->f) return StdErrLog(QflErrHandle);
  // The running count is the frame number, from 0; it moves on only after a good write.
  int32_t w = QflWriteData(a->f, 0, a->frames, int32_t(kMediaAudioBlock), block);
  if (w < 0) return StdStatus(w);
  ++a->frames;
  return 0;
}

StdStatus MediaAudioClose(MediaAudio* a) {
  if (!a->f) return StdErrLog(QflErrHandle);
  // A file without frames is closed without a directory.
  StdStatus s = a->frames > 0 ? QflBuildFrmDir(a->f) : StdStatus(0);
  StdStatus c = QflClose(a->f);
  // Cleared whatever the outcome, as the handle is gone after QflClose.
  a->f = nullptr;
  if (s == 0) s = c;
  if (s != 0) {
    DosDelete(a->temp.c_str());
    return s;
  }
  return Replace(a->temp, a->path);
}

void MediaAudioDiscard(MediaAudio* a) {
  if (a->f) QflClose(a->f);
  a->f = nullptr;
  DosDelete(a->temp.c_str());
}

StdStatus MediaStillWrite(const char* path, const uint8_t* picture, const char* title) {
  std::string temp = TempName(path);
  // The bytes not named here start as zero, which gives an empty title when `title` is null.
  uint8_t trailer[kMediaStillTrailer] = {'V', 'U', 'V', 'I'};
  // A title of 30 characters or more fills bytes 4 to 33 without a NUL; the two zero bytes behind
  // it still end it.
  if (title) std::strncpy(reinterpret_cast<char*>(trailer + 4), title, kMediaStillTitle);
  int fh = StdOpen(temp.c_str(), StdORdWr | StdOBinary | StdOCreat | StdOTrunc, StdSRead | StdSWrite);
  if (fh < 0) return StdErrLog(QflErrOpen);
  StdStatus s = WriteAll(fh, picture, kMediaStillPlanes);
  if (s == 0) s = WriteAll(fh, trailer, sizeof trailer);
  if (StdClose(fh) != StdOk && s == 0) s = StdErrLog(QflErrClose);
  if (s != 0) {
    DosDelete(temp.c_str());
    return s;
  }
  return Replace(temp, path);
}
