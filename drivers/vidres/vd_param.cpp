// The display processor's parameter block (board address FE0000h), its
// start word and routine table, and the colour conversions.
//
// Invariant: every write of the start word (parameter 128) goes through
// VdWriteStart, which keeps it as the last start-word value that a pending
// display list ORs into the start word.
#include <cstring>

#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/board/vram.h"
#include "platform/machine/cpu.h"

namespace {

// Drives the display processor through numbered 16-bit parameters: some act as plain values,
// others as index and data pairs that reach the routine table or an indexed store. Such sequences
// run with interrupts off, because the board interrupt handler also uses the board and must not
// land between an index and its data. Services check their arguments before touching the board and
// return 0 or a refusal code. The colour conversions are pure integer arithmetic, and VdStatus
// gathers driver state into one block for the caller.
constexpr int kMaxParam = 2000;

bool ParamIndex(uint16_t n) { return n <= kMaxParam; }
// Read as signed, so FFFFh counts as entry -1 and is accepted, while 8000h-FFFEh are refused.
bool EntryIndex(uint16_t i) { return int16_t(i) >= -1 && int16_t(i) <= kMaxParam; }

void PutDword(FarPtr out, uint32_t v) { Poke32(Linear(out), v); }

int32_t Clamp(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

bool Components(uint16_t a, uint16_t b, uint16_t c) { return a <= 255 && b <= 255 && c <= 255; }

}  // namespace

void VdWriteStart(uint16_t v) {
  VdParamSet(128, v);
  // Kept in step with the board because VdSetMode takes the halt bit from here to give the lists
  // back as they were.
  Vd()->last_start = v;
}

uint16_t VdRun(uint16_t entry) {
  // FFFFh means no new entry: parameter 19 is left alone and only the start word is written.
  if (entry != 0xFFFF && !ParamIndex(entry)) return kVdBadArg;
  uint16_t f = PushF();
  Cli();
  if (entry != 0xFFFF) VdParamSet(19, entry);
  VdWriteStart(kVdRunValue);
  PopF(f);
  return 0;
}

uint16_t VdHalt() {
  uint16_t f = PushF();
  Cli();
  VdWriteStart(kVdRunValue + 1);
  PopF(f);
  return 0;
}

uint16_t VdHaltPulse() {
  // Interrupts stay off across all three writes so that no other start word can fall between them;
  // the last one leaves the lists halted.
  uint16_t f = PushF();
  Cli();
  VdWriteStart(kVdRunValue + 1);
  VdWriteStart(kVdRunValue + 3);
  VdWriteStart(kVdRunValue + 1);
  PopF(f);
  return 0;
}

uint16_t VdParamRead(uint16_t n, FarPtr out) {
  if (!ParamIndex(n)) return kVdBadArg;
  // Sign-extended to 32 bits: a parameter holding FFFEh is returned as FFFFFFFEh.
  PutDword(out, uint32_t(int32_t(int16_t(VdParamGet(n)))));
  return 0;
}

uint16_t VdParamWrite(uint16_t n, uint32_t v) {
  if (!ParamIndex(n)) return kVdBadArg;
  uint16_t f = PushF();
  Cli();
  // The start word must take this path, or last_start would no longer match the board.
  if (n == 128)
    VdWriteStart(uint16_t(v));
  else
    VdParamSet(n, uint16_t(v));
  PopF(f);
  return 0;
}

uint16_t VdRoutineWrite(FarPtr words, uint16_t index) {
  if (!EntryIndex(index)) return kVdBadArg;
  uint32_t at = Linear(words);
  uint16_t w0 = Peek16(at), w1 = Peek16(at + 2), w2 = Peek16(at + 4);
  uint16_t f = PushF();
  Cli();
  VdParamSet(18, w0);
  VdParamSet(17, w1);
  VdParamSet(16, w2);
  // The index goes last, once all three words are in place; VdRoutineLoad keeps the same order.
  VdParamSet(3, index);
  PopF(f);
  return 0;
}

uint16_t VdRoutineRead(uint16_t index, FarPtr words) {
  if (!EntryIndex(index)) return kVdBadArg;
  uint16_t f = PushF();
  Cli();
  // Reading selects the entry through parameter 19, which VdRun also writes, whereas writing uses
  // parameter 3.
  VdParamSet(19, index);
  uint16_t w0 = VdParamGet(18), w1 = VdParamGet(17), w2 = VdParamGet(16);
  PopF(f);
  uint32_t at = Linear(words);
  Poke16(at, w0);
  Poke16(at + 2, w1);
  Poke16(at + 4, w2);
  return 0;
}

uint16_t VdIndexedWrite(uint16_t index, uint32_t v) {
  uint16_t f = PushF();
  Cli();
  // Parameter 28 is a shared index, so its old value is put back before interrupts return.
  uint16_t saved = VdParamGet(28);
  VdParamSet(28, index);
  VdParamSet(22, uint16_t(v));
  VdParamSet(28, saved);
  PopF(f);
  return 0;
}

uint16_t VdIndexedRead(uint16_t index, FarPtr out) {
  uint16_t f = PushF();
  Cli();
  uint16_t saved = VdParamGet(28);
  VdParamSet(28, index);
  uint16_t v = VdParamGet(22);
  VdParamSet(28, saved);
  PopF(f);
  PutDword(out, uint32_t(int32_t(int16_t(v))));
  return 0;
}

uint16_t VdRoutineLoad(uint32_t board_addr, uint16_t first, uint16_t count) {
  int32_t f0 = int16_t(first);
  // The end is bounded as well as the start: first 1990 with count 10 passes, count 11 is refused.
  // Each entry takes 6 bytes of the staging buffer.
  if (count < 1 || count > 0x7FFF || !EntryIndex(first) || f0 + int32_t(count) > kMaxParam ||
      uint32_t(count) * 6 > kVdStaging)
    return kVdUnsupported;
  VdState* s = Vd();
  // The whole table is fetched before any parameter write, since DRAM and the parameter page take
  // turns in slot 1 and would otherwise be remapped for every entry.
  if (!VdRead(board_addr, s->staging, uint32_t(count) * 6)) return kVdBadArg;
  uint16_t f = PushF();
  Cli();
  for (uint16_t k = 0; k < count; ++k) {
    const uint8_t* e = s->staging + 6 * k;
    VdParamSet(18, Get16(e));
    VdParamSet(17, Get16(e + 2));
    VdParamSet(16, Get16(e + 4));
    VdParamSet(3, uint16_t(f0 + k));
  }
  PopF(f);
  return 0;
}

uint16_t VdRgbToYvu(uint16_t r, uint16_t g, uint16_t b, uint16_t out[3]) {
  if (!Components(r, g, b)) return kVdBadArg;
  // The 4096 is an offset of 16 after the shift, so black gives 16 and white (220 * 255 + 4096) >>
  // 8 = 235.
  out[0] = uint16_t((66 * r + 129 * g + 25 * b + 4096) >> 8);
  out[1] = uint16_t((112 * r - 94 * g - 18 * b - 32768) >> 8);
  out[2] = uint16_t((-38 * r - 74 * g + 112 * b - 32768) >> 8);
  return 0;
}

uint16_t VdYvuToRgb(uint16_t y, uint16_t v, uint16_t u, uint16_t out[3]) {
  if (!Components(y, v, u)) return kVdBadArg;
  int32_t Y = y, V = v, U = u;
  // Clamping matters even for plain black: Y 16 with V 128 gives -144 >> 8 = -1, which becomes 0.
  // White, Y 235, gives 65337 >> 8 = 255.
  out[0] = uint16_t(Clamp((299 * (Y - 192) + 410 * V) >> 8));
  out[1] = uint16_t(Clamp((299 * (Y + 116) - 101 * U - 209 * V) >> 8));
  out[2] = uint16_t(Clamp((299 * (Y - 238) + 518 * U) >> 8));
  return 0;
}

uint16_t VdYiqToYvu(uint16_t y, uint16_t i, uint16_t q, uint16_t out[3]) {
  if (!Components(y, i, q)) return kVdBadArg;
  int32_t I = i, Q = q;
  // The product peaks at 220 * 255 = 56100, so it fits 16 bits; full-scale input gives 219 + 16 =
  // 235.
  out[0] = uint16_t(uint16_t(220 * y) >> 8) + 16;
  out[1] = uint16_t(Clamp((183 * I + 105 * Q - 4096) >> 8));
  out[2] = uint16_t(Clamp((-167 * I + 227 * Q + 25344) >> 8));
  return 0;
}

uint16_t VdYvuToYiq(uint16_t y, uint16_t v, uint16_t u, uint16_t out[3]) {
  if (!Components(y, v, u)) return kVdBadArg;
  int32_t Y = y, V = v, U = u;
  // Luma below 16 goes negative and is clamped to 0; 235 gives 65262 >> 8 = 254.
  out[0] = uint16_t(Clamp((298 * (Y - 16)) >> 8));
  out[1] = uint16_t(Clamp((251 * V - 116 * U + 15360) >> 8));
  out[2] = uint16_t(Clamp((186 * V + 204 * U - 17152) >> 8));
  return 0;
}

uint16_t VdYvuPass(uint16_t a, uint16_t b, uint16_t c, uint16_t out[3]) {
  if (!Components(a, b, c)) return kVdBadArg;
  out[0] = a;
  out[1] = b;
  out[2] = c;
  return 0;
}

uint16_t VdStatus(FarPtr out) {
  VdState* s = Vd();
  const VramInfoBlock* info = ArenaAt<VramInfoBlock>(Linear(MakeFar(s->info_seg, s->info_off)));
  uint8_t b[64] = {};
  Put16(b + 0, s->option_flags);
  Put32(b + 2, Get32(reinterpret_cast<const uint8_t*>(info) + 28));
  Put32(b + 6, Get32(reinterpret_cast<const uint8_t*>(info) + 24));
  Put16(b + 10, uint16_t(int16_t(s->shown_port)));
  Put16(b + 12, uint16_t(int16_t(s->shown_screen)));
  Put16(b + 14, s->key_mode);
  Put32(b + 16, s->mem_size);
  // With tail at 0 the difference would be meaningless, so 0 is reported.
  Put32(b + 20, s->tail != 0 ? uint32_t(s->table_bottom - s->tail) : 0u);
  const uint16_t fixed[7] = {12, 25, 512, 48, 512, 16, 256};
  for (int k = 0; k < 7; ++k) Put16(b + 24 + 2 * k, fixed[k]);
  // Rebuilds the request form that VdSetMode takes, as display_mode is stored without these bits:
  // mode 1 with Y/C reads 11h.
  Put16(b + 38, uint16_t(s->display_mode + (s->yc ? 0x10 : 0) + (s->pal ? 0x20 : 0)));
  Put16(b + 40, s->cmd_pal ? uint16_t(3) : uint16_t(s->monitor_kind));
  Put16(b + 44, 480);
  Put16(b + 46, 512);
  Put16(b + 48, 480);
  uint16_t st = 0;
  if (s->monitor_kind == 2)
    Put16(b + 42, s->display_mode == 4 ? 640 : 768);
  else if (s->display_mode == 1 || s->display_mode == 2)
    Put16(b + 42, 1536);
  else
    st = kVdUnsupported;
  // The block is written even when the status is kVdUnsupported; the word at offset 42 is then 0.
  ArenaWrite(Linear(out), b, sizeof b);
  return st;
}
