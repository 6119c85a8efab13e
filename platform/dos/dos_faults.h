// Fault injection for tests: after a number of calls of a kind succeed, the
// following ones fail until DosFaultClear. Kept in this process only.
#pragma once

enum DosFaultKind {
  kDosFaultDiskFull,   // writes come back short (0 bytes written)
  kDosFaultWrite,      // writes fail with 0x1D write fault
  kDosFaultRead,       // reads fail with 0x1E read fault
  kDosFaultAlloc,      // memory-block allocation and growth fail with 8
  kDosFaultNotReady,   // every drive access finds the drive not ready (0x15)
  kDosFaultKinds
};

// `after_n_calls` calls of the kind succeed, then every later one fails.
void DosFaultSet(DosFaultKind kind, int after_n_calls);
void DosFaultClear();
// Counts one call of the kind; true when this call must fail.
bool DosFaultHit(DosFaultKind kind);
