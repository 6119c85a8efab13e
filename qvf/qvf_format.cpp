/*
 * Gives each header kind its size, id and starting contents, computes the frame checksum, and
 * turns stream types into display names. QflHdrDefaults ties the first part together: it takes the
 * size from QflHdrSizeOf, zeroes that many bytes, lets SubHeadDefaults fill the common head of
 * sub-stream kinds, then sets the fields peculiar to the kind. The only state kept between calls
 * is the DCFId default, which is read from the environment once and shared by the sub-stream
 * headers.
 */
#include "qvf/qvf_format.h"

#include <cstdlib>
#include <cstring>

#include "qvf/std_env.h"

// Every input goes in by exclusive or, so one changed value can be corrected without a full pass:
// XOR the sum with the old value and then the new one. QflWriteChunk does this when a size grows,
// and QflWriteFinish when it clears frame 0's RevOffset.
uint32_t QflFrmCheckSum(int32_t frm_num, int32_t rev_offset, const Le32s* sizes, int strm_cnt) {
  uint32_t sum = uint32_t(frm_num) ^ uint32_t(rev_offset) ^ QflIdFrm;
  for (int i = 0; i < strm_cnt; ++i) sum ^= uint32_t(int32_t(sizes[i]));
  return sum;
}

// strm_cnt matters only for the frame header, whose length grows with the number of streams. A
// kind without a case gives 0, which QflHdrDefaults takes as a sign to leave the memory untouched.
int QflHdrSizeOf(int kind, int strm_cnt) {
  switch (kind) {
    case QflKindAud:
      return sizeof(QflAud);
    case QflKindCim:
      return sizeof(QflCim);
    case QflKindData:
      return sizeof(QflData);
    case QflKindUlay:
      return sizeof(QflUlay);
    case QflKindUim:
      return sizeof(QflUim);
    case QflKindPad:
      return sizeof(QflPad);
    case QflKindSparse:
      return sizeof(QflSparse);
    case QflKindFile:
      return sizeof(QflFile);
    case QflKindStrmGrp:
      return sizeof(QflStrmGrp);
    case QflKindStrm:
      return sizeof(QflStrm);
    case QflKindFrm:
      return QflFrmHdrBytes(strm_cnt);
    case QflKindLabel:
      return sizeof(QflLabel);
    case QflKindFrmDir:
      return sizeof(QflFrmDir);
    default:
      return 0;
  }
}

uint32_t QflHdrIdOf(int kind) {
  // Indexed by kind number, so the order must follow the kind values; slots 0 and 1 only fill the
  // places before the first kind that has an id.
  static const uint32_t ids[] = {0,        0,          QflIdAud,    QflIdCim,  QflIdData,    QflIdUlay,
                                 QflIdUim, QflIdPad,   QflIdSparse, QflIdFile, QflIdStrmGrp, QflIdStrm,
                                 QflIdFrm, QflIdLabel, QflIdFrmDir};
  return kind >= 0 && kind <= QflKindFrmDir ? ids[kind] : 0;
}

namespace {

// DCFId of every new sub-stream header: VDCFID in decimal, read once.
int32_t DcfIdDefault() {
  // Set on the first call, so a later change of the variable has no effect in a running process.
  // An unset variable or text without leading digits gives 0, and "12ab" gives 12.
  static const int32_t value = [] {
    const char* v = StdGetEnv("VDCFID");
    return v ? int32_t(std::strtol(v, nullptr, 10)) : 0;
  }();
  return value;
}

// Clears the whole field, then copies at most size - 1 bytes, so longer text is cut and a zero
// byte always ends it. In a 16-byte label "Logical Name" takes 12 bytes and 4 zeros follow. size
// must be at least 1, or size - 1 would wrap.
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size - 1));
}

void SubHeadDefaults(QflSubHead* h, int kind) {
  h->HdrID = QflHdrIdOf(kind);
  h->HdrSize = int16_t(QflHdrSizeOf(kind, 0));
  h->HdrVer = kind == QflKindAud ? 5 : 4;
  SetText(h->OrigFile, sizeof h->OrigFile, "Org File");
  h->OrigFrm = -1;
  h->OrigStrm = -1;
  h->FrmCnt = QflFrmCntAll;
  h->NextHdrOffset = 0;
}

}  // namespace

