// The writer of an empty shared state, for the preparer and for tests: a
// new EMS handle of 43 pages named "NkFiles!", every file record with frame
// count 0 and status 'X', the header image in records 0-87, records 88-94
// zero and record 95's second int32 = 96 (the next free record).
#pragma once
#include <cstdint>

#include "play/sys_header.h"

// The handle, or -1 when the name is taken already or no handle of 43
// pages can be had (nothing is left allocated then).
int16_t PlayWriteEmptySharedState(const SysHeader& header);
