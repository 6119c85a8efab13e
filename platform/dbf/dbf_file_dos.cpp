// The kit's file procedures bound to the hosted DOS.
#include <ctime>

#include "platform/dbf/dbf_file.h"
#include "platform/dos/dos_files.h"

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

const DbfFileOps& DbfDosFileOps() { return kDosOps; }
