// The shell's labels (sh_labels.h).
#include "shell/sh_labels.h"

#include <cstring>
#include <vector>

#include "editor/ed_labels.h"
#include "shell/sh_shared.h"

// Keeps the job's labels in a mapped memory area: each call brings the label pages in through
// Labels(), works on the entries and maps the EDL event bank back.
int32_t gDbLabelCount = 0;

namespace {

static_assert(sizeof(EdLabelEntry) * kDbLabelCapacity == 65536, "the array fills the four label pages");

EdLabelEntry* Labels() { return reinterpret_cast<EdLabelEntry*>(ShLabelArea()); }

}  // namespace

void DbLabelsLoad() {
  gDbLabelCount = EdLabelsReadTable(Labels(), kDbLabelCapacity);
  ShEdlAreaMapLow();
}

const char* DbLabelGet(int16_t number) {
  static char text[kEdLabelChars + 1];
  text[0] = 0;
  if (const EdLabelEntry* list = Labels()) {
    int i = EdLabelFind(list, int(gDbLabelCount), number);
    if (i >= 0) std::memcpy(text, list[i].label, kEdLabelChars);
    // Ends the text here, so a label filling all 29 characters needs no end of its own.
    text[kEdLabelChars] = 0;
  }
  ShEdlAreaMapLow();
  return text;
}

bool DbLabelSet(int16_t number, const char* text) {
  int count = int(gDbLabelCount);
  EdLabelEntry* list = Labels();
  bool done = list && EdLabelPut(list, &count, kDbLabelCapacity, number, text);
  gDbLabelCount = count;
  ShEdlAreaMapLow();
  return done;
}

bool DbLabelsSave() {
  // Copied out first, because the table is written after the event bank is mapped back, when the
  // label pages may be out of reach.
  std::vector<EdLabelEntry> entries;
  if (const EdLabelEntry* list = Labels()) entries.assign(list, list + gDbLabelCount);
  ShEdlAreaMapLow();
  return EdLabelsWriteTable(entries.data(), int(entries.size()));
}
