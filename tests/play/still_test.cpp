// The still cache on a media disk: which slot each load takes, what the
// slots' pictures hold (the file's planes, black, zeros), failed and short
// still files, and the titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/disk/disk_units.h"
#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_still.h"
#include "play/play_stream.h"
#include "tests/play/play_media.h"

namespace {

std::vector<uint8_t> Planes(int n) {
  std::vector<uint8_t> p(69120);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 13 + n * 7 + 1);
  return p;
}

// The slot's picture: its 61440 luma bytes and its 7680 chroma bytes.
std::vector<uint8_t> Slot(int slot) {
  std::vector<uint8_t> p(69120);
  BoardReadBlock(0, kStillLumaBoard[slot], p.data(), 61440);
  BoardReadBlock(0, kStillChromaBoard[slot], p.data() + 61440, 7680);
  return p;
}

bool Flat(const std::vector<uint8_t>& p, uint8_t luma, uint8_t chroma) {
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != (i < 61440 ? luma : chroma)) return false;
  return true;
}

std::vector<int> g_captions;
void Caption(int, int n) { g_captions.push_back(n); }

TEST(StillCache, SlotsByAgeAndThePicturesTheyHold) {
  PlayMedia media(MediaOptions{"40/16/63", 1, false, 4, true});
  for (int n : {5, 6, 7, 8}) media.AddStill(n, Planes(n), "Still", Clusters(media.NextCluster(), 136, n % 2 + 1));
  PlaySetMissingStillCaption(Caption);
  PlayResetStillCache();
  struct Step {
    int still, slot;
  } steps[] = {{5, 0}, {6, 1}, {7, 2}, {5, 0}, {8, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.still);
    EXPECT_EQ(PlayLoadStill(s.still), s.slot);
    EXPECT_EQ(PlayStillInSlot(s.slot), s.still);
    EXPECT_EQ(Slot(s.slot), Planes(s.still));
  }
  EXPECT_EQ(PlayStillAge(1), 0);
  EXPECT_EQ(PlayStillAge(0), 1);
  EXPECT_EQ(PlayStillAge(2), 2);
  PlayResetStillCache();
  EXPECT_EQ(PlayLoadStill(7), 0);
  EXPECT_EQ(PlayStillInSlot(1), -1);

  // Still 0 without a file is black; 999 and 600 (and a still without a
  // file) are zeros, and all but 999 get the missing-overlay caption.
  g_captions.clear();
  PlayResetStillCache();
  EXPECT_EQ(PlayLoadStill(0), 0);
  EXPECT_TRUE(Flat(Slot(0), 16, 128));
  EXPECT_EQ(PlayLoadStill(999), 1);
  EXPECT_TRUE(Flat(Slot(1), 0, 0));
  EXPECT_EQ(PlayLoadStill(600), 2);
  EXPECT_TRUE(Flat(Slot(2), 0, 0));
  EXPECT_EQ(PlayLoadStill(9), 0);
  EXPECT_TRUE(Flat(Slot(0), 0, 0));
  EXPECT_EQ(g_captions, (std::vector<int>{600, 9}));
  PlaySetMissingStillCaption(nullptr);
}

TEST(StillCache, AFailedReadLeavesTheSlotEmptyAndBlackAndAShortFileIsMissing) {
  PlayMedia media;
  media.AddStill(5, Planes(5), "Five");
  media.AddStill(6, Planes(6), "Six");
  PlayResetStillCache();
  EXPECT_EQ(PlayLoadStill(5), 0);
  ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultRead, media.Extents(3506)[0].first + 70, 1, 1), 0);
  EXPECT_EQ(PlayLoadStill(6), 1);
  DiskFaultClear();
  EXPECT_EQ(PlayStillInSlot(1), -1);  // not taken for still 6: the next load reads it again
  EXPECT_TRUE(Flat(Slot(1), 16, 128));
  EXPECT_EQ(PlayLoadStill(6), 1);
  EXPECT_EQ(Slot(1), Planes(6));
  // A still whose extents end before 69120 bytes.
  ExtentRec* last = PlayExtentRecord(PlayFileRecord(3506)->first_extent);
  int32_t count = last->count;
  last->count = 100;
  PlayExtentRecord(PlayFileRecord(3506)->first_extent + 1)->count = 0;
  PlayResetStillCache();
  EXPECT_EQ(PlayLoadStill(6), 0);
  EXPECT_TRUE(Flat(Slot(0), 0, 0));
  last->count = count;
}

TEST(StillCache, Titles) {
  PlayMedia media;
  media.AddStill(1, Planes(1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  media.AddStill(2, Planes(2), std::string("ab\x01zzz", 6));
  media.AddStill(3, Planes(3), "Short");
  media.AddStill(4, Planes(4), "Deleted");
  PlayFileRecord(3504)->status = kFileDeleted;
  EXPECT_STREQ(PlayGetStillTitle(0), "Empty Overlay");
  EXPECT_STREQ(PlayGetStillTitle(1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_STREQ(PlayGetStillTitle(2), "ab");
  EXPECT_STREQ(PlayGetStillTitle(3), "Short");
  EXPECT_STREQ(PlayGetStillTitle(4), "");
  EXPECT_STREQ(PlayGetStillTitle(99), "");  // no file
  EXPECT_STREQ(PlayGetStillTitle(596), "");
  EXPECT_STREQ(PlayGetStillTitle(-1), "");
}

}  // namespace
