// The QVF file library: creating, reading and updating QVF files (format in
// qvf_format.h) on the support layer's buffered files and memory blocks.
//
// Every header the library hands out is a memory block whose QflMemHdr
// stands just in front of the header bytes; the caller holds a pointer to
// the header itself. An open file is a QflOpenFile block tagged "FILE".
// Statuses are the Qfl words 8601h-8624h (std_status.h); every failure is
// logged through the error log before it is returned, except 8619h.
// Calls that return a count return a negative status on failure.
#pragma once
#include <cstdint>

#include "platform/machine/le.h"
#include "qvf/qvf_fields.h"
#include "qvf/qvf_format.h"
#include "qvf/std_status.h"

constexpr const char* QflVersion = "2.20.14";
constexpr uint32_t QflTagMem = QflId("MMID");
constexpr uint32_t QflTagMemFreed = 0xB2B2B6BBu;
constexpr uint32_t QflTagFile = QflId("FILE");
constexpr uint32_t QflTagFileClosed = 0xB9B6B3BAu;

// Bounds on what a file may claim before it sizes a buffer: the stream table
// is one memory block, and a stream's sub-stream offsets double up to this.
constexpr int QflMaxStrms = 1024;
constexpr int QflMaxSubHdrs = 32766;
constexpr int32_t QflMaxChunk = 32767;

// In front of every header handed out.
// OFFSET SIZE DESCRIPTION
//  0     4    tag "MMID" (B2B2B6BBh once freed)
//  4     2    header kind 2-14
//  6     2    header size
//  8     1    check: XOR of bytes 0-7
struct QflMemHdr {
  Le32 Tag;
  Le16s Kind;
  Le16s Size;
  uint8_t Check;
};
static_assert(sizeof(QflMemHdr) == 9);

enum QflMode : int16_t { QflModeRead = 0, QflModeCreate = 1, QflModeUpdate = 2 };

// One per stream of an open file.
struct QflStrmEntry {
  int32_t* offsets;   // file offsets of the stream's sub-stream headers
  uint32_t id;        // ID of its sub-stream headers
  int32_t largest;    // largest frame data size
  int16_t size_read;  // bytes of the last sub-stream header read
  int16_t hdr_size;   // its HdrSize
  int16_t type;       // stream type
  int16_t cur;        // current sub-stream header index
  int16_t count;      // number of sub-stream headers
  int16_t capacity;   // of `offsets`: starts at 1, doubles
  uint8_t var_mark;   // QflStrmVarSize when the frame size varies
};

struct QflOpenFile {
  uint32_t tag;       // QflTagFile
  int16_t fh;         // buffered-file handle
  int16_t mode;       // QflMode
  QflFile* file;      // the file header
  QflFrm* frm;        // the current frame header
  int32_t strm_read;  // bytes of the current stream read in the current frame
  int32_t frm_num;    // the current frame (-1 before the first written)
  int32_t pos_file, pos_grp, pos_strm, pos_label, pos_dir, pos_vsh;
  // Writing: the current frame header's offset and the end of the data
  // written; reading: the current frame header's offset and the next
  // frame's. Before the first frame of a new file: the frame gap and the
  // frame alignment set by QflSet.
  int32_t frm_a, frm_b;
  int16_t strms_written;
  int16_t last_strm;  // last stream read or written in the current frame; -1 none
  int32_t frm_bytes;  // data bytes of the current frame
  QflStrmEntry* strms;
  // Writer's bookkeeping.
  int32_t frm_hdr_pos;  // QflReadHdr position among the frames (frame number)
  uint8_t frm_equal;    // all completed frames hold as many bytes as frame 0
  uint8_t dir_built;
  int16_t last_error;
};

// A value for QflSet: a number for integer fields and parameters, a text
// for character fields.
struct QflValue {
  int32_t num = 0;
  const char* text = nullptr;
  QflValue(int32_t v) : num(v) {}
  QflValue(uint32_t v) : num(int32_t(v)) {}
  QflValue(const char* t) : text(t) {}
};

