// The SCSI host-adapter method (see scsi_driver.h for the layouts).
//
// Definitions:
//   block        one DOS memory block of the driver, allocated at start-up:
//                the four CCBs, the dummy mailbox area, the scratch buffer
//                of the shut-down's dummy reads (layout below).
//   mailbox area where an adapter's firmware keeps its 4 outgoing and 4
//                incoming mailboxes; the driver only reads its address
//                (command 0Dh). Until then, and for an adapter not in use,
//                the adapter's address is the dummy area.
//   line         an interrupt line IRQ 9-15 (index 0-6, vector 71h-77h).
//   counter      per adapter, (counter + 3) mod 4 at every completed
//                incoming mailbox: the number of completions still needed
//                to bring the adapter's mailbox position back to its start.
//   outstanding  the driver's own word of slots whose CCB the adapter has
//                not completed yet (the disk layer keeps the busy word; the
//                two agree except after the layer gave a request up).
//
// States:
//   stopped --DiskScsiInit--> started --DiskScsiShutdown--> stopped
//   DiskScsiInit hooks all seven lines while it asks the adapters, then
//   keeps only the lines the adapters in use reported and puts the others
//   back (vector and mask as found); a refusal puts everything back.
//
// Invariants:
//   1. Every wait on an adapter ends within kScsiWaitLimitUs: a dead
//      adapter makes the start-up fail, never hang.
//   2. An interrupt on a hooked line that its adapter does not claim
//      (interrupt flags clear, no completed mailbox) goes on to the handler
//      the line had before; the driver sends the end of interrupt only for
//      the interrupts it serves.
//   3. A slot is issued only when its CCB is not outstanding, and every
//      completion clears its bits in the disk layer (DiskComplete), failed
//      when the mailbox status is not "good" or the CCB's host or target
//      status is not 0.
//   4. While started, an exit hook is armed (at_bus.h): a program that
//      ends or execs puts the vectors back.
#include "disk-at/scsi_driver.h"

#include "disk-at/at_bus.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "play/play_pic.h"

