// The disk layer of the machine: images behind the BIOS fixed-disk service
// (INT 13h and the parameter tables of vectors 41h and 46h), DOS absolute
// sector access (INT 25h/26h), the AT task-file controller, the SCSI
// mailbox host adapters, the ABIOS fixed-disk service (INT 15h AH=04h/05h)
// and FAT16 image drives of the hosted DOS.
#pragma once
#include <cstdint>

#include "platform/disk/fat16.h"
#include "platform/machine/cpu.h"

// Handler ids (0x0400-0x04FF).
constexpr ThunkId kThunkDiskInt13 = 0x0400;
constexpr ThunkId kThunkDiskInt25 = 0x0401;
constexpr ThunkId kThunkDiskInt26 = 0x0402;
constexpr ThunkId kThunkDiskInt15 = 0x0403;
constexpr ThunkId kThunkAbiosDiskInit = 0x0410;
constexpr ThunkId kThunkAbiosDiskStart = 0x0411;
constexpr ThunkId kThunkAbiosDiskInterrupt = 0x0412;
constexpr ThunkId kThunkAbiosDiskTimeout = 0x0413;
constexpr ThunkId kThunkAbiosInternalInit = 0x0414;
constexpr ThunkId kThunkAbiosNullRoutine = 0x0415;
constexpr ThunkId kThunkAbiosCommonStart = 0x0416;
constexpr ThunkId kThunkAbiosCommonInterrupt = 0x0417;
constexpr ThunkId kThunkAbiosCommonTimeout = 0x0418;

// Boot order of the disk step: after the DOS (which sets stubs on 25h/26h).
constexpr int kDiskBootOrder = 300;

void DiskRegister();

// The FAT16 volume behind an image drive letter (0 = A:), mounted on first
// use; null for other drives and while the partition holds no volume.
FatVolume* DiskDriveVolume(uint8_t drive);
// The disk behind image drive `drive` (0 = A:) and the partition number its
// [dos] drive_X = image:DISK:N names; null for other drives.
struct DiskUnit;
DiskUnit* DiskDriveImage(uint8_t drive, int* partition);

// Typed procedures behind the interrupts.
// BIOS fixed disk by CHS: 02h read / 03h write of `count` sectors into the
// arena at `buf`. Returns the BIOS status (0 ok, 01h bad request, 04h
// sector not found, 10h uncorrectable data, 0AAh drive not ready,
// 0CCh write fault).
uint8_t BiosDiskTransfer(uint8_t drive, bool write, uint16_t cylinder, uint8_t head, uint8_t sector,
                         uint8_t count, FarPtr buf);
// DOS absolute sectors of a drive's volume. 0, or AX as DOS returns it
// (AH a BIOS-like status, AL the critical-error code): 8002h not ready or
// not an image drive, 0408h sector not found, 100Bh read fault, 0CC0Ah
// write fault.
uint16_t DosAbsoluteSectors(uint8_t drive, bool write, uint32_t first, uint16_t count, FarPtr buf);
