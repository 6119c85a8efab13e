// What GrInit starts on a board: the Vid side (GrVidInitDriver), then the
// per-board start (GrMcInitBoard): the display processor halted, the board
// record filled from the VRAM driver and the Vid library, the four board
// buffers laid out, the caches cleared, and the display list started.
//
// The microcode side (kernel routines, command lists, buffer moves) joins
// with the microcode files and the command lists: until then GrMcStart
// leaves the processor halted and returns 1, and GrMcBuffSet refuses every
// buffer code with 881Fh.
#include "board/gr/gr_internal.h"
#include "board/znv_board.h"

GrMcState g_mc;

namespace {

constexpr int kRopCount = 17;
// Raster-operation codes by Rop2 value: with V1 clear, with V1 set.
constexpr uint16_t kRopCodes[kRopCount][2] = {
    {0x0288, 0x0280}, {0x0348, 0x0340}, {0x0288, 0x0280}, {0x0548, 0x0540}, {0x3448, 0x1440}, {0x3648, 0x1640},
    {0x1848, 0x1840}, {0x06C8, 0x06C0}, {0x0AC8, 0x0AC0}, {0x0EC8, 0x0EC0}, {0x10C8, 0x10C0}, {0x30C8, 0x09C0},
    {0x50C8, 0x1EC0}, {0x08C8, 0x08C0}, {0x07C8, 0x07C0}, {0x32C8, 0x12C0}, {0x31C8, 0x11C0},
};

constexpr uint32_t RoundUp4(uint32_t a) { return (a + 3) & ~3u; }
constexpr uint32_t Even(uint32_t a) { return a & ~1u; }

// One VRAM information field; the wrapper's -1 (no device) is EB03h.
StdStatus Info(uint16_t selector, uint32_t* out) {
  int st = VramIntInfo(selector, out);
  return st == -1 ? kVramNoDevice : StdStatus(st);
}

StdStatus Word(uint16_t code, Le16s* field) {
  int16_t v = 0;
  StdStatus st = VidGet(0, code, &v);
  if (st >= 0) *field = v;
  return st;
}

StdStatus MakeRopTable() {
  Le16* table = ObjRefAs<Le16>(g_gr.b.rop_table, kGrMemKind);
  if (!table || ObjRefBytes(g_gr.b.rop_table) < 2 * kRopCount) {
    void* mem = nullptr;
    ObjRef r = GrMemRef(2 * kRopCount, kGrMemKind, &mem);
    if (!r) return kGrErrNoMem;
    g_gr.b.rop_table = r;
    table = static_cast<Le16*>(mem);
  }
  int v1 = g_gr.b.v1 ? 1 : 0;
  for (int k = 0; k < kRopCount; ++k) table[k] = kRopCodes[k][v1];
  g_gr.b.rop_count = kRopCount;
  return kGrOk;
}

}  // namespace

bool GrRopCode(int rop2, int16_t* code) {
  const Le16* table = ObjRefAs<Le16>(g_gr.b.rop_table, kGrMemKind);
  int count = g_gr.b.rop_count;
  if (int cap = int(ObjRefBytes(g_gr.b.rop_table) / 2); cap < count) count = cap;
  if (!table || rop2 < 0 || rop2 >= count) return false;
  *code = int16_t(uint16_t(table[rop2]));
  return true;
}

StdStatus GrMcBegin() {
  StdStatus st = GrVidInitDriver();
  if (st < 0) return st;
  return GrMcInitBoard();
}

StdStatus GrVidInitDriver() {
  StdStatus st = VidBoardInit(nullptr);
  if (st < 0) return st;
  if ((st = VidSet(0, 0x5001, 0)) < 0) return st;
  int16_t v = 0;
  if ((st = VidGet(0, 0x5002, &v)) < 0) return st;
  g_gr.g.boards = v;
  if ((st = VidGet(0, 0x5001, &v)) < 0) return st;
  g_gr.g.board = v;
  st = VidScrFreeAll();
  return st < 0 ? st : kGrOk;
}

