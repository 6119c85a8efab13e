// Finding the board's resident drivers and reaching them: the device-chain
// search for the board's base interrupt B, the VRAM driver wrappers (INT
// B+1), files moved to and from board memory through the VRAM window, the
// video driver's far-call convention, and the small device and port calls.
//
// Definitions:
//   vboard         which "VRAM" device the next search takes (0 = the
//                  first); every search sets it back to 0.
//   VRAM interrupt B+1 of board 0, found on the first wrapper call and kept
//                  (-1 until then); without a "VRAM" device the wrappers
//                  fail (-1, EB03h logged) and issue no interrupt.
//   VRAM entry     the handler of INT B+1 of the selected board, stored by
//                  VramSetEntry (the video library's board select); while
//                  one is stored, the wrappers (VramIntMap, VramIntXfer,
//                  VramIntInfo and the file transfers) enter it instead of
//                  INT B+1 of board 0.
//   video entry    the far entry of the resident video driver: the far
//                  pointer 6 bytes before the handler of INT B, trusted only
//                  when the word 2 bytes before the handler is ABCDh.
//
// Calling the video driver (VidDrvCall): the flags are pushed, interrupts
// disabled, and the entry is far-called with ES:BX at a call frame of
// words: two zero words (the calling stub's return address), the service
// number, then the argument words in the order written; FLAGS holds the
// pushed flags. The driver returns a 32-bit result in DX:AX; the caller's
// flags are restored afterwards.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "qvf/std_status.h"

// The resident video driver's errors.
constexpr uint16_t kVidDrvBadArgument = 0x8308;
constexpr uint16_t kVidDrvNoMemory = 0x8306;
constexpr uint16_t kVidDrvUnsupported = 0x830E;
constexpr uint16_t kVidDrvCorrupted = 0xE307;
constexpr uint16_t kVidDrvSignature = 0xABCD;
// Board initialisation results.
constexpr StdStatus kVidNoBoard = StdStat(0xE302);    // no board with the driver signature
constexpr StdStatus kVidNoVram = StdStat(0xE303);     // no "VRAM" device
constexpr StdStatus kVramNoDevice = StdStat(0xEB03);     // a VRAM wrapper without a device
constexpr StdStatus kVramLeavesDram = StdStat(0x8B02);  // the driver's: a range leaving DRAM

// VramIntInfo selectors.
constexpr uint16_t kVramInfoIrq = 0x4000, kVramInfoVariant = 0x4002, kVramInfoWindow = 0x400C, kVramInfoTotal = 0x8004,
                   kVramInfoAvailable = 0x8008;
constexpr uint32_t kVramPiece = 16384;  // largest piece of a file transfer

extern int vboard;

// B of the vboard-th "VRAM" character device (name "VRAM" in any case, then
// a NUL byte), or -1. Resets vboard to 0.
int ZnvGetSwIntBase();

// VRAM function 0: the host far pointer of a board byte. 0, or the driver's
// (negative, logged) status; -1 without a device.
int VramIntMap(uint16_t addr_low, uint16_t addr_high, FarPtr* out);
int VramMapPtr(uint32_t addr, FarPtr* out);
// VRAM function 6: ES:DI host buffer, DX:BX board address, CX count, SI
// direction (8000h host to board, 0 board to host).
int VramIntXfer(uint16_t host_off, uint16_t host_seg, uint16_t addr_low, uint16_t addr_high, uint16_t count,
                uint16_t direction);
// One field of the board information block (VRAM function 8), widened to
// 32 bits: 4000h byte 12, 4002h byte 13, 400Ch word 36, 8004h dword 24,
// 8008h dword 28; another selector 810Bh (logged).
int VramIntInfo(uint16_t selector, uint32_t* out);
// File to board memory: bytes copied, 0 for a count of 0, -1 when the file
// cannot be opened, positioned or read. A range that leaves board memory is
// copied up to its end and then fails (-1, 8B02h logged): no byte goes
// where there is no board memory.
int32_t VramLoadFile(const char* name, uint32_t addr, int32_t count, int32_t offset);
// Board memory to a file: offset < 0 appends, 0 creates anew, > 0 writes
// into the existing file from there. Bytes written or -1; a range leaving
// board memory writes the board's bytes up to its end and fails as above
// (one that starts past the end leaves the file alone).
int32_t VramSaveFile(const char* name, uint32_t addr, int32_t count, int32_t offset);

// The video driver entry and the far-call convention.
void VidDrvSetEntry(FarPtr entry);
FarPtr VidDrvEntry();
uint32_t VidDrvCall(uint16_t service, std::initializer_list<uint16_t> args = {});
// VidDrvCall after the board interface is initialised when no entry is
// known yet; -1 (FFFFFFFFh) when that fails.
uint32_t VidDrvCallInit(uint16_t service, std::initializer_list<uint16_t> args = {});
// The board interface's initialisation that VidDrvCallInit runs (the video
// library installs its own); the default one takes board 0's entry when the
// signature is there. Returns >= 0, or kVidNoVram / kVidNoBoard (logged).
using ZnvBoardInitFn = int (*)();
void ZnvSetBoardInit(ZnvBoardInitFn fn);
int ZnvBoardInitDefault();

// DOS IOCTL (INT 21h function 44h): AX in the low word and DX in the high
// word of the result; a failure gives the negated DOS error.
int32_t StdIoctl(int handle, int subfunction, uint16_t buf_off, uint16_t buf_seg, uint16_t count);
uint16_t StdInWord(uint16_t port);
void StdOutWord(uint16_t port, uint16_t value);
// The device driver routine StdDevRequest calls (stored by the executive's
// CD-ROM module), and the call with ES:BX at the request header.
void StdDevSetRoutine(FarPtr routine);
int StdDevRequest(FarPtr request);

// The driver link of the playback engine, the shell and the board
// libraries: both drivers entered through stored far entries, like an
// interrupt handler (flags pushed, interrupts disabled, a far call).
// VidDrvJump far-calls the video entry with the registers as they are (the
// caller has pushed the flags); VidDrvCall above goes through it.
void VidDrvJump(Regs& r);
// The VRAM driver's entry: the handler of INT B+1. Returns 0.
int VramSetEntry(FarPtr entry);
FarPtr VramEntry();
// Enters the VRAM entry with AH = function and the registers given; false
// when the driver set the carry (AX its error code), or when no callable
// entry is stored (AX EB03h).
bool VramCall(uint8_t function, Regs& r);
// Function 0 (VramMap) and 1 (VramMapSecond): the host far pointer of the
// board byte at addr_high:addr_low. 0, or the driver's error code (the
// pointer is then not written).
int VramMap(uint16_t addr_low, uint16_t addr_high, FarPtr* out);
int VramMapSecond(uint16_t addr_low, uint16_t addr_high, FarPtr* out);
// Functions 2 and 3: the mapping state into and out of an 8-byte area in
// DOS memory. 0, or the error code.
int VramSaveMap(FarPtr area);
int VramRestoreMap(FarPtr area);
// Function 6 (AL = 0): `count` bytes between the host buffer and board
// memory; the driver's result word (0 on success).
uint16_t VramTransfer(FarPtr host, uint32_t addr, uint32_t count, bool to_board);
constexpr uint16_t kVramHostToBoard = 0x8000;  // SI bit 15 of function 6

// Forgets the found interrupt, the entry and the board init (tests).
void ZnvResetForTest();
