// The VSH merge (see qfl_vsh.h).
//
// Invariants of the merge state g:
//   1. state 0: no buffer, no pool block, no source.
//   2. states 1-4: buf[0] and buf[1] are live 16384-byte blocks; buf[cur]
//      holds the merged block (flags 1, rows from 12), whose size word is
//      its length.
//   3. rec[0..sources) point into pool blocks and hold each source's head,
//      row and entry records, marks replaced by merged positions.
#include "qvftools/lib/qfl_vsh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/machine/le.h"
#include "qvf/std_err.h"
#include "qvf/std_mem.h"

namespace {

struct Merge {
  int state = 0;
  int sources = 0;
  uint8_t* buf[2] = {nullptr, nullptr};
  int cur = 0;
  int32_t size = 0;
  uint8_t* rec[QflVshMaxSources] = {};
  int32_t rec_bytes[QflVshMaxSources] = {};
  uint8_t* pool[QflVshPoolBlocks] = {};
  int pool_used = 0;
  int32_t fill = QflVshPoolBlockSize;  // full: the first request opens a block
};

Merge g;

// Where the records of a block stand, checked against the bytes there are.
struct Layout {
  int rows = 0, entries = 0;
  int32_t entry_at = 0, end = 0;  // first entry record; end of the records
  int32_t size = 0;               // the size word
  std::vector<int> first;         // first entry of each row
  std::vector<int> count;         // entries of each row
};

int16_t Mark(const uint8_t* b, const Layout& l, int e) { return int16_t(Get16(b + l.entry_at + 8 * e + 4)); }
void SetMark(uint8_t* b, const Layout& l, int e, int16_t m) { Put16(b + l.entry_at + 8 * e + 4, uint16_t(m)); }

// Reads the layout of a block of `bytes` bytes. A whole block needs its
// size word inside the bytes and its records inside the size; kept records
// (`records_only`) need only the records inside the bytes. False when
// anything lies outside, or the rows claim more entries than there are.
bool ReadLayout(const uint8_t* b, int32_t bytes, bool records_only, Layout* l) {
  if (bytes < 10) return false;
  int32_t row_at = (Get16(b + 8) & 1) ? 12 : 10;
  l->rows = Get16(b + 2);
  l->entries = Get16(b + 4);
  l->size = Get16(b + 6);
  int32_t limit = records_only ? bytes : l->size;
  if (!records_only && l->size > bytes) return false;
  l->entry_at = row_at + 4 * l->rows;
  l->end = l->entry_at + 8 * l->entries;
  if (row_at > limit || l->end > limit) return false;
  l->first.assign(size_t(l->rows), 0);
  l->count.assign(size_t(l->rows), 0);
  int sum = 0;
  for (int r = 0; r < l->rows; ++r) {
    l->first[size_t(r)] = sum;
    l->count[size_t(r)] = Get16(b + row_at + 4 * r);
    sum += l->count[size_t(r)];
    if (sum > l->entries) return false;
  }
  return true;
}

// One entry of the merged block being planned.
struct Planned {
  const uint8_t* data;
  int32_t len;
  uint16_t fourth;
};

}  // namespace

