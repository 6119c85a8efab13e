// Gr colours: conversions between RGB, YVU, YIQ and a bitmap's pixel
// values through the Vid library, and the bitmap's colour table with its
// default palette.
//
// Colour-table entries and YVU colours are Y | V << 8 | U << 16. A table
// has room for at least 16 entries (the default palette) and for every
// counted entry; an index is checked against both ClutCnt and the room.
#include <cstring>

#include "board/gr/gr_internal.h"

namespace {

// GrBmClutAlloc takes this as the smallest room and as the entry count when the board gives none;
// GrBmClutDefaults fills this many entries from kPalette.
constexpr int kPaletteEntries = 16;
// The default palette's colours; entry i takes Y = 16 i (FFh for 15).
constexpr uint8_t kPalette[kPaletteEntries][3] = {
    {255, 255, 255}, {255, 0, 0},     {255, 128, 128}, {255, 128, 0},   {255, 255, 128}, {128, 255, 0},
    {0, 255, 0},     {128, 255, 128}, {0, 255, 128},   {128, 255, 255}, {0, 0, 255},     {0, 128, 255},
    {128, 128, 255}, {128, 0, 255},   {255, 128, 255}, {255, 0, 128},
};

// Each component is cut to its low byte so that a larger value cannot spill into its neighbour. Y
// 10h, V 80h, U 40h give 408010h.
uint32_t Pack(uint16_t y, uint16_t v, uint16_t u) {
  return uint32_t(y & 0xFF) | uint32_t(v & 0xFF) << 8 | uint32_t(u & 0xFF) << 16;
}

StdStatus Handle(GrBm bm, GrBitmap** b) {
  *b = GrBmOf(bm);
  return *b ? kGrOk : kGrErrBitmap;
}

// The table, allocated when the bitmap has none.
StdStatus Table(GrBitmap* b, uint32_t** table, int* capacity) {
  // A missing table is built on first access, for reads too. GrBmClutAlloc also overwrites
  // clut_cnt, so callers must compare an index with clut_cnt after this call, not before.
  if (!GrBmClutOf(b, nullptr)) {
    StdStatus st = GrBmClutAlloc(b);
    if (st < 0) return st;
  }
  *table = GrBmClutOf(b, capacity);
  return kGrOk;
}

// The packing of a pixel: "9Y" and "9U" bitmaps mark the colour table in
// the low bit of Y or of U as DrawLsb asks.
int PackMode(const GrBitmap* b) {
  // Bits 15-12 of the format hold the flag, 1 for "Y" and 4 for "U". The result is 1 or 2 for a
  // "Y" bitmap and 3 or 4 for a "U" bitmap: flag 4 with draw_lsb 2 gives 4. Without attributes, or
  // with another draw_lsb or flag, it is 0, plain packing.
  const GrBmAttr* a = GrBmAttrOf(b);
  int lsb = a ? int(a->draw_lsb) : 0;
  if (lsb != 1 && lsb != 2) return 0;
  switch ((b->format >> 12) & 0xF) {
    case 1: return lsb;
    case 4: return lsb + 2;
    default: return 0;
  }
}

// Stores a value that is already in the form the code needs: YVU for a table entry, a pixel value
// of this bitmap for a draw colour. GrBmSetClutColor does that conversion first; GrBmSetClut
// passes the caller's value as it is.
StdStatus SetClutDo(GrBitmap* b, uint16_t code, int index, uint32_t value) {
  if (code == kGrClutEntry) {
    uint32_t* table = nullptr;
    int capacity = 0;
    StdStatus st = Table(b, &table, &capacity);
    if (st < 0) return st;
    if (index < 0 || index >= b->clut_cnt || index >= capacity) return kGrErrCode;
    table[index] = value;
    // Runs after the store, so when it fails the error is returned but the table already holds the
    // new value.
    st = GrBmVidFreeDo(b);
    return st < 0 ? st : kGrOk;
  }
  if (code == kGrDrawColor) {
    GrBmAttr* a = GrBmAttrOf(b);
    if (!a) return kGrErrBitmap;
    if (index < 0 || index > 15) return kGrErrCode;
    a->draw_color[index] = value;
    return kGrOk;
  }
  return kGrErrCode;
}

// Counterpart of SetClutDo, returning the stored form unconverted. A bad table index or an unknown
// code gives kGrErrOffset here, where SetClutDo gives kGrErrCode. On failure *out is left
// untouched.
StdStatus GetClutDo(GrBitmap* b, uint16_t code, int index, uint32_t* out) {
  if (code == kGrClutEntry) {
    uint32_t* table = nullptr;
    int capacity = 0;
    StdStatus st = Table(b, &table, &capacity);
    if (st < 0) return st;
    if (index < 0 || index >= b->clut_cnt || index >= capacity) return kGrErrOffset;
    *out = table[index];
    return kGrOk;
  }
  if (code == kGrDrawColor) {
    const GrBmAttr* a = GrBmAttrOf(b);
    if (!a) return kGrErrBitmap;
    if (index < 0 || index > 15) return kGrErrCode;
    *out = a->draw_color[index];
    return kGrOk;
  }
  return kGrErrOffset;
}

}  // namespace