namespace {

// The driver's block.
constexpr uint16_t kCcbsAt = 0x0000;
constexpr uint16_t kDummyMailboxesAt = 0x0250;
constexpr uint16_t kScratchAt = 0x0270;
constexpr uint16_t kScratchSize = 512;
constexpr uint16_t kBlockParas = (kScratchAt + kScratchSize + 15) / 16;
static_assert(kCcbsAt + kScsiSlots * sizeof(ScsiCcb) <= kDummyMailboxesAt);
static_assert(kDummyMailboxesAt + kScsiMailboxAreaSize <= kScratchAt);

// Mailbox areas the driver accepts: reachable by a real-mode pointer.
constexpr uint32_t kRealModeTop = 0x100000;

constexpr uint64_t kPollStepUs = 1;

struct Line {
  bool hooked = false;
  bool was_masked = false;
  FarPtr previous;
  FarPtr thunk;
};

struct ScsiDriver {
  bool started = false;
  uint16_t seg = 0;
  DiskAdapterTable table{};
  bool ready[kScsiAdapterCount] = {};  // in use and initialised
  uint32_t mailboxes[kScsiAdapterCount] = {};
  int irq[kScsiAdapterCount] = {};  // its line, -1 none
  int counter[kScsiAdapterCount] = {};
  int asking = -1;  // the adapter every line belongs to during start-up
  Line lines[kScsiLines];
  // Shared with the interrupt handler.
  uint8_t int_flags = 0;
  uint16_t outstanding = 0;
};
ScsiDriver g;

uint32_t Base() { return uint32_t(g.seg) * 16; }
uint8_t VectorOf(int line) { return uint8_t(0x71 + line); }
uint16_t Port(int adapter, int reg) { return uint16_t(kScsiAdapterBase[adapter] + reg); }

// Waits until done() holds; false when kScsiWaitLimitUs passed first.
template <class F>
bool WaitBounded(F done) {
  uint64_t until = ClockNow() + kScsiWaitLimitUs;
  while (!done()) {
    if (ClockNow() >= until) return false;
    ClockCharge(kPollStepUs);
  }
  return true;
}

ScsiCcb* Ccb(int slot) { return ArenaAt<ScsiCcb>(Base() + kCcbsAt + uint32_t(slot) * sizeof(ScsiCcb)); }

// The slot of a CCB address, or -1 when it is none of ours.
int SlotOfCcb(uint32_t phys) {
  for (int s = 0; s < kScsiSlots; ++s)
    if (phys == ScsiCcbAddress(s)) return s;
  return -1;
}

// Takes every completed incoming mailbox of the adapter; how many.
int TakeMailboxes(int a) {
  int found = 0;
  if (g.mailboxes[a] == 0) return 0;
  for (int i = 0; i < kScsiSlots; ++i) {
    ScsiMailbox* mb = ArenaAt<ScsiMailbox>(g.mailboxes[a] + uint32_t(kScsiSlots + i) * sizeof(ScsiMailbox));
    uint8_t status = mb->status;
    if (status == 0) continue;
    uint32_t phys = mb->ccb.get();
    mb->status = 0;
    ++found;
    g.counter[a] = (g.counter[a] + 3) % 4;
    if (SlotOfCcb(phys) < 0) continue;  // not a CCB of this driver
    ScsiCcb* ccb = ArenaAt<ScsiCcb>(phys);
    uint16_t bits = uint16_t(ccb->slot_bit & ((1u << kScsiSlots) - 1));
    bool failed = status != kScsiMailboxGood || ccb->host_status != 0 || ccb->target_status != 0;
    g.outstanding = uint16_t(g.outstanding & ~bits);
    DiskComplete(bits, failed);
  }
  return found;
}

// The common handler of the seven line entries.
void Interrupt(int line, Regs& r) {
  bool claimed = false;
  for (int a = 0; a < kScsiAdapterCount; ++a) {
    bool mine = g.asking >= 0 ? a == g.asking : (g.ready[a] && g.irq[a] == kScsiFirstIrq + line);
    if (!mine) continue;
    uint8_t flags = In8(Port(a, 2));
    if (flags & kScsiFlagAny) {
      g.int_flags = flags;
      Out8(Port(a, 0), kScsiCtlResetInterrupt);
      claimed = true;
    }
    if (TakeMailboxes(a) > 0) claimed = true;
  }
  if (claimed) return PlayPicEoi(VectorOf(line));
  FarPtr previous = g.lines[line].previous;
  if (!previous.IsNull() && ThunkCallable(previous))
    CallFar(previous, r);
  else
    PlayPicEoi(VectorOf(line));
}

void LineEntry(Regs& r, void* ctx) { Interrupt(int(reinterpret_cast<intptr_t>(ctx)), r); }

void HookLine(int line) {
  Line& l = g.lines[line];
  if (l.hooked) return;
  uint8_t v = VectorOf(line);
  uint16_t flags = PushF();
  Cli();
  l.was_masked = PlayPicMasked(v);
  PlayPicMask(v);
  l.thunk = ThunkLocalHook(v, LineEntry, reinterpret_cast<void*>(intptr_t(line)), &l.previous);
  PlayPicUnmask(v);
  l.hooked = true;
  PopF(flags);
}

void UnhookLine(int line) {
  Line& l = g.lines[line];
  if (!l.hooked) return;
  uint8_t v = VectorOf(line);
  uint16_t flags = PushF();
  Cli();
  PlayPicMask(v);
  SetVector(v, l.previous);
  if (!l.was_masked) PlayPicUnmask(v);
  PopF(flags);
  ThunkFreeLocal(l.thunk);
  l = Line();
}

void UnhookAll() {
  for (int line = 0; line < kScsiLines; ++line) UnhookLine(line);
}

void FreeBlock() {
  if (g.seg) DosFreeMem(g.seg);
  g.seg = 0;
}

// Asks adapter `a` for its mailbox area and interrupt line; false when it
// refuses, does not answer, or gives an area or a line the driver cannot
// serve.
bool AskAdapter(int a) {
  g.asking = a;
  uint8_t eight = 8, setup[8] = {}, config[3] = {};
  bool ok = ScsiAdapterCommand(a, kScsiCmdSetupData, &eight, 1, setup, 8) == 0 &&
            WaitBounded([] { return g.int_flags != 0; });
  uint32_t area = uint32_t(setup[5]) << 16 | uint32_t(setup[6]) << 8 | setup[7];
  ok = ok && area + kScsiMailboxAreaSize <= kRealModeTop && ArenaValid(area, kScsiMailboxAreaSize);
  ok = ok && ScsiAdapterCommand(a, kScsiCmdConfiguration, nullptr, 0, config, 3) == 0 &&
       WaitBounded([] { return g.int_flags != 0; });
  g.asking = -1;
  int irq = -1;
  for (int bit = kScsiLines - 1; bit >= 0 && irq < 0; --bit)
    if (config[1] & (1 << bit)) irq = kScsiFirstIrq + bit;
  if (!ok || irq < 0) return false;
  g.mailboxes[a] = area;
  g.irq[a] = irq;
  return true;
}

void Stop() {
  UnhookAll();
  FreeBlock();
  for (int a = 0; a < kScsiAdapterCount; ++a) {
    g.ready[a] = false;
    g.mailboxes[a] = 0;
    g.irq[a] = -1;
    g.counter[a] = 0;
  }
  g.outstanding = 0;
  g.asking = -1;
  g.started = false;
}

}  // namespace

