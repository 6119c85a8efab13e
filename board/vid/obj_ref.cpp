// The reference table (obj_ref.h).
//
// Invariant: a slot is live exactly when its object pointer is not null; a
// freed slot's serial has moved on, so references made before stop
// resolving, and the slot goes on the free list.
#include "board/vid/obj_ref.h"

#include <cstddef>
#include <vector>

namespace {

struct Slot {
  void* p = nullptr;
  uint32_t kind = 0;
  uint32_t bytes = 0;
  uint16_t serial = 1;
};

constexpr size_t kMaxSlots = 0xFFFF;

std::vector<Slot> g_slots;
std::vector<uint16_t> g_free;

const Slot* Resolve(ObjRef ref) {
  uint32_t index = (ref & 0xFFFF);
  if (index == 0 || index > g_slots.size()) return nullptr;
  const Slot& s = g_slots[index - 1];
  if (!s.p || s.serial != (ref >> 16)) return nullptr;
  return &s;
}

}  // namespace

ObjRef ObjRefNew(void* p, uint32_t kind, uint32_t bytes) {
  if (!p) return 0;
  uint32_t index;
  if (!g_free.empty()) {
    index = g_free.back();
    g_free.pop_back();
  } else {
    if (g_slots.size() >= kMaxSlots) return 0;
    g_slots.push_back(Slot{});
    index = uint32_t(g_slots.size() - 1);
  }
  Slot& s = g_slots[index];
  s.p = p;
  s.kind = kind;
  s.bytes = bytes;
  return uint32_t(s.serial) << 16 | (index + 1);
}

void* ObjRefGet(ObjRef ref, uint32_t kind) {
  const Slot* s = Resolve(ref);
  return s && s->kind == kind ? s->p : nullptr;
}

uint32_t ObjRefBytes(ObjRef ref) {
  const Slot* s = Resolve(ref);
  return s ? s->bytes : 0;
}

void ObjRefFree(ObjRef ref) {
  if (!Resolve(ref)) return;
  uint32_t index = (ref & 0xFFFF) - 1;
  Slot& s = g_slots[index];
  s.p = nullptr;
  s.kind = 0;
  s.bytes = 0;
  s.serial = uint16_t(s.serial == 0xFFFF ? 1 : s.serial + 1);
  g_free.push_back(uint16_t(index));
}

int ObjRefLive() {
  int n = 0;
  for (const Slot& s : g_slots) n += s.p != nullptr;
  return n;
}

void ObjRefResetForTest() {
  for (size_t i = 0; i < g_slots.size(); ++i)
    if (g_slots[i].p) ObjRefFree(uint32_t(g_slots[i].serial) << 16 | uint32_t(i + 1));
}
