// Fuzz target over the VSH merge: two arbitrary source blocks merged, an
// arbitrary frame's index bytes updated, the merge finished; and the two
// workers on the raw bytes. Input: block sizes (two 16-bit words), then the
// blocks, then the frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine/le.h"
#include "qvf/std_err.h"
#include "qvftools/lib/qfl_vsh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x20000) return 0;
  StdErrResetForTest();
  size_t n1 = Get16(data) % (size - 4 + 1);
  size_t n2 = Get16(data + 2) % (size - 4 - n1 + 1);
  // Copies of exactly the bytes given, so a read past them is seen.
  std::vector<uint8_t> b1(data + 4, data + 4 + n1), b2(data + 4 + n1, data + 4 + n1 + n2),
      frame(data + 4 + n1 + n2, data + size);

  QflVshReset();
  if (QflVshBegin() != 0) std::abort();
  int16_t s1 = -1, s2 = -1;
  QflVshAdd(b1.data(), int32_t(b1.size()), &s1);
  QflVshAdd(b2.data(), int32_t(b2.size()), &s2);
  int32_t merged = 0;
  if (QflVshEnd(&merged) == 0) {
    if (merged < 12 || merged > QflVshBufSize) std::abort();
    std::vector<uint8_t> f = frame;
    QflVshUpdate(f.data(), int32_t(f.size()), s2 >= 0 ? s2 : s1);
    std::vector<uint8_t> out(static_cast<size_t>(merged));
    if (QflVshDone(out.data()) != 0) std::abort();
    if (Get16(out.data() + 6) != merged) std::abort();
  }
  if (QflVshReset() != 0 || QflVshState() != 0) std::abort();

  std::vector<uint8_t> out(static_cast<size_t>(QflVshBufSize)), merged_block(static_cast<size_t>(QflVshBufSize));
  int32_t got = 0;
  if (QflMergeVsh(b1.data(), int32_t(b1.size()), b2.data(), int32_t(b2.size()), out.data(), &got) == 0 &&
      (got < 12 || got > QflVshBufSize))
    std::abort();
  if (!b2.empty()) std::memcpy(merged_block.data(), b2.data(), std::min(b2.size(), merged_block.size()));
  QflUphdrVsh(b1.data(), int32_t(b1.size()), merged_block.data(), frame.data(), int32_t(frame.size()));
  StdErrSet(3, 0);
  return 0;
}
