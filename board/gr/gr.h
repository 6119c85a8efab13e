// The graphics library (Gr): its core (start-up and shut-down, the global
// and per-board records and their field codes, board switching, the call
// bracket, the fatal-error report, memory and output), bitmaps with their
// drawing attributes, colour tables and colours, and the debug prints.
//
// Field codes. Bits 15-14 the size class (00 a byte, 01 a 16-bit word, 10
// a 32-bit value, 11 a pointer handled by each record's own rule), bit 13
// the second record of a pair (the board record instead of the global one;
// the attribute record instead of the bitmap), bits 7-0 the byte offset.
// Fields that the records give as far pointers to host objects hold
// references (board/vid/obj_ref.h); a bitmap handle (GrBm) is such a
// reference too, and the pointer codes give the objects back.
//
// Every public operation runs inside GrEnter/GrLeave, tests its handles,
// passes a negative status to GrFatal and returns the status; 1 is success.
// Memory safety does not depend on Check: a field access beyond its record,
// a handle that does not resolve and a table index beyond the table are
// refused with the codes below whether Check is on or off.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/vid/vid.h"
#include "platform/machine/le.h"
#include "qvf/std_status.h"

using GrBm = uint32_t;

constexpr const char* kGrName = "Graphics";
constexpr const char* kGrVersion = "2.20.14";
constexpr const char* kGrDate = "11/19/91";

// Status words.
constexpr StdStatus kGrOk = 1;
constexpr StdStatus kGrErrMissing = StdStat(0x8800);
constexpr StdStatus kGrErrArg = StdStat(0x8801);      // null out-pointer, board number, negative count
constexpr StdStatus kGrErrName = StdStat(0x8802);     // a code outside a name table
constexpr StdStatus kGrErrNoMem = StdStat(0x8817);
constexpr StdStatus kGrErrOffset = StdStat(0x881E);
constexpr StdStatus kGrErrCode = StdStat(0x881F);
constexpr StdStatus kGrErrBitmap = StdStat(0x8828);
constexpr StdStatus kGrErrFormat = StdStat(0x8829);
constexpr StdStatus kGrErrSpace = StdStat(0x882C);
constexpr StdStatus kGrWarnVersion = StdStat(0xC815);
constexpr StdStatus kGrWarnTwice = StdStat(0xC816);
constexpr StdStatus kGrErrNoInit = StdStat(0xE814);

// Colour spaces.
constexpr int kGrRgb = 1, kGrYvu = 2, kGrYiq = 4;

// GrGlobals: the global record (56 bytes).
//   OFFSET SIZE DESCRIPTION                                  CODE
//   8      2    Check: validate handles, indexes, offsets    4008h
//   10     2    Clip: clip coordinates to the bitmap          400Ah
//   12     2    FatalWait: wait for a key after a fatal error 400Ch
//   16     2    current board                                 4010h
//   18     2    number of boards                              4012h
//   20     4    the library's version text (reference)
//   26     2    no-section flag (0: every call holds the executive's
//               global static section)                        401Ah
//   44     4    the board save table (reference): one reference a
//               board, to a 380-byte save area
//   Offsets 0-7, 14, 24-25, 28-43 and 48-55 are not used.
struct GrGlobals {
  uint8_t unused0[8];
  Le16s check;
  Le16s clip;
  Le16s fatal_wait;
  uint8_t unused14[2];
  Le16s board;
  Le16s boards;
  Le32 version;
  uint8_t unused24[2];
  Le16s no_section;
  uint8_t unused28[16];
  Le32 save_table;
  uint8_t unused48[8];
};
static_assert(sizeof(GrGlobals) == 56);
static_assert(offsetof(GrGlobals, check) == 8 && offsetof(GrGlobals, board) == 16 &&
              offsetof(GrGlobals, version) == 20 && offsetof(GrGlobals, no_section) == 26 &&
              offsetof(GrGlobals, save_table) == 44);

