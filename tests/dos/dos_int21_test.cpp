// The INT 21h register adapter: what programs see through the registers
// (buffers in DOS memory, carry and AX on errors), the list of lists with the
// device chain, IOCTL, and the console's key reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_device.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

namespace {

Regs Int21(uint16_t ax, Regs r = Regs{}) {
  r.ax = ax;
  Int86(0x21, r);
  return r;
}

class Int21Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Regs r;
    r.bx = 0x100;
    r = Int21(0x4800, r);
    ASSERT_FALSE(r.carry());
    seg_ = r.ax;
  }
  uint32_t At(uint16_t off) const { return uint32_t(seg_) * 16 + off; }
  void Put(uint16_t off, const std::string& s) { ArenaWrite(At(off), s.c_str(), uint32_t(s.size() + 1)); }
  std::string Get(uint16_t off, uint32_t n) {
    std::string s(n, '\0');
    ArenaRead(At(off), s.data(), n);
    return s;
  }
  Regs WithDsDx(uint16_t off) {
    Regs r;
    r.ds = seg_;
    r.dx = off;
    return r;
  }

  TestMachine m_;
  uint16_t seg_ = 0;
};

TEST_F(Int21Test, FilesAndFindThroughRegisters) {
  Put(0, "C:\\R.TXT");
  Regs r = Int21(0x3C00, WithDsDx(0));
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  Put(0x100, "hello");
  r = WithDsDx(0x100);
  r.bx = h;
  r.cx = 5;
  r = Int21(0x4000, r);
  EXPECT_EQ(r.ax, 5);
  r.bx = h;
  r.cx = 0;
  r.dx = 1;
  r = Int21(0x4200, r);  // seek to 1
  EXPECT_EQ(r.ax, 1);
  r = WithDsDx(0x180);
  r.bx = h;
  r.cx = 16;
  r = Int21(0x3F00, r);
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(Get(0x180, 4), "ello");
  r.bx = h;
  EXPECT_FALSE(Int21(0x3E00, r).carry());
  r.bx = h;
  r = Int21(0x3E00, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 6);
  // Find into the DTA set with 1Ah.
  Int21(0x1A00, WithDsDx(0x200));
  Put(0, "C:\\*.TXT");
  r = WithDsDx(0);
  r.cx = 0;
  ASSERT_FALSE(Int21(0x4E00, r).carry());
  EXPECT_EQ(Get(0x200 + 30, 6), std::string("R.TXT\0", 6));
  r = Int21(0x4F00);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x12);
  // FCB rename: AL 0, then FFh when the source is gone.
  ArenaFill(At(0x300), 0, 0x25);
  ArenaWrite(At(0x301), "R       TXT", 11);
  ArenaWrite(At(0x311), "S       TXT", 11);
  EXPECT_EQ(Int21(0x1700, WithDsDx(0x300)).al(), 0x00);
  EXPECT_EQ(Int21(0x1700, WithDsDx(0x300)).al(), 0xFF);
  EXPECT_EQ(m_.Read("c/S.TXT"), "hello");
  Put(0, "C:\\NOSUCH\\X.TXT");
  r = Int21(0x3D00, WithDsDx(0));
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 3);
}

TEST_F(Int21Test, ProcessMemoryAndMachineServices) {
  struct Case {
    uint16_t ax;
    uint16_t dx;
    uint16_t want_ax;  // the AL or AX the call answers
    bool al_only;
  } cases[] = {
      {0x3000, 0, 0x05, true},     // version 5
      {0x1900, 0, 0x02, true},     // C:
      {0x0E00, 25, 0x05, true},    // Z: does not exist: 5 logical drives, C: stays
      {0x1900, 0, 0x02, true},
      {0x3301, 1, 0x01, true},
  };
  for (const Case& c : cases) {
    Regs r;
    r.dx = c.dx;
    r = Int21(c.ax, r);
    EXPECT_EQ(c.al_only ? r.al() : r.ax, c.want_ax) << std::hex << c.ax;
  }
  EXPECT_EQ(Int21(0x3300).dl(), 1);
  Regs r = Int21(0x3400);
  EXPECT_EQ(Peek8(uint32_t(r.es) * 16 + r.bx), 0);  // InDOS: not inside a call now
  // Largest block with BX = FFFFh, then the PSP and its environment.
  r.bx = 0xFFFF;
  r = Int21(0x4800, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_GT(r.bx, 0x8000);
  uint16_t psp = Int21(0x6200).bx;
  EXPECT_EQ(psp, DosCurrentPsp());
  uint16_t env = Peek16(uint32_t(psp) * 16 + 0x2C);
  std::vector<std::string> strings = DosEnvStrings(env);
  EXPECT_NE(std::find(strings.begin(), strings.end(), "METAPATH=C:\\NK"), strings.end());
  EXPECT_NE(std::find(strings.begin(), strings.end(), "COMSPEC=C:\\NK\\COMMAND.COM"), strings.end());
  // Vectors round-trip.
  r = Regs{};
  r.ds = 0x1234;
  r.dx = 0x5678;
  Int21(0x2560, r);
  r = Int21(0x3560);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  // Free space of a drive that does not exist.
  r = Regs{};
  r.dx = 26;
  EXPECT_EQ(Int21(0x3600, r).ax, 0xFFFF);
  // Exec and wait through the registers, then the child's return code.
  Put(0, "DOSPROBE");
  ArenaWrite(At(0x100), "\x0E indos exit:5\r", 16);
  ArenaFill(At(0x180), 0, 14);
  Poke16(At(0x182), 0x100);
  Poke16(At(0x184), seg_);
  r = WithDsDx(0);
  r.es = seg_;
  r.bx = 0x180;
  ASSERT_FALSE(Int21(0x4B00, r).carry());
  EXPECT_EQ(Int21(0x4D00).ax, 0x0005);
  EXPECT_EQ(m_.Read("c/NOTES.TXT").substr(0, 8), "indos=0 ");  // the child is not inside DOS
  EXPECT_EQ(Peek8(0x501), 0);
  Put(0, "NOSUCH");
  r = WithDsDx(0);
  r.es = seg_;
  r.bx = 0x180;
  r = Int21(0x4B00, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 2);
}

// Walks the device chain from the NUL header as programs do.
std::vector<std::string> Chain() {
  Regs r = Int21(0x5200);
  uint32_t p = uint32_t(r.es) * 16 + r.bx + 0x22;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string n(8, ' ');
    ArenaRead(p + 10, n.data(), 8);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    names.push_back(n);
    FarPtr next = PeekFar(p);
    if (next.off == 0xFFFF) break;
    p = Linear(next);
  }
  return names;
}

