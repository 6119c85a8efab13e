// What the board libraries call of the real-time executive: sections, the
// current task's name and the serialised prints, and the flags that
// StdCritErrHook sets. The executive (board/rtx, library nk_rtx) gives
// these calls their real behaviour; programs without it (the QVF
// utilities, the tools and tests) link the null executive (rtx_null.cpp,
// library nk_rtx_null), whose calls do nothing and return 0 and whose
// prints are plain formatted output.
#pragma once
#include <cstdint>
#include <cstdio>

struct RtxQueue;

// A section: a lock a task may enter again while it holds it. Tag C3D4h
// marks a valid one; it is free while its count is 0 (its semaphore then
// holds 1).
struct RtxSection {
  const char* name;     // shown when the section is entered where it must not be
  uint16_t tag;         // RtxSectionTag while valid
  RtxQueue* semaphore;  // a queue without a buffer
  void* owner;          // the task that holds it
  int16_t count;        // how often the owner entered it; 0 = free
};
constexpr uint16_t RtxSectionTag = 0xC3D4;

// The executive's "Memory alloc/free" section: the support layer's memory
// calls run inside it.
extern RtxSection RtxMemSection;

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

// 48 events as three words, event n in bit n % 16 of word n / 16.
struct RtxEventMap {
  uint16_t w[3];
};

// The executive's active flag, its map of pending events and its
// events-pending flag. The first word of the map is what the support
// layer's critical-error hook sets (events 7 and 11) as the abort flags.
extern bool RtxRunning;
extern RtxEventMap RtxPendingEvents;
inline uint16_t& RtxAbortFlags = RtxPendingEvents.w[0];
extern bool RtxAbortRequest;
