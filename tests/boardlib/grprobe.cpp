// grprobe: a program of the machine that uses the board libraries as a
// program does and prints what it sees (through RtxPrintf, so its lines and
// the libraries' go out through DOS in order).
//   GRPROBE vid    the boards, status values and colour packing of the Vid
//                  library, then a tagged test picture shown through a port
//                  and a screen as a "9" bitmap is shown, the shown
//                  screen's free refused and allowed after the blank show
//   GRPROBE gr     GrInit, GrPrint(5), a fatal status, a second GrInit, a
//                  field code beyond the global record, a "9Y" bitmap's
//                  print
//   GRPROBE ctrlc  under the executive: a Ctrl-C (the host's SIGINT) comes
//                  while the video driver waits in service 37; the program
//                  stops when the call returns
//   GRPROBE tasks  under the executive: two tasks each write a QVF file
//                  through the QVF library, printing their progress; the
//                  second also fails to open a missing file; the main task
//                  reads both back and prints the error report
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/rtx/rtx.h"

#include "board/gr/gr.h"
#include "board/vid/vid.h"
#include "board/znv_board.h"
#include "platform/board/codec.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "qvf/qfl.h"
#include "qvf/std_err.h"

namespace {

// Where the test picture goes: luma pitch 256, V and U sharing lines of 256
// (U 128 bytes after V), the layout the monitor scans.
constexpr uint32_t kLuma = 0x100000, kChroma = 0x110000;
constexpr uint16_t kReel = 46, kFrame = 7;

std::string Status(int st) {
  char b[16];
  if (st < 0)
    std::snprintf(b, sizeof b, "%04Xh", unsigned(uint16_t(st)));
  else
    std::snprintf(b, sizeof b, "%d", st);
  return b;
}

void Show(const char* what, int st) { RtxPrintf("%s %s\n", what, Status(st).c_str()); }

void ExitHook() {
  RtxPrintf("exit hook\n");
  RtxExit();
}

// The executive started, with the exit hook; false when it does not start.
bool StartExecutive() {
  int st = RtxInit();
  Show("RtxInit", st);
  if (st < 0) return false;
  RtxSetExitHook(ExitHook);
  return true;
}

// `n` bytes to board memory through the VRAM driver's window.
bool ToBoard(uint32_t addr, const uint8_t* p, uint32_t n) {
  while (n > 0) {
    uint32_t piece = n < kVramPiece ? n : kVramPiece;
    FarPtr w;
    if (VramMapPtr(addr, &w) != 0) return false;
    ArenaWrite(Linear(w), p, piece);
    addr += piece;
    p += piece;
    n -= piece;
  }
  return true;
}

bool PutTestPicture() {
  std::vector<uint8_t> pic(kCodecRawBytes);
  CodecTestPicture(pic.data(), kReel, kFrame);
  if (!ToBoard(kLuma, pic.data(), kCodecLumaBytes)) return false;
  const uint8_t* v = pic.data() + kCodecLumaBytes;
  const uint8_t* u = v + kCodecChromaBytes;
  for (int y = 0; y < kCodecChromaHeight; ++y) {
    uint8_t line[256] = {};
    std::memcpy(line, v + y * kCodecChromaWidth, kCodecChromaWidth);
    std::memcpy(line + 128, u + y * kCodecChromaWidth, kCodecChromaWidth);
    if (!ToBoard(kChroma + 256 * uint32_t(y), line, sizeof line)) return false;
  }
  return true;
}

void WaitFrames(int n) {
  int16_t f0 = 0, f = 0;
  VidGet(0, 0x5003, &f0);
  for (int k = 0; k < 100000; ++k) {
    HostYield();
    VidGet(0, 0x5003, &f);
    if (uint16_t(f - f0) >= n) return;
  }
}

int Vid() {
  Sti();
  Show("VidBoardInit", VidBoardInit("2.20.13"));
  RtxPrintf("boards %d\n", VidBoardCount());
  for (uint16_t code : {0x4401, 0x4404, 0x4405, 0x4406, 0x440E}) {
    int16_t v = 0;
    int st = VidGet(0, code, &v);
    RtxPrintf("VidGet %04X %s %d\n", code, Status(st).c_str(), v);
  }
  uint32_t p16 = 0, back = 0, p8 = 0;
  VidColorPack(&p16, 16, 0, 0x808010);
  VidColorUnpack(uint16_t(p16), uint16_t(p16 >> 16), 16, 0, &back);
  VidColorPack(&p8, 8, 3, 0x808010);
  RtxPrintf("pack16 %04X unpack %06X pack8 %06X\n", unsigned(p16), unsigned(back), unsigned(p8));
  if (!PutTestPicture()) {
    RtxPrintf("test picture not placed\n");
    return 1;
  }
  VidHandle port = 0, screen = 0;
  Show("VidPortCreate", VidPortCreate(&port));
  Show("VidPortAttach", VidPortAttach(port, kLuma, kChroma, 256, 240, 8, 4));
  Show("pitch", VidSet(port, 0x4107, 256));
  Show("chroma pitch", VidSet(port, 0x4109, 256));
  Show("U offset", VidSet(port, 0x410A, 128));
  Show("border", VidSet(port, 0x8101, VidBlack()));
  Show("VidScrCreate", VidScrCreate(&screen, 1, &port));
  Show("VidScrBuild", VidScrBuild(screen));
  Show("VidScrShow", VidScrShow(screen));
  WaitFrames(3);
  Show("free shown", VidScrFree(screen));
  Show("VidScrShow null", VidScrShow(0));
  WaitFrames(3);
  Show("free", VidScrFree(screen));
  Show("VidPortFree", VidPortFree(port));
  // The driver's shown port (service 10), into DOS memory.
  Regs r;
  r.ax = 0x4800;
  r.bx = 2;
  Int86(0x21, r);
  if (!r.carry()) RtxPrintf("shown port %d\n", int(int16_t(VidDrvCall(10, {0, r.ax}))));
  return 0;
}

int Gr() {
  Sti();
  Show("GrInit", GrInit(nullptr));
  GrPrint(5);
  GrFatal(kGrErrNoInit);
  int16_t wait = 0;
  GrGet(0x400C, &wait);
  if (wait) {
    Regs k;
    k.ax = 0x0000;
    Int86(0x16, k);
    RtxPrintf("next key %c\n", char(k.al()));
  }
  Show("GrInit again", GrInit(nullptr));
  Show("GrSet 4038", GrSet(0x4038, 1));
  int16_t v = 0;
  Show("GrGet 4038", GrGet(0x4038, &v));
  GrBm bm = 0;
  Show("GrBmCreate", GrBmCreate(&bm));
  Show("GrBmSetPlanar", GrBmSetPlanar(bm, kGrFmt9Y, kLuma, 256, 240, 0, kChroma));
  GrBmPrint(bm, 0);
  Show("GrBmFree", GrBmFree(bm));
  Show("GrExit", GrExit());
  return 0;
}

// A port and screen showing the test picture.
VidHandle ShowPicture() {
  VidHandle port = 0, screen = 0;
  VidPortCreate(&port);
  VidPortAttach(port, kLuma, kChroma, 256, 240, 8, 4);
  VidSet(port, 0x4107, 256);
  VidScrCreate(&screen, 1, &port);
  VidScrShow(screen);
  return screen;
}

volatile bool g_armed = false;

// The frame callback: the Ctrl-C of the host's terminal, once armed.
void FrameCallback(Regs&, void*) {
  if (!g_armed) return;
  g_armed = false;
  std::raise(SIGINT);
}

int CtrlC() {
  Sti();
  if (!StartExecutive()) return 2;
  if (!PutTestPicture()) return 2;
  ShowPicture();
  ShowPicture();  // the first screen and port wait two frames in release slots
  Show("frame callback", VidSet(0, 0xC201, FarValue(ThunkLocal(FrameCallback, nullptr))));
  RtxPrintf("waiting\n");
  g_armed = true;
  uint32_t r = VidDrvCall(37);
  RtxPrintf("after the call %u\n", unsigned(r));
  return 0;
}

constexpr int kFrames = 6;
constexpr int32_t kFrameBytes = 700;
int g_written = 0;

uint8_t TaskByte(int task, int frame, int i) { return uint8_t(task * 37 + frame * 11 + i); }

std::string TaskFile(int task) { return "C:\\TASK" + std::to_string(task) + ".QVF"; }

// A file of one data stream, written a frame a tick.
void Writer(RtxTaskArgs a) {
  int task = a.w[0];
  std::string name = TaskFile(task);
  QflOpenFile* f = nullptr;
  void *file = nullptr, *strm = nullptr, *sub = nullptr;
  if (QflOpen(name.c_str(), QflModeCreate, &f) == 0 && QflHdrAlloc(&file, QflKindFile, 0) > 0 &&
      QflHdrAlloc(&strm, QflKindStrm, 0) > 0 && QflHdrAlloc(&sub, QflKindData, 0) > 0) {
    QflSet(file, QflFileStrmCnt, 1);
    QflWriteHdr(f, 0, file);
    QflSet(strm, QflStrmType, int32_t(QflTypeData));
    QflWriteHdr(f, 0, strm);
    QflWriteHdr(f, 0, sub);
    std::vector<uint8_t> data(kFrameBytes);
    for (int fr = 0; fr < kFrames; ++fr) {
      for (int i = 0; i < kFrameBytes; ++i) data[size_t(i)] = TaskByte(task, fr, i);
      int32_t w = QflWriteData(f, 0, fr, kFrameBytes, data.data());
      RtxPrintf("task %d frame %d written %d\n", task, fr, int(w));
      RtxYield(1, kRtxEventTimeout, 1, 0);
    }
    Show(task == 1 ? "close 1" : "close 2", QflClose(f));
  }
  for (void* h : {file, strm, sub})
    if (h) QflHdrFree(h);
  if (task == 2) {
    QflOpenFile* missing = nullptr;
    Show("open missing", QflOpen("C:\\NOFILE.QVF", QflModeRead, &missing));
  }
  ++g_written;
}

bool Intact(int task) {
  QflOpenFile* f = nullptr;
  if (QflOpen(TaskFile(task).c_str(), QflModeRead, &f) != 0) return false;
  bool ok = true;
  std::vector<uint8_t> data(kFrameBytes);
  for (int fr = 0; fr < kFrames && ok; ++fr) {
    ok = QflReadData(f, 0, fr, kFrameBytes, data.data()) == kFrameBytes;
    for (int i = 0; i < kFrameBytes && ok; ++i) ok = data[size_t(i)] == TaskByte(task, fr, i);
  }
  QflClose(f);
  return ok;
}

int Tasks() {
  if (!StartExecutive()) return 2;
  StdErrSet(3, 0);
  for (uint16_t task : {1, 2}) {
    RtxTask* t = nullptr;
    RtxTaskArgs args{};
    args.w[0] = task;
    Show("create", RtxTaskCreate(Writer, &t, 2, 4096, args));
  }
  for (int k = 0; k < 300 && g_written < 2; ++k) RtxYield(1, kRtxEventTimeout, 1, 0);
  for (int task : {1, 2}) RtxPrintf("%s %s\n", TaskFile(task).c_str(), Intact(task) ? "intact" : "damaged");
  StdErrReport("grprobe tasks");
  return 0;
}

int Main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (cmd == "vid")
    rc = Vid();
  else if (cmd == "gr")
    rc = Gr();
  else if (cmd == "ctrlc")
    rc = CtrlC();
  else if (cmd == "tasks")
    rc = Tasks();
  else
    std::fprintf(stderr, "usage: GRPROBE vid|gr|ctrlc|tasks\n");
  return rc;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "GRPROBE", Main); }