TEST_F(Int21Test, DeviceChainAndIoctl) {
  Regs lol = Int21(0x5200);
  EXPECT_EQ(Peek16(uint32_t(lol.es) * 16 + uint16_t(lol.bx - 2)), 0x0060);  // the first MCB
  // NUL first, installed drivers after it (the EMS driver, the board's
  // devices), the built-in character devices last.
  std::vector<std::string> chain = Chain();
  ASSERT_GE(chain.size(), 5u);
  EXPECT_EQ(chain.front(), "NUL");
  EXPECT_NE(std::find(chain.begin(), chain.end(), "EMMXXXX0"), chain.end());
  EXPECT_EQ(std::vector<std::string>(chain.end() - 7, chain.end()),
            (std::vector<std::string>{"CON", "AUX", "PRN", "LPT1", "LPT2", "COM1", "COM2"}));
  // A device added to the chain comes right after NUL, once.
  uint16_t vseg = MachineDriverSegment("TESTDEV", 0x20);
  uint32_t v = uint32_t(vseg) * 16;
  ArenaFill(v, 0, 0x20);
  Poke16(v + 4, 0x8000);
  ArenaWrite(v + 10, "NKTEST  ", 8);
  DosAddDevice(MakeFar(vseg, 0));
  DosAddDevice(MakeFar(vseg, 0));
  std::vector<std::string> added = Chain();
  ASSERT_EQ(added.size(), chain.size() + 1);
  EXPECT_EQ(added[1], "NKTEST");
  EXPECT_EQ(std::vector<std::string>(added.begin() + 2, added.end()),
            std::vector<std::string>(chain.begin() + 1, chain.end()));
  struct Case {
    const char* open;  // null: handle 1
    uint16_t info;
  } cases[] = {
      {nullptr, 0x80 | 0x40 | 0x13},
      {"NUL", 0x80 | 0x40 | 0x04},
      {"EMMXXXX0", 0x4000 | 0x80 | 0x40},  // its driver takes IOCTL
      {"C:\\I.DAT", 0x02},  // a file on C:, written
  };
  for (const Case& c : cases) {
    uint16_t h = 1;
    if (c.open) {
      Put(0, c.open);
      Regs r = Int21(std::strcmp(c.open, "C:\\I.DAT") == 0 ? 0x3C00 : 0x3D02, WithDsDx(0));
      ASSERT_FALSE(r.carry()) << c.open;
      h = r.ax;
    }
    Regs r;
    r.bx = h;
    r = Int21(0x4400, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.dx, c.info) << (c.open ? c.open : "CON");
    if (c.open && std::strcmp(c.open, "EMMXXXX0") == 0) {
      r = WithDsDx(0x100);
      r.bx = h;
      r.cx = 4;
      r = Int21(0x4402, r);  // the driver knows no IOCTL input: invalid function
      EXPECT_TRUE(r.carry());
      EXPECT_EQ(r.ax, 1);
      r.bx = h;
      EXPECT_EQ(Int21(0x4407, r).al(), 0xFF);
    }
    if (c.open) {
      r.bx = h;
      Int21(0x3E00, r);
    }
  }
  // Device names resolve in any directory; unknown devices do not exist.
  Put(0, "C:\\SUB\\PRN.TXT");
  Regs r = Int21(0x3D01, WithDsDx(0));
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  Put(0x100, "page");
  r = WithDsDx(0x100);
  r.bx = h;
  r.cx = 4;
  Int21(0x4000, r);
  EXPECT_EQ(m_.Read("state/lpt1.out"), "page");  // PRN is the first printer
}

