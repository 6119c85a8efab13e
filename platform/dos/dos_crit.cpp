// The critical-error path (see dos_crit.h).
#include "platform/dos/dos_crit.h"

#include "platform/dos/dos_kernel.h"
#include "platform/machine/cpu.h"

namespace {

// Both error entry points end here. A handler this process cannot call turns the error into a Fail
// answer and parks it in the kernel record, which holds one error, so a later one replaces it.
uint8_t Raise(uint8_t ah, uint8_t al, uint8_t code, FarPtr header) {
  Regs r;
  r.ax = uint16_t((ah << 8) | al);
  r.di = code;
  r.bp = header.seg;
  r.si = header.off;
  if (!ThunkCallable(GetVector(0x24))) {
    DosKernel& k = DosK();
    k.crit_pending = 1;
    k.crit_ah = ah;
    k.crit_al = al;
    k.crit_code = code;
    return kDosCritFail;
  }
  // The flag is up exactly while the handler runs.
  Poke8(kDosCritFlag, 1);
  Int86(0x24, r);
  Poke8(kDosCritFlag, 0);
  return r.al();
}

}  // namespace

// A write gives AH 3Fh, a read 3Eh.
uint8_t DosCriticalError(uint8_t drive, uint8_t code, bool write) {
  // AH: bit 7 clear (disk), bits 1-2 data area, bits 3-5 fail, retry and
  // ignore allowed, bit 0 write.
  return Raise(uint8_t(0x38 | 0x06 | (write ? 1 : 0)), drive, code, FarPtr{});
}

// A write gives AH B9h, a read B8h.
uint8_t DosDeviceCriticalError(FarPtr header, uint8_t code, bool write) {
  return Raise(uint8_t(0x80 | 0x38 | (write ? 1 : 0)), 0, code, header);
}

void DosReplayCriticalError() {
  DosKernel& k = DosK();
  if (!k.crit_pending || !ThunkCallable(GetVector(0x24))) return;
  // Cleared before the call, so a replay started from inside the handler finds nothing pending.
  k.crit_pending = 0;
  Regs r;
  r.ax = uint16_t((k.crit_ah << 8) | k.crit_al);
  r.di = k.crit_code;
  Poke8(kDosCritFlag, 1);
  Int86(0x24, r);
  Poke8(kDosCritFlag, 0);
}
