// The file editor's two lists: up to 25 open sources and up to 5
// destination edit lists, most recent first.
//
// Invariants (both lists):
//   1. head->next ... head->prev run through every slot once.
//   2. Slots with a name stand before every free slot.
//   3. An open-file slot with a name holds an open file; an edit-list slot
//      with a name holds a list.
#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvf/std_mem.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/pelmor/fed_internal.h"

// Keeps both lists as rings of reused slots, so a slot only changes its contents and its place. A
// source is looked up by name, moved to the front when found, and otherwise opened into a free
// slot. When handles or slots run out, the unlocked open file nearest the end is closed to make
// room. Edit lists share the ring helpers but are never closed that way; a full list refuses the
// next one. FedListNew must have filled g_fed.files and g_fed.lists before names are looked up.
FedState g_fed;

namespace {

void Unlink(FedSlot* s) {
  s->prev->next = s->next;
  s->next->prev = s->prev;
}

void LinkAfter(FedSlot* at, FedSlot* s) {
  s->next = at->next;
  s->prev = at;
  at->next->prev = s;
  at->next = s;
}

void MoveFront(FedSlot* head, FedSlot* s) {
  Unlink(s);
  LinkAfter(head, s);
}

void MoveEnd(FedSlot* head, FedSlot* s) {
  Unlink(s);
  // head->prev is read after the unlink, so a slot that is already last goes back behind its
  // predecessor and not behind itself.
  LinkAfter(head->prev, s);
}

// The links stay untouched: a cleared slot is still in the ring, and the caller must move it to
// the end to keep invariant 2.
void Clear(FedSlot* s) {
  s->locked = 0;
  s->file = nullptr;
  s->list = nullptr;
  s->name[0] = 0;
  s->full[0] = 0;
}

// The slot named `name`, searching from the front up to the first free one.
FedSlot* Find(FedSlot* head, const char* name) {
  for (FedSlot* s = head->next; s != head && s->name[0]; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

FedSlot* FirstFree(FedSlot* head) {
  for (FedSlot* s = head->next; s != head; s = s->next)
    if (!s->name[0]) return s;
  return nullptr;
}

void Name(FedSlot* s, const char* name) {
  // At most 79 characters are kept, plus the zero. The parser refuses longer names, counting the
  // ".qvf" it adds.
  std::strncpy(s->name, name, sizeof s->name - 1);
  s->name[sizeof s->name - 1] = 0;
}

}  // namespace

FedSlot* FedListNew(int count) {
  FedSlot* head = static_cast<FedSlot*>(StdMemAlloc(sizeof(FedSlot)));
  if (!head) {
    StdErrLog(QflErrNoMem);
    return nullptr;
  }
  Clear(head);
  std::strcpy(head->name, "list head");
  head->next = head->prev = head;
  for (int i = 0; i < count; ++i) {
    FedSlot* s = static_cast<FedSlot*>(StdMemAlloc(sizeof(FedSlot)));
    if (!s) {
      StdErrLog(QflErrNoMem);
      // The ring is closed after each link, so a partly built list can be deleted like a full one.
      FedListDelete(head);
      return nullptr;
    }
    Clear(s);
    LinkAfter(head->prev, s);
  }
  return head;
}

// Only the slots' memory goes; open files and edit lists must be closed or freed before.
StdStatus FedListDelete(FedSlot* head) {
  if (!head) return 0;
  StdStatus result = 0;
  auto release = [&](FedSlot* s) {
    StdStatus st = StdMemFree(s);
    if (st != StdOk && result == 0) result = st;
  };
  for (FedSlot* s = head->next; s != head;) {
    // The link is read first, since the slot is gone after release.
    FedSlot* next = s->next;
    release(s);
    s = next;
  }
  release(head);
  return result;
}

StdStatus FedSetUpdateFlag(QflOpenFile* file, bool on) {
  void* h = nullptr;
  int32_t n = QflHdrAlloc(&h, QflKindFile, 0);
  if (n < 0) return StdStatus(n);
  StdStatus s = QflSeek(file, 0, 0, QflKindFile, 0);
  if (s == 0 && (n = QflReadHdr(file, 0, h)) < 0) s = StdStatus(n);
  if (s == 0) {
    uint32_t flag = static_cast<QflFile*>(h)->Flag;
    flag = on ? (flag | QflFileUpdating) : (flag & ~QflFileUpdating);
    s = QflSet(h, QflFileFlag, flag);
  }
  // Reading moved the file position, so it goes back to the start for the header to be written
  // over the old one.
  if (s == 0) s = QflSeek(file, 0, 0, QflKindFile, 0);
  if (s == 0 && (n = QflWriteHdr(file, 0, h)) < 0) s = StdStatus(n);
  if (s == 0) s = QflSet(file, 3, 0);
  QflHdrFree(h);
  return s;
}

namespace {

// Closes the least recently used open file that is not locked, to make room
// for another: its slot (now free), or null when there is none.
FedSlot* MakeRoom(StdStatus* status) {
  FedSlot* head = g_fed.files;
  FedSlot* victim = head->prev;
  while (victim != head && !(victim->name[0] && victim->file && !victim->locked)) victim = victim->prev;
  *status = 0;
  // The status is 0 here, so a null result means "nothing to close", not a failed close.
  if (victim == head) return nullptr;
  *status = QflClose(victim->file);
  // The slot is freed even when the close failed; the caller learns of that through the status.
  Clear(victim);
  MoveEnd(head, victim);
  return victim;
}

// No room for `name`: the report, and the status to return.
StdStatus NoRoom(const char* name, StdStatus s) {
  if (!FirstFree(g_fed.files)) {
    FedError("Pelmor out of file slots\n");
  } else {
    FedError("Can't open Source File %s", name);
  }
  // With no status of its own to pass on, the refusal still has to be nonzero.
  return s != 0 ? s : FedErrCommand;
}

}  // namespace

StdStatus FedOpenSource(const char* name, QflOpenFile** out) {
  *out = nullptr;
  FedSlot* head = g_fed.files;
  if (FedSlot* s = Find(head, name); s && s->file) {
    MoveFront(head, s);
    *out = s->file;
    return 0;
  }
  char full[StdPathMax + 1] = {};
  StdStatus s = 0;
  // This open only finds the file and its full path; the handle is closed again before QflOpen
  // opens that path.
  int dh = StdFindOpen(name, StdORdOnly, ".qvf", "VQF", full, 0);
  if (dh < 0 && StdRtlErrno() == StdRtlEMFILE) {
    // Found or not, no DOS handle was left to open it with.
    s = StdErrLog(StdErrDos);
    if (!MakeRoom(&s)) return NoRoom(name, s);
    if (s != 0) {
      FedError("Can't close file to open another");
      return s;
    }
    dh = StdFindOpen(name, StdORdOnly, ".qvf", "VQF", full, 0);
  }
  if (dh < 0) {
    FedError("Source file does not exists");
    return FedErrCommand;
  }
  DosClose(uint16_t(dh));
  int mode = DosAccess(full, 2) == 0 ? QflModeUpdate : QflModeRead;
  QflOpenFile* f = nullptr;
  s = QflOpen(full, mode, &f);
  FedSlot* slot = FirstFree(head);
  // Either the open failed or all slots are taken. With 25 files open, QflOpen may succeed while
  // no slot is free: then s is 0, one old file is closed and f is kept. After a failed open, the
  // room made is used for one more try.
  if (s != 0 || !slot) {
    StdStatus c = 0;
    FedSlot* room = MakeRoom(&c);
    if (!room) {
      if (f) QflClose(f);
      return NoRoom(name, s);
    }
    if (c != 0) {
      if (f) QflClose(f);
      FedError("Can't close file to open another");
      return c;
    }
    slot = room;
    if (s != 0 && (s = QflOpen(full, mode, &f)) != 0) {
      FedError("Can't open Source File %s", name);
      return s;
    }
  }
  if ((s = QflSet(f, 2, g_fed.buffer)) != 0) {
    QflClose(f);
    FedError("Can't set Source File I/O buffer size to %ld: %s\n", long(g_fed.buffer), name);
    return s;
  }
  Name(slot, name);
  std::strcpy(slot->full, full);
  slot->file = f;
  MoveFront(head, slot);
  *out = f;
  // The slot and the result are filled by now, so on failure the file stays open and listed.
  if (mode == QflModeUpdate && (s = FedSetUpdateFlag(f, false)) != 0) {
    FedError("Update Bit stuck on input file\n");
    return s;
  }
  return 0;
}

// A flag, not a count: one unlock undoes any number of locks. An unknown name is ignored.
void FedLock(const char* name) {
  if (FedSlot* s = Find(g_fed.files, name)) s->locked = 1;
}

void FedUnlock(const char* name) {
  if (FedSlot* s = Find(g_fed.files, name)) s->locked = 0;
}

StdStatus FedCloseOne(const char* name) {
  FedSlot* s = Find(g_fed.files, name);
  if (!s) return 0;
  StdStatus st = s->file ? QflClose(s->file) : 0;
  Clear(s);
  MoveEnd(g_fed.files, s);
  return st;
}

StdStatus FedCloseAll() {
  FedSlot* head = g_fed.files;
  if (!head) return 0;
  // Each close sends the front slot to the end, so the next file is always at head->next. A failed
  // close stops the loop with its slot already freed; a further call goes on with the rest.
  while (head->next != head && head->next->name[0]) {
    FedUnlock(head->next->name);
    if (StdStatus s = FedCloseOne(head->next->name); s != 0) return s;
  }
  return 0;
}

// Compares paths without regard to case, while Find compares names exactly, and leaves the order
// as it is.
FedSlot* FedSourceAt(const char* full) {
  FedSlot* head = g_fed.files;
  for (FedSlot* s = head->next; s != head && s->name[0]; s = s->next)
    if (s->file && strcasecmp(s->full, full) == 0) return s;
  return nullptr;
}

StdStatus FedEditListNew(const char* name, QflCmdList** out) {
  FedSlot* head = g_fed.lists;
  if (FedSlot* s = Find(head, name)) {
    *out = s->list;
    return 0;
  }
  // A list is never dropped to make room, as it holds edits not yet written: a sixth destination
  // is refused.
  FedSlot* slot = FirstFree(head);
  if (!slot) {
    StdPrintf("No more output file command edit lists available\n");
    StdPrintf("Write out existing files first and try again\n");
    return FedErrCommand;
  }
  QflCmdList* list = nullptr;
  StdStatus s = QflCmdListNew(&list);
  if (s != 0) {
    StdErrReport("Can't create new edit list");
    return s;
  }
  // The slot is taken only once the list exists, so a failed creation leaves it free at its place.
  MoveFront(head, slot);
  Name(slot, name);
  slot->list = list;
  slot->locked = 1;
  *out = list;
  return 0;
}

FedSlot* FedEditListFind(const char* name) { return Find(g_fed.lists, name); }

StdStatus FedEditListFree(const char* name) {
  FedSlot* s = Find(g_fed.lists, name);
  if (!s) return 0;
  StdStatus st = QflCmdListFree(s->list);
  Clear(s);
  MoveEnd(g_fed.lists, s);
  return st;
}

// Named slots stand first, so a nameless first slot means that no edit list is pending.
bool FedAllWritten() { return !g_fed.lists || !g_fed.lists->next->name[0]; }
