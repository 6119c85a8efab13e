// The shell's button menus, list boxes and pickers (sh_pickers.h).
#include "shell/sh_pickers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/ed_sources.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "shell/sh_critical.h"
#include "shell/sh_entry.h"
#include "shell/sh_labels.h"
#include "shell/sh_shared.h"
#include "ui/mn_filelist.h"
#include "ui/mn_input.h"
#include "ui/mn_listbox.h"
#include "ui/mn_message.h"
#include "ui/tk_loop.h"

namespace {

// A one-shot request: ShTkWideButtonMenu sets it and the next ShTkRunButtonMenu uses it up.
bool g_wide = false;

bool LastWasEsc() {
  const MnEvent* e = MnLastEvent();
  return e->type == kMnEventKey && e->code == kMnKeyControl && e->value == 27;
}

}  // namespace

void ShTkWideButtonMenu() { g_wide = true; }

int ShTkRunButtonMenu(int16_t* index, TkDialog* d, int n, int x, int y) {
  // Two buttons give 256 pixels, or 352 in the wide layout. The flag is cleared before anything
  // can fail, so a box that does not open cannot pass it on to a later menu.
  int width = g_wide ? n * 88 + 176 : (n + 2) * 64;
  g_wide = false;
  if (!TkLayoutMessageBox(d, width, 120) || !TkOpenDialog(d, x, y)) return 0;
  int16_t r;
  for (;;) {
    r = TkRunItems(d->items, n, 0);
    if (r >= 0) break;
    const int16_t* p = MnMousePoint(0);
    if (!GfxPointInRect(p[0], p[1], d->rect) || LastWasEsc()) break;
  }
  TkCloseDialog(d);
  // On 0 the caller's index is left untouched, so it must not be read then.
  if (r < 0 || r >= n) return 0;
  *index = r;
  return 1;
}

// The dialog lives for this one run. It takes the title and button texts as pointers, so they must
// stay valid until the call returns.
int ShRunButtons(const char* title, const ShButton* buttons, int n, int x, int y, int16_t* index) {
  TkDialog* d = TkNewDialog(int16_t(n));
  if (!d) return 0;
  d->text = title;
  for (int i = 0; i < n; ++i) {
    d->items[i].text = buttons[i].text;
    d->items[i].hot_key = uint16_t(buttons[i].hot_key);
    d->items[i].help_topic = buttons[i].help;
  }
  int chosen = ShTkRunButtonMenu(index, d, n, x, y);
  TkFreeDialog(d);
  return chosen;
}

int ShRunListBox(const char* title, const char* const* strings, int n, int chars, char* marks,
                 const ShButton* only) {
  constexpr int kRows = 7;
  TkDialog* d = MnBuildListBox(title, kRows, only ? 1 : -1, chars, only ? 8 : 0, marks ? -1 : 0);
  if (!d) return -1;
  if (only) {
    TkItem* b = MnListFirstButton(d);
    b->text = only->text;
    b->hot_key = uint16_t(only->hot_key);
    b->help_topic = only->help;
  }
  int chosen = -1;
  if (TkOpenDialog(d, kTkCentreInView, kTkCentreInView)) {
    // `selected` starts at -1, so accepting the list without a chosen row still comes out as -1.
    int16_t top = 0, selected = -1;
    int16_t r = marks ? MnRunCheckList(d, strings, marks, n, &top) : MnRunListBox(d, strings, n, &top, &selected);
    // With a single button there is no Cancel, and -1 can never match because r >= 0 is tested
    // first.
    const int cancel = only ? -1 : MnListRowCount(d) + 3;  // the second button
    if (r >= 0 && r != cancel) chosen = marks ? 0 : selected >= 0 && selected < n ? selected : -1;
    TkCloseDialog(d);
  }
  TkFreeDialog(d);
  return chosen;
}

