/*
 * Moves disk sectors by software interrupt. SysDosSectors asks for the DOS version on each call:
 * below 4 it makes one register-form transfer, otherwise it fills a packet for each piece and
 * sends it through the same INT 25h/26h wrappers. The packet's DOS block is allocated on first use
 * and reused by later calls.
 */
#include "play/sys_sectors.h"

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"

namespace {

constexpr uint16_t kPieceSectors = 64;
uint16_t g_packet = 0;  // DOS block of the packet, kept for the program's run

uint16_t AbsoluteSectors(uint8_t n, uint8_t drive, uint16_t first, uint16_t count, FarPtr buf) {
  Regs r;
  r.set_al(drive);
  r.cx = count;
  r.dx = first;
  r.ds = buf.seg;
  r.bx = buf.off;
  Int86(n, r);
  // A set carry with AX 0 becomes FFFFh, so a failure is not taken for success.
  return r.carry() ? (r.ax ? r.ax : 0xFFFF) : 0;
}

uint8_t DosMajor() {
  Regs r;
  r.ax = 0x3000;
  Int86(0x21, r);
  return r.al();
}

}  // namespace

uint8_t SysBiosReadSector(uint8_t drive, uint8_t head, uint8_t sector_cyl, uint8_t cyl, FarPtr buf) {
  Regs r;
  r.ax = 0x0201;
  r.cx = uint16_t((cyl << 8) | sector_cyl);
  r.dx = uint16_t((head << 8) | drive);
  r.es = buf.seg;
  r.bx = buf.off;
  Int86(0x13, r);
  return r.carry() ? (r.ah() ? r.ah() : 0xFF) : 0;
}

uint16_t SysDosReadSectors(uint8_t drive, uint16_t first, uint16_t count, FarPtr buf) {
  return AbsoluteSectors(0x25, drive, first, count, buf);
}

uint16_t SysDosWriteSectors(uint8_t drive, uint16_t first, uint16_t count, FarPtr buf) {
  return AbsoluteSectors(0x26, drive, first, count, buf);
}

uint16_t SysDosSectors(uint8_t drive, bool write, uint32_t first, uint16_t count, uint16_t sector_size, FarPtr buf) {
  if (DosMajor() < 4) {
    return write ? SysDosWriteSectors(drive, uint16_t(first), count, buf)
                 : SysDosReadSectors(drive, uint16_t(first), count, buf);
  }
  if (!g_packet) {
    uint16_t largest = 0;
    if (DosAllocMem(1, DosCurrentPsp(), &g_packet, &largest) != 0) return 0xFFFF;
  }
  uint32_t packet = uint32_t(g_packet) * 16;
  while (count > 0) {
    // 150 sectors go as pieces of 64, 64 and 22.
    uint16_t n = count < kPieceSectors ? count : kPieceSectors;
    Poke32(packet, first);
    Poke16(packet + 4, n);
    PokeFar(packet + 6, buf);
    uint16_t rc = write ? SysDosWriteSectors(drive, 0, 0xFFFF, MakeFar(g_packet, 0))
                        : SysDosReadSectors(drive, 0, 0xFFFF, MakeFar(g_packet, 0));
    if (rc != 0) return rc;
    first += n;
    count = uint16_t(count - n);
    uint32_t bytes = uint32_t(n) * sector_size;
    // At 512 bytes a sector a full piece is 32768 bytes, so a 16-bit offset alone would wrap after
    // two.
    buf = FarFromLinear(Linear(buf) + bytes);
  }
  return 0;
}