uint16_t ScsiAdapterCommand(int adapter, uint8_t command, const uint8_t* params, int count, uint8_t* reply,
                            int replies) {
  uint16_t status = Port(adapter, 0), data = Port(adapter, 1);
  if (command != kScsiCmdStart && command != 0x05 && !WaitBounded([&] { return (In8(status) & kScsiStIdle) != 0; }))
    return kScsiNoAnswer;
  g.int_flags = 0;
  for (int i = 0; i <= count; ++i) {
    if (!WaitBounded([&] { return (In8(status) & kScsiStOutFull) == 0; })) return kScsiNoAnswer;
    Out8(data, i == 0 ? command : params[i - 1]);
    if (In8(status) & kScsiStInvalid) return i == 0 ? kScsiCommandInvalid : kScsiParameterInvalid;
  }
  for (int i = 0; i < replies; ++i) {
    if (!WaitBounded([&] { return (In8(status) & kScsiStInFull) != 0; })) return kScsiNoAnswer;
    reply[i] = In8(data);
  }
  return 0;
}

int DiskScsiInit(const DiskAdapterTable& adapters) {
  if (g.started) return 0;
  uint16_t largest = 0;
  if (DosAllocMem(kBlockParas, DosCurrentPsp(), &g.seg, &largest) != 0) {
    g.seg = 0;
    return -1;
  }
  ArenaFill(Base(), 0, uint32_t(kBlockParas) * 16);
  for (int a = 0; a < kScsiAdapterCount; ++a) {
    g.mailboxes[a] = Base() + kDummyMailboxesAt;
    g.irq[a] = -1;
    g.counter[a] = 0;
    g.ready[a] = false;
  }
  g.outstanding = 0;
  g.table = adapters;
  g.started = true;  // the handler serves the lines from here on
  AtBusArmExitHook();
  uint16_t flags = PushF();
  Sti();  // the answers come through the interrupt
  for (int line = 0; line < kScsiLines; ++line) HookLine(line);
  bool ok = true;
  for (int a = 0; a < kScsiAdapterCount && ok; ++a) {
    if (adapters.in_use[a] == 0) continue;
    ok = AskAdapter(a);
    g.ready[a] = ok;
  }
  PopF(flags);
  if (!ok) {
    Stop();
    return -1;
  }
  for (int line = 0; line < kScsiLines; ++line) {
    bool used = false;
    for (int a = 0; a < kScsiAdapterCount; ++a) used = used || (g.ready[a] && g.irq[a] == kScsiFirstIrq + line);
    if (!used) UnhookLine(line);
  }
  for (int a = 0; a < kScsiAdapterCount; ++a) g.counter[a] = 0;
  return 0;
}

