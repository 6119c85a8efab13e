// The file procedures the dBASE kit works through. By default they are the
// hosted DOS's typed file procedures; a test or a fuzz target may put an
// in-memory file store in their place. Results are 0 or a DOS error code.
#pragma once
#include <cstdint>

struct DbfFileOps {
  int (*open)(const char* path, bool write, uint16_t* handle);
  int (*create)(const char* path, uint16_t* handle);  // create or truncate
  int (*read)(uint16_t h, void* buf, uint16_t count, uint16_t* done);
  int (*write)(uint16_t h, const void* buf, uint16_t count, uint16_t* done);  // 0 bytes truncates
  int (*seek)(uint16_t h, int32_t offset, uint8_t whence, uint32_t* pos);
  int (*close)(uint16_t h);
  // Today's date, for the table header: year (e.g. 2026), month, day.
  void (*today)(int* year, int* month, int* day);
};

// The procedures in use (never null).
const DbfFileOps& DbfFiles();
// Puts `ops` in place (null: the DOS procedures again); returns the previous.
const DbfFileOps* DbfSetFileOps(const DbfFileOps* ops);
// The procedures of the hosted DOS.
const DbfFileOps& DbfDosFileOps();

// Whole transfers at an offset: 0, or the DOS error (a short read gives
// 0x1E read fault, a short write 0x1D write fault). Reads that follow one
// another come from a read-ahead (see dbf_file.cpp).
int DbfReadAt(uint16_t h, uint32_t offset, void* buf, uint32_t count);
int DbfWriteAt(uint16_t h, uint32_t offset, const void* buf, uint32_t count);
// Size of an open file, or -1.
int64_t DbfFileSize(uint16_t h);
// Cuts the file at `size`.
int DbfTruncate(uint16_t h, uint32_t size);
// Closes a file the kit opened (and forgets what it read ahead of it).
int DbfCloseFile(uint16_t h);
// Forgets everything read ahead: before another program may change the
// files (the DOS binding calls it whenever this program gives way to one).
void DbfDropReadAhead();
