// Vid ports and screens: the host model of what the driver shows, the port
// list, and the driver screens and ports built from it.
//
// Life of a port: created (reset to the driver's default screen 0 and port
// 1, which are never freed) -> attributes set (driver objects released:
// VidRelease) -> built through a screen (VidScrBuild) -> shown (VidScrShow)
// -> released -> freed (VidPortFree). A display-mode change (VidSet 440Ah)
// marks every port as having no driver objects.
//
// Invariants:
//   1. Every live port has exactly one node in the port list, in creation
//      order; a node is unlinked and retagged " DIV" before it is freed.
//   2. A port of the shown screen keeps its driver objects: VidRelease
//      refuses it with 830Dh.
//   3. A freed object is retagged before its memory goes back, and its
//      handle stops resolving at the same time.
#include <cstring>

#include "board/vid/vid_internal.h"
#include "platform/machine/arena.h"
#include "qvf/std_mem.h"

namespace {

constexpr uint16_t kDescParas = (kVidScreenDescBytes + kVidPortDescBytes + 15) / 16;

void Retag(void* rec, uint16_t w0, uint16_t w1) {
  Put16(rec, w0);
  Put16(static_cast<uint8_t*>(rec) + 2, w1);
}

// Unlinks the node of `port` between the hooks; 830Eh when there is none.
StdStatus Unlink(VidHandle port) {
  VidEnter();
  ObjRef prev = 0;
  for (ObjRef n = g_vid.head; n;) {
    VidListNode* node = ObjRefAs<VidListNode>(n, kVidNodeKind);
    if (!node) break;
    ObjRef next = node->next;
    if (node->port == port) {
      if (prev)
        ObjRefAs<VidListNode>(prev, kVidNodeKind)->next = next;
      else
        g_vid.head = next;
      if (g_vid.tail == n) g_vid.tail = prev;
      std::memcpy(node->tag, " DIV", 4);
      ObjRefFree(n);
      StdMemFree(node);
      VidLeave();
      return 0;
    }
    prev = n;
    n = next;
  }
  VidLeave();
  return VidLog(kVidNoTable);
}

// The port's memory: its descriptors' DOS block, the object.
void FreePortMemory(VidHandle h, VidPort* p) {
  uint16_t seg = uint16_t(p->screen_desc >> 16);
  Retag(p, 0xADAF, 0xACAB);
  p->size = 0;
  ObjRefFree(h);
  VidDosFree(seg);
  StdMemFree(p);
}

// Default descriptors of a reset port.
void DefaultDescriptors(VidPort* p) {
  uint32_t sd = VidSd(p), pd = VidPd(p);
  uint32_t black = g_vid.black;
  ArenaFill(sd, 0, kVidScreenDescBytes);
  Poke16(sd + kSdSize, 42);
  Poke16(sd + 2, 1);
  Poke16(sd + 4, 1);
  Poke32(sd + kSdBorder, black);
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t e = sd + kSdTable + 6 * i;
    Poke8(e, uint8_t(i));
    Poke8(e + 1, 0);
    Poke8(e + 2, uint8_t(black));
    Poke8(e + 3, uint8_t(black >> 8));
    Poke8(e + 4, uint8_t(black >> 16));
    Poke8(e + 5, uint8_t(i));
  }
  ArenaFill(pd, 0, kVidPortDescBytes);
  Poke16(pd + 0, 2);
  Poke16(pd + kPdBitmaps, 1);
  Poke16(pd + kPdPitch, 0xFFFF);
  Poke16(pd + kPdFetch, 0xFFFF);
}

}  // namespace

VidPort* VidPortOf(VidHandle h) {
  VidPort* p = ObjRefAs<VidPort>(h, kVidPortKind);
  if (!p || std::memcmp(p->tag, "PRTS", 4) != 0 || p->size == 0) return nullptr;
  return p;
}

VidScreen* VidScreenOf(VidHandle h) {
  VidScreen* s = ObjRefAs<VidScreen>(h, kVidScreenKind);
  if (!s || std::memcmp(s->tag, "NRCS", 4) != 0 || s->valid == 0) return nullptr;
  return s;
}

VidHandle VidScreenPort(const VidScreen* s) {
  const Le32* a = ObjRefAs<Le32>(s->array, kVidArrayKind);
  return a ? VidHandle(a[0]) : 0;
}

