// Fault injection for tests.
//
// Failures: after a number of calls of a kind succeed, the following ones
// fail until DosFaultClear. Kept in this process only.
//
// Kills: the program is stopped at its Nth DOS call of a kind on a file, as
// by SIGKILL: the call is not made and nothing is cleaned up (no handle
// closed, no DOS end, no detach), so a test sees exactly what a crash or a
// power cut at that point leaves. Set in the process (DosKillAt), or for
// one program by its environment:
//
//   NK_DOS_KILL=KIND:N      KIND open, create, read, write, close, rename
//                           (also the FCB rename and DosReplace), delete
//
// The variable is read when the program starts and removed from its
// environment, so the programs it starts do not inherit it. Calls on
// devices (the console, NUL, ...) do not count. The kill is traced in
// state/faults.log as "killed at its KIND call N".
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

enum DosCallKind {
  kDosCallOpen,
  kDosCallCreate,
  kDosCallRead,
  kDosCallWrite,
  kDosCallClose,
  kDosCallRename,
  kDosCallDelete,
  kDosCallKinds
};

// The program is killed at its `nth` call of the kind (from 1), counted
// from now; 0 disarms. One kind is armed at a time.
void DosKillAt(DosCallKind kind, int nth);
// The kind of a name ("write"); false for an unknown name.
bool DosCallKindOf(const char* name, DosCallKind* kind);
// Counts one call of the kind; kills the program when it is the armed one.
void DosKillPoint(DosCallKind kind);
