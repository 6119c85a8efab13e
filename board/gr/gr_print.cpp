// Debug prints of the Gr library's state and of bitmaps, line by line
// through GrMsgLine, and the name tables they use.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/gr/gr_internal.h"

namespace {

// A print level holds the detail in its low 12 bits and the address switch in bit 12: 100Ah means
// detail 10 with addresses. Comparing the unmasked level would make the switch look like high
// detail.
constexpr int kDetailMask = 0xFFF;
constexpr int kAddresses = 0x1000;

// The attribute lets the compiler check the arguments against the format, which is why 32-bit
// values are cast to unsigned long for %lx.
void Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 255 characters is cut off, and the buffer stays terminated.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  GrMsgLine(buf);
}

const char* Name(const char* const* names, int count, int code) {
  return code >= 0 && code < count && names[code] ? names[code] : "??";
}

const char* MonitorName(int m) {
  static const char* const kNames[] = {nullptr, "NTSC", "VGA", "PAL"};
  return Name(kNames, 4, m);
}
const char* StateName(int s) {
  static const char* const kNames[] = {"(Default)", "Slow", "Fast", "Digi", "Locked", "Hires-Digi"};
  return Name(kNames, 6, s);
}
const char* DisplayName(int d) {
  static const char* const kNames[] = {"(Default)", "ZNV", "VGA", nullptr, "Key"};
  return Name(kNames, 5, d);
}
const char* MemoryName(int t) {
  static const char* const kNames[] = {"VRAM", "HOST", "EMS"};
  return Name(kNames, 3, t);
}
const char* LsbName(int l) {
  static const char* const kNames[] = {"None", "Video", "Clut"};
  return Name(kNames, 3, l);
}
const char* SpaceName(int code) {
  const char* n = "??";
  GrColorSpaceName(code, &n);
  return n;
}

// The size appears in decimal and in hex: 4000h prints as 16384 (0x4000). It is shown signed, so a
// size of 80000000h or more comes out negative in decimal.
void BufferLine(const char* head, uint32_t start, uint32_t size, uint32_t end) {
  Line("%s Buff: Start v%6lx; Size %5ld (%#5lx); End v%6lx;", head, (unsigned long)start, (long)int32_t(size),
       (unsigned long)size, (unsigned long)end);
}

// "Y", "V", "U" for DrawPlane bits 1, 2, 4, and "**" for none or others.
std::string PlaneText(int plane) {
  std::string t;
  if (plane & 1) t += "Y";
  if (plane & 2) t += "V";
  if (plane & 4) t += "U";
  // The marker is added to the letters rather than replacing them: 3 gives "YV", 9 gives "Y**",
  // and 0 or 8 gives "**".
  if ((plane & 7) == 0 || (plane & ~7)) t += "**";
  return t;
}

}  // namespace

StdStatus GrColorSpaceName(int code, const char** out) {
  *out = code == kGrRgb ? "RGB" : code == kGrYvu ? "YVU" : code == kGrYiq ? "YIQ" : "??";
  return kGrOk;
}

// Matches by leading capital letters alone, so "R" is enough for RGB. "YI" has to be tested before
// plain "Y", or YIQ would be taken for YVU. Null, empty, lower-case or unknown names give 0 with
// kGrOk, so callers must look at the value and not the status.
StdStatus GrColorSpaceCode(const char* name, int16_t* out) {
  if (!name || name[0] == 0)
    *out = 0;
  else if (name[0] == 'R')
    *out = kGrRgb;
  else if (name[0] == 'Y' && name[1] == 'I')
    *out = kGrYiq;
  else if (name[0] == 'Y')
    *out = kGrYvu;
  else
    *out = 0;
  return kGrOk;
}

