// The shell's entry dialogs (sh_entry.h).
#include "shell/sh_entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/machine/clock.h"
#include "shell/sh_critical.h"
#include "shell/sh_shared.h"
#include "ui/mn_input.h"
#include "ui/mn_message.h"
#include "ui/mn_textfield.h"
#include "ui/tk_loop.h"

namespace {

// Runs the shell's small modal dialogs on top of the toolkit's dialog loop. ShNewFieldBox builds a
// field and a button, ShRunFieldBox opens, runs and closes that box, and the caller frees it. The
// EDL number dialog uses both; the time-code dialog uses only the builder, because it reads keys
// itself and enters the toolkit loop only after a mouse press. Loop options and the field hook are
// global to the toolkit, so they are put back after each run.
constexpr uint16_t kFieldBoxOptions = kTkEscEnds | kTkClickOutsideEnds | kTkEnterEndsField;  // 11
constexpr uint16_t kTimecodeOptions = kFieldBoxOptions | kTkUnmatchedKeyEnds;              // 15
constexpr uint16_t kKeyEnter = 13, kKeyEsc = 27, kKeyBackspace = 8, kKeyDelete = 131;

bool IsControl(const MnEvent& e, uint16_t value) {
  return e.type == kMnEventKey && e.code == kMnKeyControl && e.value == value;
}
bool IsPress(const MnEvent& e) {
  return e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick);
}

// Inside a field Esc only ends the field; handed to the box's loop too, it
// leaves the box as Esc leaves every dialog.
int16_t EscLeavesBox(void*) {
  // Copied before posting, so the event passed on is the one that was read.
  const MnEvent e = *MnLastEvent();
  if (IsControl(e, kKeyEsc)) MnPostEvent(e.type, e.code, e.value, e.state);
  return kTkCbDefault;
}

// Yields to the host while the queue is empty, so waiting for a key does not stall the rest of the
// machine.
const MnEvent& NextEvent() {
  while (!MnEventPending()) HostYield();
  return *MnGetEvent();
}

// The time code of the dialog: eight digits HH MM SS FF.
struct Digits {
  int8_t d[8] = {};
  // The leftmost digit drops out: typing 1 then 2 on a zero value shows 00:00:00:12, and a Pop
  // then gives 00:00:00:01.
  void Push(int v) {
    std::memmove(d, d + 1, 7);
    d[7] = int8_t(v);
  }
  void Pop() {
    std::memmove(d + 1, d, 7);
    d[0] = 0;
  }
  // Digits are weighted as typed, with no range check, so 75 in the seconds place counts as 75
  // seconds. At 25 frames a second, 00:00:01:12 is 25 + 12 = 37.
  int32_t Frames() const {
    const SysHeader& h = ShSysHeader();
    return int32_t(d[0] * h.Dword(kShFramesTenHours) + d[1] * h.Dword(kShFramesHour) +
                   d[2] * h.Dword(kShFramesTenMinutes) + d[3] * h.Dword(kShFramesMinute) +
                   d[4] * h.Word(kShFramesTenSeconds) + d[5] * h.Word(kShFps) + d[6] * 10 + d[7]);
  }
  // "HH:MM:SS:FF" and the star of typing mode or a blank.
  void Show(char* out, bool typing) const {
    static const int kAt[8] = {0, 1, 3, 4, 6, 7, 9, 10};
    // The 13 bytes are twelve characters and the terminating zero; `out` must hold them all.
    std::memcpy(out, "00:00:00:00 ", 13);
    for (int i = 0; i < 8; ++i) out[kAt[i]] = char('0' + d[i]);
    out[11] = typing ? '*' : ' ';
  }
};

}  // namespace

TkDialog* ShNewFieldBox(const char* title, const char* field_title, char* buffer, int16_t length) {
  TkDialog* d = TkNewDialog(2);
  if (!d) return nullptr;
  d->text = title;
  d->items[0].text = field_title;
  d->items[1].text = "Enter";
  d->items[1].hot_key = 'E';
  char* buffers[1] = {buffer};
  int16_t lengths[1] = {length};
  if (!TkLayoutFieldBox(d, 1, 1, buffers, lengths, -1, -1)) {
    TkFreeDialog(d);
    return nullptr;
  }
  d->items[1].hot_state |= kTkHotEnter;
  return d;
}

// Takes a null dialog and answers 0, so callers can pass on a failed ShNewFieldBox unchecked. The
// dialog is closed here but not freed.
int ShRunFieldBox(TkDialog* d) {
  if (!d || !TkOpenDialog(d, kTkCentreInView, kTkCentreInView)) return 0;
  MnFieldHook hook = MnGetFieldHook();
  MnSetFieldHook(EscLeavesBox);
  TkSetLoopOptions(kFieldBoxOptions);
  int16_t r = TkRunDialogItems(d->items, d->item_count, 0);
  TkSetLoopOptions(kTkDefaultLoopOptions);
  MnSetFieldHook(hook);
  TkCloseDialog(d);
  // Item 0 is the field and item 1 the button; ending on either accepts, a negative result means
  // the box was left.
  return r >= 0 ? 1 : 0;
}

