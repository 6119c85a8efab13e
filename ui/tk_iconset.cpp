// Icon-set slots and the loader.
//
// Definitions:
//   R   the image row bytes of an icon, ((w - 2) x b + 16) / 8.
//   slot  used flag, the header copy and the array of n images.
//
// Invariants:
//   1. A slot is used exactly when it holds a header and n images; a failed
//      load frees what it took and leaves its slot free.
//   2. Nothing is copied past the strip buffer or an image: the header is
//      checked (1 <= n, w, h; r <= R; strip length >= n x r; the images
//      within the set budget; a body long enough for every strip) before
//      anything is allocated or any body byte is read, and packed runs are
//      cut at the strip end.
//   3. g_current is -1 or a used slot.
#include "ui/tk_iconset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dos/dos_stdio.h"
#include "platform/gfx/gfx.h"
#include "ui/tk_error.h"

namespace {

struct IconSlot {
  bool used = false;
  TkIconSetHeader header{};
  std::vector<uint8_t*> images;
};

IconSlot g_slots[kTkIconSlots];
int g_loaded = 0;
int g_current = -1;
int g_icon_w = 8, g_icon_h = 8;
int g_mode = 1;
int g_anchor_h = -1, g_anchor_v = -1;
int g_offset_x = 0, g_offset_y = 0;

constexpr int kImageHead = 10;

int ImageRowBytes(int w, int b) { return ((w - 2) * b + 16) / 8; }

void FreeImages(std::vector<uint8_t*>* images) {
  for (uint8_t* p : *images) delete[] p;
  images->clear();
}

void ComputeOffsets() {
  if (g_anchor_h == -1) g_offset_x = 0;
  if (g_anchor_h == 0) g_offset_x = g_icon_w / 2;
  if (g_anchor_h == 1) g_offset_x = g_icon_w;
  if (g_anchor_v == -1) g_offset_y = 0;
  if (g_anchor_v == 0) g_offset_y = g_icon_h / 2;
  if (g_anchor_v == 1) g_offset_y = g_icon_h;
}

// One image block: the rows of four planes (room for the plane adaptation)
// and the head, or the kit's own image size when that is larger.
uint32_t ImageBlockBytes(const TkIconSetHeader& h) {
  int row_bytes = ImageRowBytes(h.width, h.bits);
  GfxRect cell{0, 0, int16_t(h.width - 1), int16_t(h.height - 1)};
  uint32_t own = uint32_t(row_bytes) * uint32_t(h.height) * uint32_t(std::max<int>(h.planes, 4)) + kImageHead;
  return std::max<uint32_t>(own, GfxImageSize(cell));
}

// The fewest body bytes that can fill every strip: the strips themselves,
// or for packed strips one repeat run (two bytes) per 127 bytes.
uint64_t LeastBodyBytes(const TkIconSetHeader& h) {
  uint64_t strips = uint64_t(h.planes) * h.height;
  uint64_t strip = h.strip_bytes;
  return (h.flags & kTkIconPacked) ? strips * 2 * ((strip + 126) / 127) : strips * strip;
}

// The header describes a set that fits its buffers, the memory budget of a
// set and a body of `body_bytes`; checked before anything is allocated.
bool HeaderFits(const TkIconSetHeader& h, uint64_t body_bytes) {
  int n = h.count, w = h.width, rows = h.height, r = h.row_bytes, p = h.planes, b = h.bits;
  if (n < 1 || n > kTkIconMaxCount || w < 1 || w > kTkIconMaxSide || rows < 1 || rows > kTkIconMaxSide) return false;
  if (!((b == 1 && p >= 1 && p <= 4) || (b == 8 && p == 1))) return false;
  if (r < 1 || r > ImageRowBytes(w, b)) return false;
  if (int(h.strip_bytes) < n * r) return false;
  if (uint64_t(n) * ImageBlockBytes(h) > kTkIconSetBudget) return false;
  return LeastBodyBytes(h) <= body_bytes;
}

// The bytes of the file after its header (the file is left there).
uint64_t BodyBytes(DosFile* f) {
  long at = DosFtell(f);
  if (at < 0 || DosFseek(f, 0, 2) != 0) return 0;
  long end = DosFtell(f);
  if (DosFseek(f, at, 0) != 0 || end < at) return 0;
  return uint64_t(end - at);
}

// TkAllocIcons: one image per icon with its head filled in.
bool AllocIcons(const TkIconSetHeader& h, std::vector<uint8_t*>* images) {
  int w = h.width, rows = h.height;
  int row_bytes = ImageRowBytes(w, h.bits);
  uint32_t size = ImageBlockBytes(h);
  images->reserve(h.count);
  for (int k = 0; k < h.count; ++k) {
    uint8_t* img = new (std::nothrow) uint8_t[size]();
    if (!img) return false;
    images->push_back(img);
    img[0] = uint8_t(w), img[1] = uint8_t(w >> 8);
    img[2] = uint8_t(rows), img[3] = uint8_t(rows >> 8);
    img[6] = uint8_t(row_bytes), img[7] = uint8_t(row_bytes >> 8);
    img[8] = h.bits;
    img[9] = h.planes;
  }
  return true;
}

// TkReadIconPlanes: every strip of the body into the images.
bool ReadIconPlanes(DosFile* f, const TkIconSetHeader& h, const std::vector<uint8_t*>& images) {
  std::vector<uint8_t> strip(h.strip_bytes);
  int row_bytes = ImageRowBytes(h.width, h.bits);
  for (int i = 0; i < h.planes; ++i) {
    for (int j = 0; j < h.height; ++j) {
      if (h.flags & kTkIconPacked) {
        if (TkReadPackedRow(f, strip.data(), int(strip.size())) != int(strip.size())) return false;
      } else if (DosFread(strip.data(), 1, strip.size(), f) != strip.size()) {
        return false;
      }
      for (int k = 0; k < h.count; ++k) {
        uint8_t* row = images[k] + kImageHead + size_t(i * h.height + j) * row_bytes;
        std::memcpy(row, strip.data() + size_t(k) * h.row_bytes, h.row_bytes);
      }
    }
  }
  return true;
}

// TkConvertIconPlanes: the images take the screen's plane count.
void ConvertIconPlanes(const TkIconSetHeader& h, const std::vector<uint8_t*>& images, int screen_planes) {
  int file_planes = h.planes;
  int row_bytes = ImageRowBytes(h.width, h.bits);
  size_t plane_bytes = size_t(row_bytes) * h.height;
  for (uint8_t* img : images) {
    uint8_t* plane0 = img + kImageHead;
    for (int i = 1; i <= 3; ++i) {
      uint8_t* plane = plane0 + plane_bytes * i;
      if (screen_planes < file_planes && i < file_planes) TkXorBytes(plane0, plane, int(plane_bytes));
      if (screen_planes > file_planes && i < screen_planes) std::memcpy(plane, plane0, plane_bytes);
    }
    img[9] = uint8_t(screen_planes);
  }
}

int Fail(uint16_t code, DosFile* f, std::vector<uint8_t*>* images) {
  if (f) DosFclose(f);
  if (images) FreeImages(images);
  TkSetLastError(code);
  return -1;
}

}  // namespace

