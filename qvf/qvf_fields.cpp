/*
 * Builds the table of header fields by expanding qvf_fields.def, one row per field, and searches
 * it from the front by header kind and code together.
 */
#include "qvf/qvf_fields.h"

const QflField QflFields[] = {
#define QVF_FIELD(hdr, field, kind, form, offset, size, settable, readable) \
  {"Qfl" #hdr #field, kind, QflCode(form, offset), size, settable != 0, readable != 0},
#include "qvf/qvf_fields.def"
#undef QVF_FIELD
};
const int QflFieldCount = int(sizeof(QflFields) / sizeof(QflFields[0]));

const QflField* QflFieldFind(int kind, uint16_t code) {
  for (int i = 0; i < QflFieldCount; ++i)
    if (QflFields[i].kind == kind && QflFields[i].code == code) return &QflFields[i];
  return nullptr;
}
