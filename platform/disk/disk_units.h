// The disks of the machine: which image hangs where, the modelled timing of
// a transfer, injected faults, and DMA between an image and the arena.
//
// machine.ini:
//   [disks]
//   disk0 = disk0.img, 1024/16/63      ; name = image file, C/H/S[/bytes]
//   at0 = disk0                        ; AT controller drive 0 (BIOS 80h)
//   at1 = disk1                        ; AT controller drive 1 (BIOS 81h)
//   scsi0.1 = disk2                    ; SCSI adapter 0-5, target 0-7
//   abios0 = disk0                     ; ABIOS fixed-disk unit 0-7
//   latency_us = 1500                  ; time to the first sector
//   kb_per_second = 2000               ; then this rate
//   trace = yes                        ; every transfer in state/disk.log
// BIOS drive 80h + n is at<n>, or abios<n> when there is no at<n>.
// Image files are relative to the machine directory; a missing image is
// created blank (zero sectors) when the machine boots.
//
// Invariants:
//   1. The disk table is read from machine.ini at attach; each process
//      opens the images itself (DiskImage), so all agree on the bytes.
//   2. Injected faults live in the machine-state slot "disk.faults" and so
//      hold for every program until cleared.
#pragma once
#include <cstdint>
#include <string>

#include "platform/disk/disk_image.h"

constexpr int kDiskMax = 16;
constexpr int kScsiAdapters = 6;
constexpr int kScsiTargets = 8;
constexpr int kAbiosUnits = 8;

struct DiskUnit {
  std::string name;
  DiskImage img;
};

// The disk table of this process (loaded at attach). Null when none.
DiskUnit* DiskByName(const std::string& name);
// The disk whose image file is `file` (as [disks] writes it).
DiskUnit* DiskByImageFile(const std::string& file);
DiskUnit* DiskAt(int unit);                        // AT drive 0/1
DiskUnit* DiskScsi(int adapter, int target);
DiskUnit* DiskAbios(int unit);
DiskUnit* DiskBios(uint8_t drive);                 // 80h, 81h
int DiskScsiIrq(int adapter);                      // [disks] scsiA.irq
int DiskIndex(const DiskUnit* d);                  // in the table, for faults
// The unit whose image `img` is (null when the image is not in the table).
DiskUnit* DiskOfImage(const DiskImage* img);
// Reads the table again (after machine.ini changed); "" or why it failed.
// The accessors above load it on first use (a bad table is a machine
// fault); DiskForgetTable drops it (at detach).
std::string DiskLoadTable();
void DiskForgetTable();
// Creates the images of the table that do not exist (boot).
void DiskCreateMissingImages();

// Machine time a transfer of `bytes` takes: latency plus the rate; and the
// rate alone (the next sector of a running transfer).
uint64_t DiskTransferTime(uint32_t bytes);
uint64_t DiskStreamTime(uint32_t bytes);

// Injected faults: a transfer touching sectors [first, first + count) of
// the disk fails `times` times (0xFFFF: until cleared).
enum DiskFaultKind : uint8_t {
  kDiskFaultNone = 0,
  kDiskFaultRead = 1,      // a read fails (uncorrectable data)
  kDiskFaultWrite = 2,     // a write fails (write fault)
  kDiskFaultNotReady = 3,  // every transfer: the drive is not ready
  kDiskFaultCode = 4,      // ABIOS: the request ends with `code`
};
// 0, or -1 for an unknown disk name.
int DiskFaultSet(const std::string& disk, DiskFaultKind kind, uint32_t first, uint32_t count,
                 uint16_t times, uint16_t code = 0);
void DiskFaultClear();
// The fault a transfer meets (consuming one of its times), or kDiskFaultNone.
DiskFaultKind DiskFaultCheck(const DiskUnit* d, bool write, uint32_t lba, uint32_t count, uint16_t* code);

// Moves `count` sectors between the disk and the arena at physical address
// `phys` (DMA). 0; kDiskFaultRead/Write/NotReady for an injected fault;
// -1 for sectors beyond the disk or a buffer outside the arena.
int DiskDma(DiskUnit* d, bool write, uint32_t lba, uint32_t count, uint32_t phys);

// With [disks] trace = yes: one line in state/disk.log for a controller
// transfer, "CONTROLLER unit=U read|write first=F count=N result=R" (R the
// controller's status in hex, 0 for success), after the machine time and
// the program name.
void DiskTrace(const char* controller, int unit, bool write, uint32_t first, uint32_t count, unsigned result);