StdStatus QflMergeVsh(uint8_t* cur, int32_t cur_bytes, uint8_t* src, int32_t src_bytes, uint8_t* out,
                      int32_t* size) {
  Layout lc, ls;
  if (!cur || !src || !out || !size || !ReadLayout(cur, cur_bytes, false, &lc) ||
      !ReadLayout(src, src_bytes, false, &ls))
    return QflErrVshAdd;
  if (Get16(cur) != Get16(src)) return StdErrLog(QflErrVshVersion);
  int rows = std::max(lc.rows, ls.rows);
  std::vector<Planned> plan;
  std::vector<int> row_count(size_t(rows), 0);
  std::vector<int16_t> cur_marks(size_t(lc.entries), -1), src_marks(size_t(ls.entries), -1);
  for (int r = 0; r < rows; ++r) {
    size_t base = plan.size();
    if (r < lc.rows) {
      for (int k = 0; k < lc.count[size_t(r)]; ++k) {
        int e = lc.first[size_t(r)] + k;
        if (Mark(cur, lc, e) < 0) continue;
        const uint8_t* rec = cur + lc.entry_at + 8 * e;
        int32_t len = Get16(rec), off = Get16(rec + 2);
        if (off + len > lc.size) return QflErrVshAdd;
        cur_marks[size_t(e)] = int16_t(plan.size() - base);
        plan.push_back({cur + off, len, Get16(rec + 6)});
      }
    }
    size_t kept = plan.size();
    if (r < ls.rows) {
      for (int k = 0; k < ls.count[size_t(r)]; ++k) {
        int e = ls.first[size_t(r)] + k;
        if (Mark(src, ls, e) < 0) continue;
        const uint8_t* rec = src + ls.entry_at + 8 * e;
        int32_t len = Get16(rec), off = Get16(rec + 2);
        if (off + len > ls.size) return QflErrVshAdd;
        size_t at = base;
        while (at < kept && !(plan[at].len == len && std::memcmp(plan[at].data, src + off, size_t(len)) == 0)) ++at;
        if (at == kept) {
          at = plan.size();
          plan.push_back({src + off, len, Get16(rec + 6)});
        }
        src_marks[size_t(e)] = int16_t(at - base);
      }
    }
    row_count[size_t(r)] = int(plan.size() - base);
  }
  // The size first: nothing is written unless the whole block fits.
  int entries = int(plan.size());
  int64_t total = 12 + 4 * int64_t(rows) + 8 * int64_t(entries);
  for (const Planned& p : plan) total += (p.len + 1) & ~1;
  if (total > QflVshBufSize) return StdErrLog(QflErrVshTooBig);
  // Row 0's entries carry the limits at their offsets 6 and 8.
  for (int k = 0; rows > 0 && k < row_count[0]; ++k)
    if (plan[size_t(k)].len < 10) return QflErrVshAdd;

  uint8_t* o = out;
  std::memset(o, 0, size_t(total));
  Put16(o, Get16(cur));
  Put16(o + 2, uint16_t(rows));
  Put16(o + 4, uint16_t(entries));
  Put16(o + 6, uint16_t(total));
  Put16(o + 8, 1);
  for (int r = 0; r < rows; ++r) Put16(o + 12 + 4 * r, uint16_t(row_count[size_t(r)]));
  int32_t entry_at = 12 + 4 * rows, data_at = entry_at + 8 * entries;
  for (int e = 0; e < entries; ++e) {
    uint8_t* rec = o + entry_at + 8 * e;
    Put16(rec, uint16_t(plan[size_t(e)].len));
    Put16(rec + 2, uint16_t(data_at));
    Put16(rec + 6, plan[size_t(e)].fourth);
    std::memcpy(o + data_at, plan[size_t(e)].data, size_t(plan[size_t(e)].len));
    data_at += (plan[size_t(e)].len + 1) & ~1;
  }
  // The inputs' data have been read: their marks may now change.
  for (int e = 0; e < lc.entries; ++e)
    if (cur_marks[size_t(e)] >= 0) SetMark(cur, lc, e, cur_marks[size_t(e)]);
  for (int e = 0; e < ls.entries; ++e)
    if (src_marks[size_t(e)] >= 0) SetMark(src, ls, e, src_marks[size_t(e)]);
  *size = int32_t(total);
  for (int k = 0; rows > 0 && k < row_count[0]; ++k) {
    const uint8_t* d = out + Get16(out + entry_at + 8 * k + 2);
    if (total > Get16(d + 6)) return StdErrLog(QflErrVshSizeLimit);
    if (rows + entries > Get16(d + 8)) return StdErrLog(QflErrVshCountLimit);
  }
  return 0;
}

StdStatus QflUphdrVsh(const uint8_t* rec, int32_t rec_bytes, uint8_t* merged, uint8_t* frame, int32_t bytes) {
  Layout ls, lm;
  if (!rec || !merged || !frame || !ReadLayout(rec, rec_bytes, true, &ls) ||
      !ReadLayout(merged, QflVshBufSize, false, &lm))
    return QflErrVshUpdate;
  if (Get16(rec) != Get16(merged)) return StdErrLog(QflErrVshVersion);
  if (bytes < 10) return QflErrVshUpdate;
  int at = frame[8], n = frame[9];
  if (at + n > bytes) return QflErrVshUpdate;
  for (int k = 0; k < n; ++k) {
    uint8_t& b = frame[at + k];
    if (k >= ls.rows || b >= ls.count[size_t(k)]) return QflErrVshUpdate;
    int16_t pos = Mark(rec, ls, ls.first[size_t(k)] + b);
    b = uint8_t(pos);
    if (pos < 0) return StdErrLog(QflErrVshNoEntry);
    if (pos > 255) return StdErrLog(QflErrVshIndex);
    if (k >= lm.rows || pos >= lm.count[size_t(k)]) return QflErrVshUpdate;
    SetMark(merged, lm, lm.first[size_t(k)] + pos, 0);
  }
  return 0;
}