// The room comes from the size of the referenced block at 4 bytes an entry, so 64 bytes give 16.
// It can exceed clut_cnt.
uint32_t* GrBmClutOf(const GrBitmap* b, int* capacity) {
  uint32_t* t = ObjRefAs<uint32_t>(b->clut, kGrMemKind);
  if (capacity) *capacity = t ? int(ObjRefBytes(b->clut) / 4) : 0;
  return t;
}

StdStatus GrBmClutAlloc(GrBitmap* b) {
  // The count comes from the current board's record. A count of 4 still gets room for 16 entries
  // (64 bytes) while clut_cnt becomes 4, so entries 4 to 15 are filled but cannot be reached by
  // index.
  int count = g_gr.b.clut_cnt > 0 ? int(g_gr.b.clut_cnt) : kPaletteEntries;
  int room = count < kPaletteEntries ? kPaletteEntries : count;
  // GrMemRef takes a 16-bit byte count, so a table ends at 16383 entries (65532 bytes); one more
  // would wrap to 0.
  if (room * 4 > 0xFFFF) return kGrErrNoMem;
  void* mem = nullptr;
  ObjRef r = GrMemRef(uint16_t(room * 4), kGrMemKind, &mem);
  if (!r) return kGrErrNoMem;
  // The old block is released once the new one exists, so a failed allocation leaves the bitmap
  // with its former table and count.
  GrMemRefFree(b->clut, kGrMemKind);
  b->clut = r;
  b->clut_cnt = uint16_t(count);
  return GrBmClutDefaults(b);
}

// Enlarges the block but leaves clut_cnt alone, so the caller sets the new count. Entries past the
// old room start as 0, because GrMemAlloc clears the block.
StdStatus GrBmClutGrow(GrBitmap* b, uint16_t count) {
  int capacity = 0;
  uint32_t* old = GrBmClutOf(b, &capacity);
  if (!old || count <= capacity) return kGrOk;
  if (uint32_t(count) * 4 > 0xFFFF) return kGrErrNoMem;
  void* mem = nullptr;
  ObjRef r = GrMemRef(uint16_t(count * 4), kGrMemKind, &mem);
  if (!r) return kGrErrNoMem;
  // The copy must come before the release, since old points into the block being freed.
  std::memcpy(mem, old, size_t(capacity) * 4);
  GrMemRefFree(b->clut, kGrMemKind);
  b->clut = r;
  return kGrOk;
}

StdStatus GrBmClutDefaults(GrBitmap* b) {
  int capacity = 0;
  uint32_t* t = GrBmClutOf(b, &capacity);
  if (!t) return kGrOk;
  for (int i = 0; i < kPaletteEntries && i < capacity; ++i) {
    uint32_t yvu = 0;
    StdStatus st = GrColorToYvu(kGrRgb, kPalette[i][0], kPalette[i][1], kPalette[i][2], &yvu);
    if (st < 0) return st;
    uint32_t y = i == 15 ? 0xFF : uint32_t(i) * 16;
    // V and U come from the palette colour, while its own Y is replaced by the ramp: entry 3 gets
    // Y 30h, and entry 15 gets FFh instead of F0h.
    t[i] = (yvu & 0xFFFF00) | y;
  }
  return kGrOk;
}

// Inputs are passed on as unsigned 16-bit words, so -1 reaches the Vid library as 65535. *yvu is
// written on success alone, and a positive status becomes kGrOk.
StdStatus GrColorToYvu(int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* yvu) {
  uint16_t y = 0, v = 0, u = 0;
  StdStatus st;
  switch (space) {
    case kGrRgb: st = VidRgbToYvu(&y, &v, &u, uint16_t(c1), uint16_t(c2), uint16_t(c3)); break;
    case kGrYvu: st = VidYvuIn(&y, &v, &u, uint16_t(c1), uint16_t(c2), uint16_t(c3)); break;
    case kGrYiq: st = VidYiqToYvu(&y, &v, &u, uint16_t(c1), uint16_t(c2), uint16_t(c3)); break;
    default: return kGrErrSpace;
  }
  if (st < 0) return st;
  *yvu = Pack(y, v, u);
  return kGrOk;
}

