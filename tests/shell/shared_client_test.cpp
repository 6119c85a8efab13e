// The shell's client of the shared state on fresh machines: attachment and
// its failures, file records by id with the maps they cost, still titles,
// the header write-back, the EDL work area that never writes into the file
// table, the work area without EMS, the free space of a FAT16 volume
// against mtools, the driver reset, and the interrupt controllers' port
// writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/znv_board.h"
#include "edl/edl_lists.h"
#include "platform/dos/dos_faults.h"
#include "platform/ems/ems.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "play/play_ems.h"
#include "play/play_pic.h"
#include "shell/sh_main.h"
#include "shell/sh_shared.h"
#include "tests/disk/disk_machine.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/play/play_test_util.h"
#include "tests/shell/shell_test_util.h"
#include "ui/ems_services.h"

namespace {

// The bytes of logical pages [first, first + n) of `handle`, read through
// physical page 3 (which the shell does not use for its records).
std::vector<uint8_t> HandleBytes(uint16_t handle, uint16_t first, uint16_t n) {
  // The bytes are copied out page by page because the next mapping replaces what the window shows.
  // Physical page 3 is left on the last page read, so a caller that needs something else there has
  // to map it again.
  std::vector<uint8_t> out;
  for (uint16_t p = first; p < first + n; ++p) {
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(EmsMapPage(handle, p, 3), kEmsOk);
    const uint8_t* at = ArenaPtr(kEmsFrameBase + 3 * kEmsPageSize, kEmsPageSize);
    out.insert(out.end(), at, at + kEmsPageSize);
  }
  return out;
}

uint16_t SharedHandle() {
  uint16_t h = 0;
  EXPECT_EQ(EmsSearchName(kNkFilesName, &h), kEmsOk);
  return h;
}

class SharedClient : public ShellMenuTest {};

TEST_F(SharedClient, AttachmentAndItsFailures) {
  // No "NkFiles!": -2 and the neutral header.
  EXPECT_EQ(ShOpenSharedState(), kShNoHandle);
  EXPECT_FALSE(ShSharedStateAttached());
  EXPECT_EQ(ShSharedStatePresent(), 0);
  const SysHeader& h = ShSysHeader();
  EXPECT_EQ(h.Word(kShVideoInt), 0);
  EXPECT_EQ(h.Word(kShFps), 30);
  // 30 frames * 3600 seconds = 108000, so the neutral header agrees with its own frame rate.
  EXPECT_EQ(h.Dword(kShFramesHour), 108000u);
  EXPECT_EQ(h.Dword(kShOpticalMask), 0u);
  for (int d = 0; d < kSysDrives; ++d) EXPECT_EQ(h.DriveMethod(d), 'x') << d;
  EXPECT_EQ(ShFileRecord(1), nullptr);

  // A handle of that name too small for the header page: -3.
  uint16_t small = 0;
  // The name is found, but four pages do not reach the header page, so this fails later than the
  // missing name above and gives another code.
  ASSERT_EQ(EmsAllocate(4, &small), kEmsOk);
  ASSERT_EQ(EmsSetName(small, kNkFilesName), kEmsOk);
  EXPECT_EQ(ShOpenSharedState(), kShMapFailed);
  EXPECT_EQ(ShSysHeader().Word(kShVideoInt), 0);
  // Freeing must work even though the attachment failed. The search that follows shows that the
  // name is gone before a full shared state is written.
  ShSharedStateFree();
  EXPECT_EQ(EmsSearchName(kNkFilesName, &small), kEmsNameNotFound);

  // Attached: the header copied, the ports derived, file records reached.
  SysHeader written = TestHeader('D', 'a', 0, 0);
  // Three different values, so that a swapped port shows. Port 0 comes from kShPort2, port 1 from
  // kShPort1 and port 3 from kShPort4. Port 2 is calculated: 2 * 2ACh - 2A8h = 2B0h.
  written.SetWord(kShPort1, 0x2AC);
  written.SetWord(kShPort2, 0x2A8);
  written.SetWord(kShPort4, 0x2B4);
  ASSERT_GE(PlayWriteEmptySharedState(written), 0);
  EXPECT_EQ(ShOpenSharedState(), kShAttached);
  EXPECT_TRUE(ShSharedStateAttached());
  EXPECT_EQ(ShSharedStatePresent(), 1);
  EXPECT_EQ(std::memcmp(ShSysHeader().bytes, written.bytes, kSysHeaderSize), 0);
  EXPECT_EQ(ShBoardPort(0), 0x2A8);
  EXPECT_EQ(ShBoardPort(1), 0x2AC);
  EXPECT_EQ(ShBoardPort(2), 2 * 0x2AC - 0x2A8);
  EXPECT_EQ(ShBoardPort(3), 0x2B4);
  EXPECT_NE(ShFileRecord(1), nullptr);
  ShSharedStateFree();
  EXPECT_FALSE(ShSharedStateAttached());
  EXPECT_EQ(ShSharedStatePresent(), 0);
}

// The text buffer is asked for before the small buffer: failing allocation 0 gives
// kShNoTextBuffer, failing allocation 1 gives kShNoSmallBuffer. After the second failure nothing
// is reset, yet the next open attaches, so a failed open must not block a later one.
TEST_F(SharedClient, LowMemoryForTheBuffers) {
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
  DosFaultSet(kDosFaultAlloc, 0);
  EXPECT_EQ(ShOpenSharedState(), kShNoTextBuffer);
  DosFaultClear();
  ShSharedResetForTest();
  DosFaultSet(kDosFaultAlloc, 1);
  EXPECT_EQ(ShOpenSharedState(), kShNoSmallBuffer);
  DosFaultClear();
  EXPECT_FALSE(ShSharedStateAttached());
  EXPECT_EQ(ShOpenSharedState(), kShAttached);
}

// A record takes 42 bytes, so a 16384-byte page holds 390 of them and none crosses a page: id 389
// lies at 389 * 42 = 16338, and id 390 starts the next page at offset 0. Ids 390 to 779 share that
// page.
TEST_F(SharedClient, FileRecordsByIdMapEachPageOnce) {
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  uint32_t page2 = Linear(EmsPagePtr(2));
  // Measures from the start of physical page 2, the window in which the records appear.
  auto offset = [&](const FileRec* r) { return uint32_t(reinterpret_cast<const uint8_t*>(r) - ArenaPtr(page2, 1)); };
  uint32_t maps = EmsMapCalls();
  FileRec* a = ShFileRecord(389);
  EXPECT_EQ(offset(a), 16338u);
  EXPECT_EQ(EmsMapCalls(), maps) << "page 0 is shown after attachment";
  // The record is written before the next lookup, because id 390 puts another page into the same
  // window and `a` would then point into that page.
  a->frames = 389;
  FileRec* b = ShFileRecord(390);
  EXPECT_EQ(offset(b), 0u);
  EXPECT_EQ(EmsMapCalls(), maps + 1);
  b->frames = 390;
  ShFileRecord(391);
  ShFileRecord(779);
  EXPECT_EQ(EmsMapCalls(), maps + 1) << "two ids of one page: one map";
  // Going back to id 389 costs one map and to id 390 another, which makes three since the count
  // was taken. The values show that both writes reached their own pages.
  EXPECT_EQ(int32_t(ShFileRecord(389)->frames), 389);
  EXPECT_EQ(int32_t(ShFileRecord(390)->frames), 390);
  EXPECT_EQ(EmsMapCalls(), maps + 3);
  // Ids run from 0 to 4095; anything outside gives null.
  for (int id : {-1, 4096, 70000}) EXPECT_EQ(ShFileRecord(id), nullptr) << id;
  ShFileTableMapFirst();
  uint32_t after = EmsMapCalls();
  ShFileRecord(0);
  EXPECT_EQ(EmsMapCalls(), after);
}

TEST_F(SharedClient, StillTitles) {
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  // Still n is file record 3500 + n. The three texts are fixed fields of 4, 19 and 7 characters
  // without a terminating zero, so each string passed must have at least that length.
  auto still = [](int n, const char* head, uint8_t status, const char* title, const char* tail) {
    auto* r = reinterpret_cast<StillFileRec*>(ShFileRecord(3500 + n));
    std::memcpy(r->head, head, 4);
    r->status = status;
    std::memcpy(r->title, title, 19);
    std::memcpy(r->tail, tail, 7);
  };
  still(1, "Main", ' ', " title of the shots", "-01-07A");
  still(2, "Cut ", ' ', "he\x01rest of it here!", "ignored");
  still(3, "Gone", 'X', "a deleted still....", "1234567");
  still(4, "Dama", 'd', "a damaged still....", "1234567");
  still(595, "Last", 'e', "being registered...", "1234567");
  // Number 0 has a fixed text; no record was written for it.
  EXPECT_STREQ(ShStillTitle(0), "Empty Overlay");
  EXPECT_STREQ(ShStillTitle(1), "Main title of the shots-01-07A");
  EXPECT_EQ(std::strlen(ShStillTitle(1)), 30u) << "4 + 19 + 7 characters";
  // The title stops at the byte 01h, and the tail "ignored" is then left out as well.
  EXPECT_STREQ(ShStillTitle(2), "Cut he");
  EXPECT_STREQ(ShStillTitle(3), "");
  EXPECT_STREQ(ShStillTitle(4), "");
  // Still 595 is id 4095, the last of the table, and is empty because of its status 'e'; 596 would
  // be id 4096, outside the table.
  EXPECT_STREQ(ShStillTitle(595), "");
  EXPECT_STREQ(ShStillTitle(596), "");
  EXPECT_STREQ(ShStillTitle(-1), "");
}

// The header written back is the copy, byte for byte; the file table page
// is mapped again afterwards. Events 1-1000 written by the EDL engine after
// a file record was read leave the file table as it was: the engine maps
// the event bank first, which forgets the file-table page.
TEST_F(SharedClient, TheHeaderWriteBackAndTheWorkAreaLeaveTheFileTableAlone) {
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  uint16_t handle = SharedHandle();
  // A word is changed in the copy first, so the comparison below can only hold if the write-back
  // really stored it.
  ShSysHeader().SetWord(ShExportWord(kExportXSize, 3), 320);
  ASSERT_EQ(ShSysHeaderWriteBack(), 0);
  std::vector<uint8_t> header = HandleBytes(handle, kRecordAreaPage, 1);
  EXPECT_EQ(std::memcmp(header.data(), ShSysHeader().bytes, kSysHeaderSize), 0);
  uint32_t maps = EmsMapCalls();
  ASSERT_NE(ShFileRecord(5), nullptr);
  EXPECT_EQ(EmsMapCalls(), maps + 1) << "after the write-back page 0 is mapped again";

  // Taken before any event is written. HandleBytes works through physical page 3, so the
  // file-table page in physical page 2 stays where it is.
  std::vector<uint8_t> table = HandleBytes(handle, 0, kFileTablePages);
  EdlEvent* events = ShEdlAreaInit();
  ASSERT_NE(events, nullptr);
  EXPECT_TRUE(ShEdlAreaInEms());
  EXPECT_EQ(ShEdlAreaCapacity(), kEdlBankSlots);
  ShInstallEdlCalls();
  EdlReset(events, ShEdlAreaCapacity());
  for (int i = 1; i <= 1000; ++i) {
    // Ids 3000 to 3999 lie on pages 7 to 10 of the table. Each insertion therefore starts with
    // table data in the window, and an event stored without mapping the bank first would change
    // the table.
    ASSERT_NE(ShFileRecord(3000 + i % 1000), nullptr);  // page 2 shows a file-table page
    int16_t n = 0;
    ASSERT_EQ(EdlInsertEvent(&n, int16_t(i), 'V', 0, 'C', 0, 0, 10, 10 * (i - 1), 10 * i, int16_t(i - 1)), i);
  }
  EXPECT_EQ(HandleBytes(handle, 0, kFileTablePages), table);
  // HandleBytes left a file-table page in physical page 3, so the low part of the bank is mapped
  // again before event 1000 is read. Its recordOut is 10 * 1000.
  ShEdlAreaMapLow();
  EXPECT_EQ(int32_t(EdlAt(1000).recordOut), 10000);
  ShEdlAreaFree();
}

TEST_F(SharedClient, WithoutEmsTheWorkAreaIsThreeBlocksOf400Events) {
  Restart(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"));
  EXPECT_EQ(ShOpenSharedState(), kShNoEms);
  // The script has to be in place before ShEdlAreaInit, which draws the message that the key
  // answers.
  UseScript(*m_, "key Enter\n");  // answers "EMS Memory Error:" / "EMS Memory not loaded."
  EdlEvent* events = ShEdlAreaInit();
  ASSERT_NE(events, nullptr);
  EXPECT_FALSE(ShEdlAreaInEms());
  EXPECT_EQ(ShEdlAreaCapacity(), 400);
  EXPECT_TRUE(TextDrawn(*m_, "EMS Memory not loaded."));
  // Without EMS both map calls still return 0, so callers need no case of their own.
  EXPECT_EQ(ShEdlAreaMapLow(), 0);
  EXPECT_EQ(ShEdlAreaMapHigh(), 0);
  auto* low = reinterpret_cast<uint8_t*>(events);
  uint8_t* labels = ShLabelArea();
  auto* output = reinterpret_cast<uint8_t*>(ShOutputArea());
  ASSERT_NE(labels, nullptr);
  ASSERT_NE(output, nullptr);
  // Two half-open ranges are apart when one ends at or before the start of the other; blocks that
  // touch are allowed. 20800 bytes are 400 events of 52 bytes.
  auto apart = [](const uint8_t* a, size_t na, const uint8_t* b, size_t nb) { return a + na <= b || b + nb <= a; };
  EXPECT_TRUE(apart(low, 20800, labels, 65536));
  EXPECT_TRUE(apart(low, 20800, output, 20800));
  EXPECT_TRUE(apart(labels, 65536, output, 20800));
  EdlReset(events, ShEdlAreaCapacity());
  ShInstallEdlCalls();
  int16_t n = 0;
  // Event numbers start at 1, so a block of 400 slots takes 399 events. The next insertion returns
  // 0 instead of a number.
  for (int i = 1; i < 400; ++i) ASSERT_EQ(EdlInsertEvent(&n, 1, 'V', 0, 'C', 0, 0, 1, i, i + 1, int16_t(i - 1)), i);
  EXPECT_EQ(EdlInsertEvent(&n, 1, 'V', 0, 'C', 0, 0, 1, 400, 401, 399), 0) << "the 400-slot block is full";
}

// The free bytes of a FAT16 volume are mtools' "bytes free": the free
// entries of clusters 2 to N + 1. A drive marked 'x' and a drive that does
// not mount give 0 with 0 bytes.
TEST_F(SharedClient, FreeBytesOfAVolumeAreWhatMtoolsReports) {
  Restart(DiskIniText({{"disk0", "disk0.img, 60/16/63"}, {"abios0", "disk0"}}, {{"drive_d", "image:disk0:1"}}),
          false);
  std::string image = m_->Path("disk0.img");
  std::string out;
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "create", image, "60/16/63", "6:20M"}, &out), 0) << out;
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", image + ":1", "--cluster", "4", "--geometry", "60/16/63"}, &out),
            0)
      << out;
  ScratchDir scratch;
  // The file occupies clusters, so the result has to come from the entries of the FAT and not from
  // the size of the volume.
  WriteFile(scratch.Path("A.BIN"), PatternBytes(1, 300000));
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "put", image + ":1", scratch.Path("A.BIN"), "\\A.BIN", "--geometry",
                     "60/16/63"},
                    &out),
            0)
      << out;
  uint32_t start = 0;
  ASSERT_EQ(RunTool({BuildBin("nkdisk"), "info", image}, &out), 0);
  std::istringstream info(out);
  for (std::string line; std::getline(info, line);) {
    unsigned type = 0, first = 0, count = 0;
    int n = 0;
    if (std::sscanf(line.c_str(), "partition %d type %x first %u count %u", &n, &type, &first, &count) == 4 && n == 1)
      start = first;
  }
  // mdir takes the start of the partition as a byte offset after "@@". The product is made in 64
  // bits so that a high sector number cannot wrap; sector 63, for example, gives 32256.
  ASSERT_EQ(RunTool({"mdir", "-i", image + "@@" + std::to_string(uint64_t(start) * 512), "::"}, &out), 0) << out;
  unsigned long long mtools_free = 0;
  size_t at = out.find(" bytes free");
  ASSERT_NE(at, std::string::npos) << out;
  size_t begin = out.rfind('\n', at) + 1;
  std::string number;
  // mdir may put separators between groups of digits, so only the digits from the start of the
  // line up to " bytes free" are collected.
  for (size_t i = begin; i < at; ++i)
    if (out[i] >= '0' && out[i] <= '9') number += out[i];
  mtools_free = std::stoull(number);
  StartMenuSystem();
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader('D', 'a', 0, 0)), 0);
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  OpenDiskInterrupt();
  uint32_t bytes = 1;
  // Drives count from A: = 0, so 3 is D:. Its free count stays in `bytes`, which lets the next
  // check show that a failing call writes 0.
  EXPECT_EQ(ShDriveFreeBytes(3, &bytes), 1);
  EXPECT_EQ(bytes, mtools_free);
  EXPECT_EQ(ShDriveFreeBytes(2, &bytes), 0) << "C: is a host directory: 'x'";
  EXPECT_EQ(bytes, 0u);
  ShSysHeader().SetByte(kShDriveMethod + 4, 'a');  // E: on the method, but no volume there
  ShSysHeader().SetByte(kShDrivePartition + 4, 3);
  EXPECT_EQ(ShDriveFreeBytes(4, &bytes), 0);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(ShDriveFreeBytes(40, &bytes), 0);
  DiskClose();
}

