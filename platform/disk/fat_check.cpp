// The chain check of an opened file (see fat16.h): a damaged chain is an
// error, never data from the wrong clusters.
#include "platform/disk/fat16.h"

int FatChainCheck(FatVolume* vol, uint16_t first, uint32_t size) {
  const uint32_t cs = FatClusterBytes(vol);
  const uint32_t need = uint32_t((uint64_t(size) + cs - 1) / cs);
  if (first == 0) return need == 0 ? 0 : 0x1E;
  // A chain of more links than the volume has clusters goes round a loop.
  uint32_t count = 0;
  for (uint32_t c = first;; ) {
    if (c < 2 || c >= vol->end_cluster) return 0x1E;
    if (++count > need) return 0x1E;
    uint16_t next = FatGetEntry(vol, uint16_t(c));
    if (FatIsEnd(next)) break;
    c = next;
  }
  return count == need ? 0 : 0x1E;
}
