// The ABIOS fixed-disk service driven as the Micro Channel disk method
// drives it: INT 15h 04h/05h, the table build with the initialisation
// routines, then requests through the function transfer table, finished
// by the interrupt routine on IRQ 14.
#include <gtest/gtest.h>

#include "platform/disk/disk.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "tests/disk/disk_machine.h"

namespace {

// The four tables lie on 16-byte boundaries because callers pass them as a segment alone with
// offset 0: kRequest 0x59000 becomes ES 0x5900. kAnchor is already a segment, so linear uses
// multiply it by 16.
constexpr uint16_t kAnchor = 0x5000;   // common data area segment
constexpr uint32_t kParams = 0x58000;  // system parameter table
constexpr uint32_t kInit = 0x58100;    // initialisation table
constexpr uint32_t kRequest = 0x59000;
constexpr uint32_t kData = 0x300000;

// What the IRQ 14 handler and the test body share. Build fills in the ids, Transfer clears the two
// result flags, and DiskIrq sets them. The interrupt count is not cleared between requests, so a
// later test step compares it with an earlier value.
struct AbiosMethod {
  uint16_t disk_lid = 0, disk_ids = 0;
  uint8_t secondary = 0;
  bool complete = false;
  bool abnormal = false;
  int interrupts = 0;
};

// The common data area holds 8 bytes per logical id, with the far pointer to the function transfer
// table in the second half. For id 4 that pointer is read from 0x50000 + 32 + 4 = 0x50024.
uint32_t Ftt(uint16_t lid) { return Linear(PeekFar(uint32_t(kAnchor) * 16 + 8u * lid + 4)); }

// Calls routine `which` (0 start, 1 interrupt, 2 time-out) of the request.
uint16_t Call(int which) {
  Regs r;
  r.ds = kAnchor;
  r.es = kRequest >> 4;
  r.di = 0;
  // The routine is found through the logical id stored in the request, so Request has to run
  // first. The outcome is then taken from the request's return code field, not from a register.
  CallFar(PeekFar(Ftt(Peek16(kRequest + 2)) + 4u * uint32_t(which)), r);
  return Peek16(kRequest + 0x0C);
}

// Runs the interrupt routine on the one request block. Code 0 ends the request, 1 leaves it
// waiting for another interrupt, 5 means the interrupt was not for it, and other final codes count
// as abnormal.
void DiskIrq(Regs&, void* ctx) {
  AbiosMethod* m = static_cast<AbiosMethod*>(ctx);
  ++m->interrupts;
  uint16_t rc = Call(1);
  // Code 2 asks for a wait and another call without a new interrupt. The wait is read from the
  // request again on each pass, as the routine may have changed it.
  while (rc == 2) {
    ClockCharge(Peek32(kRequest + 0x28));
    rc = Call(1);
  }
  if (rc != 0 && rc != 2 && rc != 5) m->abnormal = true;
  if (rc == 0) m->complete = true;
  Out8(0xA0, 0x66);
  Out8(0x20, 0x62);
}

class AbiosTest : public ::testing::Test {
 protected:
  AbiosTest()
      : m_(DiskIniText({{"disk0", "disk0.img, 60/16/63"}, {"disk1", "disk1.img, 30/16/63"}, {"abios0", "disk0"},
                        {"abios1", "disk1"}})) {
    SetVector(0x76, ThunkLocal(DiskIrq, &method_));
    Out8(0xA1, uint8_t(In8(0xA1) & ~0x40));
    Out8(0x21, uint8_t(In8(0x21) & ~0x04));
    Sti();
  }