void TkXorBytes(uint8_t* dst, const uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] ^= src[i];
}

int TkReadPackedRow(DosFile* f, uint8_t* buffer, int length) {
  int filled = 0;
  while (filled < length) {
    int c = DosFgetc(f);
    if (c < 0) return -1;
    int count = c & 0x7F;
    if (c & 0x80) {
      int v = DosFgetc(f);
      if (v < 0) return -1;
      int n = std::min(count, length - filled);
      std::memset(buffer + filled, v, size_t(n));
      filled += n;
    } else {
      if (count == 0) return -1;
      for (int i = 0; i < count; ++i) {
        int v = DosFgetc(f);
        if (v < 0) return -1;
        if (filled < length) buffer[filled++] = uint8_t(v);
      }
    }
  }
  return filled;
}

int TkLoadIconSet(const char* path) {
  if (g_loaded >= kTkIconSlots) return Fail(kTkErrIconSlots, nullptr, nullptr);
  int slot = 0;
  while (slot < kTkIconSlots && g_slots[slot].used) ++slot;
  if (slot == kTkIconSlots) return Fail(kTkErrIconSlots, nullptr, nullptr);
  DosFile* f = DosFopen(path, "rb");
  if (!f) return Fail(kTkErrIconOpen, nullptr, nullptr);
  TkIconSetHeader h;
  if (DosFread(&h, 1, sizeof h, f) != sizeof h) return Fail(kTkErrIconOpen, f, nullptr);
  if (h.magic != kTkIconMagic) return Fail(kTkErrIconMagic, f, nullptr);
  if (!HeaderFits(h, BodyBytes(f))) return Fail(kTkErrIconMemory, f, nullptr);
  std::vector<uint8_t*> images;
  if (!AllocIcons(h, &images)) return Fail(kTkErrIconMemory, f, &images);
  if (!ReadIconPlanes(f, h, images)) return Fail(kTkErrIconMemory, f, &images);
  DosFclose(f);
  int screen_planes = GfxPlanes();
  if (screen_planes != h.planes) ConvertIconPlanes(h, images, screen_planes);
  IconSlot& s = g_slots[slot];
  s.header = h;
  s.images = std::move(images);
  s.used = true;
  ++g_loaded;
  TkSelectIconSet(slot);
  return slot;
}

