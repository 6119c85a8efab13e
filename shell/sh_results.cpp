// The assembly programs' result files (sh_results.h).
#include "shell/sh_results.h"

#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "platform/gfx/gfx.h"
#include "shell/sh_shared.h"
#include "ui/mn_message.h"
#include "ui/mn_startup.h"

namespace {

// The next line of f, its first `keep` characters kept, without the line
// end; false at the end of the file.
bool ReadLine(DosFile* f, char* out, int keep) {
  // `out` needs keep + 1 bytes. The rest of a long line is read and dropped, so the next call
  // starts on a new line. A blank line returns true with an empty string.
  int c = DosFgetc(f), n = 0;
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = DosFgetc(f))
    if (c != '\r' && n < keep) out[n++] = char(c);
  out[n] = 0;
  return true;
}

// The leading lines of `text` that a box on the screen can show.
void FitScreen(char* text) {
  // A screen 480 high with characters of 16 gives 30 - 7 = 23 lines.
  int rows = MnScreenState().height / (MnScreenState().ch > 0 ? MnScreenState().ch : 16) - 7;
  if (rows < 1) rows = 1;
  int lines = 0;
  for (char* p = text; *p; ++p)
    if (*p == '\n' && ++lines == rows) {
      // Cuts just after the newline of the last line that fits.
      p[1] = 0;
      return;
    }
}

void Show(const char* title, const char* text) {
  // The caller keeps the cursor hidden, so it is shown for the box alone.
  GfxShowCursor();
  MnNoticeBox(-1, -1, title, text);
  GfxHideCursor();
}

}  // namespace

ShAssemblyResult ShReadAssemblyResult(const char* path, char* buffer, uint32_t size) {
  ShAssemblyResult r;
  if (buffer && size) buffer[0] = 0;
  DosFile* f = DosFopen(path, "r");
  if (!f) return r;
  r.opened = true;
  ReadLine(f, r.first, kShResultLineChars);
  r.no_error = std::strncmp(r.first, "No Error", 8) == 0;
  char line[kShStatisticsLineChars + 1];
  while (r.no_error && buffer && ReadLine(f, line, kShStatisticsLineChars)) {
    uint32_t n = uint32_t(std::strlen(line));
    // The 2 covers the newline and the null: a first line of 10 characters needs 12 bytes. Reading
    // stops at the first line that does not fit, so none is cut here.
    if (r.statistics + n + 2 > size) break;
    std::memcpy(buffer + r.statistics, line, n);
    r.statistics += n;
    buffer[r.statistics++] = '\n';
    buffer[r.statistics] = 0;
  }
  DosFclose(f);
  return r;
}

void ShShowAssemblyResults() {
  GfxHideCursor();
  ShAssemblyResult audio = ShReadAssemblyResult("audio.out", nullptr, 0);
  if (audio.opened) {
    if (!audio.no_error) Show("Audio PXR Assembly Returned Error:", audio.first);
    // Deleted once reported, so the next call finds nothing to show.
    DosDelete("audio.out");
  }
  FarPtr block = ShTextBuffer();
  char* text = block.IsNull() ? nullptr : reinterpret_cast<char*>(ArenaPtr(block, kShTextBufferSize));
  ShAssemblyResult video = ShReadAssemblyResult("video.out", text, text ? kShTextBufferSize : 0);
  if (video.opened) {
    if (!video.no_error) {
      Show("Video PXR Assembly Returned Error:", video.first);
    } else {
      if (text) FitScreen(text);
      Show("Video PXR Assembly Statistics:", text ? text : "");
    }
    DosDelete("video.out");
  }
  GfxShowCursor();
}
