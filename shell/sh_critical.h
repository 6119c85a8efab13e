// The shell's handler of DOS critical errors (INT 24h), installed around
// scans and changes of drives that may not be ready (floppies, optical
// drives, the drives of a removed job): it records the error and answers
// "ignore", so the failing DOS call returns an error (the hosted DOS fails
// it) instead of asking abort, retry or ignore over the graphics screen.
// The caller shows the record afterwards (ShTkDosErrorBox).
//
// The record (one instance): the error flag (1 after an error), the
// disk-error flag (1 when bit 7 of AH was clear: a disk, not a device), the
// drive (AL, 0 = A:), the DOS error code (low byte of DI) and the vector
// the handler replaced. A second error before the record is read replaces
// the first's drive and code. Errors met by a batch command the shell runs
// through COMMAND reach the handler when the command has returned.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

struct ShCritErrRecord {
  int16_t error;       // 1 after an error
  int16_t disk_error;  // 1 for a disk error
  uint8_t drive;       // 0 = A:
  uint8_t code;        // DOS critical-error code (2 not ready)
  FarPtr saved;        // the INT 24h vector before ShTkCritErrInstall
};
const ShCritErrRecord& ShTkCritErr();

// Saves the INT 24h vector and installs the handler (a second install
// while installed changes nothing).
void ShTkCritErrInstall();
// Puts the saved vector back and clears the error flag.
void ShTkCritErrRemove();
// Clears the error flag.
void ShTkCritErrClear();
