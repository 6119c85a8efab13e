// The kernel record (see dos_kernel.h).
#include "platform/dos/dos_kernel.h"

#include <cstring>

#include "platform/machine/machine.h"

// Looks up the shared record on each call and tests its magic before handing it out; table entries
// pass the same test after an index check.
DosKernel& DosK() {
  uint32_t lin = MachineStateSlot("dos.kernel", sizeof(DosKernel));
  DosKernel* k = ArenaAt<DosKernel>(lin);
  if (std::memcmp(k->magic, "DOSK", 4) != 0) MachineFault("DOS is not booted on this machine");
  return *k;
}

DosOpenFile* DosSft(int i) {
  if (i < 0 || i >= kDosSftSize) MachineFault("system file table index %d", i);
  return &DosK().sft[i];
}
