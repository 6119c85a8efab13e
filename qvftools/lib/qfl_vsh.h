// The video sequence header (VSH) merge of the edit-list writer: the VSH
// blocks of every source of a destination file are merged into one block
// without duplicate entries, and every copied frame's index bytes are
// rewritten to name the merged entries.
//
// A VSH block (all words 16 bits, offsets from the block's start):
// OFFSET SIZE DESCRIPTION
//  0     2    version: equal in every merged block
//  2     2    row count R
//  4     2    entry count E
//  6     2    size: bytes of the block, data included
//  8     2    flags: bit 0 set, the row records begin at 12; clear, at 10
//  10    2    reserved (where bit 0 is set; 0 in a merged block)
//  12/10 4R   row records: entries of the row, reserved (0)
//  then  8E   entry records, grouped by row in row order: data length, data
//             offset from the block's start, mark (negative: unused,
//             dropped by a merge), a fourth word carried over unchanged
//  then       the entries' data, each padded to an even length
// A merged block has flags 1. The data of each entry of row 0 carries at its
// offsets 6 and 8 the largest size and the largest number of rows plus
// entries the block may have.
//
// Frame data of a compressed-image frame: byte 8 the offset of its index
// bytes in the data, byte 9 their number; index byte k names an entry of
// row k by its position in the row.
//
// The merge is one state machine (only one merge exists at a time):
//   0 idle --QflVshBegin--> 1 --QflVshAdd--> 2 (--QflVshAdd--> 2 ...)
//   --QflVshEnd--> 3 --QflVshUpdate--> 4 (...) --QflVshDone--> 0
// QflVshDone is allowed from 3 too; a call in another state logs 8631h and
// fails with its own code. QflVshReset frees everything from any state.
//
// Nothing taken from a block or a frame is trusted: every count, offset and
// length is checked against the bytes given (a failed check is 8625h on an
// add, 8627h on an update), and a merge that would pass the 16384-byte
// buffer is 8629h before anything is written.
#pragma once
#include <cstdint>

#include "qvf/std_status.h"

constexpr int32_t QflVshBufSize = 16384;
constexpr int QflVshMaxSources = 61;
constexpr int QflVshPoolBlocks = 60;
constexpr int32_t QflVshPoolBlockSize = 2200;

constexpr StdStatus QflErrVshBegin = StdStat(0x8624);
constexpr StdStatus QflErrVshAdd = StdStat(0x8625);
constexpr StdStatus QflErrVshEnd = StdStat(0x8626);
constexpr StdStatus QflErrVshUpdate = StdStat(0x8627);
constexpr StdStatus QflErrVshDone = StdStat(0x8628);
constexpr StdStatus QflErrVshTooBig = StdStat(0x8629);
constexpr StdStatus QflErrVshFree = StdStat(0x862A);
constexpr StdStatus QflErrVshSources = StdStat(0x862B);
constexpr StdStatus QflErrVshVersion = StdStat(0x862C);
constexpr StdStatus QflErrVshSizeLimit = StdStat(0x862D);
constexpr StdStatus QflErrVshCountLimit = StdStat(0x862E);
constexpr StdStatus QflErrVshNoEntry = StdStat(0x862F);
constexpr StdStatus QflErrVshIndex = StdStat(0x8630);
constexpr StdStatus QflErrVshState = StdStat(0x8631);

// Starts a merge (state 0 -> 1) with an empty merged block. 0, or 8624h.
StdStatus QflVshBegin();
// Merges `block` (`bytes` bytes as read from a source) into the merged
// block (state 1 or 2 -> 2) and keeps the source's records, whose marks now
// hold the merged positions; *source gets the source's number (0 up). The
// block's marks are rewritten. 0, or 8625h.
StdStatus QflVshAdd(void* block, int32_t bytes, int16_t* source);
// Ends the adding (state 2 -> 3): *size gets the merged block's size, and
// every merged entry is marked unused (-1). 0, or 8626h.
StdStatus QflVshEnd(int32_t* size);
// Rewrites the index bytes of one frame's first `bytes` data bytes for
// source `source` (state 3 or 4 -> 4). 0, or 8627h.
StdStatus QflVshUpdate(uint8_t* frame, int32_t bytes, int source);
// Copies the merged block (the size QflVshEnd gave) into `buffer` and frees
// everything (state 3 or 4 -> 0). 0, or 8628h.
StdStatus QflVshDone(void* buffer);
// Frees the pool and both buffers and returns to state 0. 0, or 862Ah when
// a block could not be freed.
StdStatus QflVshReset();
// `size` bytes from the pool of at most 60 blocks of 2200 bytes, taken one
// after the other; null when the pool is used up, a block cannot be had,
// or `size` is larger than a block.
void* QflVshPoolAlloc(int32_t size);
// The merge's state (0-4).
int QflVshState();

// The merge of `cur` (the merged block so far, `cur_bytes` long) and `src`
// into `out` (QflVshBufSize bytes): *size gets the merged size. Sets the
// mark of every kept entry of both inputs to its merged position. 0, the
// status of a failed check (8625h, not logged), or 862Ch/8629h (logged;
// nothing written), or 862Dh/862Eh (logged; the output is complete).
StdStatus QflMergeVsh(uint8_t* cur, int32_t cur_bytes, uint8_t* src, int32_t src_bytes, uint8_t* out,
                      int32_t* size);
// Rewrites the index bytes of `frame` (`bytes` bytes) through a source's
// kept records (`rec`, `rec_bytes` long, marks holding merged positions) and
// marks the merged entries they name as used (0). 0, the status of a failed
// check (8627h, not logged), or 862Ch/862Fh/8630h (logged).
StdStatus QflUphdrVsh(const uint8_t* rec, int32_t rec_bytes, uint8_t* merged, uint8_t* frame, int32_t bytes);
