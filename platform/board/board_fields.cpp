// The display-field clock and the board interrupt.
//
// Definitions:
//   rate       60 fields a second (fps 30), 50 (fps 25).
//   field f    happens at field_base + f x 1000000 / rate us of machine time,
//              counted without drift from the board's boot.
//
// At each field the board sets the status word at F80014h to 4000h (a
// display-frame interrupt), reports the same cause in bits 12-15 of the
// parameter page's status word (true and shadow pages) and raises its
// IRQ line. Fields that fall while no program is attached are not made up:
// an attaching program schedules the first field after the present time.
//
// Invariant: a booted board has exactly one field event pending in an
// attached program; an absent board never raises its line.
#include "platform/board/board_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/pic.h"

namespace {

EventId g_event[kBoardMax] = {};
bool g_running[kBoardMax] = {};

uint32_t Rate(const BoardRec* r) { return r->fps == 25 ? 50u : 60u; }
uint64_t Base(const BoardRec* r) { return (uint64_t(r->field_base_hi) << 32) | r->field_base_lo; }

void ScheduleField(int n, uint32_t f);

void FieldEvent(void* ctx) {
  int n = int(reinterpret_cast<intptr_t>(ctx));
  g_running[n] = false;
  if (!BoardPresent(n)) return;
  BoardRec* r = BoardRecOf(n);
  // The field this event stands for is the latest one that is due.
  uint32_t f = uint32_t(((ClockNow() - Base(r)) * Rate(r)) / 1000000u);
  r->fields = f;
  BoardSetStatus(n, kBoardStatusFrame, kBoardStatusFrame);
  PicRaise(r->irq);
  ScheduleField(n, f + 1);
}

void ScheduleField(int n, uint32_t f) {
  g_event[n] = ClockSchedule(BoardFieldTime(n, f), FieldEvent, reinterpret_cast<void*>(intptr_t(n)), "board field");
  g_running[n] = true;
}

}  // namespace

uint64_t BoardFieldTime(int n, uint32_t f) {
  const BoardRec* r = BoardRecOf(n);
  // Rounded up, so that the field index taken back from the time is f.
  return Base(r) + (uint64_t(f) * 1000000u + Rate(r) - 1) / Rate(r);
}

uint32_t BoardFieldCount(int n) { return BoardPresent(n) ? uint32_t(BoardRecOf(n)->fields) : 0u; }

void BoardFieldsStart(int n) {
  BoardFieldsStop(n);
  const BoardRec* r = BoardRecOf(n);
  uint64_t now = ClockNow();
  uint64_t base = Base(r);
  uint32_t next = now < base ? 0u : uint32_t(((now - base) * Rate(r)) / 1000000u) + 1;
  ScheduleField(n, next);
}

void BoardFieldsStop(int n) {
  if (g_running[n]) ClockCancel(g_event[n]);
  g_running[n] = false;
}
