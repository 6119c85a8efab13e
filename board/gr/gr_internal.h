// What the Gr library's files share: the state, the call bracket, field
// access within a record, and the per-board start (gr_mc.cpp).
#pragma once
#include <cstdint>

#include "board/gr/gr.h"
#include "board/vid/obj_ref.h"

constexpr uint32_t kGrBmKind = ObjKind("GRBM");
constexpr uint32_t kGrAtKind = ObjKind("GRAT");
constexpr uint32_t kGrMemKind = ObjKind("GRMM");  // GrMemAlloc blocks referred to by a field
constexpr uint32_t kGrTextKind = ObjKind("GRTX");

struct GrState {
  GrGlobals g{};
  GrBoardState b{};
  bool initialised = false;
};
extern GrState g_gr;

// The microcode side's module state that the per-board start sets.
struct GrMcState {
  bool dl_initialised = false;
  uint32_t routine_base = 0;
  uint32_t vinterp_base = 0;
};
extern GrMcState g_mc;

// Runs `body` inside the bracket; a negative result goes to GrFatal.
template <typename F>
StdStatus GrCall(F body) {
  GrEnter();
  StdStatus st = body();
  if (st < 0) GrFatal(st);
  return GrLeave(st);
}

inline bool GrCheckOn() { return g_gr.g.check != 0; }

// Bytes a field of size class `code` >> 14 takes (0 for a pointer code).
int GrFieldWidth(uint16_t code);
// True when the field of `code` lies inside a record of `size` bytes.
bool GrFieldInside(uint16_t code, uint32_t size);
// StdFieldAccess on a record with the code's bits 13-8 cleared.
StdStatus GrFieldAccess(void* record, uint16_t code, void* value, int direction);

// A GrMemAlloc block named by a reference, and its release.
ObjRef GrMemRef(uint16_t size, uint32_t kind, void** out);
void GrMemRefFree(ObjRef ref, uint32_t kind);

// The per-board start and what it is made of (gr_mc.cpp).
StdStatus GrMcBegin();
StdStatus GrVidInitDriver();
StdStatus GrMcInitBoard();
StdStatus GrDLInit();
StdStatus GrDLVidStatus();
StdStatus GrMcBuffInit();
StdStatus GrMcStart();
StdStatus GrMcBuffSet(uint16_t code, uint32_t start, uint32_t size);
StdStatus GrMcExit();
StdStatus GrDLHalt();
StdStatus GrVidHalt();
// The board's raster-operation code of Rop2 value `rop2`; false when the
// table has no such entry.
bool GrRopCode(int rop2, int16_t* code);
// The board switch without the bracket (GrSet 4010h).
StdStatus GrSetBoardDo(int n);

// Bitmap steps shared by the bitmap files.
StdStatus GrBmColorToPixDo(const GrBitmap* b, int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* pix);
StdStatus GrBmPixToColorDo(const GrBitmap* b, uint32_t pix, int space, int16_t* c1, int16_t* c2, int16_t* c3);
StdStatus GrBmVidFreeDo(GrBitmap* b);
StdStatus GrBmClutAlloc(GrBitmap* b);
StdStatus GrBmClutDefaults(GrBitmap* b);
// The colour table holds at least `count` entries afterwards (8817h when
// it cannot); a bitmap without a table keeps none.
StdStatus GrBmClutGrow(GrBitmap* b, uint16_t count);
