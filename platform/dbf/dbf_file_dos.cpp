// The kit's file procedures bound to the hosted DOS. Another program may
// change the files while this one waits for it, so what the kit read ahead
// is dropped whenever the machine gives way to one (and when it comes back).
#include <ctime>

#include "platform/dbf/dbf_file.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/machine.h"

namespace {

int Open(const char* path, bool write, uint16_t* h) { return DosOpen(path, write ? 2 : 0, h); }
int Create(const char* path, uint16_t* h) { return DosCreate(path, 0, h); }

void Today(int* year, int* month, int* day) {
  time_t now = time(nullptr);
  struct tm tm_now;
  localtime_r(&now, &tm_now);
  *year = tm_now.tm_year + 1900;
  *month = tm_now.tm_mon + 1;
  *day = tm_now.tm_mday;
}

const DbfFileOps kDosOps = {Open, Create, DosRead, DosWrite, DosSeek, DosClose, Today};

}  // namespace

const DbfFileOps& DbfDosFileOps() {
  static const bool registered = [] {
    RegisterDevice(DeviceModel{"dbase kit", DbfDropReadAhead, DbfDropReadAhead});
    return true;
  }();
  (void)registered;
  return kDosOps;
}