// A character device whose driver answers IOCTL input and output: the
// request header reaches its strategy and interrupt routines.
uint32_t g_request = 0;
void Strategy(Regs& r, void*) { g_request = uint32_t(r.es) * 16 + r.bx; }
void Interrupt(Regs&, void*) {
  uint8_t command = Peek8(g_request + 2);
  FarPtr buf = PeekFar(g_request + 0x0E);
  if (command == 3) {  // IOCTL input: the control block gets "OK"
    ArenaWrite(Linear(buf), "OK", 2);
    Poke16(g_request + 0x12, 2);
  } else if (command == 12) {  // IOCTL output: keeps the count
  } else {
    Poke16(g_request + 3, 0x8103);
    return;
  }
  Poke16(g_request + 3, 0x0100);
}

TEST_F(Int21Test, IoctlRequestsReachTheDeviceDriver) {
  RegisterHandler(0x7F20, "test.dev-strategy", Strategy);
  RegisterHandler(0x7F21, "test.dev-interrupt", Interrupt);
  uint16_t dseg = MachineDriverSegment("TESTIOCTL", 0x40);
  uint32_t d = uint32_t(dseg) * 16;
  ArenaFill(d, 0, 0x40);
  Poke16(d + 4, 0xC000);
  Poke16(d + 6, 0x20);
  Poke16(d + 8, 0x28);
  ArenaWrite(d + 10, "CD1     ", 8);
  ThunkPlace(d + 0x20, 0x7F20);
  ThunkPlace(d + 0x28, 0x7F21);
  DosAddDevice(MakeFar(dseg, 0));
  Put(0, "CD1");
  Regs r = Int21(0x3D02, WithDsDx(0));
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  r = WithDsDx(0x100);
  r.bx = h;
  r.cx = 8;
  r = Int21(0x4402, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(Get(0x100, 2), "OK");
  r = WithDsDx(0x100);
  r.bx = h;
  r.cx = 9;
  r = Int21(0x4403, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 9);
  r = WithDsDx(0x100);
  r.bx = h;
  r.cx = 4;
  r = Int21(0x3F00, r);  // reads: the driver refuses command 4
  EXPECT_TRUE(r.carry());
  r.bx = h;
  Int21(0x3E00, r);
}

// A BIOS keyboard for the test: INT 16h functions 00h and 01h over a queue.
struct Keys {
  std::deque<uint16_t> queue;
};

void Int16(Regs& r, void* ctx) {
  Keys* k = static_cast<Keys*>(ctx);
  if (r.ah() == 0x01) {
    r.set_zero(k->queue.empty());
    if (!k->queue.empty()) r.ax = k->queue.front();
    return;
  }
  if (r.ah() == 0x00 && !k->queue.empty()) {
    r.ax = k->queue.front();
    k->queue.pop_front();
  }
}

TEST_F(Int21Test, KeyReadsFromTheKeyboardOrStandardInput) {
  uint16_t out, saved_out;
  ASSERT_EQ(DosCreate("C:\\ECHO.TXT", 0, &out), 0);
  DosDup(1, &saved_out);
  DosForceDup(out, 1);
  // Standard input redirected to a file: keys come from it, then the end.
  std::ofstream(m_.Path("c/KEYS.TXT")) << "ab";
  uint16_t in, saved_in;
  ASSERT_EQ(DosOpen("C:\\KEYS.TXT", 0, &in), 0);
  DosDup(0, &saved_in);
  DosForceDup(in, 0);
  Regs r = Int21(0x0100);
  EXPECT_EQ(r.al(), 'a');
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(Int21(0x0800).al(), 'b');
  r = Int21(0x0800);
  EXPECT_TRUE(r.carry());  // no input left: at once, with its own code
  EXPECT_EQ(r.al(), 0x1A);
  DosForceDup(saved_in, 0);
  // The keyboard: keys from INT 16h, extended keys as 0 then the scan code.
  Keys keys;
  keys.queue = {0x1E61, 0x3B00};
  FarPtr old = GetVector(0x16);
  FarPtr thunk = ThunkLocal(Int16, &keys);
  SetVector(0x16, thunk);
  EXPECT_EQ(Int21(0x0700).al(), 'a');
  EXPECT_EQ(Int21(0x0800).al(), 0);
  EXPECT_EQ(Int21(0x0800).al(), 0x3B);
  r.dx = 0xFF;
  r = Int21(0x0600, r);
  EXPECT_TRUE(r.zero());  // 06h does not wait
  EXPECT_EQ(Int21(0x0B00).al(), 0);
  SetVector(0x16, old);
  ThunkFreeLocal(thunk);
  // Output: 02h, 09h and the echo of 01h.
  r.dx = 'X';
  Int21(0x0200, r);
  Put(0, "done$ignored");
  Int21(0x0900, WithDsDx(0));
  DosForceDup(saved_out, 1);
  DosClose(saved_out);
  DosClose(out);
  EXPECT_EQ(m_.Read("c/ECHO.TXT"), "aXdone");
}

}  // namespace