StdStatus GrMcInitBoard() {
  StdStatus st = GrDLInit();
  if (st < 0) return st;
  g_mc.routine_base = 0;
  g_mc.vinterp_base = 0;
  if ((st = GrDLVidStatus()) < 0) return st;
  GrMcBuffInit();
  g_gr.b.timeout = 10000u;
  g_gr.b.vcopy = 0u;
  g_gr.b.vrect = 0u;
  g_gr.b.vscale = 0u;
  return GrMcStart();
}

StdStatus GrDLInit() {
  g_mc.dl_initialised = true;
  return GrDLHalt();
}

StdStatus GrDLVidStatus() {
  GrBoardState& b = g_gr.b;
  uint32_t v = 0;
  StdStatus st;
  if ((st = Info(kVramInfoIrq, &v)) < 0) return st;
  b.vram_irq = int16_t(v);
  if ((st = Info(kVramInfoVariant, &v)) < 0) return st;
  b.vram_variant = int16_t(v);
  if ((st = Info(kVramInfoTotal, &v)) < 0) return st;
  b.vram_total = v;
  if ((st = Info(kVramInfoAvailable, &v)) < 0) return st;
  b.vram_avail = v;
  b.vram_top = v - 1;
  if ((st = Info(kVramInfoWindow, &v)) < 0) return st;
  b.window_size = v;
  const struct {
    uint16_t code;
    Le16s* field;
  } words[] = {
      {0x4404, &b.mram_cnt}, {0x4405, &b.mram_elem}, {0x4406, &b.dram_cnt},   {0x4407, &b.dram_elem},
      {0x4401, &b.vid_4401}, {0x4403, &b.chip_speed}, {0x440E, &b.monitor},   {0x440C, &b.ext_digi},
      {0x440D, &b.ext_vga},  {0x440A, &b.video_state}, {0x440B, &b.display},  {0x440F, &b.max_res_x},
      {0x4410, &b.max_res_y}, {0x4411, &b.max_digi_x}, {0x4412, &b.max_digi_y},
  };
  for (const auto& w : words)
    if ((st = Word(w.code, w.field)) < 0) return st;
  if (b.v1) {
    b.mram_cnt = 512;
    b.dram_cnt = 512;
  }
  b.clut_cnt = 16;
  b.color_space = kGrYvu;
  uint32_t d = 0;
  if ((st = VidGet(0, 0x8409, &d)) < 0) return st;
  b.vid_8409 = d;
  return MakeRopTable();
}

StdStatus GrMcBuffInit() {
  GrBoardState& b = g_gr.b;
  uint32_t top = b.vram_top, low = top & 0xFFFF;
  b.func_start = RoundUp4(top & 0xFFFF0000u);
  b.func_size = Even(2 * (low / 3));
  b.func_end = b.func_start + b.func_size - 1;
  b.func_cur = b.func_start;
  b.cmd_start = RoundUp4(b.func_end + 1);
  b.cmd_size = Even(low - b.func_size);
  b.cmd_end = b.cmd_start + b.cmd_size - 1;
  b.cmd_cur = b.cmd_start;
  b.work_start = RoundUp4(b.func_start - 0x10000);
  b.work_size = 0xC000u;
  b.work_end = b.work_start + 0xBFFF;
  b.work_cur = b.work_start;
  b.font_start = RoundUp4(b.work_start + 0xC000);
  b.font_size = 0x4000u;
  b.font_end = b.font_start + 0x3FFF;
  b.font_cur = b.font_start;
  return kGrOk;
}

StdStatus GrMcStart() { return kGrOk; }

StdStatus GrMcBuffSet(uint16_t, uint32_t, uint32_t) { return kGrErrCode; }

StdStatus GrMcExit() {
  StdStatus st = VidResetAll();
  return st < 0 ? st : kGrOk;
}

StdStatus GrDLHalt() {
  StdStatus st = VidDLHalt();
  return st < 0 ? st : kGrOk;
}

StdStatus GrVidHalt() { return GrDLHalt(); }
