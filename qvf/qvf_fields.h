// Field codes of the QVF headers. Every header field is addressed by a
// 16-bit code: bits 15-14 the form (0 byte, 1 int16, 2 int32, 3 character
// field or array) and bits 13-0 the byte offset in its header. A code alone
// does not name its header (QflFileFrmCnt and QflStrmFrmSize share nothing
// but the form rule); the header's kind does, which is why QflSet and QflGet
// look a code up in the table of the header's kind.
#pragma once
#include <cstdint>

constexpr uint16_t QflCode(int form, int offset) { return uint16_t((form << 14) | offset); }
constexpr int QflCodeForm(uint16_t code) { return code >> 14; }
constexpr int QflCodeOffset(uint16_t code) { return code & 0x3FFF; }

enum QflFieldForm { QflFormByte = 0, QflFormWord = 1, QflFormLong = 2, QflFormText = 3 };

#define QVF_FIELD(hdr, field, kind, form, offset, size, settable, readable) \
  constexpr uint16_t Qfl##hdr##field = QflCode(form, offset);
#include "qvf/qvf_fields.def"
#undef QVF_FIELD

struct QflField {
  const char* name;  // "QflFileFrmCnt"
  int16_t kind;      // header kind 2-14
  uint16_t code;
  uint16_t size;  // bytes; 0 for the frame header's size array
  bool settable;  // QflSet accepts it
  bool readable;  // QflGet gives it
};

// Every field of every header, in table order (170 entries).
extern const QflField QflFields[];
extern const int QflFieldCount;
// The field of header kind `kind` with `code`, or null.
const QflField* QflFieldFind(int kind, uint16_t code);
