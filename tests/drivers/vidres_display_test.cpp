// Screens, ports and display lists: the default screen's registers, zoom
// and line rules, colour tables, and the life of shown, freed and
// reclaimed objects.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/vidres/vd_pool.h"
#include "drivers/vidres/vd_state.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

struct Handle {
  uint16_t kind, flags;
  uint32_t addr;
  uint16_t link;
};

Handle Rec(int h) {
  uint32_t a = Vd()->mem_end - 64 - 10 * uint32_t(h + 1);
  uint8_t b[10];
  BoardReadBlock(0, a, b, 10);
  return Handle{Get16(b), Get16(b + 2), Get32(b + 4), Get16(b + 8)};
}

// The display list of screen h: dwords up to the checksum after FFFFFFFFh.
std::vector<uint32_t> List(int h) {
  uint32_t block = Rec(h).addr;
  uint8_t b[4];
  BoardReadBlock(0, block + 6, b, 4);
  uint32_t dl = Get32(b);
  std::vector<uint32_t> out;
  for (int k = 0; k < 100; ++k) {
    BoardReadBlock(0, dl + 4 * uint32_t(k), b, 4);
    out.push_back(Get32(b));
    if (out.size() >= 2 && out[out.size() - 2] == 0xFFFFFFFF) break;
  }
  return out;
}

uint32_t Reg(const std::vector<uint32_t>& l, char letter) {
  for (size_t k = 0; k < 20 && k < l.size(); ++k)
    if ((l[k] >> 24) == uint8_t(letter)) return l[k];
  return 0;
}

struct Fixture {
  std::unique_ptr<TestMachine> m;
  uint32_t mem = 0;
  explicit Fixture(std::vector<std::string> opts = {}) {
    m = DriverMachine();
    RunResult r = RunProgram(*m, "VIDRES", opts);
    EXPECT_EQ(r.rc, 0) << r.out;
    mem = Scratch();
  }
  uint32_t Call(uint16_t code, std::initializer_list<uint16_t> args) { return VidCallAt(mem, code, args); }
  // A screen descriptor at mem + 0x100 (width, height, bits, flags, n).
  uint16_t Screen(uint16_t w, uint16_t h, uint16_t bpp = 8, uint16_t flags = 0, uint16_t n = 0) {
    uint32_t d = mem + 0x100;
    ArenaFill(d, 0, 48 + 6 * 16);
    Poke16(d + 28, flags);
    Poke16(d + 30, w);
    Poke16(d + 32, h);
    Poke16(d + 34, bpp);
    Poke16(d + 40, n);
    for (uint16_t i = 0; i < n; ++i) {
      Poke8(d + 42 + 6 * i, uint8_t(i));
      Poke32(d + 44 + 6 * i, 0x100000u + i);
    }
    return uint16_t(Call(4, {Off(d), Seg(d)}));
  }
  uint16_t Port(uint16_t screen, uint32_t bitmap = 0x10000) {
    uint32_t d = mem + 0x300;
    ArenaFill(d, 0, 22);
    Poke32(d + 6, bitmap);
    Poke16(d + 10, 0xFFFF);
    Poke16(d + 18, 0xFFFF);
    return uint16_t(Call(8, {Off(d), Seg(d), screen}));
  }
  uint16_t Param(int n) { return BoardRead16(0, kBoardParamPage + 2 * uint32_t(n)); }
};

TEST(VidresDisplay, DefaultScreenRegistersOnTheVgaMonitor) {
  Fixture f;
  std::vector<uint32_t> l = List(0);
  ASSERT_EQ(l.size(), 22u);
  EXPECT_EQ(Reg(l, 'C'), 0x43760000u);
  EXPECT_EQ(Reg(l, 'E'), 0x45090430u);
  EXPECT_EQ(Reg(l, 'D'), 0x44006000u);
  EXPECT_EQ(Reg(l, 'G'), 0x47000000u);
  EXPECT_EQ(Reg(l, 'H'), 0x48808010u);
  EXPECT_EQ(Reg(l, 'J'), 0x4AFFF006u);
  EXPECT_EQ(Reg(l, 'N'), 0x4E500060u);
  EXPECT_EQ(Reg(l, 'O'), 0x4F500260u);
  EXPECT_EQ(l[20], 0xFFFFFFFFu);
  uint32_t x = 0;
  for (int k = 0; k < 21; ++k) x ^= l[size_t(k)];
  EXPECT_EQ(l[21], x);
  // The same screen under another handle keeps its lines 30 to 510.
  uint16_t h = f.Screen(256, 240);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(Reg(List(h), 'N'), 0x4E01E060u);
  EXPECT_EQ(Reg(List(h), 'O'), 0x4F1FE260u);
}