  // The table build of the disk method. False when it fails.
  bool Build() {
    uint32_t anchor = uint32_t(kAnchor) * 16;
    // Clearing the area removes pointers of an earlier build, so whatever the transfer tables hold
    // afterwards was put there by the initialisation routines.
    ArenaFill(anchor, 0, 0x2000);
    Poke16(anchor, 0x1610);
    Regs r;
    r.set_ah(0x04);
    r.es = kParams >> 4;
    r.di = 0;
    Int86(0x15, r);
    if (r.carry()) return false;
    // This count comes from the first call and bounds the search through the 24-byte entries that
    // the second call writes.
    uint16_t entries = Peek16(kParams + 0x1E);
    r = Regs();
    r.set_ah(0x05);
    r.es = kInit >> 4;
    r.di = 0;
    Int86(0x15, r);
    if (r.carry()) return false;
    // Gives the index of the first entry for a device, or -1. A negative `secondary` matches any
    // value of the byte at offset 16.
    auto find = [&](uint16_t device, int secondary) -> int {
      for (int i = 0; i < entries; ++i) {
        uint32_t e = kInit + 24u * uint32_t(i);
        if (Peek16(e) == device && (secondary < 0 || Peek8(e + 16) == secondary)) return i;
      }
      return -1;
    };
    // The order fixes the logical ids, since ids are handed out in this sequence. For the disk,
    // device 0x02, secondary value 2 is preferred, then 1, then 0.
    int order[3] = {find(0x00, -1), find(0x0F, -1), find(0x02, 2)};
    if (order[2] < 0) order[2] = find(0x02, 1);
    if (order[2] < 0) order[2] = find(0x02, 0);
    uint16_t lid = 2, layout = 0x110;
    for (int k = 0; k < 3; ++k) {
      // A device without an entry is passed over and uses up no id. Build can therefore succeed
      // with no disk found, leaving disk_lid at 0.
      if (order[k] < 0) continue;
      uint32_t e = kInit + 24u * uint32_t(order[k]);
      uint16_t ids = Peek16(e + 2), first = lid;
      // Two areas are laid out back to back for each id, the second being its function transfer
      // table. Their sizes come from the entry at offsets 4 and 12. Layout starts at 0x110, which
      // leaves room below it for the 8-byte pointer pairs of ids 0 to 33.
      for (uint16_t i = 0; i < ids; ++i, ++lid) {
        PokeFar(anchor + 8u * lid, MakeFar(kAnchor, layout));
        layout = uint16_t(layout + Peek16(e + 4));
        PokeFar(anchor + 8u * lid + 4, MakeFar(kAnchor, layout));
        layout = uint16_t(layout + Peek16(e + 12));
        // Ends up as the highest id in use, because it is rewritten for each id assigned.
        Poke16(anchor + 2, lid);
      }
      Regs ir;
      ir.ds = kAnchor;
      ir.dx = first;
      ir.cx = ids;
      // Called once per entry for all its ids together, and only after their pointers are stored:
      // the routine is given just the data area, the first id and the count. A nonzero AX fails
      // the whole build.
      CallFar(PeekFar(e + 6), ir);
      if (ir.ax != 0) return false;
      if (k == 2) {
        method_.disk_lid = first;
        method_.disk_ids = ids;
        method_.secondary = Peek8(e + 16);
      }
    }
    return true;
  }

  void Request(uint16_t fn, uint16_t unit) {
    ArenaFill(kRequest, 0, 128);
    Poke16(kRequest, 0x80);
    // With secondary value 2 each disk has its own logical id and the unit field stays 0: unit 1
    // becomes id 5 when disk_lid is 4. Otherwise all disks share one id and the unit field tells
    // them apart.
    Poke16(kRequest + 2, uint16_t(method_.disk_lid + (method_.secondary == 2 ? unit : 0)));
    Poke16(kRequest + 4, method_.secondary == 2 ? 0 : unit);
    Poke16(kRequest + 6, fn);
    // A value that is no expected result, so a routine that leaves the field alone cannot pass for
    // success.
    Poke16(kRequest + 0x0C, 0xFFFF);
  }

  // Starts a read (8) or write (9); the start's return code.
  uint16_t Transfer(uint16_t fn, uint16_t unit, uint32_t block, uint16_t count) {
    Request(fn, unit);
    Poke32(kRequest + 0x1A, kData);
    Poke32(kRequest + 0x20, block);
    Poke16(kRequest + 0x2C, count);
    Poke8(kRequest + 0x2E, 1);
    // Cleared before the start routine runs, since the interrupt handler may set them from then
    // on.
    method_.complete = method_.abnormal = false;
    return Call(0);
  }

  // True also for a request that failed, so callers check `complete` as well. False means the wait
  // limit ran out.
  bool Finished() { return WaitFor([this] { return method_.complete || method_.abnormal; }); }

