// Fuzz target over opening a QVF file and reading everything in it: the
// standard and file headers, streams and their sub-stream chains, labels,
// directory entries, the VSH block and the frames by walking and through the
// directory; then an update open and close. A damaged file must give a
// status: no crash, no endless loop, no allocation sized by an unchecked
// field.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"
#include "qvf/qfl.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "tests/support/test_machine.h"

namespace {

std::string g_dir;


void Setup() {
  if (!g_dir.empty()) return;
  g_dir = FuzzMachineAttach("FUZZ");
  for (const char* v : {"VERR", "VMSG", "VQF", "VROOT", "VETC"}) StdEnvSetForTest(v, nullptr);
}

bool Store(const uint8_t* data, size_t size) {
  uint16_t h = 0;
  if (DosCreate("C:\\FUZZ.QVF", 0, &h) != 0) return false;
  for (size_t at = 0; at < size;) {
    uint16_t n = uint16_t(std::min<size_t>(size - at, 0x8000)), done = 0;
    if (DosWrite(h, data + at, n, &done) != 0 || done != n) break;
    at += n;
  }
  DosClose(h);
  return true;
}

void ReadAll(QflOpenFile* f) {
  const QflFile* fh = f->file;
  int n_strm = fh->StrmCnt;
  std::vector<uint8_t> buf(4096);
  for (int kind : {QflKindFile, QflKindStrmGrp, QflKindStrm, QflKindLabel, QflKindFrmDir}) {
    void* h = nullptr;
    if (QflHdrAlloc(&h, kind, 0) < 0) continue;
    for (int i = 0; i < 40 && QflReadHdr(f, 0, h) > 0; ++i) {
    }
    QflSeek(f, 0, 0, kind, 0);
    QflSeek(f, 0, 1, kind, 2);
    QflReadHdr(f, 0, h);
    QflHdrFree(h);
  }
  for (int s = 0; s < n_strm && s < 16; ++s) {
    int type = f->strms[s].type;
    if (!QflIsSubKind(type)) continue;
    void* h = nullptr;
    if (QflHdrAlloc(&h, type, 0) < 0) continue;
    for (int i = 0; i < 40 && QflReadHdr(f, s, h) > 0; ++i) {
    }
    QflSeek(f, s, 0, type, 0);
    QflReadHdr(f, s, h);
    QflHdrFree(h);
  }
  QflSeek(f, 0, 0, QflKindVsh, 0);
  int32_t vsh = QflReadVsh(f, buf.data(), int32_t(buf.size()));
  if (vsh > 0) QflVshDecodeAlg(buf.data(), vsh);
  int32_t frames = std::min<int32_t>(fh->FrmCnt, 24);
  for (int32_t k = 0; k < frames; ++k) {
    int32_t n = (k * 7) % frames;  // neighbours and jumps both ways
    if (QflSeek(f, 0, n, QflKindFrm, 0) != 0) continue;
    for (int s = 0; s < n_strm && s < 16; ++s)
      for (int piece = 0; piece < 8 && QflReadChunk(f, s, n, int32_t(buf.size()), buf.data()) > 0; ++piece) {
      }
  }
  void* frm = nullptr;
  if (QflHdrAlloc(&frm, QflKindFrm, n_strm) > 0) {
    QflSeek(f, 0, 0, QflKindFrm, 0);
    for (int i = 0; i < 30 && QflReadHdr(f, 0, frm) > 0; ++i) {
    }
    QflHdrFree(frm);
  }
  for (int i = 0; i < 30 && QflReadNext(f, 512, buf.data()) >= 0; ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 0x40000 || !Store(data, size)) return 0;
  StdErrSet(3, 0);
  QflOpenFile* f = nullptr;
  if (QflOpen("C:\\FUZZ", QflModeRead, &f) == 0) {
    ReadAll(f);
    QflClose(f);
  }
  if (QflOpen("C:\\FUZZ", QflModeUpdate, &f) == 0) {
    QflBuildFrmDir(f);
    QflClose(f);
  }
  return 0;
}
