// The examiner's small checks: DCF system names, the VSH block's row-0
// flags, stream type names.
#include "platform/machine/le.h"
#include "qvf/qvf_format.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/tressil/tressil.h"

void ChkDcfName(int32_t id) {
  const char* name;
  switch (id) {
    case 0: name = "Unknown/Non"; break;
    case 1:
    case 2:
    case 3:
    case 5: name = "Brask QELD"; break;
    case 4: name = "Non Brask"; break;
    case 6: name = "Brask ROSV"; break;
    default: name = "Unknown"; break;
  }
  StdPrintf("From %s DCF system: ID = %ld", name, long(id));
}

int32_t ChkStrmFlags(const void* vsh, int32_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(vsh);
  if (!b || size < 10) return -1;
  int32_t rows_at = (Get16(b + 8) & 1) ? 12 : 10;
  int32_t rows = Get16(b + 2), entries = Get16(b + 4);
  int32_t entries_at = rows_at + 4 * rows;
  if (int64_t(entries_at) + 8 * int64_t(entries) > size) return -1;
  if (rows == 0) return 0;
  int32_t row0 = Get16(b + rows_at);
  if (row0 > entries) return -1;
  uint16_t flags = 0;
  for (int32_t i = 0; i < row0; ++i) {
    const uint8_t* e = b + entries_at + 8 * i;
    int32_t len = Get16(e), off = Get16(e + 2);
    // The word must lie in the entry's data, and the data in the block.
    if (len < 12 || int64_t(off) + len > size) return -1;
    flags = uint16_t(flags | Get16(b + off + 10));
  }
  return flags;
}

const char* TressilTypeName(int type) { return QflStrmTypeName(type); }

const char* TressilSubTypeName(int type, int sub_type) {
  // Streams of no kind (undefined, unused) have only the undefined subtype.
  if (type == QflTypeUndefined || type == QflTypeUnused) return sub_type == 0 ? "Undefined" : "InValid";
  return QflStrmSubTypeName(type, sub_type);
}
