// The shell's use of the editor's services (this program links
// nk_editor_services and nothing else of the editor, as the shell does):
// the mix and overlay lines read with the shell's bound of 160 characters,
// media codes through a file-record hook of its own, the drop-frame letter
// and the source cache reset.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/ed_cache.h"
#include "editor/ed_mix_line.h"
#include "editor/ed_overlay_line.h"
#include "editor/ed_play_store.h"
#include "editor/ed_sources.h"
#include "editor/ed_tape.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "tests/support/test_machine.h"

namespace {

constexpr int kShellBound = 160;

const FileRec* ShellFileRecord(int id) {
  static FileRec video = [] {
    FileRec r;
    std::memset(&r, 0, sizeof r);
    r.frames = 1;
    r.status = kFileReady;
    r.drive_letter = 'D';
    return r;
  }();
  return id == 12 ? &video : nullptr;
}

TEST(ShellLink, TheShellReadsTheEditorsFilesThroughTheseServices) {
  TestMachine machine;
  DosFile* f = DosFopen("C:\\LINES.TXT", "w");
  ASSERT_NE(f, nullptr);
  DosFputs("120: 999 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n", f);
  DosFputs((std::string("0: 5 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0") + std::string(130, ' ') + "\n").c_str(), f);
  DosFputs("1079999 70 50 0\n", f);
  DosFclose(f);
  f = DosFopen("C:\\LINES.TXT", "r");
  EdOverlayLine o{};
  EXPECT_EQ(EdReadOverlayLine(f, kShellBound, &o), EdOverlayRead::kEvent);
  EXPECT_EQ(o.start, 120);
  EXPECT_EQ(EdOverlayLength(o), 30);
  EXPECT_EQ(EdReadOverlayLine(f, kShellBound, &o), EdOverlayRead::kMalformed);  // 168 characters
  EdMixLine m{};
  EXPECT_EQ(EdReadMixLine(f, kShellBound, &m), EdMixRead::kPoint);
  EXPECT_EQ(m.time, 1079999);
  EXPECT_EQ(EdReadMixLine(f, kShellBound, &m), EdMixRead::kEnd);
  DosFclose(f);

  EdSetFileRecordHook(ShellFileRecord);
  char code[6];
  EXPECT_EQ(EdReelMediaCode(12, code), 1);
  EXPECT_EQ(std::string(code, 6), "VD    ");
  EXPECT_EQ(EdReelMediaCode(13, code), 0);
  EdSetFileRecordHook(nullptr);

  f = DosFopen("C:\\DESTTAPE.NOS", "w");
  DosFputs("004 D\n", f);
  DosFclose(f);
  DosChdir("C:\\");
  EXPECT_TRUE(EdIsDropFrameTape(4));
  EdSourceCacheReset();
  EXPECT_EQ(gEdCache[2].age, 2);
}

}  // namespace
