// The screen-save store: the screen under every window is saved before the
// window is drawn and put back when it goes. An image is cut into
// horizontal bands that each fit a 16 KB page; the pages go to one of four
// back ends, tried in a fixed order: expanded memory, DOS memory, the swap
// file, or no copy at all (repaint only). A save is known by its handle,
// an index into a table of 24 entries.
//
// Which back ends a program carries is its own choice (MnSetSaveBackEnds):
// the editor carries EMS and repaint only, the shell and the
// file-preparation utility all four. The options word then picks among the
// carried ones; an option whose back end is not carried is skipped.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "platform/machine/arena.h"

// Option bits, which are also the entry kinds.
constexpr uint16_t kMnSaveMemory = 1, kMnSaveEms = 2, kMnSaveDisk = 4, kMnSaveRepaint = 8;
constexpr uint16_t kMnSaveDefaultOptions = 15;
constexpr int kMnSaveEntries = 24;
constexpr uint32_t kMnPageSize = 16384;
// A band image stays below this many bytes (header and rectangle fit too).
constexpr uint32_t kMnBandImageLimit = 16353;
constexpr int kMnPageHeader = 8, kMnPageImage = 16;

struct MnSaveEntry {
  int16_t kind;        // 0 free, else kMnSave*
  int16_t bands;
  FarPtr block;        // kind 1: the first DOS memory block
  int16_t ems_handle;  // kind 2
  int16_t first_page;  // kind 4: swap-file page of the first band
  GfxRect rect;        // kind 8: the saved rectangle
};

// OFFSET SIZE DESCRIPTION of every 16 KB page (EMS page, memory block or
// swap-file page)
//   0    2/4 EMS: the page's own logical number; memory: far pointer to the
//            next block of the save; swap file: the next page of its chain
//   8    8   band rectangle x1, y1, x2, y2 in the coordinates of the port
//            it was read in
//  16    -   the band's image as the graphics kit reads it

// Options and the table.
uint16_t MnSetSaveOptions(uint16_t bits);
uint16_t MnGetSaveOptions();
void MnSetSaveUnder(int flag);
int MnGetSaveUnder();
// The back ends this program carries (kMnSave* bits; EMS and repaint by
// default); MnUseShellSaveBackEnds carries all four.
void MnSetSaveBackEnds(uint16_t kinds);
uint16_t MnGetSaveBackEnds();
void MnUseShellSaveBackEnds();
int16_t MnSaveSlotAlloc();
void MnSaveSlotFree(int16_t handle);
const MnSaveEntry* MnSaveEntryAt(int handle);
// The number of bands of `rect` (0 when not even one row fits a page or
// the rectangle is empty).
int16_t MnBandCount(const GfxRect& rect);
uint32_t MnPageSize();
// Band i of a save of `rect` in n bands.
GfxRect MnBand(const GfxRect& rect, int n, int i);

// The generic operations. Handles above 255 are taken by their low byte;
// handles outside 0-23 (such as -1 of a failed save) are ignored.
int16_t MnSaveArea(const GfxRect& rect);
void MnRestoreArea(int16_t handle, int dx, int dy);
void MnRedrawArea(int16_t handle, int dx, int dy);
void MnFreeArea(int16_t handle);
void MnFreeAllAreas();

// Expanded memory.
uint16_t MnEmsSaveInit();
int16_t MnEmsSave(const GfxRect& rect);
void MnEmsRestore(int16_t handle, int dx, int dy);
int MnEmsRedraw(int16_t handle, int dx, int dy);
void MnEmsFree(int16_t handle);

// DOS memory.
FarPtr ShTkMemChainAlloc(int n);
void ShTkMemChainFree(FarPtr first, int n);
int16_t ShTkMemSave(const GfxRect& rect);
void ShTkMemRestore(int16_t handle, int dx, int dy);
int ShTkMemRedraw(int16_t handle, int dx, int dy);
void ShTkMemFree(int16_t handle);

// The swap file.
constexpr int kShTkSwapDirMax = 64;
void ShTkSetSwapDir(const char* dir);
void ShTkSetSwapName(const char* name);
// The swap file's DOS path, or null when the directory is longer than 64
// characters.
const char* ShTkSwapPath();
uint16_t ShTkSwapOpen(int n);
uint16_t MnOpenSwapFile(int n);
uint16_t ShTkSwapGrow(int n);
int16_t ShTkSwapPageAlloc();
int16_t ShTkSwapPageRead(int16_t page, int release);
int16_t ShTkSwapPageFree(int16_t page);
// The page buffer every disk transfer goes through (null before the first
// open).
uint8_t* ShTkSwapBuffer();
struct ShTkSwapState {
  bool open;
  int16_t total, free, head, tail;
};
ShTkSwapState ShTkSwapInfo();
// Closes and deletes the swap file (MnFreeAllAreas).
void ShTkSwapClose();
int16_t ShTkDiskSave(const GfxRect& rect);
void ShTkDiskRestore(int16_t handle, int dx, int dy);
int ShTkDiskRedraw(int16_t handle, int dx, int dy);
void ShTkDiskFree(int16_t handle);
