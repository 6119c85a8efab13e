// INT 67h on a fresh machine: detection, the status codes of every function,
// and the page frame's real aliasing.
#include <gtest/gtest.h>

#include "platform/dos/dos_device.h"
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ems/ems.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

namespace {

// Segment 8000h is linear address 80000h. The calls through Ems share this one buffer, so each
// name or table overwrites the last.
constexpr uint16_t kBufSeg = 0x8000;  // scratch conventional memory for names and tables
constexpr uint32_t kBuf = uint32_t(kBufSeg) * 16;

// Issues INT 67h and returns the registers as the driver left them. DS:SI and ES:DI both point at
// kBuf, so names are read from there and tables and names are written there. AH is the function;
// AL is the subfunction or, for 44h, the physical page.
Regs Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  r.ds = r.es = kBufSeg;
  r.si = r.di = 0;
  Int86(0x67, r);
  return r;
}

uint16_t Allocate(uint16_t pages) {
  Regs r = Ems(0x4300, pages);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(r.ah(), kEmsOk);
  return r.dx;
}

uint8_t SetName(uint16_t handle, const char* name) {
  // A handle name is exactly 8 bytes with no terminator, so the string passed in must have at
  // least 8 characters.
  ArenaWrite(kBuf, name, 8);
  return Ems(0x5301, 0, handle).ah();
}

uint32_t FramePage(int p) { return kEmsFrameBase + uint32_t(p) * kEmsPageSize; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(EmsDriver, ProgramsDetectItThroughTheVector) {
  TestMachine m;
  FarPtr v = GetVector(0x67);
  char name[8];
  // The usual detection: the device name is at offset 10 of the driver's header, at the start of
  // the segment the vector points to. The vector's offset plays no part.
  ArenaRead(uint32_t(v.seg) * 16 + 10, name, 8);
  EXPECT_EQ(std::string(name, 8), "EMMXXXX0");
  EXPECT_EQ(v.seg, EmsDriverSegment());
  EXPECT_TRUE(EmsPresent());
  EXPECT_TRUE(FileExists(m.Path("ems.bin")));

  EXPECT_EQ(Ems(0x4000).ah(), kEmsOk);
  Regs r = Ems(0x4100);
  EXPECT_EQ(r.ah(), kEmsOk);
  EXPECT_EQ(r.bx, 0xE000);
  r = Ems(0x4600);
  // Comparing all of AX checks two things: AH is status 0, and AL is version 4.0 with one digit in
  // each half.
  EXPECT_EQ(r.ax, 0x0040);
  r = Ems(0x4200);
  EXPECT_EQ(r.ah(), kEmsOk);
  EXPECT_EQ(r.dx, kEmsDefaultPages);
  // DX is the total and BX the free pages. They are equal on a fresh machine because the system
  // handle, though open, owns no pages.
  EXPECT_EQ(r.bx, kEmsDefaultPages);
  r = Ems(0x4B00);
  EXPECT_EQ(r.bx, 1) << "the system handle";

  // Mappable pages: four, 400h paragraphs apart from E000h.
  r = Ems(0x5800);
  EXPECT_EQ(r.ah(), kEmsOk);
  EXPECT_EQ(r.cx, 4);
  for (int p = 0; p < 4; ++p) {
    // Each entry is 4 bytes, the segment and then the physical page number: page 1 is at E400h.
    EXPECT_EQ(Peek16(kBuf + 4 * p), 0xE000 + 0x400 * p);
    EXPECT_EQ(Peek16(kBuf + 4 * p + 2), p);
  }
}

TEST(EmsDriver, NoDriverWhenSwitchedOff) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"));
  FarPtr v = GetVector(0x67);
  char name[8];
  ArenaRead(uint32_t(v.seg) * 16 + 10, name, 8);
  EXPECT_NE(std::string(name, 8), "EMMXXXX0");
  EXPECT_FALSE(EmsPresent());
  EXPECT_EQ(EmsDriverSegment(), 0);
  EXPECT_FALSE(FileExists(m.Path("ems.bin")));
  uint16_t h = 0;
  // Without a driver the direct calls must also return an error status.
  EXPECT_EQ(EmsAllocate(1, &h), kEmsSoftwareError);
  EXPECT_EQ(EmsMapPage(0, 0, 0), kEmsSoftwareError);
}

