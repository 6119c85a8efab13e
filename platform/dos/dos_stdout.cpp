// Capture of the host standard output (see dos_stdout.h).
#include "platform/dos/dos_stdout.h"

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"

namespace {

// Carries what the program prints on the host's stdout to DOS handle 1 when NeedsCapture finds
// that descriptor 1 does not lead there. DosStdoutAttach puts a memory file behind descriptor 1,
// and DosStdoutFlush empties that file through DosWrite. DosStdoutSuspend and DosStdoutResume
// switch descriptor 1 between the original and the memory file.
int g_mem = -1;        // the memory file behind host descriptor 1
int g_saved = -1;      // host descriptor 1 as the program got it
bool g_flushing = false;
bool g_last_cr = false;

bool NeedsCapture() {
  int sft = DosHandleSft(1);
  if (sft < 0) return false;
  const DosOpenFile* e = DosSft(sft);
  if (e->kind == kDosKindDevice)
    return e->device != kDosDevCon && e->device != kDosDevConErr && e->device != kDosDevNul;
  return DosHandleHostFd(1) < 0;
}

void Install() {
  std::fflush(stdout);
  g_saved = dup(1);
  dup2(g_mem, 1);
}

}  // namespace

void DosStdoutAttach() {
  if (g_mem >= 0 || !NeedsCapture()) return;
  g_mem = memfd_create("nk-stdout", MFD_CLOEXEC);
  if (g_mem < 0) return;
  Install();
}

bool DosStdoutFeeds(int sft) { return g_mem >= 0 && !g_flushing && sft >= 0 && sft == DosHandleSft(1); }

void DosStdoutFlush() {
  if (g_mem < 0 || g_flushing) return;
  std::fflush(stdout);
  off_t end = lseek(g_mem, 0, SEEK_END);
  if (end <= 0) return;
  // Set before DosWrite, so a nested flush returns at once and DosStdoutFeeds answers false
  // meanwhile.
  g_flushing = true;
  std::string out;
  char buf[4096];
  for (off_t at = 0; at < end;) {
    ssize_t n = pread(g_mem, buf, sizeof buf, at);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n' && !g_last_cr) out += '\r';
      out += buf[i];
      // Kept across reads and flushes, so a CR LF pair split between two of them gets no second
      // CR.
      g_last_cr = buf[i] == '\r';
    }
    at += n;
  }
  // Descriptor 1 shares this file offset; without the seek the next print would land after a hole
  // of zeros.
  if (ftruncate(g_mem, 0) == 0) lseek(g_mem, 0, SEEK_SET);
  for (size_t i = 0; i < out.size(); i += 0x4000) {
    uint16_t done = 0;
    uint16_t n = uint16_t(out.size() - i < 0x4000 ? out.size() - i : 0x4000);
    if (DosWrite(1, out.data() + i, n, &done) != 0 || done < n) break;
  }
  g_flushing = false;
}

void DosStdoutSuspend() {
  if (g_mem < 0) return;
  DosStdoutFlush();
  dup2(g_saved, 1);
}

void DosStdoutResume() {
  if (g_mem < 0) return;
  std::fflush(stdout);
  dup2(g_mem, 1);
}
