// Our lossless video codec (layout in codec.h).
//
// Invariants:
//   1. Decoding an encoded picture gives back every byte (intra and
//      predicted, the predicted one against the same reference).
//   2. A row's coding is never longer than its values plus the mode byte.
#include "platform/board/codec.h"

#include <cstring>

#include "platform/machine/le.h"

namespace {

constexpr uint8_t kMagic[4] = {'N', 'K', 'V', 'C'};
constexpr uint8_t kModeRaw = 0, kModeRuns = 1;
constexpr int kMaxLiteral = 128, kMaxRepeat = 130, kMinRepeat = 3;

int RowWidth(int row) { return row < kCodecHeight ? kCodecWidth : kCodecChromaWidth; }

uint32_t RowOffset(int row) {
  if (row < kCodecHeight) return uint32_t(row) * kCodecWidth;
  return kCodecLumaBytes + uint32_t(row - kCodecHeight) * kCodecChromaWidth;
}

// Runs coding of `v` (n values) into out; returns the length.
int EncodeRuns(const uint8_t* v, int n, uint8_t* out) {
  int len = 0, i = 0;
  while (i < n) {
    int run = 1;
    while (i + run < n && run < kMaxRepeat && v[i + run] == v[i]) ++run;
    if (run >= kMinRepeat) {
      out[len++] = uint8_t(run + 125);
      out[len++] = v[i];
      i += run;
      continue;
    }
    // Literals up to the next run of kMinRepeat equal values.
    int start = i, count = 0;
    while (i < n && count < kMaxLiteral) {
      if (i + 2 < n && v[i] == v[i + 1] && v[i] == v[i + 2]) break;
      ++i;
      ++count;
    }
    out[len++] = uint8_t(count - 1);
    std::memcpy(out + len, v + start, size_t(count));
    len += count;
  }
  return len;
}

// Decodes runs into v (n values) from in (avail bytes); bytes used or -1.
int DecodeRuns(const uint8_t* in, uint32_t avail, uint8_t* v, int n) {
  uint32_t pos = 0;
  int i = 0;
  while (i < n) {
    if (pos >= avail) return -1;
    uint8_t c = in[pos++];
    if (c < 128) {
      int count = c + 1;
      if (i + count > n || pos + uint32_t(count) > avail) return -1;
      std::memcpy(v + i, in + pos, size_t(count));
      pos += uint32_t(count);
      i += count;
    } else {
      int count = c - 125;
      if (i + count > n || pos >= avail) return -1;
      std::memset(v + i, in[pos++], size_t(count));
      i += count;
    }
  }
  return int(pos);
}

}  // namespace

uint32_t CodecEncode(const uint8_t* pic, const uint8_t* ref, uint8_t* out) {
  std::memset(out, 0, kCodecHeaderBytes);
  Put16(out, 0);
  out[2] = ref ? 0 : kCodecFlagReference;
  std::memcpy(out + 8, kMagic, 4);
  Put16(out + 12, kCodecHeight);
  Put16(out + 14, kCodecWidth);
  uint32_t pos = kCodecHeaderBytes;
  uint8_t values[kCodecWidth];
  uint8_t runs[kCodecWidth * 2];
  for (int row = 0; row < kCodecRows; ++row) {
    int w = RowWidth(row);
    const uint8_t* p = pic + RowOffset(row);
    for (int x = 0; x < w; ++x) values[x] = ref ? uint8_t(p[x] - ref[RowOffset(row) + uint32_t(x)]) : p[x];
    int len = EncodeRuns(values, w, runs);
    if (len < w) {
      out[pos++] = kModeRuns;
      std::memcpy(out + pos, runs, size_t(len));
      pos += uint32_t(len);
    } else {
      out[pos++] = kModeRaw;
      std::memcpy(out + pos, values, size_t(w));
      pos += uint32_t(w);
    }
  }
  Put32(out + 4, pos * 8);
  return pos;
}

bool CodecIsFrame(const uint8_t* data) {
  return std::memcmp(data + 8, kMagic, 4) == 0 && Get16(data) == 0 && Get16(data + 12) == kCodecHeight &&
         Get16(data + 14) == kCodecWidth && Get32(data + 4) % 8 == 0 &&
         Get32(data + 4) / 8 >= kCodecHeaderBytes + kCodecRows && Get32(data + 4) / 8 <= kCodecMaxFrame;
}