TEST(EmsDriver, TotalPagesComeFromTheConfiguration) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "ems", "pages", "40"));
  Regs r = Ems(0x4200);
  EXPECT_EQ(r.dx, 40);
  EXPECT_EQ(r.bx, 40);
  EXPECT_EQ(Ems(0x4300, 41).ah(), kEmsMoreThanTotal);
}

TEST(EmsDriver, BadPageCountIsRefusedWithItsLine) {
  TestMachine m("", false);
  testing::internal::CaptureStderr();
  // The bad configuration goes into a subdirectory, and creation must fail. The message is
  // captured because it has to name the file, the key and the allowed range.
  EXPECT_NE(MachineCreate(m.dir() + "/bad", IniTextSet(TestMachine::DefaultIniText(), "ems", "pages", "0")), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("machine.ini:"), std::string::npos) << err;
  EXPECT_NE(err.find("[ems] pages = '0' must be from 1 to 16384"), std::string::npos) << err;
}

TEST(EmsDriver, DeviceHeaderAndRequests) {
  TestMachine m;
  uint32_t base = uint32_t(EmsDriverSegment()) * 16;
  // DOS links the header into its device chain, where programs find it.
  FarPtr found;
  uint8_t builtin = 0;
  ASSERT_TRUE(DosFindDevice("EMMXXXX0", &found, &builtin));
  EXPECT_EQ(Linear(found), base);
  EXPECT_EQ(Peek16(base + 4) & 0x8000, 0x8000) << "a character device";
  FarPtr strategy = MakeFar(EmsDriverSegment(), Peek16(base + 6));
  FarPtr interrupt = MakeFar(EmsDriverSegment(), Peek16(base + 8));
  ASSERT_TRUE(ThunkCallable(strategy));
  ASSERT_TRUE(ThunkCallable(interrupt));

  // Request header: length, unit, command, status word at 3.
  const struct {
    uint8_t command;
    // Bit 8 means done and bit 15 error, with the error code in the low byte. 0100h is success;
    // 8103h is an error that is also done, code 3, unknown command.
    uint16_t status;
  } cases[] = {{0x00, 0x0100}, {0x0D, 0x0100}, {0x0E, 0x0100}, {0x03, 0x8103}, {0x04, 0x8103}};
  for (const auto& c : cases) {
    // Clears the status left by the previous command, so a driver that wrote nothing could not
    // pass.
    ArenaFill(kBuf, 0, 32);
    Poke8(kBuf, 22);
    Poke8(kBuf + 2, c.command);
    Regs r;
    r.es = kBufSeg;
    r.bx = 0;
    // The order is DOS's own: the strategy routine is given the request's address in ES:BX, and
    // the interrupt routine then carries it out.
    CallFar(strategy, r);
    CallFar(interrupt, r);
    EXPECT_EQ(Peek16(kBuf + 3), c.status) << "command " << int(c.command);
  }
}

