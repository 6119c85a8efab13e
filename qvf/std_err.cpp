// The error log.
//
// Definitions: the log holds `g_count` (0-100) entries, each a status word
// and the name of the task that logged it. The immediate-print class is the
// severity (bits 14-13 in place) whose entries are printed as they are
// logged; -1 prints none.
// Invariants:
//   1. 0 <= g_count <= StdErrMax; entries at and beyond g_count are unused.
//   2. VERR is read once, on the first StdErrLog of a run.
//   3. A print started while another runs is dropped (g_printing), so a
//      failure met while printing (a missing message file) cannot recurse.
//   4. Reading a message text leaves the count as it found it.
#include "qvf/std_err.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/rtx.h"
#include "qvf/std_env.h"
#include "qvf/std_file.h"

namespace {

constexpr int StdErrMax = 100;
constexpr int StdMsgRecord = 61;

int g_count = 0;
uint16_t g_status[StdErrMax];
// The name of the task that logged each entry, copied: a task's record (and
// its name) goes when the task ends, its log entries stay.
char g_task[StdErrMax][16];
int g_limit = StdErrMax;
bool g_autoclear = true;
int g_class = -1;
bool g_text_flag = false;
bool g_verr_read = false;
int g_printing = 0;
int g_rtl_errno = 0;
char g_text[StdMsgRecord + 1];

// Case-insensitive: does `s` begin with `word`?
bool StartsWith(const char* s, const char* word) {
  for (; *word; ++s, ++word)
    if (std::toupper(uint8_t(*s)) != *word) return false;
  return true;
}

void ReadVerr() {
  g_verr_read = true;
  const char* v = StdGetEnv("VERR");
  if (!v) return;
  static const struct {
    const char* word;
    int cls;
  } classes[] = {{"NONE", -1}, {"FATAL", 0x6000}, {"FAIL", 0x0000}, {"WARN", 0x4000}};
  for (const auto& c : classes) {
    if (!StartsWith(v, c.word)) continue;
    g_class = c.cls;
    const char* rest = v + std::strlen(c.word);
    if (StartsWith(rest, " STR") && rest[4] == '\0') g_text_flag = true;
    return;
  }
}

const char* TaskName() {
  if (!RtxRunning) return "N/A";
  const char* name = nullptr;
  RtxTaskGet(nullptr, RtxTaskName, &name);
  return name ? name : "N/A";
}

}  // namespace

int StdRtlErrno() { return g_rtl_errno; }
void StdRtlSetError(int number) { g_rtl_errno = number; }

void StdRtlSetDosError(int dos_error) {
  switch (dos_error) {
    case 2:
    case 3:
    case 0x0F:
      g_rtl_errno = StdRtlENOENT;
      break;
    case 4:
      g_rtl_errno = StdRtlEMFILE;
      break;
    case 5:
      g_rtl_errno = StdRtlEACCES;
      break;
    case 6:
      g_rtl_errno = StdRtlEBADF;
      break;
    case 8:
      g_rtl_errno = StdRtlENOMEM;
      break;
    case 0x50:
      g_rtl_errno = StdRtlEEXIST;
      break;
    case 0x1D:
      g_rtl_errno = StdRtlENOSPC;
      break;
    default:
      g_rtl_errno = StdRtlEIO;
      break;
  }
}

StdStatus StdErrLog(int status) {
  if (!g_verr_read) ReadVerr();
  uint16_t word = status == -1 ? uint16_t(g_rtl_errno) : uint16_t(status);
  int slot = g_count < StdErrMax ? g_count++ : StdErrMax - 1;
  g_status[slot] = word;
  std::snprintf(g_task[slot], sizeof g_task[slot], "%s", TaskName());
  if (g_class >= 0 && (word & 0x6000) == g_class) StdErrPrint(word, g_task[slot], g_text_flag);
  return StdStatus(status);
}

void StdErrPrint(int status, const char* task, int text_flag) {
  RtxStaticEnter();
  bool busy = g_printing++ > 0;
  RtxStaticLeave();
  if (!busy) {
    if (status == -1) {
      RtxFprintf(stderr, "    %-8s  *****   ********  %3d  0x%4.4x %s\n", task, g_rtl_errno, 0xFFFFu, "Unknown Error");
    } else {
      uint16_t w = uint16_t(status);
      const char* text = text_flag ? StdErrText(w) : "Message not requested";
      RtxFprintf(stderr, "    %-8s  %-7s %-9s %3d  0x%4.4x %s\n", task, StdLibName(StdLibrary(w)),
                 StdSeverityName(StdSeverity(w)), StdNumber(w), unsigned(w), text);
    }
  }
  RtxStaticEnter();
  --g_printing;
  RtxStaticLeave();
}

void StdErrPrintCode(int status, int text_flag) { StdErrPrint(status, "xxx", text_flag); }

StdStatus StdErrReport(const char* title) {
  RtxFprintf(stderr, "%s:\n", title);
  RtxFprintf(stderr, "    Task    Subsystem Severity Error  Code  Message\n");
  RtxFprintf(stderr, "    -----------------------------------------------\n");
  if (g_limit > 0) {
    int n = g_count < g_limit ? g_count : g_limit;
    // Texts are read with the log as it stands; printing adds nothing to it.
    for (int i = 0; i < n; ++i) StdErrPrint(g_status[i], g_task[i], 1);
  }
  if (g_autoclear) g_count = 0;
  return StdOk;
}

