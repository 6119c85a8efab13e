// Fuzz target over the table and index readers: the input is a table file
// and an index file (the first two bytes give the table's length), opened,
// walked, read field by field, sought, changed and packed on an in-memory
// file store. Any crash, overrun or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dbf/dbf.h"
#include "tests/dbf/mem_files.h"

namespace {

void ReadFields(int t) {
  int n = DbfFieldCount(t);
  for (int f = 1; f <= n; ++f) {
    char text[300];
    double d;
    int32_t l;
    int16_t i;
    DbfGetText(t, f, text, sizeof text);
    DbfGetDouble(t, f, &d);
    DbfGetLong(t, f, &l);
    DbfGetInt(t, f, &i);
  }
  DbfDeleted(t);
}

void Exercise() {
  int t = DbfOpen("F");
  if (t < 0) return;
  int steps = 0;
  for (int rc = DbfGoTop(t); rc == kDbfOn && steps < 300; rc = DbfSkip(t, 1), ++steps) ReadFields(t);
  int ix = NdxOpen(t, "F");
  if (ix > 0) {
    for (double key : {0.0, 1.0, -1.0, 1e7, 1e300}) {
      if (NdxSeek(ix, key) >= 0) ReadFields(t);
    }
    NdxSeekText(ix, "A");
    steps = 0;
    for (int rc = DbfGoBottom(t); rc == kDbfOn && steps < 300; rc = DbfSkip(t, -1), ++steps) {
      ReadFields(t);
      if (rc == kDbfBof) break;
    }
  }
  // A new index on the first field, and changes on whatever was accepted:
  // they must keep the files readable.
  DbfFieldDesc first;
  if (DbfFieldList(t, &first, 1) > 0) {
    int made = NdxCreate(t, "G", first.name);
    if (made > 0) NdxSeekText(made, "B");
  }
  if (DbfAppendBlank(t) == kDbfOn) {
    DbfPutText(t, 1, "FUZZ");
    DbfPutDouble(t, 1, 12.5);
    DbfDelete(t);
  }
  DbfGoTop(t);
  DbfPutLong(t, 1, 7);
  DbfPack(t);
  DbfCloseAll();
  t = DbfOpen("F");
  if (t > 0) {
    DbfRecordCount(t);
    NdxOpen(t, "F");
  }
  DbfCloseAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t table = size_t(data[0]) | (size_t(data[1]) << 8);
  if (table > size - 2) table = size - 2;
  MemFiles store;
  store.files["F.DBF"].assign(data + 2, data + 2 + table);
  store.files["F.NDX"].assign(data + 2 + table, data + size);
  MemFilesBegin(&store);
  Exercise();
  MemFilesEnd();
  return 0;
}
