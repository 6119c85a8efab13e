// Our video codec (layout, bound and loss in codec.h).
//
// Invariants:
//   1. Decoding an encoded picture gives back every byte of each row coded
//      in mode 0 or 1 or at step 1, and every other sample within half the
//      frame's step (intra and predicted, the predicted one against the
//      same reference).
//   2. No frame is larger than kCodecMaxFrame; a frame whose rows all fit
//      losslessly is coded losslessly.
#include "platform/board/codec.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/le.h"

namespace {

constexpr uint8_t kMagic[4] = {'N', 'K', 'V', 'C'};
constexpr uint8_t kModeRaw = 0, kModeRuns = 1, kModeSteps = 2;
constexpr int kMaxLiteral = 128, kMaxRepeat = 130, kMinRepeat = 3;
constexpr int kMaxBits = 7;  // a wider index is never shorter than mode 0
constexpr uint32_t kBudget = kCodecMaxFrame - kCodecHeaderBytes;

int RowWidth(int row) { return row < kCodecHeight ? kCodecWidth : kCodecChromaWidth; }

uint32_t RowOffset(int row) {
  if (row < kCodecHeight) return uint32_t(row) * kCodecWidth;
  return kCodecLumaBytes + uint32_t(row - kCodecHeight) * kCodecChromaWidth;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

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

// One row of a picture: its pixels, the reference's (null: intra), width.
struct Row {
  const uint8_t* p;
  const uint8_t* r;
  int w;
};

Row RowOf(const uint8_t* pic, const uint8_t* ref, int row) {
  return Row{pic + RowOffset(row), ref ? ref + RowOffset(row) : nullptr, RowWidth(row)};
}

// The lossless coding of a row (mode byte first) into out; its length.
uint32_t LosslessRow(const Row& row, uint8_t* out) {
  uint8_t values[kCodecWidth];
  for (int x = 0; x < row.w; ++x) values[x] = row.r ? uint8_t(row.p[x] - row.r[x]) : row.p[x];
  int len = EncodeRuns(values, row.w, out + 1);
  if (len < row.w) {
    out[0] = kModeRuns;
    return 1 + uint32_t(len);
  }
  out[0] = kModeRaw;
  std::memcpy(out + 1, values, size_t(row.w));
  return 1 + uint32_t(row.w);
}

// The prediction of pixel x >= 1 from the decoded pixel on its left.
int Predict(const Row& row, int x, int left) { return row.r ? Clamp(row.r[x] + left - row.r[x - 1]) : left; }

// The mode-2 indices of pixels 1 .. w - 1 of a row at step s (pixel 0 is
// sent as it is), decoded as the decoder will; returns the index width k,
// or kMaxBits + 1 when no width of ours holds them.
int QuantiseRow(const Row& row, int s, int16_t* index) {
  int lo = 0, hi = 0, left = row.p[0];
  for (int x = 1; x < row.w; ++x) {
    int pred = Predict(row, x, left);
    int d = row.p[x] - pred;
    int q = d >= 0 ? (d + s / 2) / s : -((s / 2 - d) / s);
    index[x] = int16_t(q);
    left = Clamp(pred + q * s);
    lo = std::min(lo, q);
    hi = std::max(hi, q);
  }
  int k = 0;
  while (k <= kMaxBits && (lo < -(1 << k >> 1) || hi > (1 << k >> 1) - (k > 0 ? 1 : 0))) ++k;
  return k;
}

// Mode byte, step, width, pixel 0, then the packed indices.
uint32_t StepsRowBytes(int w, int k) { return 4 + (uint32_t(w - 1) * uint32_t(k) + 7) / 8; }

uint32_t PutStepsRow(const Row& row, int s, int k, const int16_t* index, uint8_t* out) {
  uint32_t n = StepsRowBytes(row.w, k);
  std::memset(out, 0, n);
  out[0] = kModeSteps;
  out[1] = uint8_t(s);
  out[2] = uint8_t(k);
  out[3] = row.p[0];
  uint32_t bit = 0;
  for (int x = 1; x < row.w; ++x)
    for (int b = k - 1; b >= 0; --b, ++bit)
      if ((uint32_t(index[x]) >> b) & 1) out[4 + bit / 8] |= uint8_t(0x80 >> (bit % 8));
  return n;
}

// Decodes a mode-2 coding (after the mode byte) into `out` (may be the
// reference row); bytes used, -1 when it runs past `avail`, -2 for a step
// or width we do not have.
int DecodeStepsRow(const uint8_t* in, uint32_t avail, const Row& ref_row, uint8_t* out) {
  if (avail < 3) return -1;
  int s = in[0], k = in[1];
  if (s == 0 || k > kMaxBits) return -2;
  uint32_t bytes = StepsRowBytes(ref_row.w, k) - 1;
  if (bytes > avail) return -1;
  uint8_t ref[kCodecWidth];
  Row row = ref_row;
  if (row.r) {
    std::memcpy(ref, row.r, size_t(row.w));
    row.r = ref;
  }
  int left = in[2];
  out[0] = uint8_t(left);
  uint32_t bit = 0;
  for (int x = 1; x < row.w; ++x) {
    int q = 0;
    for (int b = 0; b < k; ++b, ++bit) q = (q << 1) | ((in[3 + bit / 8] >> (7 - bit % 8)) & 1);
    if (k > 0 && (q & (1 << (k - 1)))) q -= 1 << k;
    left = Clamp(Predict(row, x, left) + q * s);
    out[x] = uint8_t(left);
  }
  return int(bytes);
}

void PutHeader(bool intra, uint8_t* out) {
  std::memset(out, 0, kCodecHeaderBytes);
  out[2] = intra ? kCodecFlagReference : 0;
  std::memcpy(out + 8, kMagic, 4);
  Put16(out + 12, kCodecHeight);
  Put16(out + 14, kCodecWidth);
}

}  // namespace

uint32_t CodecEncode(const uint8_t* pic, const uint8_t* ref, uint8_t* out, int* step) {
  PutHeader(ref == nullptr, out);
  uint8_t scratch[1 + 2 * kCodecWidth];
  uint32_t lossless[kCodecRows], total = 0;
  for (int row = 0; row < kCodecRows; ++row) total += lossless[row] = LosslessRow(RowOf(pic, ref, row), scratch);
  int s = 0;
  int16_t index[kCodecWidth];
  if (total > kBudget) {
    for (uint8_t candidate : kCodecSteps) {
      s = candidate;
      total = 0;
      for (int row = 0; row < kCodecRows; ++row) {
        Row r = RowOf(pic, ref, row);
        int k = QuantiseRow(r, s, index);
        total += k > kMaxBits ? lossless[row] : std::min(lossless[row], StepsRowBytes(r.w, k));
      }
      if (total <= kBudget) break;
    }
  }
  uint32_t pos = kCodecHeaderBytes;
  for (int row = 0; row < kCodecRows; ++row) {
    Row r = RowOf(pic, ref, row);
    int k = s ? QuantiseRow(r, s, index) : kMaxBits + 1;
    if (k <= kMaxBits && StepsRowBytes(r.w, k) < lossless[row])
      pos += PutStepsRow(r, s, k, index, out + pos);
    else
      pos += LosslessRow(r, out + pos);
  }
  Put32(out + 4, pos * 8);
  if (step) *step = s;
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
    Row r = RowOf(pic, intra ? nullptr : ref, row);
    uint8_t* p = pic + RowOffset(row);
    if (pos >= size) return kCodecTruncated;
    uint8_t mode = data[pos++];
    if (mode == kModeSteps) {
      int used = DecodeStepsRow(data + pos, size - pos, r, p);
      if (used == -2) return kCodecBadHeader;
      if (used < 0) return kCodecTruncated;
      pos += uint32_t(used);
      continue;
    }
    if (mode == kModeRaw) {
      if (pos + uint32_t(r.w) > size) return kCodecTruncated;
      std::memcpy(values, data + pos, size_t(r.w));
      pos += uint32_t(r.w);
    } else if (mode == kModeRuns) {
      int used = DecodeRuns(data + pos, size - pos, values, r.w);
      if (used < 0) return kCodecTruncated;
      pos += uint32_t(used);
    } else {
      return kCodecBadHeader;
    }
    if (intra) {
      std::memcpy(p, values, size_t(r.w));
    } else {
      for (int x = 0; x < r.w; ++x) p[x] = uint8_t(r.r[x] + values[x]);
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
