// Buffered files against a model of the file, the buffer-size rules, the
// directory search and the standard streams through it.
#include "qvf/std_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// Drives the buffered file calls on the fixture's DOS disk and checks what they return, what ends
// up on disk and what lands in the error log. Files are put on the disk first, opened by handle or
// as a stream, worked on and closed before their bytes are read back, because a buffer may hold
// data until then. Failing DOS reads tell bytes served from a buffer from bytes that need the
// disk.
class StdFile : public QvfTest {};

// Random reads, writes, seeks and buffer-size changes in update mode, each
// checked against a plain byte model; then the file on disk against it.
TEST_F(StdFile, UpdateModeMatchesAModelOfTheFile) {
  std::vector<uint8_t> model(3000);
  for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 7);
  PutBytes("ORACLE.BIN", model);
  int h = StdOpen("C:\\ORACLE.BIN", StdORdWr | StdOBinary, 0);
  ASSERT_GE(h, StdHandleBase);
  // The fixed seed repeats the same steps on each run, so a step number in a failure message can
  // be found again.
  std::mt19937 rng(12345);
  int64_t pos = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 5) {
      case 0: {  // read
        uint32_t n = rng() % 1500;
        std::vector<uint8_t> got(n);
        int32_t r = StdRead(h, got.data(), n);
        // The position may lie past the end, where nothing can be read: at 3500 in a file of 3000
        // the difference is -500 and the expected count is 0.
        int64_t want = std::max<int64_t>(0, std::min<int64_t>(n, int64_t(model.size()) - pos));
        ASSERT_EQ(r, want) << "step " << step;
        for (int32_t i = 0; i < r; ++i) ASSERT_EQ(got[size_t(i)], model[size_t(pos + i)]) << step;
        pos += r;
        break;
      }
      case 1: {  // write
        uint32_t n = rng() % 1500;
        std::vector<uint8_t> put(n);
        for (auto& b : put) b = uint8_t(rng());
        ASSERT_EQ(StdWrite(h, put.data(), n), int32_t(n)) << step;
        // A write that starts past the end leaves a gap of zeros: 100 bytes at 3200 in a file of
        // 3000 make it 3300 long, with 3000 to 3199 zero. The model also grows for n of 0, so an
        // empty write past the end is expected to extend the file to pos.
        if (size_t(pos) + n > model.size()) model.resize(size_t(pos) + n, 0);
        std::copy(put.begin(), put.end(), model.begin() + pos);
        pos += n;
        break;
      }
      case 2:
      case 3: {  // seek, sometimes past the end
        int whence = int(rng() % 3);
        int32_t off = int32_t(rng() % (model.size() + 700));
        // Seeks from the position and from the end go backwards by half of off, so from 500 an off
        // of 700 gives 150. A negative target is skipped, since the model has no position for it.
        int64_t target = whence == 0 ? off : whence == 1 ? pos - off / 2 : int64_t(model.size()) - off / 2;
        if (target < 0) break;
        int32_t arg = whence == 0 ? off : whence == 1 ? -(off / 2) : -(off / 2);
        ASSERT_EQ(StdSeek(h, arg, whence), target) << step;
        pos = target;
        break;
      }
      case 4: {  // buffer size
        int32_t size = int32_t(512 * (1 + rng() % 8));
        ASSERT_EQ(StdFileSet(h, 0, size), StdOk);
        // Changing the size in mid-file must keep the position, and the later steps would show
        // bytes lost from the old buffer.
        ASSERT_EQ(StdTell(h), pos);
        break;
      }
    }
    ASSERT_EQ(StdTell(h), pos);
  }
  int32_t size = 0;
  StdFileGet(h, 2, &size);
  EXPECT_EQ(size, int32_t(model.size()));
  ASSERT_EQ(StdClose(h), StdOk);
  EXPECT_EQ(Bytes("ORACLE.BIN"), model);
  EXPECT_EQ(ErrCount(), 0);
}

