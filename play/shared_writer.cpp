/*
 * Builds a fresh shared state in expanded memory. The handle is allocated and named first, so a
 * taken name ends the work before a page is written; then the pages pass one by one through frame
 * window 0 and are filled. A refused name or mapping frees the handle again.
 */
#include "play/shared_writer.h"

#include <cstring>

#include "play/file_rec.h"
#include "play/shared_layout.h"
#include "ui/ems_services.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"

namespace {

// INT 67h 5301h: names the handle; false when the name is taken.
bool NameHandle(int16_t handle) {
  uint16_t seg = 0, largest = 0;
  if (DosAllocMem(1, DosCurrentPsp(), &seg, &largest) != 0) return false;
  // INT 67h takes the name at DS:SI, so it is copied into a DOS paragraph.
  ArenaWrite(uint32_t(seg) * 16, kNkFilesName, 8);
  Regs r;
  r.ax = 0x5301;
  r.dx = uint16_t(handle);
  r.ds = seg;
  r.si = 0;
  Int86(0x67, r);
  DosFreeMem(seg);
  return r.ah() == 0;
}

}  // namespace

int16_t PlayWriteEmptySharedState(const SysHeader& header) {
  if (!EmsDetect()) return -1;
  int16_t h = EmsAlloc(kSharedPages);
  if (h < 0) return -1;
  if (!NameHandle(h)) {
    EmsFree(h);
    return -1;
  }
  FarPtr frame = EmsPagePtr(0);
  for (uint16_t page = 0; page < kSharedPages; ++page) {
    if (EmsMap(h, 0, page) != 0) {
      EmsFree(h);
      return -1;
    }
    uint8_t* p = ArenaPtr(frame, kSharedPageSize);
    std::memset(p, 0, kSharedPageSize);
    if (page < kFileTablePages) {
      for (int i = 0; i < kFileRecsPerPage; ++i) reinterpret_cast<FileRec*>(p + 42 * i)->status = kFileDeleted;
    } else if (page == kRecordAreaPage) {
      std::memcpy(p, header.bytes, kSysHeaderSize);
      // Byte 764 of the page, behind the 704 header bytes.
      Put32(p + kNextFreeRecord * 8 + 4, kFirstExtentRecord);
    }
  }
  EmsMap(h, 0, 0xFFFF);  // unmapped again
  return h;
}