void* QflVshPoolAlloc(int32_t size) {
  if (size < 0 || size > QflVshPoolBlockSize) return nullptr;
  if (g.fill + size > QflVshPoolBlockSize) {
    if (g.pool_used >= QflVshPoolBlocks) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(StdMemAlloc(uint16_t(QflVshPoolBlockSize)));
    if (!block) return nullptr;
    g.pool[g.pool_used++] = block;
    g.fill = 0;
  }
  void* p = g.pool[g.pool_used - 1] + g.fill;
  g.fill += size;
  return p;
}

StdStatus QflVshReset() {
  StdStatus result = 0;
  auto release = [&](uint8_t*& p) {
    if (p && StdMemFree(p) != StdOk && result == 0) result = StdErrLog(QflErrVshFree);
    p = nullptr;
  };
  for (int i = 0; i < g.pool_used; ++i) release(g.pool[i]);
  release(g.buf[0]);
  release(g.buf[1]);
  g = Merge{};
  return result;
}

int QflVshState() { return g.state; }

StdStatus QflVshBegin() {
  if (g.state != 0) {
    StdErrLog(QflErrVshState);
    return StdErrLog(QflErrVshBegin);
  }
  for (uint8_t*& b : g.buf) b = static_cast<uint8_t*>(StdMemAlloc(uint16_t(QflVshBufSize)));
  if (!g.buf[0] || !g.buf[1]) {
    QflVshReset();
    return StdErrLog(QflErrVshBegin);
  }
  uint8_t* m = g.buf[0];
  std::memset(m, 0, size_t(QflVshBufSize));
  Put16(m + 6, 12);
  Put16(m + 8, 1);
  g.cur = 0;
  g.size = 12;
  g.state = 1;
  return 0;
}

StdStatus QflVshAdd(void* block, int32_t bytes, int16_t* source) {
  if (g.state != 1 && g.state != 2) {
    StdErrLog(QflErrVshState);
    return StdErrLog(QflErrVshAdd);
  }
  if (g.sources >= QflVshMaxSources) {
    StdErrLog(QflErrVshSources);
    return StdErrLog(QflErrVshAdd);
  }
  uint8_t* src = static_cast<uint8_t*>(block);
  Layout ls;
  if (!src || !source || !ReadLayout(src, bytes, false, &ls)) return StdErrLog(QflErrVshAdd);
  uint8_t* merged = g.buf[g.cur];
  if (g.sources == 0) Put16(merged, Get16(src));  // the first source gives the version
  int32_t size = 0;
  StdStatus s = QflMergeVsh(merged, QflVshBufSize, src, bytes, g.buf[1 - g.cur], &size);
  if (s != 0 && s != QflErrVshSizeLimit && s != QflErrVshCountLimit) return StdErrLog(QflErrVshAdd);
  // The merge is complete (perhaps past a row-0 limit): keep the source's
  // records with their merged positions.
  uint8_t* rec = static_cast<uint8_t*>(QflVshPoolAlloc(ls.end));
  if (!rec) return StdErrLog(QflErrVshAdd);
  std::memcpy(rec, src, size_t(ls.end));
  g.rec[g.sources] = rec;
  g.rec_bytes[g.sources] = ls.end;
  *source = int16_t(g.sources++);
  g.cur = 1 - g.cur;
  g.size = size;
  g.state = 2;
  return s != 0 ? StdErrLog(QflErrVshAdd) : 0;
}

StdStatus QflVshEnd(int32_t* size) {
  if (g.state != 2) {
    StdErrLog(QflErrVshState);
    return StdErrLog(QflErrVshEnd);
  }
  Layout lm;
  uint8_t* m = g.buf[g.cur];
  if (!size || !ReadLayout(m, QflVshBufSize, false, &lm)) return StdErrLog(QflErrVshEnd);
  for (int e = 0; e < lm.entries; ++e) SetMark(m, lm, e, -1);
  *size = g.size;
  g.state = 3;
  return 0;
}

StdStatus QflVshUpdate(uint8_t* frame, int32_t bytes, int source) {
  if (g.state != 3 && g.state != 4) {
    StdErrLog(QflErrVshState);
    return StdErrLog(QflErrVshUpdate);
  }
  g.state = 4;
  if (source < 0 || source >= g.sources) return StdErrLog(QflErrVshUpdate);
  if (QflUphdrVsh(g.rec[source], g.rec_bytes[source], g.buf[g.cur], frame, bytes) != 0)
    return StdErrLog(QflErrVshUpdate);
  return 0;
}

StdStatus QflVshDone(void* buffer) {
  if (g.state != 3 && g.state != 4) {
    StdErrLog(QflErrVshState);
    return StdErrLog(QflErrVshDone);
  }
  if (!buffer) return StdErrLog(QflErrVshDone);
  std::memcpy(buffer, g.buf[g.cur], size_t(g.size));
  return QflVshReset() == 0 ? 0 : StdErrLog(QflErrVshDone);
}