// The names cover codes 0 to 16, the same 17 values as the raster-operation table in gr_mc.cpp;
// the two must grow together. An unknown code leaves *out as it was, which GrBmPrintDraw relies
// on.
StdStatus GrRop2Name(int code, const char** out) {
  static const char* const kNames[] = {"None", "A",    "B",     "Not",   "Neg",      "Inc",      "Dec",
                                       "And",  "Or",   "Xor",   "Plus",  "Plus1",    "Plus2",    "NotAAndB",
                                       "AAndNotB", "Minus", "BMinusA"};
  if (!out) return kGrErrArg;
  if (code < 0 || code > 16) return kGrErrName;
  *out = kNames[code];
  return kGrOk;
}

StdStatus GrRopTypeName(int code, const char** out) {
  if (!out) return kGrErrArg;
  if (code != 1 && code != 2) return kGrErrName;
  *out = code == 1 ? "SrcColor" : "DestSrc";
  return kGrOk;
}

// Reads the records as they stand, without querying the Vid library or entering the bracket. Any
// level prints the version, options and buffers; detail above 4 adds the memory and video fields.
StdStatus GrPrint(int level) {
  int detail = level & kDetailMask;
  const GrGlobals& g = g_gr.g;
  const GrBoardState& b = g_gr.b;
  Line("GrPrint: %s %s %s;", kGrName, kGrVersion, kGrDate);
  Line(" Options: Check %d, Clip %d; FatalWait %d;", int(g.check), int(g.clip), int(g.fatal_wait));
  // Left out in the plain case of a single board numbered 0.
  if (g.board != 0 || g.boards > 1) Line(" Boards: Curr %d, Num %d;", int(g.board), int(g.boards));
  if (detail > 4) {
    Line("  Vram:  Total %#lx, Avail %#lx;", (unsigned long)b.vram_total, (unsigned long)b.vram_avail);
    Line("  Video: Color %s (%d); Monitor %s (%d); ExtDigi %d; ExtVga %d;", SpaceName(b.color_space),
         int(b.color_space), MonitorName(b.monitor), int(b.monitor), int(b.ext_digi), int(b.ext_vga));
    Line("  Video: State %s (%d); Display %s (%d);", StateName(b.video_state), int(b.video_state),
         DisplayName(b.display), int(b.display));
    Line("  Video: Max Res %d %d; Max Digi %d %d;", int(b.max_res_x), int(b.max_res_y), int(b.max_digi_x),
         int(b.max_digi_y));
    Line("  Video: ChipSpeed %d, ClutCnt %d; V1 %d, V2 %d;", int(b.chip_speed), int(b.clut_cnt), int(b.v1),
         int(b.v2));
    Line("  Chip:  MramCnt %d, ElemSize %d; DramCnt %d, ElemSize %d;", int(b.mram_cnt), int(b.mram_elem),
         int(b.dram_cnt), int(b.dram_elem));
  }
  BufferLine(" Func ", b.func_start, b.func_size, b.func_end);
  BufferLine("  Font", b.font_start, b.font_size, b.font_end);
  BufferLine("  Work", b.work_start, b.work_size, b.work_end);
  BufferLine("  Cmd ", b.cmd_start, b.cmd_size, b.cmd_end);
  if (level & kAddresses)
    Line("   Curr: Func v%6lx; Font v%6lx; Work v%6lx; DL v%6lx;", (unsigned long)b.func_start,
         (unsigned long)b.font_start, (unsigned long)b.work_start, (unsigned long)b.cmd_start);
  return kGrOk;
}

// Prints what GrPrint does for the same level and returns kGrOk whatever its status.
StdStatus GrPrintAll(int level) {
  GrPrint(level);
  return kGrOk;
}

// The handle is checked once up front, and the statuses of the partial prints are then ignored.
// Detail 4 or less gives the format lines alone; from 5 on the Vid and drawing parts follow. The
// full level is passed down because those parts apply their own thresholds and address switch.
StdStatus GrBmPrint(GrBm bm, int level) {
  const GrBitmap* b = GrBmOf(bm);
  if (!b) {
    GrMsgLine("GrBmPrint: Invalid bitmap handle");
    return kGrErrBitmap;
  }
  int detail = level & kDetailMask;
  GrBmPrintFormat(bm, level);
  if (detail > 4) GrBmPrintVid(bm, level);
  if (level & kAddresses) Line("  (hBm x%lx; pBm x%lx)", (unsigned long)bm, (unsigned long)bm);
  if (detail > 4) GrBmPrintDraw(bm, level);
  return kGrOk;
}

