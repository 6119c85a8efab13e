// Message queues and semaphores (a semaphore is a queue without a buffer).
//
// Each queue owns a data event, pending while it holds data (a semaphore:
// while its count is above 0), and with a buffer a room event, pending
// while there is room. Both are consume-on-delivery: a signal wakes only
// the first task waiting, which signals again while more is left.
//
// Invariants:
//   1. 0 <= count <= capacity for a buffered queue; the messages are the
//      slots get_index .. put_index - 1 (modulo the capacity).
//   2. Every change happens under the lock; a task that must wait lets the
//      lock go and comes back holding it (the wait with resume lock).
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "board/rtx/rtx_internal.h"
#include "platform/dos/dos_faults.h"
#include "qvf/std_err.h"

struct RtxQueue {
  uint16_t tag;          // kQueueTag while valid, 0 once freed
  int16_t data_event;
  int16_t room_event;    // -1 for a semaphore
  uint16_t element_size;
  uint16_t capacity;
  int16_t count;
  uint8_t* buffer;       // capacity x element size bytes; null for a semaphore
  uint16_t put_index;
  uint16_t get_index;
};

namespace {

constexpr uint16_t kQueueTag = 0xE5F6;

bool Valid(const RtxQueue* q) { return q && q->tag == kQueueTag; }
uint8_t* Slot(const RtxQueue* q, uint16_t index) {
  return q->buffer + uint32_t(index % q->capacity) * q->element_size;
}

void Pending(int event, bool on) {
  if (on) RtxSignalEvent(event);
  else EvClear(RtxPendingEvents, event);
}

// Takes one message (or one count) out; the lock is held.
void TakeOne(RtxQueue* q, void* message) {
  if (q->buffer) {
    if (message) std::memcpy(message, Slot(q, q->get_index), q->element_size);
    q->get_index = uint16_t(q->get_index + 1);
    q->count = int16_t(q->count - 1);
    Pending(q->room_event, true);
  } else {
    q->count = int16_t(q->count - 1);
  }
  Pending(q->data_event, q->count > 0);
}

// Puts one message (or one count) in; the lock is held and there is room.
void PutOne(RtxQueue* q, const void* message) {
  if (q->buffer) {
    if (message) std::memcpy(Slot(q, q->put_index), message, q->element_size);
    q->put_index = uint16_t(q->put_index + 1);
    q->count = int16_t(q->count + 1);
    Pending(q->data_event, true);
    Pending(q->room_event, q->count < q->capacity);
  } else {
    q->count = int16_t(q->count + 1);
    Pending(q->data_event, true);
  }
}

bool Full(const RtxQueue* q) { return q->buffer && q->count >= int16_t(q->capacity); }

// Waits under the lock until `ready` holds; false (with the status in
// *rc and the lock let go) when the wait cannot be made.
template <class Ready>
bool WaitFor(RtxQueue* q, int event, Ready ready, int16_t* rc) {
  while (!ready(q)) {
    if (!RtxRunning) {
      RtxUnlock();
      *rc = StdErrLog(event == q->data_event ? kRtxNotThere : kRtxBusy);
      return false;
    }
    RtxUnlock();
    int16_t w = RtxWaitLocked(event);
    if (w != 0) {
      *rc = w;
      return false;
    }
  }
  return true;
}

// Takes the lock for a call on `q`: 0 with the lock held, else the logged
// status (8211h while locked when `blocking`, 8209h for a bad tag) without it.
int16_t Enter(RtxQueue* q, bool blocking) {
  if (blocking && g_rtx.lock > 0) return StdErrLog(kRtxLocked);
  RtxLock();
  if (Valid(q)) return 0;
  RtxUnlock();
  return StdErrLog(kRtxBadArgument);
}

// Gives the queue's events and memory back; its tag is already cleared.
void Release(RtxQueue* q) {
  for (int16_t e : {q->data_event, q->room_event}) {
    if (e < 0) continue;
    EvClear(g_rtx.consume, e);
    EvClear(RtxPendingEvents, e);
    EvSet(g_rtx.free_map, e);
  }
  std::free(q->buffer);
  delete q;
}

}  // namespace

