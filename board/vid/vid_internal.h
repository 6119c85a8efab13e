// What the Vid library's files share: its state, the driver stub, the
// hooks, the objects behind handles, and DOS memory for the driver.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "board/vid/obj_ref.h"
#include "board/vid/vid.h"

constexpr uint32_t kVidPortKind = ObjKind("PRTS");
constexpr uint32_t kVidScreenKind = ObjKind("NRCS");
constexpr uint32_t kVidNodeKind = ObjKind("LDIV");
constexpr uint32_t kVidArrayKind = ObjKind("VSPA");

// Offsets in the screen descriptor (the driver's layout).
constexpr uint16_t kSdSize = 0, kSdFlags6 = 6, kSdFlags7 = 7, kSdBorder = 8, kSdFirstLine = 18, kSdWord20 = 20,
                   kSdDisplayFlags = 28, kSdWidth = 30, kSdHeight = 32, kSdBits = 34, kSdEntries = 40,
                   kSdTable = 42;
// Offsets in the port descriptor.
constexpr uint16_t kPdBitmaps = 4, kPdFirst = 6, kPdPitch = 10, kPdSecond = 14, kPdFetch = 18, kPdFetch2 = 20;
// The driver's default screen and port.
constexpr uint16_t kVidDefaultScreen = 0, kVidDefaultPort = 1;

struct VidBoardEntry {
  uint8_t hdr[12];  // the 12 bytes in front of the video driver's handler
  FarPtr vram;      // the handler of INT B+1
};

struct VidState {
  VidBoardEntry board[kVidMaxBoards];
  int current = -1;
  int count = 0;
  bool initialised = false;
  StdStatus init_failure = 0;  // why the last initialisation found no board
  VidHandle shown = 0;         // the shown screen
  uint32_t black = 0;
  int16_t status24 = 0;  // VidGet 4401h at start-up
  FarPtr hook[4];        // frame callback, reserved, enter, leave
  ObjRef head = 0;       // first and last node of the port list
  ObjRef tail = 0;
  uint16_t scratch_seg = 0;
  uint8_t scratch_busy = 0;
};
extern VidState g_vid;

// A negative status is logged; the status comes back.
StdStatus VidLog(int status);
// A driver service through the driver stub (VidDrvCallInit): its 32-bit
// result; without a board, the status of the failed initialisation.
uint32_t VidCall(uint16_t service, std::initializer_list<uint16_t> args = {});
// The same, the result's low word as a status (logged when negative).
StdStatus VidCallStatus(uint16_t service, std::initializer_list<uint16_t> args = {});
// The caller's enter and leave hooks.
void VidEnter();
void VidLeave();

// The objects behind handles: null unless valid (tag, size word).
VidPort* VidPortOf(VidHandle h);
VidScreen* VidScreenOf(VidHandle h);
// The first port of a screen (0 when it has none).
VidHandle VidScreenPort(const VidScreen* s);
// Linear addresses of a port's descriptors.
inline uint32_t VidSd(const VidPort* p) { return Linear(FarOfValue(p->screen_desc)); }
inline uint32_t VidPd(const VidPort* p) { return Linear(FarOfValue(p->port_desc)); }
// Releases the driver objects of port `h` (830Dh for a port of the shown
// screen); the first driver error, or 0.
StdStatus VidRelease(VidHandle h);
// The attribute flags of VidSet 8105h onto the screen descriptor.
void VidApplyAttr(VidPort* p, uint32_t flags);

// DOS memory: a block of `paras` paragraphs (0 or 8305h), and its release.
StdStatus VidDosAlloc(uint16_t paras, uint16_t* seg);
void VidDosFree(uint16_t seg);

// 64 bytes of DOS memory for one driver call's out data, given back when
// the object goes (a handful exist at once).
class VidScratch {
 public:
  VidScratch();
  ~VidScratch();
  VidScratch(const VidScratch&) = delete;
  VidScratch& operator=(const VidScratch&) = delete;
  bool ok() const { return slot_ >= 0; }
  FarPtr at(uint16_t off = 0) const { return MakeFar(g_vid.scratch_seg, uint16_t(slot_ * 64 + off)); }
  uint32_t lin(uint16_t off = 0) const { return Linear(at(off)); }

 private:
  int slot_ = -1;
};