int ShTkEdlNumberDialog(char* digits, int warn, const char* field_title, const char* window_title) {
  char text[4] = "000";
  TkDialog* d = ShNewFieldBox(window_title, field_title, text, 3);
  int accepted = ShRunFieldBox(d);
  if (d) TkFreeDialog(d);
  if (!accepted) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  int n = 0;
  // The field holds three characters, so n stays within 999 and fits both the file name and the
  // four bytes of `digits`.
  for (; std::isdigit(uint8_t(*p)); ++p) n = n * 10 + (*p - '0');
  char name[16];
  std::snprintf(name, sizeof name, "REEL%03d.dbf", n);
  uint16_t attr;
  // A zero from DosGetAttr means the file exists; `digits` is still untouched if the user backs
  // out here.
  if (warn && DosGetAttr(name, &attr) == 0 && MnConfirmBox(-1, -1, "Warning:", "EDL already exists") != 0) return 0;
  std::snprintf(digits, 4, "%03d", n);
  return 1;
}

int ShTkTimecodeDialog(const char* field_title, int32_t* frames) {
  // Twelve visible characters, the last being the star or blank, plus the terminating zero.
  static char shown[13];
  Digits value;
  value.Show(shown, true);
  TkDialog* d = ShNewFieldBox("Timecode", field_title, shown, 12);
  if (!d) return 0;
  TkItem& field = d->items[0];
  // The field is drawn from `shown`, never edited: choosing it ends the
  // loop (and types again).
  field.flags = uint16_t((field.flags & ~kTkEditOnEntry) | kTkEndsLoop);
  *frames = 0;
  int result = 0;
  if (TkOpenDialog(d, kTkCentreInView, kTkCentreInView)) {
    for (bool typing = true; typing;) {
      value.Show(shown, true);
      TkDrawItem(&field);
      for (;;) {
        const MnEvent e = NextEvent();
        // The mask keeps the argument of isdigit within 0 to 255, the range it is defined for.
        if (e.type == kMnEventKey && e.code == kMnKeyChar && std::isdigit(e.value & 0xFF)) {
          value.Push((e.value & 0xFF) - '0');
        } else if (IsControl(e, kKeyBackspace) || IsControl(e, kKeyDelete)) {
          value.Pop();
        } else if (IsControl(e, kKeyEnter) || IsControl(e, kKeyEsc) || IsPress(e)) {
          // The press is put back in the queue so that the toolkit loop below receives it and
          // finds the item under the pointer.
          if (IsPress(e)) MnPostEvent(e.type, e.code, e.value, e.state);
          value.Show(shown, false);
          TkDrawItem(&field);
          *frames = value.Frames();
          if (IsControl(e, kKeyEnter)) result = 1, typing = false;
          if (IsControl(e, kKeyEsc)) result = 0, typing = false;
          break;
        } else {
          continue;
        }
        *frames = value.Frames();
        value.Show(shown, true);
        TkDrawItem(&field);
      }
      // Enter and Esc have cleared `typing` and are finished; a press leaves it set and goes on to
      // the toolkit loop.
      if (!typing) break;
      TkSetLoopOptions(kTimecodeOptions);
      int16_t r = TkRunDialogItems(d->items, d->item_count, 0);
      TkSetLoopOptions(kTkDefaultLoopOptions);
      result = r == 1 ? 1 : 0;
      // Item 0, the field, starts typing mode again with the digits kept; the button or leaving
      // the box ends the dialog.
      typing = r == 0;
    }
    TkCloseDialog(d);
  }
  TkFreeDialog(d);
  return result;
}

int ShTkDosErrorBox() {
  const ShCritErrRecord& e = ShTkCritErr();
  if (!e.error) return 0;
  char text[24];
  std::snprintf(text, sizeof text, "error is %d", e.code);
  // Cleared before the box opens, so an error recorded while it is on screen is not wiped and can
  // be reported next time.
  ShTkCritErrClear();
  MnNoticeBox(-1, -1, "DOS Error:", text);
  return 1;
}

void ShTkNoticeBoxRemap(int x, int y, const char* title, const char* text) {
  MnNoticeBox(x, y, title, text);
  ShEdlAreaMapLow();
}

void MnTextFieldBeginNoCaret(int x, int baseline, char* buffer, int max_length, int scheme) {
  MnTextFieldBegin(x, baseline, buffer, max_length, scheme, -1);
  // The call toggles, so it is made only when the caret is showing; otherwise it would turn the
  // caret on.
  if (MnActiveField().shown) MnToggleCaret();
}
