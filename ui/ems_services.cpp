// INT 67h as the toolkit calls it: every call keeps the status byte (AH) as
// the last EMS status.
#include "ui/ems_services.h"

#include <cstring>

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"

namespace {

// Besides AH values this holds EmsDetect's 1 (found) or 0, so its meaning depends on which call
// ran last.
uint16_t g_last_status = 0;

Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  Int86(0x67, r);
  g_last_status = r.ah();
  return r;
}

}  // namespace

// Looks for the driver's device name at offset 10 of the INT 67h vector's segment instead of
// issuing the interrupt, so it can run with no driver installed.
int16_t EmsDetect() {
  FarPtr v = GetVector(0x67);
  uint32_t at = uint32_t(v.seg) * 16 + 10;
  char name[8] = {};
  // An address outside the arena leaves the name zeroed, and the compare fails.
  if (ArenaValid(at, 8)) ArenaRead(at, name, 8);
  g_last_status = std::memcmp(name, "EMMXXXX0", 8) == 0 ? 1 : 0;
  return int16_t(g_last_status);
}

uint8_t EmsStatus() { return Call(0x4000).ah(); }

uint16_t EmsLastStatus() { return g_last_status; }

uint8_t EmsVersion() {
  Regs r = Call(0x4600);
  return r.ah() ? 0 : r.al();
}

uint16_t EmsPageFrame() {
  Regs r = Call(0x4100);
  return r.ah() ? 0 : r.bx;
}

// Pages lie 0x400 paragraphs (16 KB) apart: with the frame at 0xD000, page 2 gives D800:0000. The
// mask wraps page 4 to 0. Fetching the frame replaces the last status.
FarPtr EmsPagePtr(int physical) {
  uint16_t frame = EmsPageFrame();
  if (frame == 0) return FarPtr{};
  return MakeFar(uint16_t(frame + (physical & 3) * 0x400), 0);
}

uint16_t EmsTotalPages() {
  Regs r = Call(0x4200);
  return r.ah() ? 0 : r.dx;
}

uint16_t EmsFreePages() {
  Regs r = Call(0x4200);
  return r.ah() ? 0 : r.bx;
}

int16_t EmsAlloc(uint16_t pages) {
  Regs r = Call(0x4300, pages);
  return r.ah() ? int16_t(-1) : int16_t(r.dx);
}

uint8_t EmsFree(int16_t handle) { return Call(0x4500, 0, uint16_t(handle)).ah(); }

uint8_t EmsMap(int16_t handle, int physical, uint16_t logical) {
  return Call(uint16_t(0x4400 | (physical & 0xFF)), logical, uint16_t(handle)).ah();
}

int16_t EmsHandleCount() {
  Regs r = Call(0x4B00);
  return r.ah() ? int16_t(-1) : int16_t(r.bx);
}

// A failed call also gives 0; EmsLastStatus tells the two apart.
uint16_t EmsHandlePages(int16_t handle) {
  Regs r = Call(0x4C00, 0, uint16_t(handle));
  return r.ah() ? 0 : r.bx;
}

int16_t EmsFindNamed(const char name[8]) {
  uint16_t seg = 0, largest = 0;
  // The driver reads the name through DS:SI, so it needs a DOS paragraph (16 bytes) of its own.
  if (DosAllocMem(1, DosCurrentPsp(), &seg, &largest) != 0) return -1;
  ArenaWrite(uint32_t(seg) * 16, name, 8);
  Regs r;
  r.ax = 0x5401;
  r.ds = seg;
  r.si = 0;
  Int86(0x67, r);
  g_last_status = r.ah();
  DosFreeMem(seg);
  return r.ah() == 0 ? int16_t(r.dx) : int16_t(-1);
}