TEST(VidresDisplay, WidthSetsTheZoomAndTheSmallestIsRefused) {
  Fixture f;
  struct Case {
    uint16_t width;
    uint32_t e;  // the E register: zoom 2 (4000h) or 4 (10000h), 0 = refused
  } cases[] = {{512, 0x45084430}, {256, 0x45090430}, {17, 0x45084430}, {16, 0}, {513, 0}};
  for (const Case& c : cases) {
    uint16_t h = f.Screen(c.width, 240);
    if (c.e == 0) {
      EXPECT_EQ(h, kVdBadArg) << c.width;
      continue;
    }
    ASSERT_FALSE(VdFailed(h)) << c.width;
    EXPECT_EQ(Reg(List(h), 'E'), c.e) << c.width;
  }
}

TEST(VidresDisplay, TallScreenOnTheVideoMonitorIsInterlaced) {
  Fixture f({"-N"});
  uint16_t h = f.Screen(512, 480);
  ASSERT_FALSE(VdFailed(h));
  uint32_t copy = Rec(h).addr + 10;
  EXPECT_EQ(BoardRead16(0, copy + 32), 240);
  EXPECT_EQ(BoardRead16(0, copy + 28) & 0x100, 0x100);
  // Its port fetches from the second line and doubles the pitch.
  uint16_t p = f.Port(h, 0x20000);
  ASSERT_FALSE(VdFailed(p));
  EXPECT_EQ(f.Call(9, {p}), 1u);
  EXPECT_EQ(f.Param(216), 1024);    // 512 bytes, doubled
  EXPECT_EQ(f.Param(212), 0x0200);  // fetch start = bitmap + pitch
  EXPECT_EQ(f.Param(213), 0x0002);
  EXPECT_EQ(f.Param(220), 0x100);  // fetch value, interlaced
}

TEST(VidresDisplay, ColourTableListAndItsLimit) {
  Fixture f;
  uint16_t h = f.Screen(256, 240, 8, 0, 16);
  ASSERT_FALSE(VdFailed(h));
  std::vector<uint32_t> l = List(h);
  ASSERT_EQ(l.size(), 20u + 4 + 16 + 16 + 4 + 1 + 2);
  EXPECT_EQ(l[20], (Reg(l, 'E') & ~(3u << 19)) | (1u << 21));
  EXPECT_EQ(l[24], 0x00100000u);           // entry 0 under slot 0
  EXPECT_EQ(l[24 + 16], 0x00100000u);      // group 0, position 0
  EXPECT_EQ(l[24 + 16 + 4], 0x40000040u);  // the end of group 0
  EXPECT_EQ(l[24 + 16 + 19], 0x410F0FF0u);
  EXPECT_EQ(l[60], Reg(l, 'E'));
  EXPECT_EQ(l[61], 0xFFFFFFFFu);
  // More than 16 entries would overrun the block: refused, nothing taken.
  int handles = VdHandleCount();
  uint32_t tail = Vd()->tail;
  EXPECT_EQ(f.Screen(256, 240, 8, 0, 17), kVdBadArg);
  EXPECT_EQ(VdHandleCount(), handles);
  EXPECT_EQ(Vd()->tail, tail);
}