namespace {

constexpr int kEdlChars = kMnNumberedChars;
// One less than the 32-byte slots QvfLines fills, which leaves room for the terminating null.
constexpr int kQvfChars = 31;

// DosGetDrive counts from 0 for A: while `drive` counts from 1, so 3 gives 'C', and 0 gives 'C'
// when DosGetDrive returns 2.
char DriveLetter(int drive) { return char(drive == 0 ? 'A' + DosGetDrive() : 'A' + drive - 1); }

void Denied(const char* reason) { MnNoticeBox(-1, -1, "Request Denied", reason); }

// The EDL list of a pick mode on the drive, labels loaded and the handler
// of critical errors around the scan; false (after the boxes) when empty.
bool BuildEdlList(int drive, int mode, MnFileList* list) {
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%c:reel???.dbf", DriveLetter(drive));
  DbLabelsLoad();
  ShTkCritErrInstall();
  int built = mode == 2 ? MnBuildNumberedList(list, pattern, 1) : MnBuildDestTapeList(list, pattern, mode);
  // Asked while the handler is still installed; the result is kept so that the handler is removed
  // on every path before the list is judged.
  bool dos_error = ShTkDosErrorBox() != 0;
  ShTkCritErrRemove();
  if (built == 0 && !dos_error && list->count > 0) return true;
  // The list is freed here on failure, so callers free it only after true.
  MnFreeFileList(list);
  Denied("No EDLs Present");
  return false;
}

// A mark string of n blanks, or null (after the box) without memory.
char* NewMarks(int n) {
  // A hit from DosFaultHit takes the same path as a failed malloc. Nothing is shown here: the
  // callers put up the box, and they release the marks with std::free.
  char* marks = DosFaultHit(kDosFaultAlloc) ? nullptr : static_cast<char*>(std::malloc(size_t(n) + 1));
  if (!marks) return nullptr;
  std::memset(marks, ' ', size_t(n));
  marks[n] = 0;
  return marks;
}

// Slot 32 x reel of the text buffer holds the reel's line; `lines` lists
// the reels with media in order.
int QvfLines(std::vector<const char*>* lines) {
  lines->clear();
  FarPtr buffer = ShTextBuffer();
  if (buffer.IsNull()) return 0;
  // Slot 998, the last one used, ends at 999 x 32 = 31,968 bytes, inside the 32,768 of the buffer.
  // The listed pointers lead into this shared buffer, so the lines last only until it is used for
  // something else.
  auto* slots = reinterpret_cast<char(*)[32]>(ArenaPtr(buffer, kShTextBufferSize));
  DbLabelsLoad();
  for (int16_t reel = 1; reel <= 998; ++reel) {
    char code[7] = {};
    if (!EdReelMediaCode(reel, code)) continue;
    std::string label = DbLabelGet(reel);
    std::snprintf(slots[reel], 32, "%03d %s %s", reel, code, label.c_str());
    lines->push_back(slots[reel]);
  }
  ShEdlAreaMapLow();
  return int(lines->size());
}

}  // namespace

int ShTkPickEdl(int drive, const char* title, char* digits, int mode) {
  MnFileList list{};
  if (!BuildEdlList(drive, mode, &list)) return 0;
  int row = ShRunListBox(title, list.entries, list.count, kEdlChars, nullptr);
  if (row >= 0) {
    // Each entry begins with its three-digit number. The digits must be copied before the list is
    // freed below.
    std::memcpy(digits, list.entries[row], 3);
    digits[3] = 0;
  }
  MnFreeFileList(&list);
  return row >= 0 ? 1 : 0;
}

int ShTkPickEdls(int drive, const char* title, int16_t* numbers, int room, int16_t* count) {
  *count = 0;
  MnFileList list{};
  if (!BuildEdlList(drive, 2, &list)) return 0;
  char* marks = NewMarks(list.count);
  if (!marks) {
    MnFreeFileList(&list);
    Denied("Not enough memory");
    return 0;
  }
  // 0 is the accepted check list; a list that was left gives -1 and the count stays 0. Marked
  // entries beyond `room` are dropped without a message.
  if (ShRunListBox(title, list.entries, list.count, kEdlChars, marks) == 0)
    for (int i = 0; i < list.count && *count < room; ++i)
      if (marks[i] == '+') numbers[(*count)++] = int16_t(std::atoi(list.entries[i]));
  std::free(marks);
  MnFreeFileList(&list);
  return *count;
}

int ShTkPickQvfFile(int16_t* reel) {
  std::vector<const char*> lines;
  if (QvfLines(&lines) == 0) {
    MnNoticeBox(-1, -1, "Cannot Select QVF File", "No Files Present");
    return 0;
  }
  int row = ShRunListBox("Select QVF File", lines.data(), int(lines.size()), kQvfChars, nullptr);
  if (row < 0) return 0;
  *reel = int16_t(std::atoi(lines[size_t(row)]));
  return 1;
}

int ShTkPickQvfFiles(int16_t* reels, int room, int16_t* count) {
  *count = 0;
  std::vector<const char*> lines;
  int n = QvfLines(&lines);
  if (n == 0) return 0;
  char* marks = NewMarks(n);
  if (!marks) {
    Denied("Not enough memory");
    return 0;
  }
  if (ShRunListBox("Select QVF Files", lines.data(), n, kQvfChars, marks) == 0)
    for (int i = 0; i < n && *count < room; ++i)
      if (marks[i] == '+') reels[(*count)++] = int16_t(std::atoi(lines[size_t(i)]));
  std::free(marks);
  return *count;
}

int ShChooseHardOrFloppy(int* drive) {
  static const ShButton kDrives[] = {{"Hard\nDisk", 'H', 22}, {"Floppy\nDisk", 'F', 22}};
  int16_t i;
  if (!ShRunButtons("Select Drive", kDrives, 2, 224, 224, &i)) return 0;
  *drive = i == 0 ? DosGetDrive() + 1 : 1;
  return 1;
}
