// Gr bitmaps: the handle and its attribute record, the six formats and the
// two layouts, field access with its side effects, and the release of the
// bitmap's display objects.
//
// Life of a bitmap: GrBmCreate (all defaults) -> layouts and fields set
// (each change frees the display objects) -> shown (its Vid port and screen
// built) -> GrBmFree. The handle owns its attribute record, its colour
// table and, while they are built, its port and screen; the pixel memory
// is the caller's.
//
// Invariants:
//   1. A live handle resolves to a record tagged 'GRBM' of 92 bytes; its
//      attribute record, when it resolves, is tagged 'GRAT' of 120 bytes.
//   2. Freeing clears the tag and size before the memory goes back, and
//      the handle stops resolving.
#include <cstring>

#include "board/gr/gr_internal.h"

namespace {

constexpr uint16_t kBmBytes = sizeof(GrBitmap);
constexpr uint16_t kAtBytes = sizeof(GrBmAttr);

// Only the low byte counts, and a low byte of 9 means 8 stored bits: 1109h gives 8, 0020h gives
// 32.
int16_t BitsOf(uint16_t format) { return int16_t((format & 0xFF) == 9 ? 8 : (format & 0xFF)); }

// The flag is derived from bits, so code that changes bits on its own calls this right after; only
// 16 bits gives 0.
void RenewBits(GrBitmap* b) { b->byte_pixel = int16_t(b->bits == 16 ? 0 : 1); }

// Smallest power of two not below v, kept between 2 and 4000h so that it fits an int16_t: 300
// gives 512, 1 gives 2. Above 4000h the result is smaller than v: 20000 gives 16384.
int16_t Pow2AtLeast(int32_t v) {
  int32_t p = 2;
  while (p < v && p < 0x4000) p *= 2;
  return int16_t(p < v ? 0x4000 : p);
}

// Resolves the handle whether Check is on or off, and leaves *b null on failure.
StdStatus Handle(GrBm bm, GrBitmap** b) {
  *b = GrBmOf(bm);
  return *b ? kGrOk : kGrErrBitmap;
}

void GrBmFormatDefaults(GrBitmap* b) {
  b->mem_type = 0;
  b->addr = 0u;
  b->xlen = 256;
  b->ylen = 240;
  b->bits = 16;
  b->pitch = 256;
  b->format = kGrFmt16;
  b->byte_pixel = 0;
  b->ratio = 0;
  b->addr2 = 0u;
  b->len2x = b->len2y = b->pitch2 = 0;
  b->addr3 = 0u;
  b->len3x = b->len3y = b->pitch3 = 0;
  GrBmVidFreeDo(b);
}

// Every step runs even after an earlier one fails, and the first failure is the one returned. An
// existing colour table is reset; none is allocated here.
StdStatus GrBmVidDefaults(GrBitmap* b) {
  uint32_t black = 0;
  StdStatus st = GrColorToYvu(kGrRgb, 0, 0, 0, &black);
  b->border = black;
  b->vid_mode = 0u;
  StdStatus vf = GrBmVidFreeDo(b);
  if (st >= 0 && vf < 0) st = vf;
  if (GrBmClutOf(b, nullptr)) {
    StdStatus cd = GrBmClutDefaults(b);
    if (st >= 0 && cd < 0) st = cd;
  }
  return st < 0 ? st : kGrOk;
}

StdStatus GrBmAttrDefaults(GrBitmap* b, GrBmAttr* a) {
  a->draw_outline = 0;
  a->draw_lsb = 0;
  // 7 is Y, V and U together (1 + 2 + 4).
  a->draw_plane = 7;
  a->rop_type = 2;
  a->rop2 = 0;
  int16_t code = 0;
  // rop_code is derived from rop2, here and in GrBmSet, so the two have to change together.
  a->rop_code = GrRopCode(0, &code) ? code : int16_t(0);
  a->copy_key = 0;
  a->copy_filter = 0;
  a->text_gap = -1;
  a->text_bg = 0;
  a->font = 0u;
  a->word52 = 0u;
  uint32_t white = 0, black = 0;
  // The conversion takes the bitmap itself, so its format fields must be set before this runs;
  // GrBmCreate calls GrBmDefaults first for that reason.
  StdStatus st = GrBmColorToPixDo(b, kGrRgb, 255, 255, 255, &white);
  if (st >= 0) st = GrBmColorToPixDo(b, kGrRgb, 0, 0, 0, &black);
  a->draw_color[0] = white;
  for (int k = 1; k < 16; ++k) a->draw_color[k] = black;
  a->copy_key_color = black;
  a->text_bg_color = black;
  return st < 0 ? st : kGrOk;
}

StdStatus GrBmDefaults(GrBitmap* b) {
  GrBmFormatDefaults(b);
  StdStatus st = GrBmVidDefaults(b);
  // During GrBmCreate there is no attribute record yet, so this step is skipped and GrBmAttrCreate
  // sets those defaults later.
  if (GrBmAttr* a = GrBmAttrOf(b)) {
    StdStatus ad = GrBmAttrDefaults(b, a);
    if (st >= 0 && ad < 0) st = ad;
  }
  return st;
}

StdStatus GrBmAttrCreate(GrBitmap* b) {
  void* mem = nullptr;
  ObjRef r = GrMemRef(kAtBytes, kGrAtKind, &mem);
  if (!r) return kGrErrNoMem;
  GrBmAttr* a = static_cast<GrBmAttr*>(mem);
  a->tag[0] = kGrAtTag0;
  a->tag[1] = kGrTag1;
  a->size = kAtBytes;
  b->attr = r;
  StdStatus st = GrBmAttrDefaults(b, a);
  if (st < 0) {
    // Clearing the reference keeps GrBmCreate's clean-up, which calls GrBmFreeDo, from freeing the
    // same record again.
    b->attr = 0u;
    GrMemRefFree(r, kGrAtKind);
  }
  return st;
}

StdStatus GrBmAttrFree(GrBitmap* b) {
  // A reference that does not resolve is just cleared, and the result is still 1.
  if (GrBmAttr* a = GrBmAttrOf(b)) {
    a->tag[0] = 0;
    a->tag[1] = 0;
    a->size = 0;
    GrMemRefFree(b->attr, kGrAtKind);
  }
  b->attr = 0u;
  return kGrOk;
}

StdStatus GrBmRelease(GrBitmap* b) {
  StdStatus st = GrBmVidFreeDo(b);
  GrMemRefFree(b->clut, kGrMemKind);
  b->clut = 0u;
  return st;
}

// Releases what the bitmap owns first and the handle's own memory last, since each step reads its
// references from b. A failure does not stop the later steps; the first one is returned. b must
// not be used afterwards.
StdStatus GrBmFreeDo(GrBm bm, GrBitmap* b) {
  StdStatus first = GrBmAttrFree(b);
  StdStatus st = GrBmRelease(b);
  if (first >= 0 && st < 0) first = st;
  b->tag[0] = 0;
  b->tag[1] = 0;
  b->size = 0;
  GrMemRefFree(bm, kGrBmKind);
  return first < 0 ? first : kGrOk;
}

void GrBmSetFormatDo(GrBitmap* b, uint16_t format, uint32_t addr, int16_t xlen, int16_t ylen, int16_t pitch) {
  b->format = format;
  b->bits = BitsOf(format);
  RenewBits(b);
  if (xlen <= 0) xlen = 256;
  if (ylen <= 0) {
    // Halves 480 until it is no more than xlen, stopping at 30: a width of 256 gives 240, 100
    // gives 60, 20 gives 30.
    ylen = 480;
    while (ylen > 30 && ylen > xlen) ylen = int16_t(ylen / 2);
  }
  // Uses the width after its own default was applied: 640 gives a pitch of 1024.
  if (pitch <= 0) pitch = Pow2AtLeast(xlen);
  b->addr = addr;
  b->xlen = xlen;
  b->ylen = ylen;
  b->pitch = pitch;
  // 0 marks a single-plane layout; GrBmSetPlanar sets 4 after this call.
  b->ratio = 0;
  GrBmVidFreeDo(b);
}

// The V and U planes' shared line length and U's offset after V.
void ChromaLines(int xlen, int ylen, int16_t* pitch2, int32_t* offset) {
  bool vga = g_gr.b.monitor == 2;
  bool narrow = vga || ylen <= 243;
  int32_t w = xlen / 4;
  // A quarter of the width, rounded up to a multiple of 32 and at least 32: xlen 500 gives 125,
  // then 128.
  int32_t slot = w <= 32 ? 32 : (w + 31) / 32 * 32;
  int32_t p2, off;
  // V and U share each line, V at its start and U `offset` bytes further on. Without VGA, 640 by
  // 480 has a slot of 160, so the line is 512 and U starts at 160; 640 by 240 is narrow, so U
  // starts at 256 in a line of 512.
  if (xlen == 256) {
    p2 = 256;
    off = narrow ? 128 : 64;
  } else if (narrow) {
    off = Pow2AtLeast(slot);
    p2 = 2 * off;
  } else {
    p2 = Pow2AtLeast(2 * slot);
    off = slot;
  }
  // Short VGA bitmaps get lines of at least 256 bytes: a width of 128 first yields 64 and 32,
  // which become 256 and 128.
  if (vga && ylen <= 243 && p2 < 256) {
    p2 = 256;
    off = 128;
  }
  *pitch2 = int16_t(p2);
  *offset = off;
}

// The record a field code of a bitmap addresses (the handle, or with bit
// 13 its attribute record), and the field of a pointer code it offers.
struct Field {
  GrBitmap* b = nullptr;
  GrBmAttr* a = nullptr;
  void* rec = nullptr;
  Le32* pointer = nullptr;  // C040h port, C044h screen, E030h font
};

// 8828h for a handle (or attribute record) that does not resolve,
// `beyond` for a field that does not lie inside its record.
StdStatus FieldOf(GrBm bm, uint16_t code, StdStatus beyond, Field* f) {
  if (StdStatus st = Handle(bm, &f->b); st < 0) return st;
  f->a = GrBmAttrOf(f->b);
  bool attr = code & 0x2000;
  // Only codes with bit 13 need the attribute record; the bitmap's own fields stay reachable
  // without it.
  if (attr && !f->a) return kGrErrBitmap;
  f->rec = attr ? static_cast<void*>(f->a) : static_cast<void*>(f->b);
  if (!GrFieldInside(code, attr ? kAtBytes : kBmBytes)) return beyond;
  // E030h has bit 13 set, so f->a was already tested above. Other pointer codes leave this null,
  // and GrBmSet and GrBmGet refuse them.
  f->pointer = code == 0xC040 ? &f->b->port : code == 0xC044 ? &f->b->screen : code == 0xE030 ? &f->a->font : nullptr;
  return kGrOk;
}

}  // namespace