// Without the driver signature at B nothing is called; after a real reset
// both drivers still answer.
TEST_F(SharedClient, DriverResetCallsNothingWithoutTheSignatureAndLeavesTheDriversAnswering) {
  ASSERT_EQ(RunProgram(*m_, "VIDRES", {"-N"}).rc, 0);
  ASSERT_EQ(RunProgram(*m_, "AUDRES", {}).rc, 0);
  SysHeader h = TestHeader();
  h.SetWord(kShVideoInt, 0x62);  // the audio driver's interrupt: no ABCDh before it
  ASSERT_GE(PlayWriteEmptySharedState(h), 0);
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  // The entry is cleared so that a reset which finds no signature can be told by its still being
  // null.
  VidDrvSetEntry(FarPtr{});
  std::string fifo = m_->Read("state/audio-fifo.log");
  ShDriverReset();
  EXPECT_TRUE(VidDrvEntry().IsNull());
  EXPECT_EQ(m_->Read("state/audio-fifo.log"), fifo) << "no boot control written";

  // With the video driver's own interrupt in the header, the same call must set the entry and
  // write boot control 1 and 0.
  ShSysHeader().SetWord(kShVideoInt, BaseInt());
  ShDriverReset();
  EXPECT_FALSE(VidDrvEntry().IsNull());
  std::string after = m_->Read("state/audio-fifo.log");
  EXPECT_NE(after.find("boot control 0001"), std::string::npos) << after;
  EXPECT_NE(after.find("boot control 0000"), std::string::npos) << after;
  uint32_t frame = Scratch();
  uint32_t block = frame + 0x100;
  EXPECT_EQ(VidCallAt(frame, 2, {Off(block), Seg(block)}), 0u) << "the video driver answers its status call";
  // The word is written to the board and read back from the same address by the next call, so the
  // driver must do more than return without error.
  EXPECT_EQ(uint16_t(AudCallAt(frame, 0, {0x8000, 0x0001, 0xC0DE})), 0) << "the audio driver writes a board word";
  EXPECT_EQ(uint16_t(AudCallAt(frame, 1, {0x8000, 0x0001})), 0xC0DE);
}