bool CodecIsReference(const uint8_t* data) { return (data[2] & kCodecFlagReference) != 0; }

uint32_t CodecFrameBytes(const uint8_t* data) { return Get32(data + 4) / 8; }

int CodecDecode(const uint8_t* data, uint32_t avail, const uint8_t* ref, uint8_t* pic) {
  if (avail < kCodecHeaderBytes || !CodecIsFrame(data)) return kCodecBadHeader;
  bool intra = CodecIsReference(data);
  if (!intra && !ref) return kCodecNeedsReference;
  uint32_t size = CodecFrameBytes(data);
  if (size > avail) return kCodecTruncated;
  uint32_t pos = kCodecHeaderBytes;
  uint8_t values[kCodecWidth];
  for (int row = 0; row < kCodecRows; ++row) {
    int w = RowWidth(row);
    if (pos >= size) return kCodecTruncated;
    uint8_t mode = data[pos++];
    if (mode == kModeRaw) {
      if (pos + uint32_t(w) > size) return kCodecTruncated;
      std::memcpy(values, data + pos, size_t(w));
      pos += uint32_t(w);
    } else if (mode == kModeRuns) {
      int used = DecodeRuns(data + pos, size - pos, values, w);
      if (used < 0) return kCodecTruncated;
      pos += uint32_t(used);
    } else {
      return kCodecBadHeader;
    }
    uint8_t* p = pic + RowOffset(row);
    if (intra) {
      std::memcpy(p, values, size_t(w));
    } else {
      const uint8_t* r = ref + RowOffset(row);
      for (int x = 0; x < w; ++x) p[x] = uint8_t(r[x] + values[x]);
    }
  }
  return kCodecOk;
}

namespace {

constexpr uint8_t kTagOne = 235, kTagZero = 16;
constexpr uint8_t kSync[8] = {235, 235, 16, 16, 235, 235, 16, 16};
constexpr int kTagBits = 40, kTagCell = 4;

uint64_t TagWord(uint16_t reel, uint16_t frame) {
  uint8_t check = uint8_t((reel ^ frame ^ 0x5A5A) & 0xFF);
  return (uint64_t(reel) << 24) | (uint64_t(frame) << 8) | check;
}

}  // namespace

void CodecStampTag(uint8_t* row, uint16_t reel, uint16_t frame) {
  std::memcpy(row, kSync, sizeof kSync);
  uint64_t word = TagWord(reel, frame);
  for (int b = 0; b < kTagBits; ++b) {
    bool one = (word >> (kTagBits - 1 - b)) & 1;
    std::memset(row + 8 + b * kTagCell, one ? kTagOne : kTagZero, kTagCell);
  }
}

bool CodecReadTag(const uint8_t* row, uint16_t* reel, uint16_t* frame) {
  for (int i = 0; i < 8; ++i)
    if ((row[i] >= 128) != (kSync[i] >= 128)) return false;
  uint64_t word = 0;
  for (int b = 0; b < kTagBits; ++b) word = (word << 1) | (row[8 + b * kTagCell + 1] >= 128 ? 1u : 0u);
  uint16_t r = uint16_t(word >> 24), f = uint16_t(word >> 8);
  if (TagWord(r, f) != word) return false;
  *reel = r;
  *frame = f;
  return true;
}

void CodecTestPicture(uint8_t* pic, uint16_t reel, uint16_t frame) {
  uint8_t* y = pic;
  uint8_t* v = pic + kCodecLumaBytes;
  uint8_t* u = v + kCodecChromaBytes;
  uint8_t base = uint8_t(40 + (reel * 37) % 160);
  std::memset(y, base, kCodecLumaBytes);
  std::memset(v, uint8_t(128 + (reel * 11) % 60 - 30), kCodecChromaBytes);
  std::memset(u, uint8_t(128 - (reel * 7) % 60 + 30), kCodecChromaBytes);
  int bar = (frame * 8) % kCodecWidth;
  for (int r = 8; r < kCodecHeight; ++r)
    for (int x = bar; x < bar + 16 && x < kCodecWidth; ++x) y[r * kCodecWidth + x] = 200;
  for (int b = 0; b < 8; ++b)
    if ((frame >> b) & 1)
      for (int r = 200; r < 216; ++r) std::memset(y + r * kCodecWidth + 16 + b * 24, 60, 16);
  CodecStampTag(y, reel, frame);
}
