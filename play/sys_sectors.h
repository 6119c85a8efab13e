// Sector services over the BIOS and DOS: one sector by CHS through INT 13h,
// and the DOS absolute-sector read and write (INT 25h/26h).
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

// One sector through INT 13h function 02h: drive (80h + unit), head, the
// sector number with the cylinder's bits 8-9 in bits 6-7, the cylinder's
// low byte. The BIOS status (0 = read).
uint8_t SysBiosReadSector(uint8_t drive, uint8_t head, uint8_t sector_cyl, uint8_t cyl, FarPtr buf);
// INT 25h / 26h on drive (0 = A:): `count` sectors from `first`. With a
// count of FFFFh `buf` points to the packet {int32 first sector, int16
// count, far buffer}. 0, or AX as DOS returns it.
uint16_t SysDosReadSectors(uint8_t drive, uint16_t first, uint16_t count, FarPtr buf);
uint16_t SysDosWriteSectors(uint8_t drive, uint16_t first, uint16_t count, FarPtr buf);
// The same in pieces of at most 64 sectors through the packet form (DOS 4
// and later), advancing the buffer by 64 sectors (carrying into the
// segment) and the sector by 64; one call with a 16-bit sector number
// under earlier DOS. 0, or the first DOS error.
uint16_t SysDosSectors(uint8_t drive, bool write, uint32_t first, uint16_t count, uint16_t sector_size, FarPtr buf);
