/*
 * Unmasks the disk's interrupt line on both controllers, then enables interrupts.
 */
#include "tests/play/play_test_util.h"

#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

void OpenDiskInterrupt() {
  Out8(0xA1, uint8_t(In8(0xA1) & ~0x40));
  Out8(0x21, uint8_t(In8(0x21) & ~0x04));
  Sti();
}