int DiskScsiIssue10(uint8_t operation, uint16_t slot, uint16_t adapter, uint16_t target, int32_t first,
                    uint16_t count, uint16_t block_size, uint32_t buffer) {
  uint32_t length = uint32_t(count) * block_size;
  bool known = operation == kScsiRead10 || operation == kScsiWrite10 || operation == kScsiWriteBypass ||
               operation == kScsiErase10;
  if (!g.started || !known || slot >= kScsiSlots || adapter >= kScsiAdapterCount || !g.ready[adapter] ||
      target > 7 || first < 0 || length > 0xFFFFFF || buffer + length > 0x1000000 ||
      (length && !ArenaValid(buffer, length)) || (g.outstanding & (1u << slot)))
    return -1;
  uint16_t bit = uint16_t(1u << slot);
  ScsiCcb* ccb = Ccb(slot);
  *ccb = ScsiCcb{};
  ccb->operation = kScsiCcbInitiator;
  ccb->target = uint8_t(target << 5 | kScsiCcbDataInCheck);
  ccb->command_length = 10;
  ccb->data_length.set(length);
  ccb->data_address.set(buffer);
  ccb->slot_bit = uint8_t(bit);
  uint8_t* cdb = ccb->cdb;
  cdb[0] = operation == kScsiWriteBypass ? kScsiWrite10 : operation;
  cdb[1] = operation == kScsiWriteBypass ? 0x04 : 0x00;
  uint32_t block = uint32_t(first);
  cdb[2] = uint8_t(block >> 24);
  cdb[3] = uint8_t(block >> 16);
  cdb[4] = uint8_t(block >> 8);
  cdb[5] = uint8_t(block);
  cdb[7] = uint8_t(count >> 8);
  cdb[8] = uint8_t(count);
  ScsiMailbox* out = ArenaAt<ScsiMailbox>(g.mailboxes[adapter] + uint32_t(slot) * sizeof(ScsiMailbox));
  out->ccb.set(ScsiCcbAddress(slot));
  g.outstanding = uint16_t(g.outstanding | bit);
  out->status = kScsiMailboxStart;
  if (ScsiAdapterCommand(adapter, kScsiCmdStart, nullptr, 0, nullptr, 0) != 0) {
    out->status = 0;
    g.outstanding = uint16_t(g.outstanding & ~bit);
    return -1;
  }
  return 0;
}

int DiskScsiShutdown(const DiskAdapterTable&) {
  if (!g.started) return -1;
  uint16_t flags = PushF();
  Sti();
  // What the disk layer gave up on may still complete.
  WaitBounded([] { return g.outstanding == 0; });
  // The dummy reads run while the layer's busy word is clear, so their
  // outcome reaches nobody's error bits.
  for (int a = 0; a < kScsiAdapterCount; ++a) {
    for (int reads = 0; g.ready[a] && g.counter[a] != 0 && reads < 4; ++reads) {
      if (DiskScsiIssue10(kScsiRead10, 0, uint16_t(a), 0, 0, 1, kScratchSize, Base() + kScratchAt) != 0) break;
      if (!WaitBounded([] { return (g.outstanding & 1) == 0; })) break;
    }
  }
  PopF(flags);
  Stop();
  return 0;
}

void ScsiStopForExit() {
  if (g.started) DiskScsiShutdown(g.table);
}

bool ScsiStarted() { return g.started; }
uint32_t ScsiCcbAddress(int slot) {
  return g.seg && slot >= 0 && slot < kScsiSlots ? Base() + kCcbsAt + uint32_t(slot) * sizeof(ScsiCcb) : 0;
}
uint32_t ScsiMailboxArea(int adapter) {
  return g.started && adapter >= 0 && adapter < kScsiAdapterCount ? g.mailboxes[adapter] : 0;
}
int ScsiLineAdapter(int irq) {
  if (!g.started || irq < kScsiFirstIrq || irq > kScsiLastIrq) return -1;
  for (int a = 0; a < kScsiAdapterCount; ++a)
    if (g.ready[a] && g.irq[a] == irq) return a;
  return -1;
}
int ScsiCompletionCounter(int adapter) {
  return adapter >= 0 && adapter < kScsiAdapterCount ? g.counter[adapter] : 0;
}
uint8_t ScsiInterruptFlags() { return g.int_flags; }
uint16_t ScsiOutstanding() { return g.outstanding; }
