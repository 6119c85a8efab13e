// Edit-command lists: a destination QVF file described as a sorted list of
// commands, each filling a range of destination frames of one destination
// stream with frames copied from a stream of a source file (command 0) or
// with empty, zero-length frames (command 1); and the writer that turns a
// list into a new file.
//
// Order: commands are sorted by destination stream, then by destination
// first frame; within one stream the destination ranges do not overlap.
// Ranges are inclusive. Every error status is logged before it is returned.
#pragma once
#include <cstdint>

#include "qvf/qfl.h"

constexpr uint32_t QflTagCmdList = QflId("CLST");
constexpr uint32_t QflTagCmdListFreed = 0xBCB3ACABu;
constexpr uint32_t QflTagCmdEntry = QflId("CENT");
constexpr uint32_t QflTagCmdEntryFreed = 0xBCBAB1ABu;

constexpr int16_t QflCmdCopy = 0;
constexpr int16_t QflCmdEmpty = 1;

constexpr StdStatus QflErrVshMerge = StdStat(0x8616);
constexpr StdStatus QflErrCmdStreams = StdStat(0x861A);
constexpr StdStatus QflErrCmdNoList = StdStat(0x861C);
constexpr StdStatus QflErrCmdNoTriple = StdStat(0x861D);
constexpr StdStatus QflErrCmdRange = StdStat(0x861E);
constexpr StdStatus QflErrCmdLength = StdStat(0x861F);
constexpr StdStatus QflErrCmdOverlap = StdStat(0x8620);
constexpr StdStatus QflErrCmdNotFound = StdStat(0x8621);
constexpr StdStatus QflWarnCmdInvalid = StdStat(0xC61A);  // "results may be invalid": added all the same

// A stream and an inclusive frame range.
struct QflCmdTriple {
  int16_t strm = 0;
  int32_t first = 0, last = 0;
};

struct QflCmdEntry {
  uint32_t tag;        // QflTagCmdEntry
  QflOpenFile* src;    // source of a copy; null for an empty command
  int16_t cmd;         // QflCmdCopy or QflCmdEmpty
  int16_t merge;       // during a write: the source's number in the VSH merge
  QflCmdTriple s, d;   // source and destination
  QflCmdEntry* next;
};

struct QflCmdList {
  uint32_t tag;   // QflTagCmdList
  int32_t first;  // lowest destination first frame; -1 when empty (compared without sign)
  int32_t last;   // highest destination last frame; 0 when empty
  QflCmdEntry* head;
  QflCmdEntry* tail;
};

// A new empty list into *out: 0, 861Ch without `out`, 8601h without memory.
StdStatus QflCmdListNew(QflCmdList** out);
// Frees every command and the list: 0, 861Ch for none, 8604h for a bad tag
// on the list or a command.
StdStatus QflCmdListFree(QflCmdList* list);
// Frees every command and leaves the list empty; the same errors.
StdStatus QflCmdListClear(QflCmdList* list);
// Validates a command: 0, or 861Ch/8604h (list), 8605h (command word),
// 861Dh (a triple missing, or a negative stream), 861Eh (a range negative,
// reversed or outside the source), 8603h (source stream), 861Fh (lengths
// differ), or QflFileCheck's status for a source that is no open file.
StdStatus QflCmdCheck(const QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s,
                      const QflCmdTriple* d);
// Validates and inserts: 0, QflWarnCmdInvalid (an audio copy not starting at
// frame 0 in another algorithm than "adpcm4e"/"adpcm4s", or a video copy
// starting at a frame that is no reference frame; added all the same), or an
// error (not added): QflCmdCheck's, 8604h/8608h/8609h (the source could not
// be read for the warnings), 8620h (overlaps a command of its stream), 8601h.
StdStatus QflCmdAdd(QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s, const QflCmdTriple* d);
// Removes the command equal to the one given in every part: 0, a
// validation error, or 8621h.
StdStatus QflCmdDelete(QflCmdList* list, int cmd, QflOpenFile* src, const QflCmdTriple* s, const QflCmdTriple* d);
// Prints the list to standard output: 0, 861Ch for none, or the first
// command's validation error.
StdStatus QflCmdListPrint(const QflCmdList* list);

// The writer's progress callback (output frame, destination stream), or none.
using QflProgressFn = void (*)(int32_t frame, int strm);
void QflSetProgress(QflProgressFn fn);
QflProgressFn QflProgress();

// Writes destination frames `first` to `last` of `list` as a new file
// `name` (default extension ".qvf"; frames numbered from 0). The file is
// written under a name of its own beside it and takes `name` only when
// complete, so a failed write leaves no file under `name` and any earlier
// file there as it was. 0, or the first error (861Ah wins over the errors of
// the clean-up; 8616h for any failure of the VSH merge).
StdStatus QflCmdListExec(const char* name, QflCmdList* list, int32_t first, int32_t last);
