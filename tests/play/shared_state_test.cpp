// The shared state as the writer makes it and as the engine's accessors
// reach it: record positions, the cost of walking neighbours, the bounds on
// ids and record numbers, the stream-buffer pages and the start without a
// shared state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/board/board.h"
#include "platform/ems/ems.h"
#include "platform/ems/ems_map.h"
#include "platform/machine/arena.h"
#include "platform/machine/pic.h"
#include "play/play_ems.h"
#include "play/play_engine.h"
#include "play/shared_layout.h"
#include "tests/play/play_test_util.h"
#include "tests/support/test_machine.h"
#include "ui/ems_services.h"

namespace {

// Turns a physical page number of the EMS frame into its linear address. The tests add an expected
// offset to it and compare the ArenaPtr of the sum with the pointer an accessor returned.
uint32_t Frame(int p) { return kEmsFrameBase + uint32_t(p) * kEmsPageSize; }

// What physical page p shows: (handle, logical) or (-1, -1).
std::pair<int, int> Shown(int p) {
  // This reads the EMS machine's own registers and not the engine's cached page numbers, so a
  // cache that disagrees with the real mapping shows up as a failure.
  const EmsMapReg& r = EmsMachine()->regs[p];
  return r.mapped ? std::make_pair(int(r.handle), int(r.logical)) : std::make_pair(-1, -1);
}

// Gives each test a machine with an empty shared state already written; the test opens it itself.
// m_ must stay a member, since members are built before the constructor body, which allocates EMS
// on that machine.
class SharedState : public ::testing::Test {
 protected:
  SharedState() {
    header_ = TestHeader();
    // The literal is exactly 16 characters, 12 of path and 4 spaces, so the field is filled with
    // padding and no terminator is copied.
    for (uint16_t i = 0; i < 16; ++i) header_.SetByte(uint16_t(kShSystemDir + i), uint8_t("C:\\NK\\SYSTEM    "[i]));
    handle_ = PlayWriteEmptySharedState(header_);
  }
  TestMachine m_;
  SysHeader header_{};
  int16_t handle_ = -1;
};

TEST_F(SharedState, TheWriterMakesAnEmptyStateOf43NamedPages) {
  ASSERT_GE(handle_, 0);
  EXPECT_EQ(EmsHandlePages(handle_), kSharedPages);
  uint16_t found = 0;
  ASSERT_EQ(EmsSearchName(kNkFilesName, &found), kEmsOk);
  EXPECT_EQ(found, handle_);
  // A second writer finds the name taken and leaves nothing allocated.
  uint16_t total = 0, free_before = 0, free_after = 0;
  EmsPageCounts(&total, &free_before);
  EXPECT_EQ(PlayWriteEmptySharedState(header_), -1);
  EmsPageCounts(&total, &free_after);
  EXPECT_EQ(free_after, free_before);

  ASSERT_EQ(PlayOpenSharedEms(), 0);
  for (int id = 0; id < kFileIdCount; ++id) {
    // The pointer is used before the next call, because a later id can lie on another logical page
    // and be mapped over this one.
    const FileRec* r = PlayFileRecord(id);
    ASSERT_EQ(int32_t(r->frames), 0) << id;
    ASSERT_EQ(r->status, kFileDeleted) << id;
  }
  SysHeader copy{};
  PlayCopySysHeader(&copy);
  EXPECT_EQ(std::memcmp(copy.bytes, header_.bytes, kSysHeaderSize), 0);
  for (uint32_t n = kHeaderRecords; n < kNextFreeRecord; ++n) {
    const ExtentRec* r = PlayExtentRecord(int32_t(n));
    EXPECT_EQ(int32_t(r->count), 0) << n;
    EXPECT_EQ(int32_t(r->first), 0) << n;
  }
  // The record at kNextFreeRecord is a counter, not an extent: its first field holds the number of
  // the next record to hand out, so it is the one that does not start at zero.
  EXPECT_EQ(int32_t(PlayExtentRecord(kNextFreeRecord)->first), int32_t(kFirstExtentRecord));
  EXPECT_TRUE(SharedNextFreeValid(int32_t(kFirstExtentRecord), kSharedPages));
  EXPECT_FALSE(SharedNextFreeValid(95, kSharedPages));
  EXPECT_FALSE(SharedNextFreeValid(int32_t(SharedRecordCount(kSharedPages)) + 1, kSharedPages));
}

TEST_F(SharedState, RecordsLieAtTheirPagesAndNeighboursCostOneMap) {
  ASSERT_EQ(PlayOpenSharedEms(), 0);
  const int16_t h = PlayEms().shared;
  // Records do not straddle pages. File records take 42 bytes, 390 to a page, so file 389 starts
  // at 389 * 42 = 16338 and file 390 opens logical page 1. Extent records take 8 bytes, 2048 to a
  // page, starting at logical page 11.
  struct Case {
    const char* what;
    uint8_t* ptr;
    int physical, logical;
    uint32_t offset;
  };
  auto file = [](int id) { return reinterpret_cast<uint8_t*>(PlayFileRecord(id)); };
  auto rec = [](int32_t n) { return reinterpret_cast<uint8_t*>(PlayExtentRecord(n)); };
  // Each case is checked right after its call: a later call may map again.
  std::vector<std::function<Case()>> cases = {
      [&] { return Case{"file 389", file(389), 0, 0, 16338}; },
      [&] { return Case{"file 390", file(390), 0, 1, 0}; },
      [&] { return Case{"file 4095", file(4095), 0, 10, (4095 % 390) * 42}; },
      [&] { return Case{"record 2047", rec(2047), 2, 11, 16376}; },
      [&] { return Case{"record 2048", rec(2048), 2, 12, 0}; },
  };
  for (auto& make : cases) {
    Case c = make();
    EXPECT_EQ(c.ptr, ArenaPtr(Frame(c.physical) + c.offset, 1)) << c.what;
    EXPECT_EQ(Shown(c.physical), std::make_pair(int(h), c.logical)) << c.what;
  }
  // A walk over the neighbours of one page maps it once.
  PlayFileRecord(390);
  // Counting starts after file 390 has been mapped, since the cases above left physical page 0 on
  // logical page 10. Ids 391 to 779 share page 1 and cost nothing; 780 to 1169 are page 2 and cost
  // one map.
  uint32_t before = EmsMapCalls();
  for (int id = 391; id < 780; ++id) PlayFileRecord(id);
  EXPECT_EQ(EmsMapCalls() - before, 0u);
  before = EmsMapCalls();
  for (int id = 780; id < 1170; ++id) PlayFileRecord(id);
  EXPECT_EQ(EmsMapCalls() - before, 1u);
  before = EmsMapCalls();
  // Records 4096 to 6143 fill one page exactly: 4096 / 2048 = 2, so logical page 13.
  for (int32_t n = 4096; n < 6144; ++n) PlayExtentRecord(n);
  EXPECT_EQ(EmsMapCalls() - before, 1u);
}

TEST_F(SharedState, IdsAndRecordsOutsideTheHandleAreRefused) {
  ASSERT_EQ(PlayOpenSharedEms(), 0);
  const int32_t records = int32_t(SharedRecordCount(kSharedPages));
  // The calls are stored as functions so that StopCode can run each and report its fatal code, 0
  // meaning it returned normally. File 4096 would still fall on page 10 beside file 4095, so the
  // limit is on the id and not just on the page.
  struct Case {
    const char* what;
    std::function<void()> call;
    int16_t code;
  } cases[] = {
      {"file -1", [] { PlayFileRecord(-1); }, kFatalFileRecord},
      {"file 4096", [] { PlayFileRecord(4096); }, kFatalFileRecord},
      {"file 4290 (page 11, the record area)", [] { PlayFileRecord(4290); }, kFatalFileRecord},
      {"record -1", [] { PlayExtentRecord(-1); }, kFatalExtentRecord},
      {"record past the handle", [=] { PlayExtentRecord(records); }, kFatalExtentRecord},
      {"mix point without a mix handle", [] { PlayMixPointRecord(1, 0); }, kFatalMixPoint},
      {"mix channel 7", [] { PlayMixPointRecord(7, 0); }, kFatalMixPoint},
      {"the last file", [] { PlayFileRecord(4095); }, 0},
      {"the last record", [=] { PlayExtentRecord(records - 1); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StopCode(c.call), c.code) << c.what;
  // A freed shared handle cannot be mapped any more.
  ASSERT_EQ(EmsFree(handle_), 0);
  // Id 1000 lies on logical page 2, while the last file call left page 10 mapped, so this access
  // needs a new map from the freed handle.
  EXPECT_EQ(StopCode([] { PlayFileRecord(1000); }), kFatalFileRecord);
}

TEST_F(SharedState, StreamBuffersInEmsAreMappedOncePerPage) {
  int16_t buffers = EmsAlloc(30);
  ASSERT_GE(buffers, 0);
  // The buffer fields go into a copy, leaving the fixture's header as it was written.
  SysHeader h = header_;
  h.SetWord(kShBuffersInEms, 1);
  h.SetWord(kShBufferHandle, uint16_t(buffers));
  h.SetDword(kShBufferOffset, kEmsPageSize);
  h.SetWord(kShBufferPage, 1);
  h.SetWord(kShVideoBufferPages, 2);
  ASSERT_EQ(PlayOpenSharedEms(), 0);
  PlayEmsUseHeader(&h);
  ASSERT_EQ(StopCode([&] { PlaySetupBufferPages(h); }), 0);
  const PlayEmsState& s = PlayEms();
  // Stream 0 has three buffers of 2 pages from page 1: 1, 3 and 5. The other six streams follow
  // from page 7 with three one-page buffers each, so stream 2's buffer 1 is page 7 + 3 + 1 = 11
  // and the last is page 24.
  EXPECT_EQ(s.buffer_page[0][0], 1);
  EXPECT_EQ(s.buffer_page[0][2], 5);
  EXPECT_EQ(s.buffer_page[1][0], 7);
  EXPECT_EQ(s.buffer_page[6][2], 24);
  EXPECT_EQ(s.buffer_offset[2][1], 11u * kEmsPageSize);

  // The video window: the page holding the offset at 2, the next at 3.
  uint8_t* p = PlayMapStreamBuffer(0, 1, 20000);
  // Buffer 1 starts at page 3, and 20000 is one page plus 3616 bytes, so logical page 4 holds the
  // byte.
  EXPECT_EQ(p, ArenaPtr(Frame(2) + 20000 - kEmsPageSize, 1));
  EXPECT_EQ(Shown(2), std::make_pair(int(buffers), 4));
  EXPECT_EQ(Shown(3), std::make_pair(int(buffers), 5));
  uint32_t before = EmsMapCalls();
  PlayMapStreamBuffer(0, 1, 20010);
  EXPECT_EQ(EmsMapCalls() - before, 0u);
  // An audio buffer; then the record area comes back for an extent record.
  p = PlayMapAudioBuffer(11 * kEmsPageSize + 5);
  EXPECT_EQ(Shown(2), std::make_pair(int(buffers), 11));
  EXPECT_EQ(p, ArenaPtr(Frame(2) + 5, 1));
  EXPECT_EQ(int32_t(PlayExtentRecord(kNextFreeRecord)->first), int32_t(kFirstExtentRecord));
  // Both the audio buffer and the extent records are on logical page 11 of their handles, so the
  // handle alone shows that the page was switched back.
  EXPECT_EQ(Shown(2), std::make_pair(int(handle_), 11));
  // Other code uses the frame; the re-map puts the engine's pages back and
  // forgets the buffer pages.
  PlayMapStreamBuffer(0, 0, 0);
  // These maps go straight to EMS behind the engine's back, so its cached page numbers no longer
  // describe the frame until PlayRemapEms runs.
  for (int ph = 0; ph < 4; ++ph) EmsMap(buffers, ph, 0);
  PlayRemapEms();
  EXPECT_EQ(Shown(0), std::make_pair(int(handle_), 0));
  EXPECT_EQ(Shown(1).first, PlayEms().events);
  // With -1 cached, the next access through physical page 2 has to map again instead of trusting a
  // stale page.
  EXPECT_EQ(PlayEms().cached[2], -1);
  EXPECT_FALSE(PlayEms().buffer2 || PlayEms().buffer3);

  // Fields that do not fit the buffer handle are refused at start.
  h.SetWord(kShVideoBufferPages, 10);
  // Ten video pages need 1 + 3 * 10 + 6 * 3 = 49 pages, more than the 30 allocated.
  EXPECT_EQ(StopCode([&] { PlaySetupBufferPages(h); }), kFatalStreamBuffer);
  // After a refused setup even stream 0's first buffer, which mapped earlier in this test, stops
  // with the same code.
  EXPECT_EQ(StopCode([] { PlayMapStreamBuffer(0, 0, 0); }), kFatalStreamBuffer);
}

TEST_F(SharedState, MixPointsAreOnTheChannelsPage) {
  int16_t mix = EmsAlloc(12);
  ASSERT_GE(mix, 0);
  ASSERT_EQ(PlayOpenSharedEms(), 0);
  PlayUseMixHandle(mix);
  uint8_t* p = PlayMixPointRecord(3, 2050);
  // Channels count from 1 with one page each, so channel 3 is logical page 2. The point number
  // wraps at 2048 records of 8 bytes: 2050 becomes 2, at offset 16.
  EXPECT_EQ(p, ArenaPtr(Frame(3) + 16, 1));
  EXPECT_EQ(Shown(3), std::make_pair(int(mix), 2));
}

// Uses no fixture, so no shared state has been written when the engine starts. The interrupt
// vectors, PIC masks and board page registers are saved first and compared afterwards.
TEST(SharedStateMissing, EngineInitReturnsMinusOneAndTouchesNothing) {
  TestMachine m;
  std::vector<uint8_t> vectors(1024);
  ArenaRead(0, vectors.data(), 1024);
  uint8_t masks[2] = {PicMask(0), PicMask(1)};
  uint16_t pages[2] = {BoardPageRegister(0, 0), BoardPageRegister(0, 1)};
  // The outer 0 checks that init returned to its caller with -1 and did not end in a fatal stop.
  EXPECT_EQ(StopCode([] { EXPECT_EQ(PlayEngineInit(), -1); }), 0);
  std::vector<uint8_t> after(1024);
  ArenaRead(0, after.data(), 1024);
  EXPECT_EQ(after, vectors);
  EXPECT_EQ(PicMask(0), masks[0]);
  EXPECT_EQ(PicMask(1), masks[1]);
  EXPECT_EQ(BoardPageRegister(0, 0), pages[0]);
  EXPECT_EQ(BoardPageRegister(0, 1), pages[1]);
  EXPECT_FALSE(PlayEngineRunning());
}

}  // namespace