TEST_F(StdFile, BufferSizeIsClampedToWholeBlocks) {
  PutBytes("B.BIN", std::vector<uint8_t>(100, 1));
  int h = StdOpen("C:\\B.BIN", StdORdOnly, 0);
  ASSERT_GE(h, StdHandleBase);
  // 0xFE00 is 127 blocks of 512, the ceiling. 1000 rounds down to one block, and requests below a
  // block, the negative one too, give 512.
  const std::pair<int32_t, int32_t> cases[] = {{20, 512}, {70000, 0xFE00}, {1000, 512}, {1536, 1536}, {-5, 512}};
  for (const auto& [ask, got] : cases) {
    ASSERT_EQ(StdFileSet(h, 0, ask), StdOk);
    int32_t size = 0;
    ASSERT_EQ(StdFileGet(h, 0, &size), StdOk);
    EXPECT_EQ(size, got) << ask;
  }
  // A read-only file: the seek reads a whole buffer from the block's start.
  ASSERT_EQ(StdFileSet(h, 0, 2048), StdOk);
  EXPECT_EQ(StdSeek(h, 60, 0), 60);
  int32_t free_bytes = 0;
  StdFileGet(h, 4, &free_bytes);
  EXPECT_EQ(free_bytes, 2048 - 60);
  // A seek outside the bytes held reads the target's block: a whole buffer
  // for a read-only file, one 512-byte block otherwise. What it read is
  // served with DOS reads failing; the byte after it is not.
  std::vector<uint8_t> big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 3);
  PutBytes("S.BIN", big);
  // Position 1000 lies in the block that starts at 512. The read-only buffer then holds 512 to
  // 2559, which leaves 1560 bytes from 1000 on; the update-mode one holds 512 to 1023, which
  // leaves 24.
  const std::pair<int, uint32_t> seeks[] = {{StdORdOnly, 512 + 2048 - 1000}, {StdORdWr, 1024 - 1000}};
  for (const auto& [flags, served] : seeks) {
    int s = StdOpen("C:\\S.BIN", flags | StdOBinary, 0);
    ASSERT_GE(s, StdHandleBase);
    ASSERT_EQ(StdFileSet(s, 0, 2048), StdOk);
    ASSERT_EQ(StdSeek(s, 1000, 0), 1000);
    std::vector<uint8_t> got(served);
    DosFaultSet(kDosFaultRead, 0);
    EXPECT_EQ(StdRead(s, got.data(), served), int32_t(served)) << flags;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin() + 1000)) << flags;
    EXPECT_LT(StdRead(s, got.data(), 1), 0) << flags;
    DosFaultClear();
    EXPECT_EQ(StdClose(s), StdOk);
  }
  EXPECT_EQ(StdFileSet(h, 3, 2), StdErrParmSet) << "access mode only for a file opened for both";
  EXPECT_EQ(StdWrite(h, "x", 1), StdErrWrite);
  EXPECT_EQ(StdSeek(h, 0, 7), -1);
  EXPECT_EQ(StdClose(h), StdOk);
  EXPECT_EQ(StdClose(h), StdErrClose) << "closed twice";
  EXPECT_EQ(StdRead(999, nullptr, 1), StdErrRead);
}

TEST_F(StdFile, ReadOnlyFilesOpenForReading) {
  PutBytes("RO.BIN", {1, 2, 3});
  ASSERT_EQ(DosSetAttr("C:\\RO.BIN", 1), 0);
  int h = StdOpen("C:\\RO.BIN", StdORdOnly, 0);
  ASSERT_GE(h, StdHandleBase);
  uint8_t b[3] = {};
  EXPECT_EQ(StdRead(h, b, 3), 3);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(StdClose(h), StdOk);
  EXPECT_EQ(StdOpen("C:\\RO.BIN", StdORdWr, 0), -1) << "but not for writing";
}

