// ems.bin on its own: allocation, freeing, names and the file checks, on a
// store in a temporary file (no machine needed).
#include "platform/ems/ems_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ems/ems.h"

namespace {

// Each test works on its own store file in a fresh temporary directory. SetUp picks the path only;
// Open formats the file and opens it, and from then on the Ems calls act on one store shared by
// the whole process, which TearDown closes before the file is deleted. Page contents are read and
// written through the store's file descriptor at the offsets the store reports, so no page has to
// be mapped.
class EmsStoreTest : public testing::Test {
 protected:
  // The store is not created here, so a test can begin with the file missing. mkdtemp rewrites the
  // X's in place, which is why tmpl is a writable array.
  void SetUp() override {
    char tmpl[] = "/tmp/nk-ems-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/ems.bin";
  }
  // The order matters: rmdir removes only an empty directory, so the file must be unlinked first.
  void TearDown() override {
    EmsStoreClose();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // A failing ASSERT returns from this helper only; the calling test carries on.
  void Open(uint16_t pages) {
    ASSERT_EQ(EmsStoreFormat(path_, pages), 0);
    ASSERT_EQ(EmsStoreOpen(path_), 0);
  }
  uint16_t Alloc(uint16_t pages) {
    // Starts at a number that is no valid handle, so a failed allocation is not mistaken for
    // handle 0.
    uint16_t h = 0xFFFF;
    EXPECT_EQ(EmsAllocate(pages, &h), kEmsOk);
    return h;
  }
  // The first 4 bytes of a logical page, read from the file.
  uint32_t PageWord(uint16_t handle, uint16_t logical) {
    uint32_t v = 0;
    EXPECT_EQ(pread(EmsStoreFd(), &v, 4, off_t(EmsStorePageOffset(handle, logical))), 4);
    return v;
  }
  void SetPageWord(uint16_t handle, uint16_t logical, uint32_t v) {
    EXPECT_EQ(pwrite(EmsStoreFd(), &v, 4, off_t(EmsStorePageOffset(handle, logical))), 4);
  }
  uint16_t FreePages() {
    uint16_t total = 0, free = 0;
    EXPECT_EQ(EmsPageCounts(&total, &free), kEmsOk);
    return free;
  }

  std::string dir_, path_;
};

TEST_F(EmsStoreTest, FreshStoreHasOnlyTheSystemHandle) {
  Open(64);
  uint16_t total = 0, free = 0, pages = 1;
  EXPECT_EQ(EmsPageCounts(&total, &free), kEmsOk);
  EXPECT_EQ(total, 64);
  EXPECT_EQ(free, 64);
  EXPECT_EQ(EmsOpenHandles(), 1);
  EXPECT_EQ(EmsHandlePages(0, &pages), kEmsOk);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(EmsStoreFree(0), kEmsOk) << "the system handle can be freed and stays open";
  EXPECT_EQ(EmsOpenHandles(), 1);
  EXPECT_STREQ(EmsStoreCheck().c_str(), "");
}

TEST_F(EmsStoreTest, AllocationStatusCodes) {
  Open(300);
  uint16_t h = 0;
  struct Case {
    uint16_t pages;
    // The order of the cases matters: 301 exceeds the total of 300, then 300 takes every page, so
    // the last request for 1 finds none free.
    uint8_t status;
  } cases[] = {{0, kEmsZeroPages}, {301, kEmsMoreThanTotal}, {300, kEmsOk}, {1, kEmsMoreThanFree}};
  for (const Case& c : cases) EXPECT_EQ(EmsAllocate(c.pages, &h), c.status) << c.pages << " pages";
  // h still names the 300-page handle, as the refused request after it must leave h alone.
  ASSERT_EQ(EmsStoreFree(h), kEmsOk);
  // 254 handles besides the system handle, then no more.
  for (int i = 1; i < kEmsMaxHandles; ++i) ASSERT_EQ(Alloc(1), i);
  // 254 of the 300 pages are in use, so 46 are free and the refusal can only come from the handle
  // limit.
  EXPECT_EQ(EmsAllocate(1, &h), kEmsNoHandles);
  EXPECT_EQ(EmsOpenHandles(), kEmsMaxHandles);
  EXPECT_EQ(EmsStoreFree(kEmsMaxHandles), kEmsBadHandle);
  EXPECT_STREQ(EmsStoreCheck().c_str(), "");
}

TEST_F(EmsStoreTest, FreeingKeepsOtherHandlesPagesAndReusesTheNumber) {
  Open(16);
  uint16_t a = Alloc(3), b = Alloc(4), c = Alloc(2);
  for (uint16_t l = 0; l < 4; ++l) SetPageWord(b, l, 0xB0 + l);
  for (uint16_t l = 0; l < 2; ++l) SetPageWord(c, l, 0xC0 + l);
  uint64_t c1 = EmsStorePageOffset(c, 1);
  SetPageWord(a, 0, 0xA0);

  ASSERT_EQ(EmsStoreFree(a), kEmsOk);
  EXPECT_STREQ(EmsStoreCheck().c_str(), "");
  EXPECT_EQ(EmsStoreHandle(a), nullptr);
  EXPECT_EQ(EmsStoreFree(a), kEmsBadHandle);
  // b and c hold 4 + 2 = 6 pages; the 3 pages of a are free again.
  EXPECT_EQ(FreePages(), 16 - 6);
  EXPECT_EQ(EmsStorePageOffset(c, 1), c1) << "a handle's pages never move in the file";
  for (uint16_t l = 0; l < 4; ++l) EXPECT_EQ(PageWord(b, l), 0xB0u + l);
  for (uint16_t l = 0; l < 2; ++l) EXPECT_EQ(PageWord(c, l), 0xC0u + l);

  // The lowest free number comes back; its pages are zero-filled.
  uint16_t d = Alloc(10);
  EXPECT_EQ(d, a);
  // Ten pages are all that was free, so they include the one marked 0xA0 through a; old contents
  // would show here.
  for (uint16_t l = 0; l < 10; ++l) EXPECT_EQ(PageWord(d, l), 0u) << "page " << l;
  EXPECT_EQ(FreePages(), 0);
  EXPECT_STREQ(EmsStoreCheck().c_str(), "");
}

TEST_F(EmsStoreTest, Names) {
  Open(8);
  uint16_t a = Alloc(1), b = Alloc(1), found = 0;
  const char files[8] = {'N', 'k', 'F', 'i', 'l', 'e', 's', '!'};
  const char other[8] = {'N', 'k', 'F', 'i', 'l', 'e', 's', '?'};
  const char empty[8] = {};
  char got[8];

  EXPECT_EQ(EmsSearchName(files, &found), kEmsNameNotFound);
  EXPECT_EQ(EmsSetName(a, files), kEmsOk);
  EXPECT_EQ(EmsSetName(a, files), kEmsOk) << "a handle may be given its own name again";
  // Names are unique across handles, and all 8 bytes count: the name ending in '?' is accepted
  // next.
  EXPECT_EQ(EmsSetName(b, files), kEmsNameExists);
  EXPECT_EQ(EmsSetName(b, other), kEmsOk);
  EXPECT_EQ(EmsSearchName(files, &found), kEmsOk);
  EXPECT_EQ(found, a);
  EXPECT_EQ(EmsGetName(a, got), kEmsOk);
  EXPECT_EQ(std::memcmp(got, files, 8), 0);
  // Searching for the all-zero name is an error of its own, not a failed search, since it stands
  // for "no name".
  EXPECT_EQ(EmsSearchName(empty, &found), kEmsNameExists);
  EXPECT_EQ(EmsSetName(99, files), kEmsBadHandle);
  EXPECT_EQ(EmsGetName(99, got), kEmsBadHandle);

  // Two handles may both have no name; a freed handle's name is gone.
  EXPECT_EQ(EmsSetName(b, empty), kEmsOk);
  EXPECT_EQ(EmsSetName(0, empty), kEmsOk);
  ASSERT_EQ(EmsStoreFree(a), kEmsOk);
  EXPECT_EQ(EmsSearchName(files, &found), kEmsNameNotFound);
  uint16_t c = Alloc(1);
  // c takes the number a had, the lowest free one, so a name left behind by a would show up here.
  EXPECT_EQ(EmsGetName(c, got), kEmsOk);
  EXPECT_EQ(std::memcmp(got, empty, 8), 0);
  EXPECT_STREQ(EmsStoreCheck().c_str(), "");
}

TEST_F(EmsStoreTest, OpenRefusesFilesThatAreNotAStore) {
  EXPECT_EQ(EmsStoreOpen(path_), -ENOENT);
  EXPECT_EQ(EmsStoreFormat(path_, 0), -EINVAL);
  EXPECT_EQ(EmsStoreFormat(path_, kEmsMaxPages + 1), -EINVAL);

  ASSERT_EQ(EmsStoreFormat(path_, 4), 0);
  // Leaves room for three of the four pages.
  ASSERT_EQ(truncate(path_.c_str(), kEmsDataOffset + 3 * kEmsPageSize), 0);
  EXPECT_EQ(EmsStoreOpen(path_), -EINVAL) << "shorter than its pages";

  // Formatting again restores the full length, so only the damaged first bytes can cause the next
  // refusal.
  ASSERT_EQ(EmsStoreFormat(path_, 4), 0);
  int fd = open(path_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "XX", 2, 0), 2);
  close(fd);
  EXPECT_EQ(EmsStoreOpen(path_), -EINVAL) << "wrong magic";
  EXPECT_FALSE(EmsStoreIsOpen());
  uint16_t h = 0;
  // With no store open, allocation reports a status instead of touching a file.
  EXPECT_EQ(EmsAllocate(1, &h), kEmsSoftwareError);
}

}  // namespace
