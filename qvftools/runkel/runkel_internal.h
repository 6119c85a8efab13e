// Shared by the copy program's modules: the run's options, files and
// buffers (with the utilities' holders that give memory back on every way
// out).
#pragma once
#include <cstdint>

#include "qvf/qfl.h"
#include "qvf/std_file.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qvt_hold.h"

struct RunkelRun {
  // Options: c (VSH after the frames, no alignment), d (build the
  // directory), f (no alignment), z (align at 2048 from the start).
  bool compat = false, make_dir = false, no_align = false, align = false;
  bool terminal = false;
  char src_full[StdPathMax + 1] = {};
  char dst_name[StdPathMax + 1] = {};  // the destination as the user means it
  char tmp_full[StdPathMax + 1] = {};  // the file written, renamed at the end
  int src_fh = -1;                     // buffered file of an old-layout source
  QflOpenFile* src = nullptr;
  QflOpenFile* dst = nullptr;
  StdStatus bind = 1;                  // the gates' bind: 1 not yet, else its status
};

using RkHdr = QvtHdr;
using RkMem = QvtMem;

constexpr int32_t RkIoBuffer = 32256;
constexpr int32_t RkPiece = 5120;
constexpr int32_t RkAlign = 2048;

// Prints the error report titled `title`; false (the step failed).
bool RkFail(const char* title);
// The same with a title formatted first.
bool RkFailf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Sets the destination's first frame to a 2048-byte boundary plus `offset`.
bool RkAlignFirst(RunkelRun& r, int32_t offset);
// Moves the VSH block into the destination and frees it.
bool RkWriteVsh(RunkelRun& r, RkMem& vsh, int32_t size);

// Copy of a current-layout source (r.src) into r.dst; false after an error
// report. Conversion of an old-layout source (r.src_fh, version 1 or 2).
bool RunkelCopy(RunkelRun& r);
bool RunkelConvert(RunkelRun& r);