TEST(VidresDisplay, RefusedHandles) {
  Fixture f;
  struct Case {
    uint16_t code, arg, result;
  } cases[] = {{11, 1, kVdBadArg}, {12, 0, kVdBadArg}, {11, 0, kVdBadArg}, {11, 7, kVdBadArg},
               {12, 1, kVdBadArg}, {9, 0, kVdBadArg},  {9, 40, kVdBadArg}};
  for (const Case& c : cases) EXPECT_EQ(f.Call(c.code, {c.arg}), c.result) << c.code << " " << c.arg;
  // A port on a screen that is not one, or freed.
  EXPECT_EQ(f.Port(1), kVdBadArg);
  uint16_t h = f.Screen(256, 240);
  EXPECT_EQ(f.Call(12, {h}), 0u);
  EXPECT_EQ(f.Port(h), kVdBadArg);
}

TEST(VidresDisplay, ShownFreedReleasedAfterTwoFramesAndReclaimed) {
  Fixture f;
  uint16_t a = f.Screen(256, 240);
  uint16_t pa = f.Port(a, 0x30000);
  ASSERT_EQ(f.Call(9, {pa}), 1u);  // applied at once: the line is early
  EXPECT_EQ(f.Param(214), 0x0000);
  EXPECT_EQ(f.Param(215), 0x0003);
  uint32_t dl_a = BoardRead16(0, Rec(a).addr + 6) | uint32_t(BoardRead16(0, Rec(a).addr + 8)) << 16;
  EXPECT_EQ(f.Param(222), uint16_t(dl_a));
  EXPECT_EQ(f.Param(223), uint16_t(dl_a >> 16));
  EXPECT_EQ(f.Call(39, {}), 0xFFFFu);
  WaitFields(1);
  EXPECT_EQ(f.Call(39, {}), 0u);
  uint32_t block = f.mem + 0x600;
  EXPECT_EQ(f.Call(10, {Off(block), Seg(block)}), pa);
  EXPECT_EQ(Peek32(block + 6), 0x30000u);
  // Another screen is shown; the first is freed while still recently shown.
  uint16_t b = f.Screen(256, 240);
  uint16_t pb = f.Port(b);
  ASSERT_FALSE(VdFailed(f.Call(9, {pb})));
  EXPECT_EQ(f.Call(12, {a}), 0u);
  EXPECT_EQ(Rec(a).flags, kVdFlagShown | kVdFlagFreed);
  EXPECT_EQ(Rec(pa).flags, kVdFlagShown | kVdFlagFreed);
  f.Screen(64, 64);  // an allocation reclaims nothing shown
  EXPECT_EQ(Rec(a).kind, kVdKindScreen);
  EXPECT_EQ(f.Call(37, {}), 0u);  // two frames later the slots are empty
  EXPECT_EQ(Rec(a).flags, kVdFlagFreed);
  EXPECT_EQ(f.Call(1, {}), 0u);  // free-all reclaims
  EXPECT_EQ(Rec(a).kind, kVdKindFree);
  EXPECT_EQ(Rec(pa).kind, kVdKindFree);
  EXPECT_EQ(Rec(b).kind, kVdKindScreen);  // shown: kept
  EXPECT_EQ(Rec(0).kind, kVdKindScreen);
  EXPECT_EQ(Rec(1).kind, kVdKindPort);
  std::string why;
  EXPECT_TRUE(VdPoolCheck(&why)) << why;
}

}  // namespace

namespace {

TEST(VidresDisplay, AFullPoolRefusesWithoutLosingMemory) {
  Fixture f;
  uint16_t screen = f.Screen(256, 240);
  ASSERT_FALSE(VdFailed(screen));
  // Ports until the pool or the handle table is full; every refusal leaves
  // the pool and the table exactly as they were.
  int made = 0, refused = 0;
  for (int k = 0; k < 200 && refused < 3; ++k) {
    int handles = VdHandleCount();
    uint32_t tail = Vd()->tail, bottom = Vd()->table_bottom;
    uint32_t tail_len = tail ? BoardRead16(0, tail + 4) | uint32_t(BoardRead16(0, tail + 6)) << 16 : 0;
    uint16_t p = f.Port(screen);
    if (!VdFailed(p)) {
      ++made;
      continue;
    }
    ++refused;
    EXPECT_EQ(p, kVdNoRoom);
    EXPECT_EQ(VdHandleCount(), handles);
    EXPECT_EQ(Vd()->tail, tail);
    EXPECT_EQ(Vd()->table_bottom, bottom);
    if (tail) {
      EXPECT_EQ(BoardRead16(0, tail + 4) | uint32_t(BoardRead16(0, tail + 6)) << 16, tail_len);
    }
  }
  EXPECT_GT(made, 20);
  EXPECT_EQ(refused, 3);
  std::string why;
  EXPECT_TRUE(VdPoolCheck(&why)) << why;
  // Freeing the screen frees its ports; free-all gives the memory back.
  EXPECT_EQ(f.Call(12, {screen}), 0u);
  EXPECT_EQ(f.Call(1, {}), 0u);
  uint16_t again = f.Screen(256, 240);
  ASSERT_FALSE(VdFailed(again));
  EXPECT_FALSE(VdFailed(f.Port(again)));
  EXPECT_TRUE(VdPoolCheck(&why)) << why;
}

}  // namespace