StdStatus VidRelease(VidHandle h) {
  VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  if (p->owner != 0 && p->owner == g_vid.shown) return VidLog(kVidShown);
  StdStatus first = 0;
  if (p->has_port && p->port_handle != kVidDefaultPort) {
    StdStatus st = VidCallStatus(11, {p->port_handle});
    if (st < 0) first = st;
  }
  if (p->has_screen && p->screen_handle != kVidDefaultScreen) {
    StdStatus st = VidCallStatus(12, {p->screen_handle});
    if (st < 0 && first >= 0) first = st;
  }
  p->has_screen = 0;
  p->has_port = 0;
  return first;
}

StdStatus VidPortCreate(VidHandle* out) {
  *out = 0;
  // The boards are found before the first port exists: the start-up frees
  // every port it finds, and a port made before it would go under its
  // owner's hands at the first driver call.
  if (!g_vid.initialised) VidBoardInit(nullptr);
  VidPort* p = static_cast<VidPort*>(StdMemAlloc(sizeof(VidPort)));
  VidListNode* node = static_cast<VidListNode*>(StdMemAlloc(sizeof(VidListNode)));
  uint16_t seg = 0;
  VidHandle h = p ? ObjRefNew(p, kVidPortKind, sizeof(VidPort)) : 0;
  ObjRef n = node ? ObjRefNew(node, kVidNodeKind, sizeof(VidListNode)) : 0;
  if (!h || !n || VidDosAlloc(kDescParas, &seg) < 0) {
    ObjRefFree(h);
    ObjRefFree(n);
    if (p) StdMemFree(p);
    if (node) StdMemFree(node);
    return VidLog(kVidNoMemory);
  }
  std::memcpy(p->tag, "PRTS", 4);
  p->size = sizeof(VidPort);
  p->one = 1;
  p->screen_desc = FarValue(MakeFar(seg, 0));
  p->port_desc = FarValue(MakeFar(seg, kVidScreenDescBytes));
  std::memcpy(node->tag, "LDIV", 4);
  node->port = h;
  node->next = 0u;
  VidEnter();
  if (VidListNode* last = ObjRefAs<VidListNode>(g_vid.tail, kVidNodeKind))
    last->next = n;
  else
    g_vid.head = n;
  g_vid.tail = n;
  VidLeave();
  VidPortReset(h);
  *out = h;
  return 0;
}

StdStatus VidPortReset(VidHandle h) {
  VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  StdStatus st = VidRelease(h);
  if (st < 0) return st;
  p->screen_handle = kVidDefaultScreen;
  p->port_handle = kVidDefaultPort;
  p->has_screen = 1;
  p->has_port = 1;
  DefaultDescriptors(p);
  return 0;
}

StdStatus VidPortAttach(VidHandle h, uint32_t first, uint32_t second, uint16_t width, uint16_t height,
                        uint16_t depth, uint16_t attr) {
  VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  StdStatus st = VidRelease(h);
  if (st < 0) return st;
  uint32_t sd = VidSd(p), pd = VidPd(p);
  VidApplyAttr(p, attr);
  Poke16(sd + kSdWidth, width);
  Poke16(sd + kSdHeight, height);
  Poke16(sd + kSdBits, depth);
  Poke32(pd + kPdFirst, first);
  if (attr & 6) {
    Poke32(pd + kPdSecond, second);
    Poke16(pd + kPdBitmaps, 2);
  }
  return 0;
}

StdStatus VidPortFree(VidHandle h) {
  VidPort* p = VidPortOf(h);
  if (!p) return VidLog(kVidBadObject);
  if (p->owner != 0) return VidLog(kVidPortOwned);
  StdStatus st = VidRelease(h);
  if (st < 0) return st;
  st = Unlink(h);
  if (st < 0) return st;
  FreePortMemory(h, p);
  return 0;
}