StdStatus StdErrSet(int option, int value) {
  switch (option) {
    case 1:
      g_limit = value < 0 ? 0 : value > StdErrMax ? StdErrMax : value;
      break;
    case 2:
      g_autoclear = value != 0;
      break;
    case 3:
      g_count = value < 0 ? 0 : value > StdErrMax ? StdErrMax : value;
      break;
    case 5:
      if (value != -1 && value != 0 && value != 0x2000 && value != 0x4000 && value != 0x6000)
        return StdErrLog(StdErrArg);
      if (!g_verr_read) ReadVerr();
      g_class = value;
      break;
    case 6:
      if (!g_verr_read) ReadVerr();
      g_text_flag = value != 0;
      break;
    default:
      return StdErrLog(StdErrArg);
  }
  return StdOk;
}

StdStatus StdErrGet(int option, int index, void* out) {
  if (!out) return StdErrLog(StdErrArg);
  bool in_log = index >= 0 && index < g_count;
  switch (option) {
    case 1:
      *static_cast<int16_t*>(out) = int16_t(g_count);
      break;
    case 2:
      if (!in_log) return StdErrLog(StdErrArg);
      *static_cast<int16_t*>(out) = int16_t(g_status[index]);
      break;
    case 3:
      if (!in_log) return StdErrLog(StdErrArg);
      *static_cast<const char**>(out) = StdErrText(g_status[index]);
      break;
    case 4:
      *static_cast<const char**>(out) = StdErrText(index);
      break;
    case 5:
      if (!g_verr_read) ReadVerr();
      *static_cast<int16_t*>(out) = int16_t(g_class);
      break;
    case 6:
      if (!g_verr_read) ReadVerr();
      *static_cast<int16_t*>(out) = int16_t(g_text_flag);
      break;
    default:
      return StdErrLog(StdErrArg);
  }
  return StdOk;
}

const char* StdErrText(int status) {
  int saved = g_count;
  uint16_t w = uint16_t(status);
  char name[32];
  std::snprintf(name, sizeof name, "verr%s", StdLibName(StdLibrary(w)));
  const char* result = g_text;
  int h = StdOpenPath(name, StdORdOnly | StdOBinary, "dat", "VETC", nullptr, 0);
  if (h < 0) {
    result = "Message file unavailable for Sub-System";
  } else {
    int32_t at = int32_t(StdNumber(w)) * StdMsgRecord;
    if (StdSeek(h, at, 0) != at) {
      result = "Message unavailable: can't be found";
    } else if (StdRead(h, g_text, StdMsgRecord) != StdMsgRecord) {
      result = "Message unavailable: can't be read";
    } else {
      // A record is its text padded with blanks (and the line end of the
      // text file it was written as).
      int n = StdMsgRecord;
      while (n > 0 && (g_text[n - 1] == ' ' || g_text[n - 1] == '\r' || g_text[n - 1] == '\n' || g_text[n - 1] == '\0'))
        --n;
      g_text[n] = '\0';
    }
    StdClose(h);
  }
  g_count = saved;
  return result;
}

// --- Message port ---------------------------------------------------------

namespace {
uint16_t g_msg_mask = StdMsgStdout;
bool g_vmsg_read = false;
uint16_t g_log_handle = 0;
bool g_log_open = false;
const char* const kMsgLogName = "VMSG.LOG";

void DosPut(uint16_t handle, const char* text) {
  uint16_t done = 0;
  DosWrite(handle, text, uint16_t(std::strlen(text)), &done);
}
}  // namespace

uint16_t StdMsgPort(uint16_t mask) {
  uint16_t old = g_msg_mask;
  if ((mask & StdMsgLogFile) && !g_log_open) {
    if (DosCreate(kMsgLogName, 0, &g_log_handle) == 0) {
      g_log_open = true;
    } else if (mask == StdMsgLogFile) {
      RtxPrintf("**StdMsgPort: Cant open Log file %s", kMsgLogName);
    }
  }
  g_msg_mask = mask;
  return old;
}

void StdMsgPuts(const char* text) {
  if (!g_vmsg_read) {
    g_vmsg_read = true;
    if (const char* v = StdGetEnv("VMSG")) StdMsgPort(uint16_t(std::strtoul(v, nullptr, 16)));
  }
  if (g_msg_mask & StdMsgStdout) RtxFprintf(stdout, "%s", text);
  if (g_msg_mask & StdMsgStderr) RtxFprintf(stderr, "%s", text);
  if (g_msg_mask & StdMsgPrinter) DosPut(4, text);
  if (g_msg_mask & StdMsgAux) DosPut(3, text);
  if ((g_msg_mask & StdMsgLogFile) && g_log_open) DosPut(g_log_handle, text);
}

void StdMsgLine(const char* text) {
  StdMsgPuts(text);
  // The host streams take a bare line end; the DOS outputs get CR LF.
  if (g_msg_mask & StdMsgStdout) RtxFprintf(stdout, "\n");
  if (g_msg_mask & StdMsgStderr) RtxFprintf(stderr, "\n");
  if (g_msg_mask & StdMsgPrinter) DosPut(4, "\r\n");
  if (g_msg_mask & StdMsgAux) DosPut(3, "\r\n");
  if ((g_msg_mask & StdMsgLogFile) && g_log_open) DosPut(g_log_handle, "\r\n");
}

StdStatus StdCritErrHook(int status) {
  uint16_t flags = 0;
  if (status & 0x2000) flags |= 0x800;
  if (status & 0x4000) flags |= 0x80;
  if (flags) {
    RtxAbortFlags |= flags;
    RtxAbortRequest = true;
  }
  return StdOk;
}

void StdErrResetForTest() {
  g_count = 0;
  g_limit = StdErrMax;
  g_autoclear = true;
  g_class = -1;
  g_text_flag = false;
  g_verr_read = false;
  g_printing = 0;
  g_rtl_errno = 0;
  g_msg_mask = StdMsgStdout;
  g_vmsg_read = false;
  if (g_log_open) DosClose(g_log_handle);
  g_log_open = false;
}
