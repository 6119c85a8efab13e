/*
 * Holds reel and EDL titles in a mapped memory bank and moves them to and from the LABELS table.
 * The bank calls map the label pages, work on them through the plain array functions, and map the
 * event bank back before they return. Searches run from the front and take the first match.
 * gEdLabelCount bounds the valid entries, so it has to follow every append.
 */
#include "editor/ed_labels.h"

#include <cstring>
#include <vector>

#include "edl/edl_db.h"
#include "platform/dbf/dbf.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

int16_t gEdLabelCount = 0;

namespace {

static_assert(sizeof(EdLabelEntry) * kEdLabelCapacity == 2 * 16384, "the list fills the two pages");

// The label bank's entries, mapped; null without the main handle.
EdLabelEntry* Bank() {
  const EmsBankLayout& b = EmsBanks();
  if (b.main < 0 || b.frame == 0) return nullptr;
  EmsMapLabelBank();
  return reinterpret_cast<EdLabelEntry*>(ArenaPtr(uint32_t(b.frame) * 16 + 16384, 2 * 16384));
}

int Find(const EdLabelEntry* list, int16_t number) { return EdLabelFind(list, gEdLabelCount, number); }

bool HasText(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return true;
  return false;
}

}  // namespace

void EdLabelSetText(EdLabelEntry* e, const char* text) {
  // The zero fill supplies the terminator, since strncpy adds none when the text has 29 or more
  // characters.
  std::memset(e->label, 0, sizeof e->label);
  std::strncpy(e->label, text, kEdLabelChars);
}

int EdLabelFind(const EdLabelEntry* list, int count, int16_t number) {
  for (int i = 0; i < count; ++i)
    if (int16_t(list[i].number) == number) return i;
  return -1;
}

bool EdLabelPut(EdLabelEntry* list, int* count, int capacity, int16_t number, const char* text) {
  int i = EdLabelFind(list, *count, number);
  if (i < 0) {
    if (*count >= capacity) return false;
    i = (*count)++;
    list[i].number = number;
  }
  EdLabelSetText(&list[i], text);
  return true;
}

int EdLabelsReadTable(EdLabelEntry* list, int capacity) {
  int count = 0;
  EdlDbInit();
  int t = list ? DbfOpen("LABELS") : -1;
  if (t <= 0) return 0;
  int32_t records = DbfRecordCount(t);
  int f_number = DbfFieldByName(t, "NUMBER"), f_label = DbfFieldByName(t, "LABEL");
  DbfGoTop(t);
  // A missing field stops the loop before the first record, which gives an empty list.
  for (int32_t i = 0; i < records && count < capacity && f_number > 0 && f_label > 0; ++i) {
    if (!DbfDeleted(t)) {
      int16_t number = 0;
      char text[64] = {};
      DbfGetInt(t, f_number, &number);
      DbfGetText(t, f_label, text, kEdLabelChars + 1);
      // Trailing blanks, such as field padding, would otherwise become part of the label.
      size_t n = std::strlen(text);
      while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
      EdLabelEntry& e = list[count++];
      e.number = number;
      EdLabelSetText(&e, text);
    }
    if (DbfSkip(t, 1) != kDbfOn) break;
  }
  DbfClose(t);
  return count;
}

bool EdLabelsWriteTable(const EdLabelEntry* list, int count) {
  EdlDbInit();
  int t = DbfOpen("LABELS");
  if (t <= 0) return false;
  int f_number = DbfFieldByName(t, "NUMBER"), f_label = DbfFieldByName(t, "LABEL");
  int32_t old = DbfRecordCount(t);
  bool ok = f_number > 0 && f_label > 0 && old >= 0;
  for (int i = 0; ok && i < count; ++i) {
    char text[kEdLabelChars + 1] = {};
    std::memcpy(text, list[i].label, kEdLabelChars);
    // A blank entry is not appended while its old record is marked deleted, so giving a label
    // blank text removes it from the table at the next successful save.
    if (!HasText(text)) continue;
    ok = DbfAppendBlank(t) >= 0 && DbfPutInt(t, f_number, list[i].number) >= 0 && DbfPutText(t, f_label, text) >= 0;
  }
  // The old records when every new one is in, else the new ones.
  int32_t from = ok ? 1 : old + 1, to = ok ? old : DbfRecordCount(t);
  // With 10 old records and 3 appended, success marks 1 to 10 and failure marks 11 to 13.
  for (int32_t r = from; r <= to; ++r)
    if (DbfGo(t, r) < 0 || (!DbfDeleted(t) && DbfDelete(t) < 0)) ok = false;
  if (DbfClose(t) < 0) ok = false;
  return ok;
}

void EdLoadLabels() {
  gEdLabelCount = int16_t(EdLabelsReadTable(Bank(), kEdLabelCapacity));
  EmsMapEventBank();
}

std::string EdGetLabel(int16_t number) {
  std::string label = " ";
  if (const EdLabelEntry* list = Bank()) {
    int i = Find(list, number);
    if (i >= 0) label.assign(list[i].label, strnlen(list[i].label, kEdLabelChars));
  }
  EmsMapEventBank();
  return label;
}

int16_t EdSetLabel(int16_t number, const char* text) {
  // EdLabelPut raises the count only when it appends, so a full list or a null bank stores the
  // same value back.
  int count = gEdLabelCount;
  EdLabelEntry* list = Bank();
  int16_t result = list && EdLabelPut(list, &count, kEdLabelCapacity, number, text) ? 1 : 0;
  gEdLabelCount = int16_t(count);
  EmsMapEventBank();
  return result;
}

int16_t EdSaveLabels() {
  std::vector<EdLabelEntry> entries;
  // The entries are copied out while the bank is mapped, so the table is written with the event
  // bank already back.
  if (const EdLabelEntry* list = Bank()) entries.assign(list, list + gEdLabelCount);
  EmsMapEventBank();
  return EdLabelsWriteTable(entries.data(), int(entries.size())) ? 1 : 0;
}

const char* EdLabelOf(int16_t number) {
  static char text[kEdLabelChars + 1];
  text[0] = 0;
  if (const EdLabelEntry* list = Bank()) {
    int i = Find(list, number);
    if (i >= 0) std::memcpy(text, list[i].label, sizeof text - 1);
    text[sizeof text - 1] = 0;
  }
  EmsMapEventBank();
  return text;
}
