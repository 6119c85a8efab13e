// Without the hosted DOS every file procedure fails with "drive not ready".
#include "platform/dbf/dbf_file.h"

namespace {
// Returned before an output parameter is touched, so a caller has to test the result before it
// uses a handle, count or position.
constexpr int kNotReady = 0x15;
int Open(const char*, bool, uint16_t*) { return kNotReady; }
int Create(const char*, uint16_t*) { return kNotReady; }
int Read(uint16_t, void*, uint16_t, uint16_t*) { return kNotReady; }
int Write(uint16_t, const void*, uint16_t, uint16_t*) { return kNotReady; }
int Seek(uint16_t, int32_t, uint8_t, uint32_t*) { return kNotReady; }
int Close(uint16_t) { return kNotReady; }
// There is no result code here, so a fixed but valid date is given.
void Today(int* y, int* m, int* d) {
  *y = 1980;
  *m = 1;
  *d = 1;
}
const DbfFileOps kOps = {Open, Create, Read, Write, Seek, Close, Today};
}  // namespace

const DbfFileOps& DbfDosFileOps() { return kOps; }