StdStatus GrBmPrintFormat(GrBm bm, int) {
  const GrBitmap* b = GrBmOf(bm);
  if (!b) {
    GrMsgLine("GrBmPrintFormat: Invalid bitmap handle");
    return kGrErrBitmap;
  }
  // The low byte is the format number and bits 15-12 the flag, so 1009h prints as 9Y and 4009h as
  // 9U. Other flag values print no letter.
  int flag = (b->format >> 12) & 0xF;
  Line("Bm Fmt %d%s; %s Addr %#lx; X,YLen %d %d; Pitch %d; Bits %d;", int(b->format & 0xFF),
       flag == 1 ? "Y" : flag == 4 ? "U" : "", MemoryName(b->mem_type), (unsigned long)b->addr, int(b->xlen),
       int(b->ylen), int(b->pitch), int(b->bits));
  // A ratio above 0 brings out the second and third address. The third one's size and pitch get a
  // line of their own when they differ from the second's.
  if (b->ratio > 0) {
    Line(" Addr2 %#lx; Len2 %d %d; Pitch2 %d; Addr3 %#lx; Ratio %d;", (unsigned long)b->addr2, int(b->len2x),
         int(b->len2y), int(b->pitch2), (unsigned long)b->addr3, int(b->ratio));
    if (b->len3x != b->len2x || b->len3y != b->len2y || b->pitch3 != b->pitch2)
      Line(" Addr3 %#lx; Len3 %d %d; Pitch3 %d;", (unsigned long)b->addr3, int(b->len3x), int(b->len3y),
           int(b->pitch3));
  }
  return kGrOk;
}

StdStatus GrBmPrintVid(GrBm bm, int level) {
  const GrBitmap* b = GrBmOf(bm);
  if (!b) {
    GrMsgLine("GrBmPrintVid: Invalid bitmap handle");
    return kGrErrBitmap;
  }
  Line("BmVid: BorderColor %#lx; ClutCnt %d; DisplayGen %s;", (unsigned long)b->border, int(b->clut_cnt),
       b->screen != 0 ? "Ready" : "Not Set");
  Line("  VidMode: Underscan %d, HInterp %d, Digi %d; (%#lx)", int(b->underscan), int(b->hinterp), int(b->digi),
       (unsigned long)b->vid_mode);
  int capacity = 0;
  // Looks the table up without creating one, so printing leaves a bitmap that has no table
  // unchanged.
  const uint32_t* t = GrBmClutOf(b, &capacity);
  if ((level & kDetailMask) > 4 && t) {
    // The smaller of the count and the room is used, so a clut_cnt larger than the block cannot
    // lead to a read past its end.
    int n = int(b->clut_cnt) < capacity ? int(b->clut_cnt) : capacity;
    // Eight entries go on a line: 16 entries make two lines, 20 make three with four on the last.
    for (int k = 0; k < n; k += 8) {
      std::string line;
      for (int i = k; i < n && i < k + 8; ++i) {
        // A 32-bit entry needs at most a space, eight hex digits and the terminator, 10 bytes in
        // all.
        char e[16];
        std::snprintf(e, sizeof e, " %6lx", (unsigned long)t[i]);
        line += e;
      }
      GrMsgLine((" " + line).c_str());
    }
  }
  return kGrOk;
}