GrBitmap* GrBmOf(GrBm bm) {
  GrBitmap* b = ObjRefAs<GrBitmap>(bm, kGrBmKind);
  // The tags and size are tested as well as the kind, so a record cleared by GrBmFreeDo is not
  // accepted.
  if (!b || b->tag[0] != kGrBmTag0 || b->tag[1] != kGrTag1 || b->size != kBmBytes) return nullptr;
  return b;
}

GrBmAttr* GrBmAttrOf(const GrBitmap* b) {
  GrBmAttr* a = b ? ObjRefAs<GrBmAttr>(b->attr, kGrAtKind) : nullptr;
  if (!a || a->tag[0] != kGrAtTag0 || a->tag[1] != kGrTag1 || a->size != kAtBytes) return nullptr;
  return a;
}

// The condition is the whole "or": with Check off even a dead handle gives 1. The operations here
// use Handle or FieldOf instead.
StdStatus GrBmCheck(GrBm bm) { return !GrCheckOn() || GrBmOf(bm) ? kGrOk : kGrErrBitmap; }

StdStatus GrBmCreate(GrBm* out) {
  return GrCall([out]() -> StdStatus {
    if (!out) return kGrErrArg;
    void* mem = nullptr;
    ObjRef bm = GrMemRef(kBmBytes, kGrBmKind, &mem);
    *out = bm;
    if (!bm) return kGrErrNoMem;
    GrBitmap* b = static_cast<GrBitmap*>(mem);
    b->tag[0] = kGrBmTag0;
    b->tag[1] = kGrTag1;
    b->size = kBmBytes;
    // Must be 0 before GrBmDefaults, which looks for an attribute record through it.
    b->attr = 0u;
    StdStatus st = GrBmDefaults(b);
    if (st >= 0) st = GrBmAttrCreate(b);
    if (st < 0) {
      GrBmFreeDo(bm, b);
      *out = 0;
      return st;
    }
    return kGrOk;
  });
}