// GrBoardState: the record of the current board (380 bytes).
//   OFFSET SIZE DESCRIPTION                                   CODE
//   8      16   starts of the Func, Cmd, Font, Work buffers    A008h-A014h
//   24     16   their sizes                                    A018h-A024h
//   40     16   last addresses of the Cmd, Func, Font, Work buffers
//   56     16   current positions of the Func, Cmd, Font, Work buffers
//   120    4    time-out of the display-processor waits (ms)   A078h
//   126    2    VRAM information 4002h
//   128    8    MramCnt, its element size, DramCnt, its element size
//   136    4    total board memory                             A088h
//   140    4    board memory available
//   144    4    Vid value 8409h
//   148    4    available - 1 (the top of board memory)
//   152    2    ClutCnt
//   154    2    ChipSpeed
//   156    2    display: Vid 440Bh, the key mode               609Ch
//   158    2    video state: Vid 440Ah, the display mode       609Eh
//   160    4    ExtDigi, ExtVga
//   164    2    Vid value 4401h                                60A4h
//   166    2    VRAM information 4000h
//   168    2    colour space (2, YVU)
//   170    2    monitor: Vid 440Eh (1 NTSC, 2 VGA, 3 PAL)
//   172    8    largest display x, y; largest digitising x, y
//   180    8    screen and port shown for the library (Vid handles)
//   228    4    raster-operation code table (reference), 17 words
//   232    2    entries in it
//   256    28   kernel function records (references)
//   292, 304, 312  handles of "vcopy", "vrect", "vscale"
//   372    4    size of the host window onto board memory
//   376    4    V1, V2
struct GrBoardState {
  uint8_t unused0[8];
  Le32 func_start, cmd_start, font_start, work_start;
  Le32 func_size, cmd_size, font_size, work_size;
  Le32 cmd_end, func_end, font_end, work_end;
  Le32 func_cur, cmd_cur, font_cur, work_cur;
  uint8_t unused72[48];
  Le32 timeout;
  uint8_t unused124[2];
  Le16s vram_variant;
  Le16s mram_cnt, mram_elem, dram_cnt, dram_elem;
  Le32 vram_total;
  Le32 vram_avail;
  Le32 vid_8409;
  Le32 vram_top;
  Le16s clut_cnt;
  Le16s chip_speed;
  Le16s display;
  Le16s video_state;
  Le16s ext_digi, ext_vga;
  Le16s vid_4401;
  Le16s vram_irq;
  Le16s color_space;
  Le16s monitor;
  Le16s max_res_x, max_res_y, max_digi_x, max_digi_y;
  Le32 shown_screen, shown_port;
  uint8_t unused188[40];
  Le32 rop_table;
  Le16s rop_count;
  uint8_t unused234[22];
  Le32 kernel[7];
  uint8_t unused284[8];
  Le32 vcopy;
  uint8_t unused296[8];
  Le32 vrect;
  uint8_t unused308[4];
  Le32 vscale;
  uint8_t unused316[56];
  Le32 window_size;
  Le16s v1, v2;
};
static_assert(sizeof(GrBoardState) == 380);
static_assert(offsetof(GrBoardState, func_start) == 8 && offsetof(GrBoardState, cmd_end) == 40 &&
              offsetof(GrBoardState, func_cur) == 56 && offsetof(GrBoardState, timeout) == 120 &&
              offsetof(GrBoardState, vram_variant) == 126 && offsetof(GrBoardState, vram_total) == 136 &&
              offsetof(GrBoardState, clut_cnt) == 152 && offsetof(GrBoardState, video_state) == 158 &&
              offsetof(GrBoardState, vid_4401) == 164 && offsetof(GrBoardState, monitor) == 170 &&
              offsetof(GrBoardState, shown_screen) == 180 && offsetof(GrBoardState, rop_table) == 228 &&
              offsetof(GrBoardState, kernel) == 256 && offsetof(GrBoardState, vcopy) == 292 &&
              offsetof(GrBoardState, vrect) == 304 && offsetof(GrBoardState, vscale) == 312 &&
              offsetof(GrBoardState, window_size) == 372 && offsetof(GrBoardState, v1) == 376);

