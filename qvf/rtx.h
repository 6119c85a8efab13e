// What the board libraries call of the real-time executive: sections, the
// current task's name and the serialised prints, and the flags that
// StdCritErrHook sets. Programs without the executive (the QVF utilities,
// the tools and tests) link the null executive (rtx_null.cpp, library
// nk_rtx_null), whose calls do nothing and return 0 and whose prints are
// plain formatted output.
#pragma once
#include <cstdint>
#include <cstdio>

// A critical section; tag C3D4h marks a valid one.
struct RtxSection {
  uint16_t tag;
  uint16_t count;
  void* owner;
};
constexpr uint16_t RtxSectionTag = 0xC3D4;

int16_t RtxSectEnter(RtxSection* section);
int16_t RtxSectLeave(RtxSection* section);
// Attribute `code` of `task` (null = the current one); code 41 is the task's
// name (a const char*).
int16_t RtxTaskGet(void* task, int code, void* out);
constexpr int RtxTaskName = 41;
int16_t RtxStaticEnter();
int16_t RtxStaticLeave();
int RtxPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int RtxFprintf(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The executive's running flag, abort flags word and abort request.
extern bool RtxRunning;
extern uint16_t RtxAbortFlags;
extern bool RtxAbortRequest;