StdStatus GrBmPrintDraw(GrBm bm, int level) {
  const GrBitmap* b = GrBmOf(bm);
  const GrBmAttr* a = GrBmAttrOf(b);
  if (!a) {
    GrMsgLine("Invalid bitmap handle");
    return kGrErrBitmap;
  }
  int detail = level & kDetailMask;
  const char* lsb = LsbName(a->draw_lsb);
  Line("Bm DrawColor %#lx %#lx; DrawOutline %d; DrawPlane %s; DrawLsb %s;", (unsigned long)a->draw_color[0],
       (unsigned long)a->draw_color[1], int(a->draw_outline), PlaneText(a->draw_plane).c_str(), lsb);
  bool differ = false;
  // Colours 0 and 1 are already printed, so the others are compared with colour 1. Colours 8 to 15
  // count here too, although the extra line stops at 7; a difference among them can therefore
  // bring out a line of equal values.
  for (int k = 2; k < 16; ++k) differ |= a->draw_color[k] != a->draw_color[1];
  if (differ) {
    unsigned long c[7];
    for (int k = 0; k < 7; ++k) c[k] = a->draw_color[k + 1];
    Line(" Bm DrawColor 1 - 7: %#lx %#lx %#lx %#lx %#lx %#lx %#lx;", c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  }
  // These defaults stay in place when the name functions reject a code, since they then leave the
  // output untouched.
  const char* rop = "??";
  const char* type = "??";
  GrRop2Name(a->rop2, &rop);
  GrRopTypeName(a->rop_type, &type);
  Line(" Rop2 %s (%d); RopType %s (%d);", rop, int(a->rop2), type, int(a->rop_type));
  // Above detail 9 each pixel value is also decoded into colour components, on lines placed right
  // after the one that shows it.
  if (detail > 9) GrBmPrintPix(bm, a->draw_color[0], level);
  // GrBmPrint comes here with detail 5 or more, so this test matters to direct callers: detail 0
  // ends after the Rop2 line, apart from the addresses.
  if (detail > 0) {
    Line(" CopyKey %d; CopyKeyColor %#lx; CopyFilter %d;", int(a->copy_key), (unsigned long)a->copy_key_color,
         int(a->copy_filter));
    if (detail > 9) GrBmPrintPix(bm, a->copy_key_color, level);
    Line(" TextGap %d; TextBg %d; TextBgColor %#lx;", int(a->text_gap), int(a->text_bg),
         (unsigned long)a->text_bg_color);
    if (detail > 9) GrBmPrintPix(bm, a->text_bg_color, level);
  }
  if (level & kAddresses)
    Line("  (hBm %#lx; pAt %#lx; pFont %#lx)", (unsigned long)bm, (unsigned long)b->attr, (unsigned long)a->font);
  return kGrOk;
}

// Decodes the pixel value twice, as RGB and in the current board's colour space. Both must succeed
// before anything is printed, so an unknown color_space gives an error and no line. It enters the
// bracket itself, which the other bitmap prints do not.
StdStatus GrBmPrintPix(GrBm bm, uint32_t pix, int level) {
  return GrCall([&]() -> StdStatus {
    const GrBitmap* b = GrBmOf(bm);
    if (!b) return kGrErrBitmap;
    int16_t rgb[3] = {}, own[3] = {};
    int space = g_gr.b.color_space;
    StdStatus st = GrBmPixToColorDo(b, pix, kGrRgb, &rgb[0], &rgb[1], &rgb[2]);
    if (st >= 0) st = GrBmPixToColorDo(b, pix, space, &own[0], &own[1], &own[2]);
    if (st < 0) return st;
    std::string name = SpaceName(space);
    // The cast keeps a negative char from reaching toupper, which accepts unsigned char values or
    // EOF.
    for (char& c : name) c = char(std::toupper(uint8_t(c)));
    Line("Pix %#8lx: RGB %3d %3d %3d; %s %3d %3d %3d;", (unsigned long)pix, rgb[0], rgb[1], rgb[2], name.c_str(),
         own[0], own[1], own[2]);
    // The same components in hex. They are signed 16-bit values widened to unsigned, so -1 would
    // show as 0xffffffff.
    if ((level & kDetailMask) > 4)
      Line("          (RGB %#2x %#2x %#2x; %s %#2x %#2x %#2x;)", unsigned(rgb[0]), unsigned(rgb[1]),
           unsigned(rgb[2]), name.c_str(), unsigned(own[0]), unsigned(own[1]), unsigned(own[2]));
    return kGrOk;
  });
}
