// The port bus: a map from each of the 65536 ports to the range that claims it.
#include "platform/machine/ports.h"

#include <set>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/internal.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

// Routes each port access to the device model that claimed the port. A PortRange takes a slot in
// g_ranges and writes its index into g_map for every port it covers; the public accessors look the
// port up there and call the handler with its ctx. Time is charged in those accessors, after the
// transfer, so a word split into two byte accesses still costs one microsecond. Slots are referred
// to by index because the vector may reallocate as it grows.
struct Range {
  uint16_t first = 0, last = 0;
  PortHandlers h;
  const char* name = nullptr;
  bool live = false;
};

// Never destroyed: PortRange objects with static storage unregister at exit,
// in whatever order the runtime destroys them.
std::vector<Range>& g_ranges = *new std::vector<Range>;
std::vector<int16_t>& g_map = *new std::vector<int16_t>(65536, -1);
std::set<uint32_t>& g_unknown_logged = *new std::set<uint32_t>;  // port | 10000h for out

const Range* Find(uint16_t port) {
  int16_t i = g_map[port];
  return i < 0 ? nullptr : &g_ranges[size_t(i)];
}

void Unknown(uint16_t port, const char* what) {
  // Reads and writes are logged separately: port 60h gives key 60h for "in" and 10060h for "out".
  uint32_t key = port | (what[0] == 'o' ? 0x10000u : 0u);
  if (g_unknown_logged.insert(key).second && MachineAttached()) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s port %04Xh: no device", what, port);
    MachineTrace("ports.log", buf);
  }
}

uint8_t Read8(uint16_t port) {
  const Range* r = Find(port);
  // A claimed port whose range has no read handler is treated like an unclaimed one.
  if (!r || !r->h.in8) {
    Unknown(port, "in");
    return 0xFF;
  }
  return r->h.in8(r->h.ctx, port);
}

void Write8(uint16_t port, uint8_t v) {
  const Range* r = Find(port);
  if (!r || !r->h.out8) {
    Unknown(port, "out");
    return;
  }
  r->h.out8(r->h.ctx, port, v);
}

uint16_t Read16(uint16_t port) {
  const Range* r = Find(port);
  if (r && r->h.in16) return r->h.in16(r->h.ctx, port);
  if (!r) {
    Unknown(port, "in");
    return 0xFFFF;
  }
  // Each half is looked up afresh, so the high byte may come from another range; at FFFFh it comes
  // from port 0.
  uint8_t lo = Read8(port);
  return uint16_t(lo | (Read8(uint16_t(port + 1)) << 8));
}

void Write16(uint16_t port, uint16_t v) {
  const Range* r = Find(port);
  if (r && r->h.out16) return r->h.out16(r->h.ctx, port, v);
  if (!r) return Unknown(port, "out");
  Write8(port, uint8_t(v));
  Write8(uint16_t(port + 1), uint8_t(v >> 8));
}

}  // namespace

PortRange::PortRange(uint16_t first, uint16_t last, const PortHandlers& h, const char* name) {
  // The whole range is checked before anything is recorded. The counter is 32 bits wide because a
  // 16-bit one would wrap and never pass a last port of FFFFh.
  for (uint32_t p = first; p <= last; ++p)
    if (g_map[p] >= 0)
      MachineFault("port %04Xh of %s is already claimed by %s", unsigned(p), name, g_ranges[size_t(g_map[p])].name);
  // Slots of released ranges are reused, so repeated detach and attach does not grow the table.
  size_t slot = 0;
  while (slot < g_ranges.size() && g_ranges[slot].live) ++slot;
  if (slot == g_ranges.size()) g_ranges.emplace_back();
  g_ranges[slot] = Range{first, last, h, name, true};
  for (uint32_t p = first; p <= last; ++p) g_map[p] = int16_t(slot);
  slot_ = int(slot);
}

PortRange::~PortRange() {
  if (slot_ < 0) return;
  Range& r = g_ranges[size_t(slot_)];
  for (uint32_t p = r.first; p <= r.last; ++p) g_map[p] = -1;
  r.live = false;
}

PortRange::PortRange(PortRange&& o) noexcept : slot_(o.slot_) { o.slot_ = -1; }

// Releases the range held so far, but only after the right-hand side was constructed: assigning a
// new range over the same ports faults unless an empty PortRange is assigned first.
PortRange& PortRange::operator=(PortRange&& o) noexcept {
  if (this != &o) {
    this->~PortRange();
    slot_ = o.slot_;
    o.slot_ = -1;
  }
  return *this;
}

uint8_t In8(uint16_t port) {
  MachineNotePort(port);
  // Read before the charge, so whatever the charge delivers cannot alter the value returned.
  uint8_t v = Read8(port);
  ClockCharge(1);
  return v;
}
uint16_t In16(uint16_t port) {
  MachineNotePort(port);
  uint16_t v = Read16(port);
  ClockCharge(1);
  return v;
}
void Out8(uint16_t port, uint8_t v) {
  MachineNotePort(port);
  Write8(port, v);
  ClockCharge(1);
}
void Out16(uint16_t port, uint16_t v) {
  MachineNotePort(port);
  Write16(port, v);
  ClockCharge(1);
}

// String transfers cost a microsecond a unit, charged once at the end, as a
// REP prefix runs without stopping for interrupts in between.
void InString16(uint16_t port, void* dst, uint32_t count) {
  MachineNotePort(port);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < count; ++i) Put16(d + 2 * i, Read16(port));
  // A transfer of zero units still costs one microsecond.
  ClockCharge(count ? count : 1);
}
void OutString16(uint16_t port, const void* src, uint32_t count) {
  MachineNotePort(port);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < count; ++i) Write16(port, Get16(s + 2 * i));
  ClockCharge(count ? count : 1);
}
void InString8(uint16_t port, uint8_t* dst, uint32_t count) {
  MachineNotePort(port);
  for (uint32_t i = 0; i < count; ++i) dst[i] = Read8(port);
  ClockCharge(count ? count : 1);
}
void OutString8(uint16_t port, const uint8_t* src, uint32_t count) {
  MachineNotePort(port);
  for (uint32_t i = 0; i < count; ++i) Write8(port, src[i]);
  ClockCharge(count ? count : 1);
}

// Registrations stay; only the record of ports already logged is forgotten.
void PortsReset() { g_unknown_logged.clear(); }