void TkFreeIconSet(int slot) {
  if (slot < 0 || slot >= kTkIconSlots || !g_slots[slot].used) return;
  FreeImages(&g_slots[slot].images);
  g_slots[slot].used = false;
  --g_loaded;
  if (g_current == slot) g_current = -1;
}

void TkSelectIconSet(int slot) {
  if (slot < 0 || slot >= kTkIconSlots || !g_slots[slot].used) return;
  g_current = slot;
  g_icon_w = g_slots[slot].header.width;
  g_icon_h = g_slots[slot].header.height;
  ComputeOffsets();
}

int TkCurrentIconSet() { return g_current; }

const TkIconSetHeader* TkCurrentIconHeader() { return g_current < 0 ? nullptr : &g_slots[g_current].header; }

int TkIconCount() { return g_current < 0 ? 0 : int(g_slots[g_current].header.count); }

void TkIconSize(int* w, int* h) {
  *w = g_icon_w;
  *h = g_icon_h;
}

const uint8_t* TkIconImagePtr(int k) {
  if (g_current < 0 || k < 1 || k > TkIconCount()) return nullptr;
  return g_slots[g_current].images[size_t(k - 1)];
}

void TkSetIconAnchor(int h, int v) {
  if (h >= -1 && h <= 1) g_anchor_h = h;
  if (v >= -1 && v <= 1) g_anchor_v = v;
  ComputeOffsets();
}

void TkGetIconAnchor(int* h, int* v) {
  *h = g_anchor_h;
  *v = g_anchor_v;
}

void TkGetIconOffset(int* x, int* y) {
  *x = g_offset_x;
  *y = g_offset_y;
}

void TkSetIconMode(int mode) {
  if (mode == 1 || mode == 2) g_mode = mode;
}

int TkGetIconMode() { return g_mode; }

int TkIconSetColours(const char* path) {
  DosFile* f = DosFopen(path, "rb");
  if (!f) return 0;
  TkIconSetHeader h;
  size_t got = DosFread(&h, 1, sizeof h, f);
  DosFclose(f);
  if (got != sizeof h) return -1;
  if (h.bits == 8) return 256;
  return h.planes == 4 ? 16 : 2;
}
