// The Gr library's core: start-up and shut-down, GrSet/GrGet over the
// global and board records, board switching, the bracket, the fatal-error
// report, memory and the output routines.
//
// State: uninitialised until the first GrInit; the initialised flag then
// stays set for the rest of the run (a second GrInit, also after GrExit,
// is C816h). The current board's record lives in g_gr.b; a board that has
// been used has a save area in the board save table.
//
// Invariants:
//   1. A failed GrSet leaves both records unchanged; a failed GrSetBoard
//      restores the previous board completely (record, number, Vid board).
//   2. No field access reaches beyond its record, whatever Check says.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/gr/gr_internal.h"
#include "platform/dos/dos_files.h"
#include "qvf/rtx.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "qvf/std_mem.h"

GrState g_gr;

namespace {

constexpr char kFatalText[] = "\r\n** FATAL ERROR: Press any key to continue\a\r\n";
constexpr uint32_t kSaveBytes = sizeof(GrBoardState);

// The library's own version text, referred to from the global record.
char g_version_text[] = "2.20.14";

void ReadOptions() {
  std::string name = std::string("VGR") + "O";
  const char* text = StdGetEnv(name.c_str());
  if (!text) return;
  int v[3] = {g_gr.g.check, g_gr.g.clip, g_gr.g.fatal_wait};
  std::sscanf(text, "%d %d %d", &v[0], &v[1], &v[2]);
  g_gr.g.check = int16_t(v[0]);
  g_gr.g.clip = int16_t(v[1]);
  g_gr.g.fatal_wait = int16_t(v[2]);
}

// The save area of board n (null when it has none yet).
GrBoardState* SaveArea(int n) {
  Le32* table = ObjRefAs<Le32>(g_gr.g.save_table, kGrMemKind);
  if (!table || n < 0 || uint32_t(n) * 4 >= ObjRefBytes(g_gr.g.save_table)) return nullptr;
  return ObjRefAs<GrBoardState>(table[n], kGrMemKind);
}

// The first use of the save table: the table and the current board's area.
StdStatus MakeSaveTable() {
  if (ObjRefAs<Le32>(g_gr.g.save_table, kGrMemKind)) return kGrOk;
  int boards = g_gr.g.boards > 0 ? int(g_gr.g.boards) : 1;
  void* table = nullptr;
  void* area = nullptr;
  ObjRef t = GrMemRef(uint16_t(4 * boards), kGrMemKind, &table);
  ObjRef a = t ? GrMemRef(kSaveBytes, kGrMemKind, &area) : 0;
  if (!t || !a) {
    GrMemRefFree(t, kGrMemKind);
    return kGrErrNoMem;
  }
  int current = g_gr.g.board;
  if (current >= 0 && current < boards) static_cast<Le32*>(table)[current] = a;
  g_gr.g.save_table = t;
  return kGrOk;
}

// GrSet 609Eh: the display mode through the Vid library, then the mode and
// the largest resolutions read back.
StdStatus SetVideoState(int16_t mode) {
  StdStatus st = VidSet(0, 0x440A, uint16_t(mode));
  if (st < 0) return st;
  const uint16_t codes[5] = {0x440A, 0x440F, 0x4410, 0x4411, 0x4412};
  int16_t v[5] = {};
  for (int k = 0; k < 5; ++k)
    if ((st = VidGet(0, codes[k], &v[k])) < 0) return st;
  g_gr.b.video_state = v[0];
  g_gr.b.max_res_x = v[1];
  g_gr.b.max_res_y = v[2];
  g_gr.b.max_digi_x = v[3];
  g_gr.b.max_digi_y = v[4];
  return kGrOk;
}

// GrSet 609Ch: the key mode through the Vid library, the value read back.
StdStatus SetDisplay(int16_t key) {
  StdStatus st = VidSet(0, 0x440B, uint16_t(key));
  int16_t back = 0;
  if (st >= 0) st = VidGet(0, 0x440B, &back);
  if (st < 0) return st;
  g_gr.b.display = back;
  return kGrOk;
}

// GrSet A008h-A024h: a buffer's new start (keeping its size) or new size
// (keeping its start), through the buffer move.
StdStatus MoveBuffer(uint16_t code, uint32_t value) {
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(&g_gr.b);
  // Buffers in code order: Func, Cmd, Font, Work; their last addresses.
  const uint16_t ends[4] = {offsetof(GrBoardState, func_end), offsetof(GrBoardState, cmd_end),
                            offsetof(GrBoardState, font_end), offsetof(GrBoardState, work_end)};
  uint16_t off = code & 0xFF;
  if (code >= 0xA018 && code <= 0xA024) {
    if (off % 4) return kGrErrCode;
    uint16_t start_code = uint16_t(code - 0x10);
    return GrMcBuffSet(start_code, Get32(rec + (start_code & 0xFF)), value);
  }
  if (off % 4) return kGrErrCode;
  uint32_t start = Get32(rec + off), last = Get32(rec + ends[(off - 0x08) / 4]);
  return GrMcBuffSet(code, value, last - start + 1);
}

}  // namespace