int16_t RtxQueueCreate(RtxQueue** queue, uint16_t capacity, uint16_t element_size) {
  RtxStackCheck(__builtin_return_address(0));
  if (g_rtx.lock > 0) return StdErrLog(kRtxLocked);
  uint32_t bytes = uint32_t(capacity) * element_size;
  if (bytes >= 65536 || DosFaultHit(kDosFaultAlloc)) return StdErrLog(kRtxNoMemory);
  RtxQueue* q = new (std::nothrow) RtxQueue{};
  if (!q) return StdErrLog(kRtxNoMemory);
  if (bytes) {
    q->buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!q->buffer) {
      delete q;
      return StdErrLog(kRtxNoMemory);
    }
  }
  int16_t data = -1, room = -1;
  int16_t rc = RtxEventAlloc(&data);
  if (rc == 0 && bytes) {
    rc = RtxEventAlloc(&room);
    if (rc != 0) RtxEventFree(data);
  }
  if (rc != 0) {
    std::free(q->buffer);
    delete q;
    return rc;
  }
  EvSet(g_rtx.consume, data);
  if (room >= 0) EvSet(g_rtx.consume, room);
  q->tag = kQueueTag;
  q->data_event = data;
  q->room_event = room;
  q->element_size = element_size;
  q->capacity = capacity;
  *queue = q;
  return 0;
}

int16_t RtxQueueFree(RtxQueue* q) {
  RtxStackCheck(__builtin_return_address(0));
  if (int16_t rc = Enter(q, true)) return rc;
  bool waited = EvTest(g_rtx.waited, q->data_event) || (q->room_event >= 0 && EvTest(g_rtx.waited, q->room_event));
  if (waited || EvTest(RtxPendingEvents, q->data_event)) {
    RtxUnlock();
    return StdErrLog(kRtxQueueInUse);
  }
  q->tag = 0;
  RtxUnlock();
  Release(q);
  return 0;
}

int16_t RtxQueuePut(RtxQueue* q, const void* message) {
  RtxStackCheck(__builtin_return_address(0));
  int16_t rc = Enter(q, true);
  if (rc) return rc;
  if (!WaitFor(q, q->room_event, [](const RtxQueue* x) { return !Full(x); }, &rc)) return rc;
  PutOne(q, message);
  RtxUnlock();
  return 0;
}

int16_t RtxQueueGet(RtxQueue* q, void* message) {
  RtxStackCheck(__builtin_return_address(0));
  int16_t rc = Enter(q, true);
  if (rc) return rc;
  if (!WaitFor(q, q->data_event, [](const RtxQueue* x) { return x->count > 0; }, &rc)) return rc;
  TakeOne(q, message);
  RtxUnlock();
  return 0;
}

int16_t RtxQueueTryGet(RtxQueue* q, void* message) {
  RtxStackCheck(__builtin_return_address(0));
  if (int16_t rc = Enter(q, false)) return rc;
  if (q->count <= 0) {
    RtxUnlock();
    return StdErrLog(kRtxNotThere);
  }
  TakeOne(q, message);
  RtxUnlock();
  return 0;
}

int16_t RtxQueuePutInner(RtxQueue* q, const void* message, bool overwrite) {
  if (int16_t rc = Enter(q, false)) return rc;
  if (Full(q)) {
    // The newest message gives way to this one when asked.
    if (overwrite && message) std::memcpy(Slot(q, uint16_t(q->put_index - 1)), message, q->element_size);
    RtxUnlock();
    return StdErrLog(kRtxBusy);
  }
  PutOne(q, message);
  RtxUnlock();
  return 0;
}

int16_t RtxQueueTake(RtxQueue* q) {
  RtxLock();
  if (!Valid(q)) return StdErrLog(kRtxBadArgument);
  while (q->count <= 0) {
    if (!RtxRunning) return StdErrLog(kRtxNotThere);
    RtxUnlock();
    int16_t w = RtxWaitLocked(q->data_event);
    if (w != 0) {
      RtxLock();
      return w;
    }
  }
  TakeOne(q, nullptr);
  return 0;
}

void RtxQueueDestroy(RtxQueue* q) {
  if (!Valid(q)) return;
  q->tag = 0;
  Release(q);
}