TEST_F(StdFile, DirectorySearch) {
  struct Case {
    const char* name;
    const char* ext;
    const char* vqf;
    const char* vroot;
    const char* found;  // null: not found
  };
  PutBytes("CLIP.QVF", {1});
  PutBytes("CLIP.X", {1});
  PutBytes("V/QF/ONLY.QVF", {1});
  PutBytes("B/MEDIA.QVF", {1});
  PutBytes("R/QF/ROOTED.QVF", {1});
  PutBytes("SUB/NEAR.QVF", {1});
  // The relative names below start from here, so this must come before the opens. The name that
  // climbs out of SUB is expected back with its two dots still in it.
  ASSERT_EQ(DosChdir("C:\\SUB"), 0);
  const Case cases[] = {
      {"\\clip", "qvf", nullptr, nullptr, "C:\\clip.qvf"},
      {"\\clip.x", "qvf", nullptr, nullptr, "C:\\clip.x"},
      {"..\\clip", "qvf", nullptr, nullptr, "C:\\SUB\\..\\clip.qvf"},
      {"near", "qvf", nullptr, nullptr, "C:\\SUB\\near.qvf"},
      {"only", "qvf", nullptr, nullptr, "C:\\v\\qf\\only.qvf"},
      {"media", "qvf", "C:\\A;C:\\B", nullptr, "C:\\B\\media.qvf"},
      {"media", "qvf", "C:\\A;C:\\B\\ ", nullptr, "C:\\B\\media.qvf"},
      {"rooted", "qvf", nullptr, "C:\\R", "C:\\R\\qf\\rooted.qvf"},
      {"only", "qvf", "C:\\A", nullptr, nullptr},  // VQF set: VROOT is not tried
      {"\\v\\qf\\x\\only", "qvf", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set for each case, so that no value stays over from the case before.
    StdEnvSetForTest("VQF", c.vqf);
    StdEnvSetForTest("VROOT", c.vroot);
    char full[StdPathMax + 1] = {0};
    // The later counts are compared with this one: a search that misses in C:\A and finds the file
    // in C:\B must leave it unchanged, and a search that finds nothing adds one.
    int16_t before = ErrCount();
    int h = StdOpenPath(c.name, StdORdOnly, c.ext, "VQF", full, 0);
    if (!c.found) {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(ErrCount(), before + 1) << "the tries leave only 8101h";
      continue;
    }
    ASSERT_GE(h, StdHandleBase);
    EXPECT_STREQ(full, c.found);
    EXPECT_EQ(ErrCount(), before) << "failed tries are dropped from the log";
    EXPECT_EQ(StdClose(h), StdOk);
  }
  EXPECT_EQ(StdOpen("C:\\bad name", StdORdOnly, 0), -1);
  EXPECT_STREQ(StdKindSubdir("VFONT"), "vid\\font");
  EXPECT_STREQ(StdKindSubdir("VMEDIA"), "MEDIA");
}

TEST_F(StdFile, StreamsThroughTheSearch) {
  PutBytes("EXIST.TXT", {'a', '\r', '\n'});
  // Mode c makes a new file, so an existing one is refused; c+ and the unknown q are refused too.
  EXPECT_EQ(StdFopen("C:\\exist.txt", "c", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(StdFopen("C:\\new.txt", "c+", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(StdFopen("C:\\exist.txt", "q", nullptr, nullptr, nullptr), nullptr);
  char full[StdPathMax + 1] = {0};
  DosFile* f = StdFopen("C:\\new", "ct", "txt", nullptr, full);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(full, "C:\\new.txt");
  DosFputs("line\n", f);
  DosFclose(f);
  f = StdFopen("C:\\new.txt", "a", nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  DosFputs("more\n", f);
  DosFclose(f);
  // Both line ends are CR LF on disk: append mode without a t translates just as ct does.
  EXPECT_EQ(machine_.Read("c/NEW.TXT"), "line\r\nmore\r\n");
  f = StdFopen("C:\\exist", "r", "txt", nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  char line[16] = {};
  EXPECT_NE(DosFgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "a\n");
  DosFclose(f);
}

}  // namespace
}  // namespace qvftest
