// Header print and header field names of the QVF file utilities.
#pragma once
#include <cstdint>
#include <cstdio>

#include "qvf/std_status.h"

// The field code of the header field `name` ("QflFileFrmsPerSec"): exact and
// case-sensitive over the 170 names of qvf/qvf_fields.def; -1 when none
// matches (or `name` is null).
int32_t QflFieldCode(const char* name);

// Prints `header` (a header from QflHdrAlloc) to `out`: a line naming its
// kind, then every field under its label, one tab-indented line each.
// Character fields print at most their width. Returns 0; 861Bh (logged)
// for a null header; the status of QflMemCheck, after the error report
// "QflPrintHdr header problem", when its memory header is damaged.
StdStatus QflPrintHdr(FILE* out, const void* header);