GrGlobals* GrG() { return &g_gr.g; }
GrBoardState* GrB() { return &g_gr.b; }

int GrFieldWidth(uint16_t code) {
  switch (code >> 14) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 4;
  }
}

bool GrFieldInside(uint16_t code, uint32_t size) { return uint32_t(code & 0xFF) + uint32_t(GrFieldWidth(code)) <= size; }

StdStatus GrFieldAccess(void* record, uint16_t code, void* value, int direction) {
  return StdFieldAccess(record, uint16_t(code & 0xC0FF), value, direction);
}

ObjRef GrMemRef(uint16_t size, uint32_t kind, void** out) {
  *out = nullptr;
  if (GrMemAlloc(size, out) != kGrOk) return 0;
  ObjRef r = ObjRefNew(*out, kind, size);
  if (!r) {
    GrMemFree(*out);
    *out = nullptr;
  }
  return r;
}

void GrMemRefFree(ObjRef ref, uint32_t kind) {
  void* p = ObjRefGet(ref, kind);
  if (!p) return;
  ObjRefFree(ref);
  GrMemFree(p);
}

StdStatus GrInit(const char* version) {
  if (g_gr.initialised) return GrFatal(kGrWarnTwice);
  ObjRefFree(g_gr.g.version);
  g_gr.g.version = ObjRefNew(g_version_text, kGrTextKind, sizeof g_version_text);
  std::memset(reinterpret_cast<uint8_t*>(&g_gr.g) + 44, 0, 12);
  g_gr.g.check = 1;
  g_gr.g.clip = 1;
  g_gr.g.no_section = 1;
  g_gr.g.fatal_wait = 0;
  g_gr.b.v1 = 1;
  g_gr.b.v2 = 0;
  g_gr.initialised = true;
  ReadOptions();
  GrEnter();
  StdStatus result = kGrOk;
  if (version && std::strcmp(version, kGrVersion) != 0) result = kGrWarnVersion;
  StdStatus st = GrMcBegin();
  if (st < 0) result = st;
  if (result < 0) GrFatal(result);
  return GrLeave(result);
}

StdStatus GrExit() {
  if (!g_gr.initialised) return kGrErrNoInit;
  return GrCall([] { return GrMcExit(); });
}

StdStatus GrSet(uint16_t code, int32_t value) {
  return GrCall([&]() -> StdStatus {
    bool board = code & 0x2000;
    void* rec = board ? static_cast<void*>(&g_gr.b) : static_cast<void*>(&g_gr.g);
    uint32_t size = board ? sizeof(GrBoardState) : sizeof(GrGlobals);
    if (!GrFieldInside(code, size)) return kGrErrOffset;
    int cls = code >> 14;
    if (cls == 0 || cls == 3) return kGrErrCode;
    if (cls == 1) {
      int16_t w = int16_t(value);
      switch (code) {
        case 0x609E: return SetVideoState(w);
        case 0x609C: return SetDisplay(w);
        case 0x4010: return GrSetBoardDo(w);
        default: return GrFieldAccess(rec, code, &w, 1);
      }
    }
    if ((code >= 0xA008 && code <= 0xA014) || (code >= 0xA018 && code <= 0xA024))
      return MoveBuffer(code, uint32_t(value));
    return GrFieldAccess(rec, code, &value, 1);
  });
}

