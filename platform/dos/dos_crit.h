// The critical-error path: a DOS call that meets a drive that is not ready
// invokes INT 24h and obeys its answer.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

constexpr uint8_t kDosCritIgnore = 0, kDosCritRetry = 1, kDosCritAbort = 2, kDosCritFail = 3;
// Error codes in DI's low byte.
constexpr uint8_t kDosCritNotReady = 2, kDosCritPaper = 9, kDosCritWriteFault = 0x0A, kDosCritReadFault = 0x0B;
// A handler that answers retry for ever would hang the call: it fails after
// this many retries.
constexpr int kDosCritRetries = 100;

// Calls INT 24h for a disk error on `drive` (0 = A:) with the error code;
// AH bit 7 clear (disk), bit 0 set for a write, and retry, fail and ignore
// allowed. Returns the handler's answer (AL).
uint8_t DosCriticalError(uint8_t drive, uint8_t code, bool write);
// The same for a character device (AH bit 7 set, BP:SI its header).
uint8_t DosDeviceCriticalError(FarPtr header, uint8_t code, bool write);
// A handler installed by a program that is waiting for its child (a thunk of
// another process image) cannot run in the child: the call fails, and the
// error is kept for the waiting program. DosReplayCriticalError, called
// when the child has returned, hands it to that program's handler (its
// answer no longer matters), so the handler records what happened as if it
// had run inside the child's call.
void DosReplayCriticalError();