// The interrupt-controller routines as port writes.
TEST(ShellPic, PortWritesOfEachRoutine) {
  struct Pic {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint8_t mask[2] = {0xFF, 0xFF};
  } pic;
  PortHandlers h;
  h.ctx = &pic;
  h.in8 = [](void* c, uint16_t port) { return static_cast<Pic*>(c)->mask[port == 0xA1]; };
  h.out8 = [](void* c, uint16_t port, uint8_t v) {
    Pic* p = static_cast<Pic*>(c);
    p->writes.push_back({port, v});
    if (port == 0x21 || port == 0xA1) p->mask[port == 0xA1] = v;
  };
  // Declared after `pic` and so destroyed before it; the handlers hold a pointer to it.
  PortRange master(0x20, 0x21, h, "test master"), slave(0xA0, 0xA1, h, "test slave");
  using W = std::vector<std::pair<uint16_t, uint8_t>>;
  struct Case {
    void (*fn)(uint8_t);
    uint8_t vector;
    W writes;
  } cases[] = {
      {ShPicEoi, 0x0B, {{0x20, 0x63}}},
      {ShPicEoi, 0x72, {{0xA0, 0x62}, {0x20, 0x62}}},
      {ShPicEoi, 0x77, {{0xA0, 0x67}, {0x20, 0x62}}},
      {ShPicUnmask, 0x0C, {{0x21, 0xEF}}},
      {ShPicUnmask, 0x73, {{0x21, 0xFB}, {0xA1, 0xF7}}},
      {ShPicMask, 0x0C, {{0x21, 0xFF}}},
      {ShPicMask, 0x73, {{0xA1, 0xFF}}},
  };
  for (const Case& c : cases) {
    pic.writes.clear();
    pic.mask[0] = pic.mask[1] = 0xFF;
    if (c.fn == ShPicMask) pic.mask[0] = 0xEF, pic.mask[1] = 0xF7;
    c.fn(c.vector);
    EXPECT_EQ(pic.writes, c.writes) << unsigned(c.vector);
  }
}

}  // namespace
