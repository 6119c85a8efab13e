// The MCB chain (see dos_memory.h).
#include "platform/dos/dos_memory.h"

#include "platform/dos/dos_gate.h"

#include <cstring>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine/arena.h"

namespace {

// Hands out conventional memory in 16-byte paragraphs by walking headers that lie in that memory
// itself. Each header gives the distance to the next, so one bad size or signature cuts off
// everything behind it, and the walks test signatures before trusting a link. Allocation and
// resizing first merge free neighbours with Coalesce, then use Split to give back what is not
// needed. Freeing a single block only marks it; the merge waits for a later call.
DosMcb* Mcb(uint16_t seg) { return ArenaAt<DosMcb>(uint32_t(seg) * 16); }

// Merges free neighbours along the whole chain. False when it is damaged.
bool Coalesce() {
  uint16_t seg = kDosFirstMcb;
  for (int guard = 0; guard < 0xA000; ++guard) {
    DosMcb* m = Mcb(seg);
    if (m->sig != 'M' && m->sig != 'Z') return false;
    if (m->sig == 'Z') return true;
    uint16_t next = uint16_t(seg + 1 + m->size);
    if (next >= kDosMemTop) return false;
    DosMcb* n = Mcb(next);
    if (n->sig != 'M' && n->sig != 'Z') return false;
    if (m->owner == kDosOwnerFree && n->owner == kDosOwnerFree) {
      // The absorbed header becomes usable space too: free blocks of 4 and 6 paragraphs make one
      // of 11. Taking over its signature keeps the 'Z' at the end of the chain.
      m->size = uint16_t(m->size + 1 + n->size);
      m->sig = n->sig;
      std::memset(n, 0, sizeof(DosMcb));
      // Stays on the same block, so a run of three or more free blocks collapses into one.
      continue;
    }
    seg = next;
  }
  return false;
}

// The MCB segment of block `seg`, or 0 when `seg` is not a block.
uint16_t FindBlock(uint16_t seg) {
  uint16_t m = kDosFirstMcb;
  // A damaged size can wrap the 16-bit segment: FFFFh leads a header back to itself. The guard
  // ends such a loop.
  for (int guard = 0; guard < 0xA000; ++guard) {
    DosMcb* p = Mcb(m);
    if (p->sig != 'M' && p->sig != 'Z') return 0;
    if (uint16_t(m + 1) == seg) return m;
    if (p->sig == 'Z') return 0;
    m = uint16_t(m + 1 + p->size);
    if (m >= kDosMemTop) return 0;
  }
  return 0;
}

// Cuts block at MCB `m` to `paras`, the rest becoming a free block.
void Split(uint16_t m, uint16_t paras) {
  DosMcb* p = Mcb(m);
  if (p->size <= paras) return;
  // The new header costs one paragraph: cutting 10 to 4 leaves a free block of 5.
  uint16_t rest = uint16_t(p->size - paras - 1);
  uint16_t n = uint16_t(m + 1 + paras);
  DosMcb* q = Mcb(n);
  std::memset(q, 0, sizeof(DosMcb));
  q->sig = p->sig;
  q->owner = kDosOwnerFree;
  q->size = rest;
  p->sig = 'M';
  p->size = paras;
}

}  // namespace

void DosMemoryInit() {
  DosMcb* m = Mcb(kDosFirstMcb);
  std::memset(m, 0, sizeof(DosMcb));
  m->sig = 'Z';
  m->owner = kDosOwnerFree;
  m->size = uint16_t(kDosMemTop - kDosFirstMcb - 1);
}

int DosAllocMem(uint16_t paras, uint16_t owner, uint16_t* seg, uint16_t* largest) {
  DOS_GATE(DosAllocMem(paras, owner, seg, largest));
  *largest = 0;
  if (!Coalesce()) return 7;
  // The walk below still runs when a fault is injected, so *largest is filled in for that failure
  // as well.
  bool fail = DosFaultHit(kDosFaultAlloc);
  uint16_t m = kDosFirstMcb;
  uint16_t found = 0;
  // This loop has no guard of its own; it relies on Coalesce having just followed the chain to its
  // 'Z'.
  for (;;) {
    DosMcb* p = Mcb(m);
    if (p->owner == kDosOwnerFree) {
      if (p->size > *largest) *largest = p->size;
      if (!found && p->size >= paras) found = m;
    }
    if (p->sig == 'Z') break;
    m = uint16_t(m + 1 + p->size);
  }
  // Asking for FFFFh paragraphs always ends here, which is how programs learn the largest free
  // size.
  if (!found || fail) return 8;
  // A remainder too small for its own MCB stays with the block.
  if (Mcb(found)->size > paras) Split(found, paras);
  DosMcb* p = Mcb(found);
  p->owner = owner;
  std::memset(p->name, 0, 8);
  *seg = uint16_t(found + 1);
  return 0;
}