StdStatus QflVersionCheck(const char* text);

// Allocates a header of `kind` (2-14; frame headers for `strm_cnt` streams)
// filled with its defaults into *out. Returns its size, or 8602h/8601h.
int32_t QflHdrAlloc(void** out, int kind, int strm_cnt);
StdStatus QflHdrFree(void* header);
// The memory header in front of `header` (no check).
QflMemHdr* QflMemOf(void* header);
// 0, or 8604h (logged) for a damaged or unknown memory header.
StdStatus QflMemCheck(const QflMemHdr* mem);
StdStatus QflMemPrint(const QflMemHdr* mem);
// 0 when `file` is an open-file handle not opened in `forbidden` mode (-1
// forbids none), else 860Bh (logged).
StdStatus QflFileCheck(const QflOpenFile* file, int forbidden);

// Opens `name` (default extension "qvf", searched through VQF) in `mode`.
// 0 with *out, or a status with *out null.
StdStatus QflOpen(const char* name, int mode, QflOpenFile** out);
// Finishes and closes the file; the last error met, or 0.
StdStatus QflClose(QflOpenFile* file);

// Positions the file on the n-th header of `kind` (9 file, 10 stream group,
// 11 stream, 13 label, 14 directory entry, 15 VSH; 2-8 the stream's n-th
// sub-stream header; 12 frame n). whence 0 from the first, 1 from the
// current, 2 back from the count.
StdStatus QflSeek(QflOpenFile* file, int strm, int32_t n, int kind, int whence);
// Reads the header at the position of its kind into `header` (a header
// from QflHdrAlloc) and advances the position. The bytes read, or a status.
int32_t QflReadHdr(QflOpenFile* file, int strm, void* header);
// Writes `header` at its kind's position: appended and recorded at the end
// of a new file, overwritten in place in an updated one. The bytes written.
int32_t QflWriteHdr(QflOpenFile* file, int strm, const void* header);

// One piece (0-32767 bytes) of stream `strm`'s data in `frame`; reading
// continues where the last read of the same stream and frame stopped.
int32_t QflReadChunk(QflOpenFile* file, int strm, int32_t frame, int32_t count, void* buffer);
int32_t QflWriteChunk(QflOpenFile* file, int strm, int32_t frame, int32_t count, const void* buffer);
// Any count, in pieces of at most 32767 bytes.
int32_t QflReadData(QflOpenFile* file, int strm, int32_t frame, int32_t count, void* buffer);
int32_t QflWriteData(QflOpenFile* file, int strm, int32_t frame, int32_t count, const void* buffer);
// The stream after the last one used, wrapping to stream 0 of the next frame.
int32_t QflReadNext(QflOpenFile* file, int32_t count, void* buffer);
int32_t QflWriteNext(QflOpenFile* file, int32_t count, const void* buffer);
int32_t QflReadVsh(QflOpenFile* file, void* buffer, int32_t count);
int32_t QflWriteVsh(QflOpenFile* file, const void* buffer, int32_t count);
// Appends the frame directory behind the last frame.
StdStatus QflBuildFrmDir(QflOpenFile* file);

// On an open file: parameters 0 frame gap, 1 frame alignment (before the
// first frame), 2 I/O buffer size, 3 flush. On a header: the field `code`.
StdStatus QflSet(void* object, uint16_t code, QflValue value);
// On an open file: parameters 2 I/O buffer size, 4 open mode (an int32_t).
// On a header: the field in its own width (int16_t, int32_t; a const char*
// pointing at the field for character fields and arrays).
StdStatus QflGet(void* object, uint16_t code, void* out);

// The decode-algorithm word of a VSH block of `size` bytes; -1 when the
// word lies beyond the block.
int32_t QflVshDecodeAlg(const void* vsh, int32_t size);
// A compressed-image frame's data begin a reference frame: bit 2 of the
// third byte. Data of fewer than three bytes are not a reference frame.
bool QflIsRefFrame(const void* data, int32_t size);