  TestMachine m_;
  AbiosMethod method_;
};

// The disk's two ids, one per configured disk, follow ids 2 and 3. Function 1 finishes in the
// start routine with code 0, so no interrupt is awaited.
TEST_F(AbiosTest, TablesGiveTheFixedDiskLogicalIdFourAndItsParameters) {
  ASSERT_TRUE(Build());
  EXPECT_EQ(method_.disk_lid, 4);
  EXPECT_EQ(method_.secondary, 2);
  EXPECT_EQ(method_.disk_ids, 2);
  EXPECT_EQ(Peek16(uint32_t(kAnchor) * 16 + 2), 5);  // logical ids 2-5 used
  // The function transfer table names the start, interrupt and time-out
  // routines.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ThunkCallable(PeekFar(Ftt(4) + 4u * uint32_t(i)))) << i;
  Request(1, 0);
  EXPECT_EQ(Call(0), 0);
  EXPECT_EQ(Peek8(kRequest + 0x10), 14);
  EXPECT_EQ(Peek16(kRequest + 0x14), 2);
}

TEST_F(AbiosTest, ReadAndWriteCompleteOnTheDiskInterrupt) {
  ASSERT_TRUE(Build());
  DiskUnit* d1 = DiskByName("disk1");
  std::vector<uint8_t> w = PatternBytes(3, 40 * 512);
  ArenaWrite(kData, w.data(), uint32_t(w.size()));
  uint64_t t0 = ClockNow();
  // The image is read directly afterwards, so a write that only reached some buffer would not
  // pass. All 40 sectors must finish with a single interrupt.
  ASSERT_EQ(Transfer(9, 1, 1234, 40), 1);  // stage on interrupt
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(method_.complete);
  EXPECT_EQ(method_.interrupts, 1);
  EXPECT_GE(ClockNow() - t0, DiskTransferTime(40 * 512));
  std::vector<uint8_t> img(40 * 512);
  ASSERT_EQ(DiskImageRead(d1->img, 1234, 40, img.data()), 0);
  EXPECT_EQ(img, w);
  // Wipes the written pattern from the buffer, so the comparison below can succeed only on data
  // the read brought in.
  ArenaFill(kData, 0, 40 * 512);
  ASSERT_EQ(Transfer(8, 1, 1234, 40), 1);
  ASSERT_TRUE(Finished());
  EXPECT_EQ(std::vector<uint8_t>(ArenaPtr(kData, 20480), ArenaPtr(kData, 20480) + 20480), w);
}

TEST_F(AbiosTest, FailuresAndInjectedReturnCodes) {
  ASSERT_TRUE(Build());
  // Refused at the start.
  EXPECT_EQ(Transfer(8, 0, 60 * 16 * 63, 1), 0x8004);
  // Zero blocks are refused like a block past the end; 60 * 16 * 63 = 60480 above is the first
  // block beyond the disk.
  EXPECT_EQ(Transfer(8, 0, 0, 0), 0x8004);
  Request(3, 0);
  EXPECT_EQ(Call(0), 0xC000);
  struct Case {
    const char* what;
    DiskFaultKind kind;
    uint16_t code;
    uint16_t fn;
    bool complete;
    uint16_t rc;
  } cases[] = {
      {"read fault", kDiskFaultRead, 0, 8, false, 0x8010},
      {"write fault", kDiskFaultWrite, 0, 9, false, 0x8040},
      {"not ready", kDiskFaultNotReady, 0, 8, false, 0x8080},
      {"injected code", kDiskFaultCode, 0x8104, 8, false, 0x8104},
      {"injected wait, then done", kDiskFaultCode, 2, 8, true, 0},
      {"clean after the faults", kDiskFaultNone, 0, 8, true, 0},
  };
  // The fault sits on block 10, inside the transfer of blocks 8 to 11. The start still returns 1,
  // and the failure shows only at the interrupt. An injected code 2 sends DiskIrq round its wait
  // loop, after which the request ends with 0.
  for (const Case& c : cases) {
    DiskFaultClear();
    if (c.kind != kDiskFaultNone) {
      ASSERT_EQ(DiskFaultSet("disk0", c.kind, 10, 1, 1, c.code), 0);
    }
    ASSERT_EQ(Transfer(c.fn, 0, 8, 4), 1) << c.what;
    ASSERT_TRUE(Finished()) << c.what;
    EXPECT_EQ(method_.complete, c.complete) << c.what;
    EXPECT_EQ(Peek16(kRequest + 0x0C), c.rc) << c.what;
  }
  // An interrupt with no request of the disk's is not its.
  Request(8, 0);
  // The request was filled in but never started, so the interrupt routine has to disown it.
  EXPECT_EQ(Call(1), 5);
  // The time-out routine ends a running request: no interrupt follows.
  int before = method_.interrupts;
  ASSERT_EQ(Transfer(8, 0, 8, 4), 1);
  EXPECT_EQ(Call(2), 0x8080);
  // Ten times the transfer's length passes, enough for a request still running to raise its
  // interrupt. The transfer after it shows that the time-out leaves the disk usable.
  ClockCharge(10 * DiskTransferTime(4 * 512));
  EXPECT_EQ(method_.interrupts, before);
  ASSERT_EQ(Transfer(8, 0, 8, 4), 1);
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(method_.complete);
}

// With the disk on the AT controller, INT 15h answers as for an unsupported function: carry set
// and AH 86h.
TEST(AbiosAbsentTest, AnAtMachineHasNoAbios) {
  TestMachine m(DiskIniText({{"disk0", "disk0.img, 20/16/63"}, {"at0", "disk0"}}));
  Regs r;
  r.set_ah(0x04);
  r.es = kParams >> 4;
  Int86(0x15, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ah(), 0x86);
}

}  // namespace