int DosFreeMem(uint16_t seg) {
  DOS_GATE(DosFreeMem(seg));
  uint16_t m = FindBlock(seg);
  if (!m || Mcb(m)->owner == kDosOwnerFree) return 9;
  Mcb(m)->owner = kDosOwnerFree;
  std::memset(Mcb(m)->name, 0, 8);
  return 0;
}

int DosResizeMem(uint16_t seg, uint16_t paras, uint16_t* largest) {
  DOS_GATE(DosResizeMem(seg, paras, largest));
  *largest = 0;
  if (!Coalesce()) return 7;
  uint16_t m = FindBlock(seg);
  if (!m || Mcb(m)->owner == kDosOwnerFree) return 9;
  DosMcb* p = Mcb(m);
  if (paras <= p->size) {
    Split(m, paras);
    // The tail cut off may now lie before a free block; this joins the two.
    Coalesce();
    return 0;
  }
  uint16_t room = p->size;
  if (p->sig == 'M') {
    DosMcb* n = Mcb(uint16_t(m + 1 + p->size));
    if (n->owner == kDosOwnerFree) room = uint16_t(p->size + 1 + n->size);
  }
  // Past this test the block has a free neighbour: without one, room is the current size, which is
  // already less than `paras`.
  if (room < paras || DosFaultHit(kDosFaultAlloc)) {
    *largest = room;
    return 8;
  }
  // Take the free neighbour whole, then cut back.
  DosMcb* n = Mcb(uint16_t(m + 1 + p->size));
  p->sig = n->sig;
  p->size = room;
  std::memset(n, 0, sizeof(DosMcb));
  // Growing 10 to 15 beside a free block of 20 gives room 31, and the cut leaves 15 free.
  Split(m, paras);
  return 0;
}

// A damaged header ends the walk without merging; blocks freed before it stay free.
void DosFreeOwnedBy(uint16_t owner) {
  uint16_t m = kDosFirstMcb;
  for (int guard = 0; guard < 0xA000; ++guard) {
    DosMcb* p = Mcb(m);
    if (p->sig != 'M' && p->sig != 'Z') return;
    if (p->owner == owner) {
      p->owner = kDosOwnerFree;
      std::memset(p->name, 0, 8);
    }
    if (p->sig == 'Z') break;
    m = uint16_t(m + 1 + p->size);
  }
  Coalesce();
}

void DosMcbSetName(uint16_t seg, const std::string& name) {
  // Steps straight back to the header without searching the chain, so `seg` must be a real block
  // segment.
  DosMcb* p = Mcb(uint16_t(seg - 1));
  std::memset(p->name, 0, 8);
  std::memcpy(p->name, name.data(), name.size() < 8 ? name.size() : 8);
}

void DosMcbSetOwner(uint16_t seg, uint16_t owner) { Mcb(uint16_t(seg - 1))->owner = owner; }

uint16_t DosMcbOwner(uint16_t seg) {
  // FFFFh stands for "not a block", which keeps it apart from owner 0, a free block.
  uint16_t m = FindBlock(seg);
  return m ? uint16_t(Mcb(m)->owner) : uint16_t(0xFFFF);
}

bool DosMcbCheck() {
  uint16_t m = kDosFirstMcb;
  for (int guard = 0; guard < 0xA000; ++guard) {
    DosMcb* p = Mcb(m);
    if (p->sig != 'M' && p->sig != 'Z') return false;
    // Computed in 32 bits so that an oversized block shows up as past the top instead of wrapping
    // to a low segment.
    uint32_t next = uint32_t(m) + 1 + p->size;
    if (p->sig == 'Z') return next == kDosMemTop;
    if (next >= kDosMemTop) return false;
    m = uint16_t(next);
  }
  return false;
}
