// What this layer reads and writes of the playback engine's expanded
// memory: the play-event slots that hold the overlay track (slot 1900 + k)
// and the file records of the shared file table (the media codes of the
// reels). Both are reached through hooks, so that a program links this
// library without the player:
//
//   - the event store: by default an 8-page EMS handle of this program's
//     own, laid out as the player's store (409 records of 40 bytes a page,
//     page n / 409 mapped into physical page 1); the editor installs the
//     player's accessors in its place;
//   - the file records: a hook returning the 42-byte record of a file id
//     (FileRec of the shared state), or null when there is none; the
//     editor installs the player's, the shell its own.
//
// A pointer handed out is valid until the next call that maps another page
// of the page frame: callers copy a record before they touch another one.
#pragma once
#include <cstdint>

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
// Installs the accessors (copied); null puts back the own store.
void EdSetPlayStore(const EdPlayStore* store);
const EdPlayStore& EdPlay();
// Frees the own store's EMS handle (before another program is started).
void EdFreeOwnEventStore();

// The file record of id 0-4095: 42 bytes (frames, status at 4, audio letter
// at 7, drive letter at 32), or null when the table has none.
using EdFileRecordHook = const uint8_t* (*)(int id);
void EdSetFileRecordHook(EdFileRecordHook hook);
const uint8_t* EdFileRecord(int id);
constexpr int kEdFileStatus = 4, kEdFileAudioLetter = 7, kEdFileDriveLetter = 32;
constexpr int kEdFileRecordBytes = 42;