StdStatus GrBmFree(GrBm bm) {
  return GrCall([bm]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return GrBmFreeDo(bm, b);
  });
}

StdStatus GrBmSetFormat(GrBm bm, uint16_t format, uint32_t addr, int16_t xlen, int16_t ylen, int16_t pitch) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    GrBmSetFormatDo(b, format, addr, xlen, ylen, pitch);
    return kGrOk;
  });
}

StdStatus GrBmSetPlanar(GrBm bm, uint16_t format, uint32_t yaddr, int16_t xlen, int16_t ylen, int16_t pitch,
                        uint32_t vaddr) {
  return GrCall([&]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    // Format 8 is passed so that bits becomes 8 and byte_pixel 1 whatever the planar format is;
    // the real format is stored afterwards.
    GrBmSetFormatDo(b, kGrFmt8, yaddr, xlen, ylen, pitch);
    b->ratio = 4;
    b->format = format;
    b->addr2 = vaddr;
    // Read back from the record because non-positive arguments were replaced by defaults.
    int x = b->xlen, y = b->ylen;
    // Rounded up so that a partial group of four still has a chroma sample: 243 lines give 61.
    b->len2x = b->len3x = int16_t((x + 3) / 4);
    b->len2y = b->len3y = int16_t((y + 3) / 4);
    int16_t pitch2 = 0;
    int32_t offset = 0;
    ChromaLines(x, y, &pitch2, &offset);
    b->addr3 = vaddr + uint32_t(offset);
    b->pitch2 = b->pitch3 = pitch2;
    StdStatus st = GrBmVidFreeDo(b);
    return st < 0 ? st : kGrOk;
  });
}