StdStatus VidScrCreate(VidHandle* out, int count, const VidHandle* ports) {
  *out = 0;
  if (count != 1) return VidLog(kVidBadValue);
  VidScreen* s = static_cast<VidScreen*>(StdMemAlloc(sizeof(VidScreen)));
  Le32* array = static_cast<Le32*>(StdMemAlloc(uint16_t(4 * count)));
  VidHandle h = s ? ObjRefNew(s, kVidScreenKind, sizeof(VidScreen)) : 0;
  ObjRef a = array ? ObjRefNew(array, kVidArrayKind, uint32_t(4 * count)) : 0;
  auto undo = [&] {
    ObjRefFree(h);
    ObjRefFree(a);
    if (s) StdMemFree(s);
    if (array) StdMemFree(array);
  };
  if (!h || !a) {
    undo();
    return VidLog(kVidNoMemory);
  }
  for (int k = 0; k < count; ++k)
    if (!VidPortOf(ports[k])) {
      undo();
      return VidLog(kVidBadObject);
    }
  std::memcpy(s->tag, "NRCS", 4);
  s->one = 1;
  s->valid = 16;
  s->ports = uint16_t(count);
  s->zero = 0;
  s->array = a;
  for (int k = 0; k < count; ++k) {
    array[k] = ports[k];
    VidPortOf(ports[k])->owner = h;
  }
  *out = h;
  return 0;
}

StdStatus VidScrBuild(VidHandle screen) {
  VidScreen* s = VidScreenOf(screen);
  if (!s) return VidLog(kVidBadObject);
  VidHandle ph = VidScreenPort(s);
  VidPort* p = VidPortOf(ph);
  if (!p) return VidLog(kVidBadObject);
  StdStatus st = VidRelease(ph);
  if (st < 0) return st;
  FarPtr sd = FarOfValue(p->screen_desc), pd = FarOfValue(p->port_desc);
  StdStatus scr = VidCallStatus(4, {sd.off, sd.seg});
  if (scr < 0) return scr;
  p->screen_handle = uint16_t(scr);
  p->has_screen = 1;
  StdStatus port = VidCallStatus(8, {pd.off, pd.seg, uint16_t(scr)});
  if (port < 0) {
    VidRelease(ph);
    return port;
  }
  p->port_handle = uint16_t(port);
  p->has_port = 1;
  return 0;
}

StdStatus VidScrShow(VidHandle screen) {
  if (screen == 0) {
    StdStatus st = VidCallStatus(9, {kVidDefaultPort});
    VidEnter();
    g_vid.shown = 0;
    VidLeave();
    return st;
  }
  VidScreen* s = VidScreenOf(screen);
  if (!s) return VidLog(kVidBadObject);
  VidPort* p = VidPortOf(VidScreenPort(s));
  if (!p) return VidLog(kVidBadObject);
  if (!p->has_screen || !p->has_port) {
    StdStatus st = VidScrBuild(screen);
    if (st < 0) return st;
  }
  VidEnter();
  g_vid.shown = screen;
  VidLeave();
  return VidCallStatus(9, {p->port_handle});
}

StdStatus VidScrFree(VidHandle screen) {
  if (screen != 0 && screen == g_vid.shown) return VidLog(kVidShown);
  VidScreen* s = VidScreenOf(screen);
  if (!s) return VidLog(kVidBadObject);
  if (VidPort* p = VidPortOf(VidScreenPort(s)); p && p->owner == screen) p->owner = 0u;
  void* array = ObjRefGet(s->array, kVidArrayKind);
  ObjRefFree(s->array);
  if (array) StdMemFree(array);
  Retag(s, 0xADB1, 0xACBC);
  s->valid = 0;
  ObjRefFree(screen);
  StdMemFree(s);
  return 0;
}

StdStatus VidScrFreeAll() {
  StdStatus first = 0;
  auto keep = [&first](StdStatus st) {
    if (st < 0 && first >= 0) first = st;
  };
  VidHandle keep_port = 0;
  if (VidScreen* shown = VidScreenOf(g_vid.shown)) keep_port = VidScreenPort(shown);
  VidEnter();
  for (ObjRef n = g_vid.head; n;) {
    VidListNode* node = ObjRefAs<VidListNode>(n, kVidNodeKind);
    if (!node) break;
    ObjRef next = node->next;
    VidHandle port = node->port;
    if (port != keep_port) {
      if (VidPort* p = VidPortOf(port); p && p->owner != 0) keep(VidScrFree(p->owner));
      keep(VidPortFree(port));
    }
    n = next;
  }
  VidLeave();
  keep(VidCallStatus(1));
  return first;
}
