// Headers as memory blocks, handle checks, and the field get and set.
#include <cstring>

#include "qvf/qfl_internal.h"
#include "qvf/rtx.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"
#include "qvf/std_mem.h"

namespace {

// XORs the tag, kind and size but leaves out Check itself, so Check has to be recomputed after a
// change to those fields. The letters of "MMID" give 0Dh, so a kind 2 header of 20 bytes gets 0Dh
// ^ 02h ^ 14h = 1Bh.
uint8_t CheckByte(const QflMemHdr* m) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  uint8_t x = 0;
  for (int i = 0; i < 8; ++i) x ^= b[i];
  return x;
}

// The block test stands before the tag read, so the tag is fetched only through a pointer the
// memory layer knows.
bool IsHandle(const void* object) {
  return object && StdMemIsBlock(object) && static_cast<const QflOpenFile*>(object)->tag == QflTagFile;
}

StdStatus SetParameter(QflOpenFile* f, uint16_t code, int32_t value) {
  switch (code) {
    case 0:
    case 1:
      // frm_a and frm_b hold the gap and alignment only until the first frame; after that they are
      // file offsets, which a late set would overwrite.
      if (f->mode != QflModeCreate || f->frm_num >= 0) return QflLog(QflErrOrder);
      if (value < 0) return QflLog(QflErrParm);
      (code == 0 ? f->frm_a : f->frm_b) = value;
      return 0;
    case 2: {
      StdStatus s = StdFileSet(f->fh, 0, value);
      return s == StdOk ? 0 : s;
    }
    case 3:
      return StdFileFlush(f->fh) == StdOk ? 0 : QflLog(QflErrWrite);
    default:
      return QflLog(QflErrParm);
  }
}

}  // namespace

StdStatus QflLog(StdStatus s) { return StdErrLog(s); }

StdStatus QflVersionCheck(const char* text) {
  if (text && std::strcmp(text, QflVersion) == 0) return 0;
  return QflLog(QflErrVersion);
}

QflMemHdr* QflMemOf(void* header) {
  return reinterpret_cast<QflMemHdr*>(static_cast<uint8_t*>(header) - sizeof(QflMemHdr));
}

StdStatus QflMemCheck(const QflMemHdr* mem) {
  // The tests run from cheapest assumption to strongest: the fields are read only once the pointer
  // is known to be a block. A freed header fails on its changed tag.
  if (!mem || !StdMemIsBlock(mem) || mem->Tag != QflTagMem || mem->Check != CheckByte(mem)) return QflLog(QflErrMemHdr);
  return 0;
}

StdStatus QflMemPrint(const QflMemHdr* mem) {
  if (!mem || !StdMemIsBlock(mem) || mem->Tag != QflTagMem || mem->Check != CheckByte(mem)) {
    RtxPrintf("Corrupted Memory Structure\n");
    return QflLog(QflErrMemHdr);
  }
  uint32_t id = mem->Tag;
  RtxPrintf("Header type is QflMem\n");
  RtxPrintf("\tHdrID = %c%c%c%c\n", char(id >> 24), char(id >> 16), char(id >> 8), char(id));
  RtxPrintf("\tType = %d\n", int(mem->Kind));
  RtxPrintf("\tSize = %d\n", int(mem->Size));
  return 0;
}

int32_t QflHdrAlloc(void** out, int kind, int strm_cnt) {
  if (!out) return QflLog(QflErrNull);
  *out = nullptr;
  if (kind < QflKindAud || kind > QflKindFrmDir) return QflLog(QflErrKind);
  // The stream count matters only for frame headers, whose size grows with it; the bound comes
  // before the size is computed and cut to 16 bits below.
  if (kind == QflKindFrm && (strm_cnt < 0 || strm_cnt > QflMaxStrms)) return QflLog(QflErrParm);
  int size = QflHdrSizeOf(kind, strm_cnt);
  QflMemHdr* mem = static_cast<QflMemHdr*>(StdMemAlloc(uint16_t(sizeof(QflMemHdr) + size)));
  if (!mem) return QflLog(QflErrNoMem);
  mem->Tag = QflTagMem;
  mem->Kind = int16_t(kind);
  mem->Size = int16_t(size);
  // Comes after Tag, Kind and Size are set, since it covers all three.
  mem->Check = CheckByte(mem);
  void* hdr = mem + 1;
  QflHdrDefaults(kind, hdr, strm_cnt);
  *out = hdr;
  return size;
}