// GrBitmap: the bitmap handle (92 bytes; tag words 424Dh, 4752h).
//   OFFSET SIZE DESCRIPTION
//   4      2    92
//   8      2    memory type: 0 board ("VRAM"), 1 host ("HOST"), 2 EMS
//   10     2    format: low byte 8, 9, 16 or 32; high byte flags
//   12     4    Addr      16  XLen   18  YLen   20  Pitch   22  Bits
//   24     4    Addr2     28  Len2 (x, y)       32  Pitch2
//   36     4    Addr3     40  Len3 (x, y)       44  Pitch3
//   48     2    byte-pixel flag (0 for 16 bits)  50  Ratio (0, or 4)
//   52     4    the attribute record (reference)
//   60     4    BorderColor (YVU)
//   64     4    Vid port (handle)  68  Vid screen (handle)
//   72     4    colour table (reference)  76  ClutCnt
//   80     4    VidMode   84  Underscan  86  Digi  88  HInterp
struct GrBitmap {
  Le16 tag[2];
  Le16 size;
  uint8_t unused6[2];
  Le16s mem_type;
  Le16 format;
  Le32 addr;
  Le16s xlen, ylen, pitch, bits;
  Le32 addr2;
  Le16s len2x, len2y, pitch2;
  uint8_t unused34[2];
  Le32 addr3;
  Le16s len3x, len3y, pitch3;
  uint8_t unused46[2];
  Le16s byte_pixel;
  Le16s ratio;
  Le32 attr;
  uint8_t unused56[4];
  Le32 border;
  Le32 port;
  Le32 screen;
  Le32 clut;
  Le16 clut_cnt;
  uint8_t unused78[2];
  Le32 vid_mode;
  Le16s underscan, digi, hinterp;
  uint8_t unused90[2];
};
static_assert(sizeof(GrBitmap) == 92);
static_assert(offsetof(GrBitmap, format) == 10 && offsetof(GrBitmap, bits) == 22 && offsetof(GrBitmap, addr2) == 24 &&
              offsetof(GrBitmap, pitch2) == 32 && offsetof(GrBitmap, addr3) == 36 &&
              offsetof(GrBitmap, byte_pixel) == 48 && offsetof(GrBitmap, attr) == 52 &&
              offsetof(GrBitmap, border) == 60 && offsetof(GrBitmap, port) == 64 && offsetof(GrBitmap, clut) == 72 &&
              offsetof(GrBitmap, clut_cnt) == 76 && offsetof(GrBitmap, vid_mode) == 80 &&
              offsetof(GrBitmap, hinterp) == 88);

// GrBmAttr: the drawing-attribute record (120 bytes; tag words 4154h,
// 4752h).
//   8 DrawOutline  10 DrawLsb (0 None, 1 Video, 2 Clut)  16 DrawPlane (1 Y,
//   2 V, 4 U)  18 raster-operation code  20 RopType (1 SrcColor, 2 DestSrc)
//   22 Rop2  24 CopyKey  26 CopyFilter  28 CopyKeyColor (4)  36 TextBg
//   38 TextGap  40 TextBgColor (4)  48 font (reference)  52 a 32-bit word
//   56 DrawColor: 16 pixel values
struct GrBmAttr {
  Le16 tag[2];
  Le16 size;
  uint8_t unused6[2];
  Le16s draw_outline;
  Le16s draw_lsb;
  uint8_t unused12[4];
  Le16s draw_plane;
  Le16s rop_code;
  Le16s rop_type;
  Le16s rop2;
  Le16s copy_key;
  Le16s copy_filter;
  Le32 copy_key_color;
  uint8_t unused32[4];
  Le16s text_bg;
  Le16s text_gap;
  Le32 text_bg_color;
  uint8_t unused44[4];
  Le32 font;
  Le32 word52;
  Le32 draw_color[16];
};
static_assert(sizeof(GrBmAttr) == 120);
static_assert(offsetof(GrBmAttr, draw_plane) == 16 && offsetof(GrBmAttr, rop2) == 22 &&
              offsetof(GrBmAttr, copy_key_color) == 28 && offsetof(GrBmAttr, text_bg) == 36 &&
              offsetof(GrBmAttr, text_bg_color) == 40 && offsetof(GrBmAttr, font) == 48 &&
              offsetof(GrBmAttr, draw_color) == 56);

constexpr uint16_t kGrTag1 = 0x4752;  // "GR"
constexpr uint16_t kGrBmTag0 = 0x424D, kGrAtTag0 = 0x4154;
// Formats.
constexpr uint16_t kGrFmt8 = 8, kGrFmt16 = 16, kGrFmt32 = 32, kGrFmt9 = 0x0109, kGrFmt9Y = 0x1109, kGrFmt9U = 0x4109;
// GrBmSetClut codes.
constexpr uint16_t kGrClutEntry = 0xC048, kGrDrawColor = 0xA038;

// --- Core -----------------------------------------------------------------

