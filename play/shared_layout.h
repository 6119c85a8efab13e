// The shared media state: the EMS handle named "NkFiles!" that the
// preparer creates and fills before the editor or the shell runs, and that
// outlives every program. Logical pages of 16 KB:
//
//   pages 0-10   the file table: 390 FileRec records (42 bytes) a page, the
//                last 4 bytes of a page unused; file id n on page n / 390 at
//                byte (n mod 390) x 42 (file_rec.h)
//   pages 11-    the record area: 2048 ExtentRec records (8 bytes) a page;
//                record n on page 11 + n / 2048 at byte (n mod 2048) x 8.
//                Records 0-87 hold the SysHeader (sys_header.h); the second
//                int32 of record 95 holds the number of the next free
//                record; the extent lists of the registered files follow.
//
// An extent list is consecutive records ending with one whose count is 0.
#pragma once
#include <cstdint>

#include "platform/machine/le.h"

constexpr char kNkFilesName[8] = {'N', 'k', 'F', 'i', 'l', 'e', 's', '!'};  // no terminator
constexpr uint32_t kSharedPageSize = 16384;
constexpr uint16_t kFileTablePages = 11;
constexpr uint16_t kFileRecsPerPage = 390;
constexpr uint16_t kRecordAreaPage = 11;  // first page of the record area
constexpr uint32_t kExtentRecsPerPage = 2048;
constexpr uint32_t kHeaderRecords = 88;    // records 0-87: the SysHeader
constexpr uint32_t kNextFreeRecord = 95;   // its second int32: the next free record
constexpr uint32_t kFirstExtentRecord = 96;
// The size the preparer and the writer of an empty state give the handle:
// the file table and 32 pages of records.
constexpr uint16_t kSharedPages = 43;

// File ids: the kind of a media file is in its number (n is the three-digit
// number of the file name).
constexpr int kFileIdCount = 4096;
constexpr int kFirstVideoId = 0;      // REEL n
constexpr int kFirstAudioLeftId = 1000;   // AUDM n and AUDL n
constexpr int kFirstAudioRightId = 2000;  // AUDR n
constexpr int kFirstEffectId = 3000;  // SFXV n
constexpr int kFirstStillId = 3500;   // STIL n, n below 596
constexpr int kLastStillId = 4095;

// ExtentRec (8 bytes): one run of consecutive sectors of a file.
//   OFFSET SIZE DESCRIPTION
//   0      4    sector count (0 ends a list)
//   4      4    first absolute sector of the run on its drive
struct ExtentRec {
  Le32s count;
  Le32s first;
};
static_assert(sizeof(ExtentRec) == 8);

// Where record n of the record area and file record id live in the handle.
constexpr uint16_t FileRecPage(int id) { return uint16_t(id / kFileRecsPerPage); }
constexpr uint16_t FileRecOffset(int id) { return uint16_t((id % kFileRecsPerPage) * 42); }
constexpr uint32_t ExtentRecPage(uint32_t n) { return kRecordAreaPage + n / kExtentRecsPerPage; }
constexpr uint16_t ExtentRecOffset(uint32_t n) { return uint16_t((n % kExtentRecsPerPage) * 8); }
static_assert(FileRecPage(389) == 0 && FileRecOffset(389) == 16338 && FileRecPage(390) == 1 &&
              FileRecOffset(390) == 0);
static_assert(ExtentRecPage(2047) == 11 && ExtentRecOffset(2047) == 16376 && ExtentRecPage(2048) == 12);
static_assert(FileRecPage(kFileIdCount - 1) < kFileTablePages);

// The records a handle of `pages` pages holds.
constexpr uint32_t SharedRecordCount(uint16_t pages) {
  return pages > kRecordAreaPage ? uint32_t(pages - kRecordAreaPage) * kExtentRecsPerPage : 0;
}
// A next-free value that a writer may trust: past the header records and
// inside the handle. Anything else is damaged state, refused by writers.
constexpr bool SharedNextFreeValid(int32_t next, uint16_t pages) {
  return next >= int32_t(kFirstExtentRecord) && uint32_t(next) <= SharedRecordCount(pages);
}
