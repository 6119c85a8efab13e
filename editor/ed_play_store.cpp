#include "editor/ed_play_store.h"

#include "platform/machine/arena.h"
#include "ui/ems_services.h"

namespace {

int16_t g_own = -1;     // the own store's handle
int32_t g_mapped = -1;  // its page now in physical page 1

void OwnRemap() {
  if (g_own >= 0 && g_mapped >= 0) EmsMap(g_own, 1, uint16_t(g_mapped));
}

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

const EdPlayStore kOwn = {OwnRemap, OwnRecord};
EdPlayStore g_store = kOwn;

const uint8_t* NoFileRecord(int) { return nullptr; }
EdFileRecordHook g_file_record = NoFileRecord;

}  // namespace

void EdSetPlayStore(const EdPlayStore* store) {
  g_store = store && store->RemapEms && store->EventRecord ? *store : kOwn;
}

const EdPlayStore& EdPlay() { return g_store; }

void EdFreeOwnEventStore() {
  if (g_own >= 0) EmsFree(g_own);
  g_own = -1;
  g_mapped = -1;
}

void EdSetFileRecordHook(EdFileRecordHook hook) { g_file_record = hook ? hook : NoFileRecord; }

const uint8_t* EdFileRecord(int id) { return id >= 0 && id < 4096 ? g_file_record(id) : nullptr; }
