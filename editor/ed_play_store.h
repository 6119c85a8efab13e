// What this layer reads and writes of the playback engine's expanded
// memory: the play-event slots that hold the overlay track (slot 1900 + k)
// and the file records of the shared file table (the media codes of the
// reels). Both go through hooks, so that the shell and the tools link this
// library without the player running:
//
//   - the event store: the engine's own (PlayEventRecord after
//     PlayRemapEms) once the engine's event handle is open; before that, an
//     8-page EMS handle of this program's own with the engine's layout (409
//     records of 40 bytes a page, page n / 409 in physical page 1);
//   - the file records: PlayFileRecord while the shared state is open, else
//     none; the shell installs its own.
//
// A pointer handed out is valid until the next call that maps another page
// of the page frame: callers copy a record before they touch another one.
#pragma once
#include <cstdint>

#include "play/file_rec.h"

constexpr int kEdEventsPerPage = 409;
constexpr int kEdEventPages = 8;
constexpr int kEdEventSlots = kEdEventsPerPage * kEdEventPages;
constexpr int kEdPlayEventBytes = 40;

struct EdPlayStore {
  // Maps again the pages the store uses after other code used the frame.
  void (*RemapEms)();
  // Play event n (0 to 3271), 40 bytes; null when it cannot be had.
  uint8_t* (*EventRecord)(int n);
};
// Installs the accessors (copied); null puts back the default.
void EdSetPlayStore(const EdPlayStore* store);
const EdPlayStore& EdPlay();
// Frees the own store's EMS handle (before another program is started).
void EdFreeOwnEventStore();

// The file record of id 0-4095, or null when there is none.
using EdFileRecordHook = const FileRec* (*)(int id);
void EdSetFileRecordHook(EdFileRecordHook hook);
const FileRec* EdFileRecord(int id);