TEST(EmsDriver, UnusableEmsFileIsAClearFault) {
  TestMachine m("", false);
  // Mode r+b overwrites only the first 8 bytes and keeps the file's length, so the damage is
  // limited to its start.
  std::FILE* f = std::fopen(m.Path("ems.bin").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fputs("garbage!", f);
  std::fclose(f);
  // The attach runs in a child process, because the fault ends the program that meets it.
  EXPECT_EXIT(MachineAttach(m.dir(), "TEST"), testing::ExitedWithCode(kExitFault), "ems.bin cannot be used");
}

TEST(EmsDriver, StatusCodes) {
  // Of 16 pages, handles two and other keep 2 + 1 and the third gives its page back, leaving 13
  // free. So 14 is more than free but not more than the total, and 17 is more than the total.
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "ems", "pages", "16"));
  uint16_t two = Allocate(2);
  uint16_t other = Allocate(1);
  ASSERT_EQ(SetName(other, "Taken!!!"), kEmsOk);
  uint16_t closed = Allocate(1);
  ASSERT_EQ(Ems(0x4500, 0, closed).ah(), kEmsOk);

  struct Case {
    const char* what;
    // For function 44h, AL is the physical page, BX the logical page and DX the handle. A logical
    // page of FFFFh unmaps.
    uint16_t ax, bx, dx;
    const char* name;  // put at DS:SI first, when not null
    uint8_t status;
  } cases[] = {
      {"allocate zero pages", 0x4300, 0, 0, nullptr, kEmsZeroPages},
      {"allocate more than total", 0x4300, 17, 0, nullptr, kEmsMoreThanTotal},
      {"allocate more than free", 0x4300, 14, 0, nullptr, kEmsMoreThanFree},
      {"map a closed handle", 0x4400, 0, closed, nullptr, kEmsBadHandle},
      {"map a handle beyond 254", 0x4400, 0, 0x1FF, nullptr, kEmsBadHandle},
      {"map physical page 4", 0x4404, 0, two, nullptr, kEmsBadPhysicalPage},
      {"map logical page 2 of 2", 0x4400, 2, two, nullptr, kEmsBadLogicalPage},
      {"map the last logical page", 0x4403, 1, two, nullptr, kEmsOk},
      {"unmap", 0x4403, 0xFFFF, two, nullptr, kEmsOk},
      {"free a closed handle", 0x4500, 0, closed, nullptr, kEmsBadHandle},
      {"pages of a closed handle", 0x4C00, 0, closed, nullptr, kEmsBadHandle},
      {"get the name of a closed handle", 0x5300, 0, closed, nullptr, kEmsBadHandle},
      {"set a name that exists", 0x5301, 0, two, "Taken!!!", kEmsNameExists},
      {"search a name not there", 0x5401, 0, 0, "Missing!", kEmsNameNotFound},
      {"search the empty name", 0x5401, 0, 0, "\0\0\0\0\0\0\0\0", kEmsNameExists},
      {"unknown subfunction of 53h", 0x5302, 0, two, nullptr, kEmsBadSubfunction},
      {"unknown subfunction of 54h", 0x5402, 0, 0, nullptr, kEmsBadSubfunction},
      {"unknown subfunction of 58h", 0x5802, 0, 0, nullptr, kEmsBadSubfunction},
      {"unknown function", 0x6000, 0, 0, nullptr, kEmsBadFunction},
  };
  for (const Case& c : cases) {
    if (c.name) ArenaWrite(kBuf, c.name, 8);
    EXPECT_EQ(Ems(c.ax, c.bx, c.dx).ah(), c.status) << c.what;
  }

  EXPECT_STREQ(EmsCheck(), "");
}

TEST(EmsDriver, HandleQueries) {
  TestMachine m;
  uint16_t a = Allocate(3);
  uint16_t b = Allocate(5);
  ASSERT_EQ(SetName(b, "NkFiles!"), kEmsOk);

  ArenaWrite(kBuf, "NkFiles!", 8);
  Regs r = Ems(0x5401);
  EXPECT_EQ(r.ah(), kEmsOk);
  EXPECT_EQ(r.dx, b);
  // Wipes the name left from the search, so the comparison below can only succeed if function 53h
  // wrote it.
  ArenaFill(kBuf, 0, 8);
  EXPECT_EQ(Ems(0x5300, 0, b).ah(), kEmsOk);
  char name[8];
  ArenaRead(kBuf, name, 8);
  EXPECT_EQ(std::string(name, 8), "NkFiles!");

  r = Ems(0x4C00, 0, a);
  EXPECT_EQ(r.ah(), kEmsOk);
  EXPECT_EQ(r.bx, 3);
  r = Ems(0x4B00);
  EXPECT_EQ(r.bx, 3);
  r = Ems(0x4200);
  // Handles a and b hold 3 + 5 = 8 pages.
  EXPECT_EQ(r.bx, kEmsDefaultPages - 8);

  r = Ems(0x4D00);
  EXPECT_EQ(r.ah(), kEmsOk);
  ASSERT_EQ(r.bx, 3);
  // Pairs of handle and page count. The system handle comes first, with no pages, and is included
  // in the count of 3.
  const uint16_t want[3][2] = {{0, 0}, {a, 3}, {b, 5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Peek16(kBuf + 4 * i), want[i][0]);
    EXPECT_EQ(Peek16(kBuf + 4 * i + 2), want[i][1]);
  }

  EXPECT_EQ(Ems(0x4500, 0, b).ah(), kEmsOk);
  ArenaWrite(kBuf, "NkFiles!", 8);
  EXPECT_EQ(Ems(0x5401).ah(), kEmsNameNotFound) << "the name goes with the handle";
  EXPECT_EQ(Ems(0x4200).bx, kEmsDefaultPages - 3);
}

