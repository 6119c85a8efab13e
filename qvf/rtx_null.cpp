// The null executive: no tasks and no scheduler, so sections never block and
// every call returns 0 at once; prints go straight to the stream.
#include <cstdarg>

#include "qvf/rtx.h"

bool RtxRunning = false;
RtxEventMap RtxPendingEvents = {};
bool RtxAbortRequest = false;
RtxSection RtxMemSection = {"Memory alloc/free", RtxSectionTag, nullptr, nullptr, 0};

int16_t RtxSectEnter(RtxSection*) { return 0; }
int16_t RtxSectLeave(RtxSection*) { return 0; }
int16_t RtxTaskGet(void*, int, void*) { return 0; }
int16_t RtxStaticEnter() { return 0; }
int16_t RtxStaticLeave() { return 0; }

int RtxPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
  return n;
}

int RtxFprintf(FILE* stream, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vfprintf(stream, fmt, ap);
  va_end(ap);
  std::fflush(stream);
  return n;
}
