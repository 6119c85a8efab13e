// The mapping side of expanded memory: the machine record of the driver, the
// page frame's mapping registers and the windows of physically addressed
// handles, and putting them into effect in this process.
#pragma once
#include <cstdint>

#include "platform/ems/ems.h"
#include "platform/machine/le.h"

// One mapping register: what physical page p of the frame shows.
struct EmsMapReg {
  uint8_t mapped;  // 1 when a page is mapped
  uint8_t handle;
  Le16 logical;
};
static_assert(sizeof(EmsMapReg) == 4);

// The driver's record in the machine state ("EMS"), zero after a reset.
//   OFFSET SIZE DESCRIPTION
//   0      1    1 when the boot step installed the driver
//   1      1    reserved
//   2      2    segment of the driver block (device header at offset 0)
//   4      16   mapping registers of physical pages 0-3
//   20     12   reserved
struct EmsMachineRec {
  uint8_t installed;
  uint8_t reserved;
  Le16 driver_segment;
  EmsMapReg regs[kEmsPhysicalPages];
  uint8_t reserved2[12];
};
static_assert(sizeof(EmsMachineRec) == 32);

EmsMachineRec* EmsMachine();

// Device attach hook: opens ems.bin and re-establishes the frame and the
// physical windows from the machine state (a fresh program, or a parent
// whose spawned child may have mapped other pages).
void EmsProcessAttach();
// Device detach hook: closes ems.bin in this process.
void EmsProcessDetach();
// Puts the arena's own bytes back under the frame and the physical windows
// and closes ems.bin (before ems.bin is formatted again).
void EmsProcessDrop();
