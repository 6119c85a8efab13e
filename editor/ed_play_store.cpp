/*
 * Hands out play-event and file records through replaceable hooks. The default event accessor
 * chooses on each call between the engine's store, while its event handle is open, and an EMS
 * handle allocated here on first use. The page last mapped is remembered so that a remap can
 * restore it.
 */
#include "editor/ed_play_store.h"

#include "platform/machine/arena.h"
#include "play/play_ems.h"
#include "ui/ems_services.h"

namespace {

static_assert(kEdEventsPerPage == kEventsPerPage && kEdEventPages == kEventPages &&
              kEdPlayEventBytes == kPlayEventSize);

int16_t g_own = -1;     // the own store's handle
int32_t g_mapped = -1;  // its page now in physical page 1

bool EngineEvents() { return PlayEms().events >= 0; }

void OwnRemap() {
  if (g_own >= 0 && g_mapped >= 0) EmsMap(g_own, 1, uint16_t(g_mapped));
}

// Event 1901 lies in page 4 (1901 / 409) as record 265, at byte 10600. A failed allocation leaves
// g_own negative, so the next call tries again.
uint8_t* OwnRecord(int n) {
  if (n < 0 || n >= kEdEventSlots) return nullptr;
  if (g_own < 0) {
    g_own = EmsAlloc(kEdEventPages);
    if (g_own < 0) return nullptr;
  }
  int page = n / kEdEventsPerPage;
  if (EmsMap(g_own, 1, uint16_t(page)) != 0) return nullptr;
  g_mapped = page;
  FarPtr p = EmsPagePtr(1);
  if (p.IsNull()) return nullptr;
  return ArenaPtr(p, 16384) + (n % kEdEventsPerPage) * kEdPlayEventBytes;
}

void DefaultRemap() {
  if (PlayEms().shared >= 0) PlayRemapEms();
  if (!EngineEvents()) OwnRemap();
}

uint8_t* DefaultRecord(int n) { return EngineEvents() ? PlayEventRecord(n) : OwnRecord(n); }

const EdPlayStore kDefault = {DefaultRemap, DefaultRecord};
EdPlayStore g_store = kDefault;

const FileRec* EngineFileRecord(int id) { return PlayEms().shared >= 0 ? PlayFileRecord(id) : nullptr; }
EdFileRecordHook g_file_record = EngineFileRecord;

}  // namespace

void EdSetPlayStore(const EdPlayStore* store) {
  // Both hooks must be present; a half-filled store falls back to the default whole.
  g_store = store && store->RemapEms && store->EventRecord ? *store : kDefault;
}

const EdPlayStore& EdPlay() { return g_store; }

void EdFreeOwnEventStore() {
  if (g_own >= 0) EmsFree(g_own);
  g_own = -1;
  // Handle and page are forgotten together, so OwnRemap does nothing until a record is fetched
  // again.
  g_mapped = -1;
}

void EdSetFileRecordHook(EdFileRecordHook hook) { g_file_record = hook ? hook : EngineFileRecord; }

const FileRec* EdFileRecord(int id) { return id >= 0 && id < 4096 ? g_file_record(id) : nullptr; }