StdStatus GrBmSet(GrBm bm, uint16_t code, int32_t value) {
  return GrCall([&]() -> StdStatus {
    Field f;
    // Word codes store only the low 16 bits of value.
    if (StdStatus st = FieldOf(bm, code, kGrErrOffset, &f); st < 0) return st;
    switch (code >> 14) {
      case 0:
        return kGrErrCode;
      case 3:
        // Returns before the release at the end, which would free the port or screen just stored.
        if (!f.pointer) return kGrErrCode;
        *f.pointer = uint32_t(value);
        return kGrOk;
    }
    GrBitmap* b = f.b;
    int16_t w = int16_t(value);
    int16_t rop_code = 0;
    // Tested before anything is written, so an unknown raster operation leaves both rop2 and
    // rop_code as they were.
    if (code == 0x6016 && !GrRopCode(w, &rop_code)) return kGrErrCode;
    StdStatus st = kGrOk;
    // The table is allocated and grown before the new ClutCnt is stored, so a failure here leaves
    // the field without the requested count.
    if (code == 0x404C) {
      if (b->clut_cnt == 0 && !GrBmClutOf(b, nullptr) && (st = GrBmClutAlloc(b)) < 0) return st;
      if ((st = GrBmClutGrow(b, uint16_t(w))) < 0) return st;
    }
    // The pointer must match the size class: w for a word, value for a 32-bit field.
    st = (code >> 14) == 1 ? GrFieldAccess(f.rec, code, &w, 1) : GrFieldAccess(f.rec, code, &value, 1);
    if (st < 0) return st;
    if (code == 0x400A) {
      b->bits = BitsOf(b->format);
      RenewBits(b);
    } else if (code == 0x4016) {
      // Writing bits replaces the whole format, flags included: 1109h becomes 8 when bits is set
      // to 8.
      b->format = uint16_t(b->bits);
      RenewBits(b);
    } else if (code == 0x6016) {
      f.a->rop_code = rop_code;
    }
    // Attribute changes leave the port and screen alone; a change to the bitmap record drops them.
    if (f.rec == b) {
      StdStatus vf = GrBmVidFreeDo(b);
      if (vf < 0) return vf;
    }
    return st;
  });
}

StdStatus GrBmGet(GrBm bm, uint16_t code, void* out) {
  return GrCall([&]() -> StdStatus {
    Field f;
    // The two refusal codes are the reverse of GrBmSet's: 881Fh for a field beyond the record,
    // 881Eh for a byte code or an unknown pointer code.
    if (StdStatus st = FieldOf(bm, code, kGrErrCode, &f); st < 0) return st;
    switch (code >> 14) {
      case 0:
        return kGrErrOffset;
      case 3:
        if (!f.pointer) return kGrErrOffset;
        *static_cast<uint32_t*>(out) = *f.pointer;
        return kGrOk;
    }
    // Reading ClutCnt creates a missing colour table first, so this read can allocate memory and
    // fail.
    if (code == 0x404C && !GrBmClutOf(f.b, nullptr)) {
      StdStatus st = GrBmClutAlloc(f.b);
      if (st < 0) return st;
    }
    return GrFieldAccess(f.rec, code, out, 0);
  });
}

StdStatus GrBmVidFreeDo(GrBitmap* b) {
  StdStatus first = kGrOk;
  auto keep = [&first](StdStatus st) {
    if (st < 0 && first >= 0) first = st;
  };
  if (b->port != 0) {
    uint32_t shown = 0;
    // The screen on display must not be freed, so the bitmap swaps its pair with the one in the
    // board record. The code below then frees the pair it received, and the shown pair stays alive
    // in the board record.
    if (VidGet(0, 0xC801, &shown) >= 0 && shown != 0 && shown == b->screen) {
      uint32_t port = b->port, screen = b->screen;
      b->port = g_gr.b.shown_port;
      b->screen = g_gr.b.shown_screen;
      g_gr.b.shown_port = port;
      g_gr.b.shown_screen = screen;
    }
  }
  // The screen goes before its port. Each field is cleared even when the free fails, so a repeated
  // call finds nothing to release and returns 1.
  if (b->screen != 0) {
    keep(VidScrFree(b->screen));
    b->screen = 0u;
  }
  if (b->port != 0) {
    keep(VidPortFree(b->port));
    b->port = 0u;
  }
  return first;
}

StdStatus GrBmVidFree(GrBm bm) {
  return GrCall([bm]() -> StdStatus {
    GrBitmap* b = nullptr;
    if (StdStatus st = Handle(bm, &b); st < 0) return st;
    return GrBmVidFreeDo(b);
  });
}