// `hdr` must have room for QflHdrSizeOf(kind, strm_cnt) bytes, because all of them are cleared.
// For a frame header, strm_cnt must therefore not exceed the count the memory was allocated for.
void QflHdrDefaults(int kind, void* hdr, int strm_cnt) {
  int size = QflHdrSizeOf(kind, strm_cnt);
  if (size <= 0) return;
  std::memset(hdr, 0, size_t(size));
  if (QflIsSubKind(kind)) SubHeadDefaults(static_cast<QflSubHead*>(hdr), kind);
  switch (kind) {
    case QflKindAud: {
      QflAud* a = static_cast<QflAud*>(hdr);
      SetText(a->Alg, sizeof a->Alg, "adpcm4e.mpo");
      a->Parm1 = 133333;
      a->Parm2 = 16666;
      a->Parm3 = 4;
      a->LeftVol = 100;
      a->RightVol = 100;
      a->LoopOffset = -1;
      a->DCFId = DcfIdDefault();
      break;
    }
    case QflKindCim: {
      QflCim* c = static_cast<QflCim*>(hdr);
      c->XLen = 256;
      c->YLen = 240;
      c->StillPeriod = -1;
      c->BufsMin = 9;
      c->BufsMax = 20;
      c->DCFId = DcfIdDefault();
      break;
    }
    case QflKindData: {
      QflData* d = static_cast<QflData*>(hdr);
      d->ByteCnt = -1;
      d->DCFId = DcfIdDefault();
      break;
    }
    case QflKindUlay:
      static_cast<QflUlay*>(hdr)->DCFId = DcfIdDefault();
      break;
    case QflKindUim: {
      QflUim* u = static_cast<QflUim*>(hdr);
      u->XLen = 256;
      u->YLen = 240;
      u->PixBits = 8;
      u->DCFId = DcfIdDefault();
      break;
    }
    case QflKindPad: {
      QflPad* p = static_cast<QflPad*>(hdr);
      p->ImagesPer = 30;
      p->Seconds = 1;
      p->DCFId = DcfIdDefault();
      break;
    }
    case QflKindSparse:
      static_cast<QflSparse*>(hdr)->DCFId = DcfIdDefault();
      break;
    case QflKindFile: {
      QflFile* f = static_cast<QflFile*>(hdr);
      f->HdrID = QflIdFile;
      f->HdrSize = 120;
      f->HdrVer = 3;
      f->StrmGrpSize = 28;
      f->StrmGrpVer = 3;
      f->StrmSize = 44;
      f->StrmVer = 3;
      f->LabelSize = 20;
      f->LabelVer = 3;
      f->FrmVer = 3;
      // A starting value only: WriteFile replaces it in create mode with the length for the real
      // stream count.
      f->FrmHdrSize = 16;
      f->FrmDirSize = 4;
      f->FrmDirVer = 3;
      f->FrmsPerSec = 30;
      SetText(f->Patch, sizeof f->Patch, "1234567890123456789012345678901");
      break;
    }
    case QflKindStrmGrp: {
      QflStrmGrp* g = static_cast<QflStrmGrp*>(hdr);
      g->HdrID = QflIdStrmGrp;
      g->FirstStrmNum = -1;
      SetText(g->Name, sizeof g->Name, "Strm Grp Name");
      break;
    }
    case QflKindStrm: {
      QflStrm* s = static_cast<QflStrm*>(hdr);
      s->HdrID = QflIdStrm;
      s->NextStrmNum = -1;
      s->StrmGrpNum = -1;
      SetText(s->StrmName, sizeof s->StrmName, "Stream Name");
      break;
    }
    case QflKindFrm: {
      QflFrm* f = static_cast<QflFrm*>(hdr);
      // The number and checksum are placeholders. Begin sets FrmNum and RevOffset first and
      // computes ChkSum after them, since the sum covers both.
      f->FrmNum = -1;
      f->RevOffset = 0;
      f->ChkSum = 0xFFFFFFFFu;
      break;
    }
    case QflKindLabel:
      SetText(static_cast<QflLabel*>(hdr)->Label, 16, "Logical Name");
      break;
    default:
      break;
  }
}

const char* QflStrmTypeName(int type) {
  static const char* const names[] = {"Undefined",          "Unused", "Audio", "Compressed Image", "Data", "Underlay",
                                      "UnCompressed Image", "Pad",    "Sparse"};
  return type >= 0 && type <= 8 ? names[type] : "InValid";
}

// The same number means different things by type: sub 2 is "I" for images, "Y Stat's" for underlay
// and "Volumn" for sparse streams. Each upper bound must match the last index of its table. The
// strings are static, so callers must not free them.
const char* QflStrmSubTypeName(int type, int sub) {
  static const char* const image[] = {"Undefined", "Y",      "I",   "Q", "Red", "Green", "Blue", "Mono",
                                      "16 Bit",    "24 Bit", "YIQ", "U", "V",   "YVU",   "YUV"};
  static const char* const ulay[] = {"Undefined", "Timecode", "Y Stat's", "I Stat's", "Q Stat's",
                                     "Link",      "Volumn",   "Fade",     "Offset"};
  static const char* const sparse[] = {"Undefined", "Timecode Summary", "Volumn", "Fade", "OffSet", "Speech"};
  switch (type) {
    case QflTypeAudio:
      return sub == 0 ? "Undefined (normal)" : "InValid";
    case QflTypeCim:
    case QflTypeUim:
      return sub >= 0 && sub <= 14 ? image[sub] : "InValid";
    case QflTypeData:
    case QflTypePad:
      return sub == 0 ? "Undefined" : "InValid";
    case QflTypeUlay:
      return sub >= 0 && sub <= 8 ? ulay[sub] : "InValid";
    case QflTypeSparse:
      return sub >= 0 && sub <= 5 ? sparse[sub] : "InValid";
    default:
      return "InValid";
  }
}