// Starts the library: 1, C815h (another version text), C816h (a second
// call), or the status of the board start.
StdStatus GrInit(const char* version);
// 1, E814h without GrInit, or the failure of the Vid reset.
StdStatus GrExit();
StdStatus GrSet(uint16_t code, int32_t value);
// `out` is an int16_t for a word code and an int32_t for a dword code.
StdStatus GrGet(uint16_t code, void* out);
StdStatus GrSetBoard(int n);
// 1 when the driver's frame count is at least n, else 0.
StdStatus GrFrameCountCheck(int n);
void GrEnter();
StdStatus GrLeave(StdStatus result);
// Logs `status`; a fatal one with FatalWait on writes the FATAL ERROR text
// to DOS handle 2 and reads a byte from handle 0. Returns `status`.
StdStatus GrFatal(StdStatus status);
StdStatus GrMemAlloc(uint16_t size, void** out);
StdStatus GrMemFree(void* p);
StdStatus GrErrPuts(const char* text);
StdStatus GrMsgPuts(const char* text);
StdStatus GrMsgLine(const char* text);

// The library's records (its own files and the tests read them).
GrGlobals* GrG();
GrBoardState* GrB();

// --- Bitmaps ----------------------------------------------------------------

StdStatus GrBmCreate(GrBm* out);
StdStatus GrBmFree(GrBm bm);
StdStatus GrBmSetFormat(GrBm bm, uint16_t format, uint32_t addr, int16_t xlen, int16_t ylen, int16_t pitch);
StdStatus GrBmSetPlanar(GrBm bm, uint16_t format, uint32_t yaddr, int16_t xlen, int16_t ylen, int16_t pitch,
                        uint32_t vaddr);
StdStatus GrBmSet(GrBm bm, uint16_t code, int32_t value);
// `out`: int16_t (word), int32_t (dword), uint32_t (pointer codes).
StdStatus GrBmGet(GrBm bm, uint16_t code, void* out);
StdStatus GrBmSetClut(GrBm bm, uint16_t code, int index, uint32_t value);
StdStatus GrBmGetClut(GrBm bm, uint16_t code, int index, uint32_t* out);
StdStatus GrBmSetClutColor(GrBm bm, uint16_t code, int index, int space, int16_t c1, int16_t c2, int16_t c3);
StdStatus GrBmGetClutColor(GrBm bm, uint16_t code, int index, int space, int16_t* c1, int16_t* c2, int16_t* c3);
StdStatus GrBmSetClutRgb(GrBm bm, uint16_t code, int index, int16_t r, int16_t g, int16_t b);
StdStatus GrBmGetClutRgb(GrBm bm, uint16_t code, int index, int16_t* r, int16_t* g, int16_t* b);
// 1 for a valid handle or when Check is off, else 8828h.
StdStatus GrBmCheck(GrBm bm);
StdStatus GrColorToYvu(int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* yvu);
StdStatus GrColorFromYvu(uint32_t yvu, int space, int16_t* c1, int16_t* c2, int16_t* c3);
StdStatus GrBmColorToPix(GrBm bm, int space, int16_t c1, int16_t c2, int16_t c3, uint32_t* pix);
StdStatus GrBmPixToColor(GrBm bm, uint32_t pix, int space, int16_t* c1, int16_t* c2, int16_t* c3);
// Frees the bitmap's Vid screen and port; a bitmap whose screen is shown
// first trades them for the objects kept in the board record.
StdStatus GrBmVidFree(GrBm bm);

// The records behind a handle (null when it does not resolve).
GrBitmap* GrBmOf(GrBm bm);
GrBmAttr* GrBmAttrOf(const GrBitmap* b);
// The colour table of a bitmap and the entries it holds (null, 0 without).
uint32_t* GrBmClutOf(const GrBitmap* b, int* capacity);

// --- Prints -----------------------------------------------------------------

// Level: bits 0-11 the detail, bit 12 (1000h) adds handles. Lines go out
// through GrMsgLine.
StdStatus GrPrint(int level);
StdStatus GrPrintAll(int level);
StdStatus GrBmPrint(GrBm bm, int level);
StdStatus GrBmPrintFormat(GrBm bm, int level);
StdStatus GrBmPrintVid(GrBm bm, int level);
StdStatus GrBmPrintDraw(GrBm bm, int level);
StdStatus GrBmPrintPix(GrBm bm, uint32_t pix, int level);
// Names: "RGB", "YVU", "YIQ" or "??"; the code of a name (0 unknown).
StdStatus GrColorSpaceName(int code, const char** out);
StdStatus GrColorSpaceCode(const char* name, int16_t* out);
// The raster-operation names (Rop2 0-16) and raster types (1, 2): 1,
// 8801h for a null buffer, 8802h for a code outside the table.
StdStatus GrRop2Name(int code, const char** out);
StdStatus GrRopTypeName(int code, const char** out);

// Forgets the library's state (tests that run several programs' worth).
void GrResetForTest();