TEST(EmsFrame, PointerIntoTheFrameSeesARemap) {
  TestMachine m;
  uint16_t h = Allocate(4);
  for (uint16_t l = 0; l < 4; ++l) {
    ASSERT_EQ(EmsMapPage(h, l, 0), kEmsOk);
    // Marks logical page l with the byte 10h + l through the same physical page, so a later read
    // tells which one is mapped.
    ArenaFill(FramePage(0), uint8_t(0x10 + l), kEmsPageSize);
  }
  // Volatile, because a remap changes the bytes without a write the compiler can see; it must read
  // them again each time.
  volatile uint8_t* p = ArenaPtr(FramePage(0), kEmsPageSize);
  // The order ends on logical page 1, which the aliasing steps below expect to find in physical
  // page 0.
  for (uint16_t l : {2, 0, 3, 1}) {
    ASSERT_EQ(Ems(0x4400, l, h).ah(), kEmsOk);
    EXPECT_EQ(p[0], 0x10 + l) << "logical page " << l;
    EXPECT_EQ(p[kEmsPageSize - 1], 0x10 + l);
  }

  // The same logical page twice: a write through one is seen through the other.
  ASSERT_EQ(EmsMapPage(h, 1, 3), kEmsOk);
  volatile uint8_t* q = ArenaPtr(FramePage(3), kEmsPageSize);
  p[100] = 0xAB;
  EXPECT_EQ(q[100], 0xAB);
  q[200] = 0xCD;
  EXPECT_EQ(p[200], 0xCD);

  // Unmapping shows the arena's own bytes again; the page keeps its data.
  ASSERT_EQ(Ems(0x4403, 0xFFFF, h).ah(), kEmsOk);
  // Physical page 3 is unmapped, so this write goes to the arena's own byte. Logical page 1, still
  // seen through p, must keep ABh.
  q[100] = 0x55;
  EXPECT_EQ(p[100], 0xAB);
  ASSERT_EQ(EmsMapPage(h, 1, 3), kEmsOk);
  EXPECT_EQ(q[100], 0xAB);

  // Freeing the handle unmaps the frame pages that showed it.
  ASSERT_EQ(Ems(0x4500, 0, h).ah(), kEmsOk);
  p[0] = 0x77;
  // Page 3's own byte 0 has never been written; the 55h above went to byte 100.
  EXPECT_EQ(q[0], 0x00) << "page 3 no longer aliases page 0";
  EXPECT_STREQ(EmsCheck(), "");
  uint16_t again = Allocate(4);
  ASSERT_EQ(EmsMapPage(again, 1, 2), kEmsOk);
  // The earlier handle filled its pages with 10h to 13h, so this would show old contents if they
  // were not cleared.
  EXPECT_EQ(ArenaPtr(FramePage(2), 1)[0], 0) << "a new handle's pages are zero";
}

TEST(EmsFrame, PhysicallyAddressedHandle) {
  TestMachine m;
  uint16_t a = Allocate(3);
  uint16_t b = Allocate(2);
  uint32_t la = 0, lb = 0, again = 0;
  ASSERT_EQ(EmsSetPhysical(a, &la), kEmsOk);
  ASSERT_EQ(EmsSetPhysical(b, &lb), kEmsOk);
  EXPECT_GE(la, kExtendedBase);
  // The windows are half-open spans of 3 and 2 pages. Either may come first, so both orders are
  // accepted.
  EXPECT_TRUE(lb >= la + 3 * kEmsPageSize || lb + 2 * kEmsPageSize <= la) << "windows overlap";
  ASSERT_EQ(EmsSetPhysical(a, &again), kEmsOk);
  // Asking a second time must give the same address, so that pointers already handed out stay
  // valid.
  EXPECT_EQ(again, la);
  EXPECT_EQ(EmsPhysicalAddress(a), la);
  EXPECT_EQ(EmsSetPhysical(0, &again), kEmsZeroPages);

  // A disk method writes at the physical address; the frame sees it, and back.
  Poke32(la + 2 * kEmsPageSize + 8, 0x12345678);
  // Logical page n lies n page sizes into the physical window, so page 2 in the frame is the
  // memory just written.
  ASSERT_EQ(EmsMapPage(a, 2, 1), kEmsOk);
  EXPECT_EQ(Peek32(FramePage(1) + 8), 0x12345678u);
  Poke32(FramePage(1) + 12, 0xCAFEF00D);
  EXPECT_EQ(Peek32(la + 2 * kEmsPageSize + 12), 0xCAFEF00Du);

  ASSERT_EQ(EmsFree(a), kEmsOk);
  // After the free, 0 stands for "no physical address".
  EXPECT_EQ(EmsPhysicalAddress(a), 0u);
  EXPECT_EQ(Peek32(la + 2 * kEmsPageSize + 8), 0u) << "the window shows plain memory again";
  EXPECT_STREQ(EmsCheck(), "");
}

}  // namespace