namespace {

TEST(VidresDisplay, ShowsFasterThanFramesWaitForAFreeReleaseSlot) {
  Fixture f;
  std::vector<uint16_t> ports;
  for (int k = 0; k < 12; ++k) {
    uint16_t s = f.Screen(64, 64);
    ASSERT_FALSE(VdFailed(s)) << k;
    uint16_t p = f.Port(s);
    ASSERT_FALSE(VdFailed(p)) << k;
    ports.push_back(p);
  }
  uint32_t fields = BoardFieldCount(0);
  for (uint16_t p : ports) EXPECT_FALSE(VdFailed(f.Call(9, {p}))) << p;
  // Twenty slots hold ten shows' worth; the eleventh waited for two frames.
  EXPECT_GE(BoardFieldCount(0) - fields, 2u);
  EXPECT_EQ(f.Call(37, {}), 0u);
}

}  // namespace

namespace {

void PutKind(int h, uint16_t kind) { BoardWrite16(0, Vd()->mem_end - 64 - 10 * uint32_t(h + 1), kind); }

// Damaged records in the driver's board memory: the service that meets
// one prints its "VRAM corrupted" message and returns E307h.
TEST(VidresDisplay, DamagedRecordsAreReportedAsVramCorrupted) {
  struct Case {
    const char* says;
    int times;  // free-all's two reclaim passes both meet a damaged block
    uint16_t code;
    // Damages the records; returns the service's argument.
    uint16_t (*damage)(Fixture& f);
  } cases[] = {
      {"(s1)", 1, 9,
       [](Fixture&) {
         PutKind(0, 7);  // the shown default screen
         return uint16_t(1);
       }},
      {"(dm)", 1, 12,
       [](Fixture& f) {
         uint16_t s = f.Screen(64, 64);
         PutKind(f.Port(s), kVdKindFree);  // the screen's port chain leads nowhere
         return s;
       }},
      {"(f)", 1, 1,
       [](Fixture& f) {
         PutKind(f.Screen(64, 64), 5);
         return uint16_t(0);
       }},
      {"(vf)", 2, 1,
       [](Fixture& f) {
         uint16_t s = f.Screen(64, 64);
         f.Call(12, {s});
         uint32_t data = Rec(s).addr;
         uint32_t block = data - (BoardRead16(0, data - 4) | uint32_t(BoardRead16(0, data - 2)) << 16);
         BoardWrite16(0, block + 2, 0);  // its block's tag
         return uint16_t(0);
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    uint16_t arg = c.damage(f);
    uint16_t h = 0, saved = 0;
    DosCreate("C:\\ERR.TXT", 0, &h);
    DosDup(1, &saved);
    DosForceDup(h, 1);
    DosClose(h);
    uint32_t result = f.Call(c.code, {arg});
    DosForceDup(saved, 1);
    DosClose(saved);
    EXPECT_EQ(result, kVdCorrupt) << c.says;
    std::string says;
    for (int k = 0; k < c.times; ++k) says += std::string("Video driver: *** VRAM corrupted ") + c.says + "\r\n";
    EXPECT_EQ(f.m->Read("c/ERR.TXT"), says);
  }
}

}  // namespace
