// The file editor's start-up, command loop and end (see pelmor.h).
//
// Start: the banner and version checks, the command line, the two lists;
// "Waiting for input" and the "> " prompt only when standard input and
// standard output are both terminals, the progress line of a write only
// when standard output is one. The loop runs one command line at a time
// until the input ends (Ctrl-Z at the console) or quit; each line's result
// (1 failed) is ORed into the exit code. At the end every file is closed,
// an edit list still pending is named on standard error and dropped, and
// "All Done!" is printed.
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/pelmor/fed_internal.h"
#include "qvftools/pelmor/pelmor.h"

namespace {

constexpr const char* kTitle = "Pelmor: Qvfs file editor utility";

// Standard input as the scanner reads it: DOS handle 0, a byte at a time,
// so a program started from a command line reads on where the editor
// stopped.
int ReadStdin() {
  uint8_t c = 0;
  uint16_t done = 0;
  if (DosRead(0, &c, 1, &done) != 0 || done == 0) return -1;
  return c;
}

bool Arguments(int argc, char** argv) {
  if (argc == 1) return true;
  if (argc == 2 && std::strncmp(argv[1], "-b", 2) == 0) {
    int64_t kb = 0;
    for (const char* c = argv[1] + 2; *c >= '0' && *c <= '9' && kb < 0x7FFFFFFF; ++c) kb = kb * 10 + (*c - '0');
    int64_t bytes = kb * 1024;
    g_fed.buffer = int32_t(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes);
    return true;
  }
  StdPrintf("Usage: %s [-bBufSize]\n", QvtProgramPath(argc > 0 ? argv[0] : "PELMOR"));
  StdPrintf("The following commands can then be entered at ");
  StdPrintf("the \">\" prompt:\n");
  FedHelp();
  return false;
}

// Closes the files and frees both lists; names each destination whose
// edit list is dropped unwritten when `warn`.
void End(bool warn) {
  if (FedCloseAll() != 0) StdErrReport("Can't close all files");
  if (FedListDelete(g_fed.files) != 0) StdErrReport("Can't delete open file list");
  g_fed.files = nullptr;
  if (FedSlot* head = g_fed.lists) {
    StdStatus result = 0;
    for (FedSlot* s = head->next; s != head && s->name[0]; s = s->next) {
      if (warn) StdFprintf(stderr, "Warning: %s not written, its edit list is dropped\n", s->name);
      StdStatus st = QflCmdListFree(s->list);
      if (result == 0) result = st;
    }
    if (result != 0 || FedListDelete(head) != 0) StdErrReport("Can't delete edit list");
  }
  g_fed.lists = nullptr;
}

}  // namespace

int PelmorMain(int argc, char** argv) {
  g_fed = FedState{};
  FedScanSetInput(ReadStdin);
  FedScanReset();
  FedSetActions(&FedEditorActions);
  if (QvtBannerCheck(kTitle) != 0) return 1;
  if (!Arguments(argc, argv)) return 1;
  g_fed.files = FedListNew(FedOpenFiles);
  g_fed.lists = g_fed.files ? FedListNew(FedEditLists) : nullptr;
  if (!g_fed.lists) {
    StdErrReport("Can't initialize open file list");
    End(false);
    return 1;
  }
  bool terminal_in = QvtIsTerminal(0);
  g_fed.terminal_out = QvtStdoutIsTerminal();
  bool prompt = terminal_in && g_fed.terminal_out;
  if (prompt) StdPrintf("Waiting for input\n");
  QflSetProgress(g_fed.terminal_out ? QflShowProgress : nullptr);
  int rc = 0;
  bool warn = true;
  for (;;) {
    if (prompt && FedAtLineStart()) {
      StdPrintf("> ");
      std::fflush(stdout);
    }
    int line = FedParse();
    if (line == FedLineEnd) break;
    if (line == FedLineFatal) {
      End(false);
      QflSetProgress(nullptr);
      return 1;
    }
    if (line == FedLineQuit) {
      warn = false;
      break;
    }
    rc |= line;
  }
  End(warn);
  QflSetProgress(nullptr);
  StdPrintf("All Done!\n");
  return rc;
}