StdStatus QflHdrFree(void* header) {
  if (!header) return QflLog(QflErrNull);
  QflMemHdr* mem = QflMemOf(header);
  // QflMemCheck has already logged the failure, so the status is returned without a second log
  // entry.
  if (QflMemCheck(mem) != 0) return QflErrMemHdr;
  // The tag changes before the block is released, so a stale pointer to it no longer shows a valid
  // tag.
  mem->Tag = QflTagMemFreed;
  if (StdMemFree(mem) != StdOk) return QflLog(QflErrMemHdr);
  return 0;
}

StdStatus QflFileCheck(const QflOpenFile* file, int forbidden) {
  if (!IsHandle(file) || (forbidden != -1 && file->mode == forbidden)) return QflLog(QflErrHandle);
  return 0;
}

StdStatus QflSet(void* object, uint16_t code, QflValue value) {
  // The handle probe reads nothing but a live block's tag and logs nothing,
  // so the error log is left as it stands.
  if (IsHandle(object)) return SetParameter(static_cast<QflOpenFile*>(object), code, value.num);
  if (!object) return QflLog(QflErrNull);
  QflMemHdr* mem = QflMemOf(object);
  if (QflMemCheck(mem) != 0) return QflErrMemHdr;
  // The field table is looked up by the header's own kind, so a code belonging to another kind is
  // refused before its offset is used.
  const QflField* field = QflFieldFind(mem->Kind, code);
  if (!field || !field->settable) return QflLog(QflErrParm);
  uint8_t* at = static_cast<uint8_t*>(object) + QflCodeOffset(code);
  switch (QflCodeForm(code)) {
    case QflFormText: {
      if (!value.text) return QflLog(QflErrNull);
      // Clearing the whole field and copying at most size - 1 characters keeps a terminating zero.
      // In an 8-byte field "ABCDEFGHIJ" is stored as "ABCDEFG" and a zero.
      std::memset(at, 0, field->size);
      std::strncpy(reinterpret_cast<char*>(at), value.text, field->size - 1u);
      return 0;
    }
    case QflFormWord: {
      // Only the low 16 bits are kept: 70000 is stored as 4464.
      uint16_t v = uint16_t(value.num);
      return StdFieldAccess(object, code, &v, 1) == StdOk ? 0 : QflErrParm;
    }
    default: {
      uint32_t v = uint32_t(value.num);
      return StdFieldAccess(object, code, &v, 1) == StdOk ? 0 : QflErrParm;
    }
  }
}

StdStatus QflGet(void* object, uint16_t code, void* out) {
  if (!out) return QflLog(QflErrNull);
  if (IsHandle(object)) {
    QflOpenFile* f = static_cast<QflOpenFile*>(object);
    if (code == 2) {
      int32_t size = 0;
      StdStatus s = StdFileGet(f->fh, 0, &size);
      if (s != StdOk) return s;
      *static_cast<int32_t*>(out) = size;
      return 0;
    }
    if (code == 4) {
      *static_cast<int32_t*>(out) = f->mode;
      return 0;
    }
    return QflLog(QflErrParm);
  }
  if (!object) return QflLog(QflErrNull);
  QflMemHdr* mem = QflMemOf(object);
  if (QflMemCheck(mem) != 0) return QflErrMemHdr;
  const QflField* field = QflFieldFind(mem->Kind, code);
  if (!field || !field->readable) return QflLog(QflErrParm);
  uint8_t* at = static_cast<uint8_t*>(object) + QflCodeOffset(code);
  switch (QflCodeForm(code)) {
    // The caller gets a pointer into the header itself, not a copy, so it is valid only until
    // QflHdrFree and shows later changes.
    case QflFormText:
      *static_cast<const char**>(out) = reinterpret_cast<const char*>(at);
      return 0;
    case QflFormWord:
      return StdFieldAccess(object, code, out, 0) == StdOk ? 0 : QflErrParm;
    default:
      return StdFieldAccess(object, code, out, 0) == StdOk ? 0 : QflErrParm;
  }
}

int32_t QflVshDecodeAlg(const void* vsh, int32_t size) {
  if (!vsh || size < QflVshHeadSize) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(vsh);
  // The word follows a variable part: 12 bytes, 4 for each item counted at byte 2, 8 for each
  // counted at byte 4, and 2 more when bit 0 at byte 8 is set. Counts of 2 and 1 with the bit set
  // give 12 + 8 + 8 + 2 = 30, so the block needs at least 32 bytes.
  int64_t at = 12 + 4 * int64_t(Get16(b + 2)) + 8 * int64_t(Get16(b + 4)) + ((Get16(b + 8) & 1) ? 2 : 0);
  if (at + 2 > size) return -1;
  return int16_t(Get16(b + at));
}

bool QflIsRefFrame(const void* data, int32_t size) {
  return data && size >= 3 && (static_cast<const uint8_t*>(data)[2] & 4) != 0;
}
