// The critical-error path (see dos_crit.h).
#include "platform/dos/dos_crit.h"

#include "platform/dos/dos_kernel.h"
#include "platform/machine/cpu.h"

uint8_t DosCriticalError(uint8_t drive, uint8_t code, bool write) {
  Regs r;
  // AH: bit 7 clear (disk), bits 1-2 data area, bits 3-5 fail, retry and
  // ignore allowed, bit 0 write.
  uint8_t ah = uint8_t(0x38 | 0x06 | (write ? 1 : 0));
  r.ax = uint16_t((ah << 8) | drive);
  r.di = code;
  Poke8(kDosCritFlag, 1);
  Int86(0x24, r);
  Poke8(kDosCritFlag, 0);
  return r.al();
}
