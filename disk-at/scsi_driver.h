// The SCSI host-adapter method: up to six adapters with the mailbox
// interface, one 10-byte command a transfer slot, completion through the
// adapters' interrupts (the hooks DiskScsiInit, DiskScsiShutdown and
// DiskScsiIssue10 of play/disk_methods.h).
//
// Adapter registers (base + 0 status / control, + 1 command and data,
// + 2 interrupt flags), the CCB and the mailbox layouts are below; the
// design notes of the driver are at the top of scsi_driver.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "play/disk_methods.h"

constexpr int kScsiAdapterCount = 6;
constexpr uint16_t kScsiAdapterBase[kScsiAdapterCount] = {0x130, 0x134, 0x230, 0x234, 0x330, 0x334};
constexpr int kScsiSlots = 4;
constexpr int kScsiFirstIrq = 9, kScsiLastIrq = 15;
constexpr int kScsiLines = kScsiLastIrq - kScsiFirstIrq + 1;

// Status register bits (base + 0, read).
constexpr uint8_t kScsiStSelfTest = 0x80, kScsiStDiagFail = 0x40, kScsiStMailboxInit = 0x20, kScsiStIdle = 0x10,
                  kScsiStOutFull = 0x08, kScsiStInFull = 0x04, kScsiStInvalid = 0x01;
// Control register (base + 0, write): resets the interrupt flags.
constexpr uint8_t kScsiCtlResetInterrupt = 0x20;
// Interrupt flags (base + 2): bit 7 set while the adapter interrupts.
constexpr uint8_t kScsiFlagAny = 0x80;
// Adapter commands.
constexpr uint8_t kScsiCmdStart = 0x02, kScsiCmdConfiguration = 0x0B, kScsiCmdSetupData = 0x0D;

// Results of the adapter command routine besides 0.
constexpr uint16_t kScsiCommandInvalid = 0xFFFF;    // the adapter flagged the command byte
constexpr uint16_t kScsiParameterInvalid = 0xFFFE;  // ... or a parameter byte
constexpr uint16_t kScsiNoAnswer = 0xFFFD;          // a wait ran out: the adapter is dead

// Every wait on an adapter gives up after this much machine time.
constexpr uint64_t kScsiWaitLimitUs = 500000;

// A 24-bit big-endian number, as CCBs and mailboxes hold addresses and
// lengths.
struct Be24 {
  uint8_t b[3];
  uint32_t get() const { return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]; }
  void set(uint32_t v) {
    b[0] = uint8_t(v >> 16);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v);
  }
};
static_assert(sizeof(Be24) == 3 && alignof(Be24) == 1);

// The command control block of a slot, in DOS memory (the adapter reads it
// by its physical address).
//
// OFFSET SIZE DESCRIPTION
//      0    1 operation 0: SCSI initiator command
//      1    1 target id in bits 5-7, bit 3 (data-in length check) set, LUN 0
//      2    1 command length 10
//      3    1 sense allocation length 0
//      4    3 data length in bytes, most significant byte first
//      7    3 data buffer's physical address, most significant byte first
//     10    3 link pointer, 0
//     13    1 the slot's bit in the disk-busy word (read back at completion)
//     14    1 host adapter status (written by the adapter; 0 = good)
//     15    1 target status (written by the adapter; 0 = good)
//     16    2 0
//     18   10 the SCSI command block:
//             0 operation (28h READ(10), 2Ah WRITE(10), 2Ch ERASE(10))
//             1 bit 2 erase bypass (2Bh is sent as 2Ah with it), else 0
//             2-5 block address, most significant byte first
//             6 0
//             7-8 block count, most significant byte first
//             9 0
//     28  118 room for the adapter's sense data (not asked for)
struct ScsiCcb {
  uint8_t operation;
  uint8_t target;
  uint8_t command_length;
  uint8_t sense_length;
  Be24 data_length;
  Be24 data_address;
  Be24 link;
  uint8_t slot_bit;
  uint8_t host_status;
  uint8_t target_status;
  uint8_t reserved[2];
  uint8_t cdb[10];
  uint8_t sense[118];
};
static_assert(sizeof(ScsiCcb) == 146);
static_assert(offsetof(ScsiCcb, data_length) == 4 && offsetof(ScsiCcb, data_address) == 7 &&
              offsetof(ScsiCcb, slot_bit) == 13 && offsetof(ScsiCcb, host_status) == 14 &&
              offsetof(ScsiCcb, target_status) == 15 && offsetof(ScsiCcb, cdb) == 18);
constexpr uint8_t kScsiCcbInitiator = 0x00, kScsiCcbDataInCheck = 0x08;

// A mailbox: 4 outgoing ones, then 4 incoming ones, in the adapter's
// mailbox area.
//
// OFFSET SIZE DESCRIPTION
//      0    1 outgoing: 1 start the CCB; incoming: non-zero completed
//             (1 good, anything else ended with an error)
//      1    3 the CCB's physical address, most significant byte first
struct ScsiMailbox {
  uint8_t status;
  Be24 ccb;
};
static_assert(sizeof(ScsiMailbox) == 4);
constexpr uint32_t kScsiMailboxAreaSize = 2 * kScsiSlots * sizeof(ScsiMailbox);
constexpr uint8_t kScsiMailboxStart = 1, kScsiMailboxGood = 1;

// The adapter command routine: waits for the idle status unless the
// command is 02h or 05h, clears the interrupt-flags variable, sends the
// command byte and the `count` parameter bytes, each once the data-out
// register is empty, then reads `replies` reply bytes, each once the
// data-in register is full. 0, kScsiCommandInvalid, kScsiParameterInvalid,
// or kScsiNoAnswer when a wait ran out.
uint16_t ScsiAdapterCommand(int adapter, uint8_t command, const uint8_t* params, int count, uint8_t* reply,
                            int replies);

// What the driver holds, for tests and tools.
bool ScsiStarted();
// The physical address of slot `slot`'s CCB, 0 while not started.
uint32_t ScsiCcbAddress(int slot);
// The physical address of an adapter's mailbox area (the dummy area for an
// adapter not in use), 0 while not started.
uint32_t ScsiMailboxArea(int adapter);
// The adapter served on IRQ `irq` (9-15), or -1.
int ScsiLineAdapter(int irq);
// The adapter's completion counter: (4 - completions) mod 4.
int ScsiCompletionCounter(int adapter);
// The interrupt-flags variable, as the interrupt handler last stored it.
uint8_t ScsiInterruptFlags();
// The slots whose CCB the adapters have not completed yet.
uint16_t ScsiOutstanding();

// Shuts the method down with the adapter table it was started with (the
// exit path); nothing when not started.
void ScsiStopForExit();