StdStatus GrColorFromYvu(uint32_t yvu, int space, int16_t* c1, int16_t* c2, int16_t* c3) {
  uint16_t y = uint16_t(yvu & 0xFF), v = uint16_t(yvu >> 8 & 0xFF), u = uint16_t(yvu >> 16 & 0xFF);
  // Results are collected here first, so a failed conversion leaves the caller's three outputs
  // unchanged.
  uint16_t o[3] = {};
  StdStatus st;
  switch (space) {
    case kGrRgb: st = VidYvuToRgb(y, v, u, &o[0], &o[1], &o[2]); break;
    case kGrYvu: st = VidYvuOut(y, v, u, &o[0], &o[1], &o[2]); break;
    case kGrYiq: st = VidYvuToYiq(y, v, u, &o[0], &o[1], &o[2]); break;
    default: return kGrErrSpace;
  }
  if (st < 0) return st;
  *c1 = int16_t(o[0]);
  *c2 = int16_t(o[1]);
  *c3 = int16_t(o[2]);
  return kGrOk;
}

// Goes through YVU whatever the source space, then packs for the bitmap's depth. This form has no
// bracket, for callers already inside GrCall.
StdStatus GrBmColorToPixDo(const GrBitmap* b, int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* pix) {
  uint32_t yvu = 0;
  StdStatus st = GrColorToYvu(space, c1, c2, c3, &yvu);
  if (st < 0) return st;
  st = VidColorPack(pix, b->bits, PackMode(b), yvu);
  return st < 0 ? st : kGrOk;
}

StdStatus GrBmPixToColorDo(const GrBitmap* b, uint32_t pix, int space, int16_t* c1, int16_t* c2, int16_t* c3) {
  uint32_t yvu = 0;
  // The pixel goes in as its low and high 16-bit words. The mode is 0 for every bitmap; PackMode
  // plays a part in packing alone.
  StdStatus st = VidColorUnpack(uint16_t(pix), uint16_t(pix >> 16), b->bits, 0, &yvu);
  if (st < 0) return st;
  return GrColorFromYvu(yvu, space, c1, c2, c3);
}

StdStatus GrBmColorToPix(GrBm bm, int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* pix) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return GrBmColorToPixDo(b, space, c1, c2, c3, pix);
  });
}

StdStatus GrBmPixToColor(GrBm bm, uint32_t pix, int space, int16_t* c1, int16_t* c2, int16_t* c3) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return GrBmPixToColorDo(b, pix, space, c1, c2, c3);
  });
}

StdStatus GrBmSetClut(GrBm bm, uint16_t code, int index, uint32_t value) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return SetClutDo(b, code, index, value);
  });
}

StdStatus GrBmGetClut(GrBm bm, uint16_t code, int index, uint32_t* out) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return GetClutDo(b, code, index, out);
  });
}

StdStatus GrBmSetClutColor(GrBm bm, uint16_t code, int index, int space, int16_t c1, int16_t c2, int16_t c3) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    uint32_t value = 0;
    // The two codes store different forms: table entries are YVU, draw colours are pixel values of
    // this bitmap. An unknown code or a failed conversion ends before anything is stored.
    StdStatus st = code == kGrClutEntry   ? GrColorToYvu(space, c1, c2, c3, &value)
                   : code == kGrDrawColor ? GrBmColorToPixDo(b, space, c1, c2, c3, &value)
                                          : kGrErrCode;
    if (st < 0) return st;
    return SetClutDo(b, code, index, value);
  });
}

StdStatus GrBmGetClutColor(GrBm bm, uint16_t code, int index, int space, int16_t* c1, int16_t* c2, int16_t* c3) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    uint32_t value = 0;
    StdStatus st = GetClutDo(b, code, index, &value);
    if (st < 0) return st;
    // GetClutDo has already refused other codes, so the second branch is a draw colour, decoded at
    // the bitmap's depth.
    return code == kGrClutEntry ? GrColorFromYvu(value, space, c1, c2, c3)
                                : GrBmPixToColorDo(b, value, space, c1, c2, c3);
  });
}

// Here b is the blue component, not a bitmap as elsewhere in these functions.
StdStatus GrBmSetClutRgb(GrBm bm, uint16_t code, int index, int16_t r, int16_t g, int16_t b) {
  return GrBmSetClutColor(bm, code, index, kGrRgb, r, g, b);
}

StdStatus GrBmGetClutRgb(GrBm bm, uint16_t code, int index, int16_t* r, int16_t* g, int16_t* b) {
  return GrBmGetClutColor(bm, code, index, kGrRgb, r, g, b);
}
