// Shared by the QVF library's modules.
#pragma once
#include <cstdint>

#include "qvf/qfl.h"

// A file position computed from a file's fields, saturated to 0..7FFFFFFFh
// (a later read there fails cleanly instead of the sum overflowing).
inline int32_t QflPos(int64_t v) { return v < 0 ? 0 : v > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(v); }
// Logs `s` and returns it.
StdStatus QflLog(StdStatus s);
// Byte I/O at a file offset: 0, 8608h (seek) or 8609h/860Ah (short).
StdStatus QflReadAt(QflOpenFile* f, int32_t pos, void* buf, int32_t n);
StdStatus QflWriteAt(QflOpenFile* f, int32_t pos, const void* buf, int32_t n);
// The file's size as the buffered file knows it.
int32_t QflFileEnd(QflOpenFile* f);
// The file header as it goes to disk (update flag set while open).
StdStatus QflWriteFileHdr(QflOpenFile* f, bool closing);

// Reads and checks the frame header at `at`: checksum (860Dh), frame number
// `expected` (860Eh), sizes that stay inside the file (8609h).
StdStatus QflFrmReadHdr(QflOpenFile* f, int32_t at, int32_t expected, QflFrm* into);
// Makes frame n the frame in memory (walking headers or through the
// directory); resets the per-frame read state when the frame changes.
StdStatus QflFrmLoad(QflOpenFile* f, int32_t n);
int32_t QflFrmDataTotal(const QflFrm* frm, int strm_cnt);

// Sizes the stream table and the frame header for `strm_cnt` streams,
// keeping the entries already there.
StdStatus QflTableSize(QflOpenFile* f, int strm_cnt);
// Records a sub-stream header offset in a stream's entry (8611h when full).
StdStatus QflEntryAdd(QflStrmEntry* e, int32_t offset);
// Close of a new file: the last frame, the stream and sub-stream headers,
// frame 0's RevOffset. The first error, or 0.
StdStatus QflWriteFinish(QflOpenFile* f);
// Frees the stream table, the headers and the handle block.
void QflFreeAll(QflOpenFile* f);