StdStatus GrGet(uint16_t code, void* out) {
  return GrCall([&]() -> StdStatus {
    bool board = code & 0x2000;
    void* rec = board ? static_cast<void*>(&g_gr.b) : static_cast<void*>(&g_gr.g);
    uint32_t size = board ? sizeof(GrBoardState) : sizeof(GrGlobals);
    if (!GrFieldInside(code, size)) return kGrErrCode;
    if ((code >> 14) == 0) return kGrErrOffset;
    return GrFieldAccess(rec, code, out, 0);
  });
}

StdStatus GrSetBoardDo(int n) {
  GrBoardState kept = g_gr.b;
  int old = g_gr.g.board;
  if (n < 0 || n >= g_gr.g.boards) return kGrErrArg;
  StdStatus st = VidSet(0, 0x5001, uint32_t(n));
  if (st < 0) return st;
  auto undo = [&](StdStatus failure) {
    g_gr.b = kept;
    g_gr.g.board = int16_t(old);
    VidSet(0, 0x5001, uint32_t(old));
    return failure;
  };
  if ((st = MakeSaveTable()) < 0) return undo(st);
  if (GrBoardState* area = SaveArea(n)) {
    if (GrBoardState* mine = SaveArea(old)) *mine = g_gr.b;
    g_gr.b = *area;
    g_gr.g.board = int16_t(n);
    return kGrOk;
  }
  void* fresh = nullptr;
  ObjRef a = GrMemRef(kSaveBytes, kGrMemKind, &fresh);
  if (!a) return undo(kGrErrNoMem);
  if (GrBoardState* mine = SaveArea(old)) *mine = g_gr.b;
  std::memcpy(&g_gr.b, fresh, kSaveBytes);
  g_gr.g.board = int16_t(n);
  st = GrMcInitBoard();
  if (st < 0) {
    GrMemRefFree(a, kGrMemKind);
    return undo(st);
  }
  ObjRefAs<Le32>(g_gr.g.save_table, kGrMemKind)[n] = a;
  return kGrOk;
}

StdStatus GrSetBoard(int n) {
  return GrCall([n] { return GrSetBoardDo(n); });
}

StdStatus GrFrameCountCheck(int n) {
  return GrCall([n]() -> StdStatus {
    if (n < 0 && GrCheckOn()) return kGrErrArg;
    int16_t count = 0;
    StdStatus st = VidGet(0, 0x5003, &count);
    if (st < 0) return st;
    return uint16_t(count) >= n ? 1 : 0;
  });
}

void GrEnter() {
  if (g_gr.g.no_section == 0) RtxStaticEnter();
}

StdStatus GrLeave(StdStatus result) {
  if (g_gr.g.no_section == 0) RtxStaticLeave();
  return result;
}

StdStatus GrFatal(StdStatus status) {
  StdErrLog(status);
  if ((uint16_t(status) & 0x6000) == 0x6000 && g_gr.g.fatal_wait) {
    uint16_t done = 0;
    DosWrite(2, kFatalText, uint16_t(sizeof kFatalText - 1), &done);
    char key = 0;
    DosRead(0, &key, 1, &done);
  }
  return status;
}

StdStatus GrMemAlloc(uint16_t size, void** out) {
  void* p = size ? StdMemAlloc(size) : nullptr;
  if (!p) return kGrErrNoMem;
  std::memset(p, 0, size);
  *out = p;
  return kGrOk;
}

StdStatus GrMemFree(void* p) {
  if (p) StdMemFree(p);
  return kGrOk;
}

StdStatus GrErrPuts(const char* text) {
  if (!text) return kGrOk;
  uint16_t done = 0;
  DosWrite(2, text, uint16_t(std::strlen(text)), &done);
  DosWrite(2, "\r\n", 2, &done);
  return kGrOk;
}

StdStatus GrMsgPuts(const char* text) {
  if (text) StdMsgPuts(text);
  return kGrOk;
}

StdStatus GrMsgLine(const char* text) {
  if (text) StdMsgLine(text);
  return kGrOk;
}

void GrResetForTest() {
  g_gr = GrState{};
  g_mc = GrMcState{};
}
