// Character devices: the device chain of the list of lists, the built-in
// devices NUL, CON, AUX, PRN, LPT1, LPT2, COM1 and COM2, opening devices by
// name, and IOCTL.
//
// The list of lists (52h) is at 0050:0020; the NUL header at its offset 22h
// starts the chain of headers (far next pointer, offset FFFFh ends it).
// Installed drivers (the EMS driver's "EMMXXXX0", the board's "VRAM"
// devices) are linked in right after NUL, as DOS links device drivers.
//
// Invariants:
//   1. The chain from NUL ends (offset FFFFh) within kDosMaxDevices headers
//      and holds each header once.
//   2. PRN is LPT1 and AUX is COM1. LPT1 and LPT2 print through the BIOS
//      printers (state/lpt1.out, state/lpt2.out; a printer that cannot print
//      raises INT 24h with AH bit 7 set and BP:SI the device header); COM1
//      and COM2 go through the serial ports' UARTs (state/com1.log, ...).
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/dos_kernel.h"
#include "platform/machine/arena.h"

// OFFSET SIZE DESCRIPTION
//  00h    4   next header (offset, segment); offset FFFFh: last
//  04h    2   attribute (bit 15 character device, 14 IOCTL, 3 clock,
//             2 NUL, 1 standard output, 0 standard input)
//  06h    2   strategy routine offset (in the header's segment)
//  08h    2   interrupt routine offset
//  0Ah    8   name, blank-padded
struct DosDeviceHeader {
  Le16 next_off, next_seg;
  Le16 attr;
  Le16 strategy, interrupt;
  char name[8];
};
static_assert(sizeof(DosDeviceHeader) == 18);

constexpr uint16_t kDosDevAttrChar = 0x8000, kDosDevAttrIoctl = 0x4000, kDosDevAttrNul = 0x0004,
                   kDosDevAttrStdout = 0x0002, kDosDevAttrStdin = 0x0001;
constexpr int kDosMaxDevices = 64;

// Writes the list of lists and the built-in headers (boot).
void DosDeviceBoot();
// Links a device header (an arena address) into the chain after NUL; a
// header already in the chain is left where it is.
void DosAddDevice(FarPtr header);
// Links the EMS driver's header when the INT 67h vector's segment holds
// "EMMXXXX0" at offset 0Ah.
void DosLinkEmsDevice();
FarPtr DosListOfLists();
// Finds a device by the last component of a path (extension ignored, case
// ignored): true with its header and kDosDev* (kDosDevChain for installed
// drivers).
bool DosFindDevice(const std::string& leaf, FarPtr* header, uint8_t* builtin);

int DosDeviceRead(DosOpenFile* f, void* buf, uint16_t count, uint16_t* done);
int DosDeviceWrite(DosOpenFile* f, const void* buf, uint16_t count, uint16_t* done);

// Passes a request header (in the arena) to a device's strategy and
// interrupt routines. False when the device has no callable routines.
bool DosDeviceRequest(FarPtr header, FarPtr request);

// IOCTL (44h) on a handle: 00h device information (DX), 01h set it, 02h/03h
// read or write control data of a character device through its driver
// (AX bytes moved), 06h/07h input and output status (AL FFh ready).
// 0 with *ax and *dx, or a DOS error (1 bad function, 5, 6).
int DosIoctl(uint16_t h, uint8_t sub, uint16_t dx_in, FarPtr buf, uint16_t count,
             uint16_t* ax, uint16_t* dx);
