// The codec functions of our microcode: the frame decoders (kinds 0, 1, 5
// and 6), the encoders (forms 0 and 1) and the frame copy, on pictures in
// board memory (luma 256 x 240, chroma planes 64 x 60, each with its pitch).
//
// Invariants:
//   1. A decoder writes the picture only when the whole frame decoded; a
//      frame that does not decode stops the processor with the error
//      interrupt and leaves the destination as it was.
//   2. The encoders leave the frame's size in bits at output + 4, the
//      reference flag in bit 2 of output byte 2, and the result words
//      (2, size in bytes low, high) in parameters 0-2.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/board/codec.h"
#include "platform/board/dp_internal.h"
#include "platform/machine/le.h"

namespace {

struct Picture {
  uint32_t addr[3];
  uint32_t pitch[3];
};

constexpr uint32_t kPlaneW[3] = {kCodecWidth, kCodecChromaWidth, kCodecChromaWidth};
constexpr uint32_t kPlaneH[3] = {kCodecHeight, kCodecChromaHeight, kCodecChromaHeight};
constexpr uint32_t kPlaneAt[3] = {0, kCodecLumaBytes, kCodecLumaBytes + kCodecChromaBytes};

bool Planes(DpCall& c, const Picture& p, uint8_t* q[3], const char* what) {
  for (int k = 0; k < 3; ++k) {
    q[k] = DpRect(c.n, p.addr[k], p.pitch[k], kPlaneW[k], kPlaneH[k]);
    if (!DpNeed(c, q[k], what)) return false;
  }
  return true;
}

bool Read(DpCall& c, const Picture& p, std::vector<uint8_t>* packed, const char* what) {
  uint8_t* q[3];
  if (!Planes(c, p, q, what)) return false;
  packed->resize(kCodecRawBytes);
  for (int k = 0; k < 3; ++k)
    for (uint32_t y = 0; y < kPlaneH[k]; ++y)
      std::memcpy(packed->data() + kPlaneAt[k] + y * kPlaneW[k], q[k] + size_t(y) * p.pitch[k], kPlaneW[k]);
  return true;
}

bool Write(DpCall& c, const Picture& p, const std::vector<uint8_t>& packed) {
  uint8_t* q[3];
  if (!Planes(c, p, q, "picture")) return false;
  for (int k = 0; k < 3; ++k) {
    for (uint32_t y = 0; y < kPlaneH[k]; ++y)
      std::memcpy(q[k] + size_t(y) * p.pitch[k], packed.data() + kPlaneAt[k] + y * kPlaneW[k], kPlaneW[k]);
    DpTextForget(c.n, p.addr[k], p.pitch[k], kPlaneW[k], kPlaneH[k]);
  }
  return true;
}

// Three plane addresses at parameter i (2 words each) and pitches at j.
Picture PictureAt(DpCall& c, int i, const uint16_t pitch[3]) {
  Picture p;
  for (int k = 0; k < 3; ++k) {
    p.addr[k] = DpParam32(c.n, i + 2 * k);
    p.pitch[k] = pitch[k];
  }
  return p;
}

bool Decode(DpCall& c, uint32_t data, const Picture* ref, const Picture& dst) {
  const uint8_t* frame = DpMem(c.n, data, kCodecHeaderBytes);
  if (!DpNeed(c, frame, "frame data")) return false;
  if (DpDry(c, kCodecRawBytes + (CodecIsFrame(frame) ? CodecFrameBytes(frame) : 0))) return false;
  uint32_t avail = std::min(kCodecMaxFrame, DpAvail(c.n, data));
  std::vector<uint8_t> reference, pic(kCodecRawBytes);
  if (ref && !CodecIsReference(frame) && !Read(c, *ref, &reference, "reference picture")) return false;
  int rc = CodecDecode(frame, avail, reference.empty() ? nullptr : reference.data(), pic.data());
  if (rc == kCodecNeedsReference)
    c.error = "predicted frame given to the intra decoder";
  else if (rc != kCodecOk)
    c.error = "frame does not decode";
  if (rc != kCodecOk) return false;
  return Write(c, dst, pic);
}

// (luma, 512, chroma 1, 256, chroma 2, 256, data, 0, 22, 1, continuation)
void DecodeIntra(DpCall& c) {
  Picture dst{{DpParam32(c.n, 0), DpParam32(c.n, 3), DpParam32(c.n, 6)},
              {DpParam(c.n, 2), DpParam(c.n, 5), DpParam(c.n, 8)}};
  uint32_t data = DpParam32(c.n, 9), cont = DpParam32(c.n, 14);
  uint8_t* k = DpMem(c.n, cont, 4);
  if (!DpNeed(c, k, "continuation word") || !Decode(c, data, nullptr, dst)) return;
  Put32(k, cont + 4);
}

// (ref luma, ref chroma 1, ref chroma 2, luma, chroma 1, chroma 2, 512, 256, 256, data, 0, 22, 0, 22)
void DecodePredicted(DpCall& c) {
  const uint16_t pitch[3] = {DpParam(c.n, 12), DpParam(c.n, 13), DpParam(c.n, 14)};
  Picture ref = PictureAt(c, 0, pitch), dst = PictureAt(c, 6, pitch);
  Decode(c, DpParam32(c.n, 15), &ref, dst);
}

bool Encode(DpCall& c, const Picture* ref, const Picture& pic, uint32_t out) {
  std::vector<uint8_t> picture, reference, frame(kCodecMaxFrame);
  if (!Read(c, pic, &picture, "picture")) return false;
  if (ref && !Read(c, *ref, &reference, "reference picture")) return false;
  if (DpDry(c, kCodecRawBytes * (ref ? 2 : 1) + kCodecMaxFrame)) return false;
  uint32_t size = CodecEncode(picture.data(), ref ? reference.data() : nullptr, frame.data());
  uint8_t* q = DpMem(c.n, out, size);
  if (!DpNeed(c, q, "encoder output")) return false;
  std::memcpy(q, frame.data(), size);
  DpSetParam(c.n, 0, 2);
  DpSetParam(c.n, 1, uint16_t(size));
  DpSetParam(c.n, 2, uint16_t(size >> 16));
  return true;
}

// (ref luma, ref c1, ref c2 (zero: intra), luma, c1, c2, pitch, 256, 256, output, 0, 23, F820h, 0)
void Encode0(DpCall& c) {
  const uint16_t pitch[3] = {DpParam(c.n, 12), DpParam(c.n, 13), DpParam(c.n, 14)};
  Picture ref = PictureAt(c, 0, pitch), pic = PictureAt(c, 6, pitch);
  bool intra = ref.addr[0] == 0 && ref.addr[1] == 0 && ref.addr[2] == 0;
  Encode(c, intra ? nullptr : &ref, pic, DpParam32(c.n, 15));
}

// (luma, c1, c2, pitch, 256, 256, output, FC00h, 0, 0)
void Encode1(DpCall& c) {
  const uint16_t pitch[3] = {DpParam(c.n, 6), DpParam(c.n, 7), DpParam(c.n, 8)};
  Encode(c, nullptr, PictureAt(c, 0, pitch), DpParam32(c.n, 9));
}

// (source, output, 0, 22, length, 7, 0): a frame of ours is copied whole
// (its header's size); anything else `length` bytes.
void CopyPlanes(DpCall& c) {
  uint32_t src = DpParam32(c.n, 0), dst = DpParam32(c.n, 2), length = DpParam32(c.n, 6);
  const uint8_t* head = DpMem(c.n, src, kCodecHeaderBytes);
  if (head && CodecIsFrame(head)) length = CodecFrameBytes(head);
  uint8_t* s = DpMem(c.n, src, length);
  uint8_t* d = DpMem(c.n, dst, length);
  if (!DpNeed(c, s, "copy source") || !DpNeed(c, d, "copy destination") || DpDry(c, length)) return;
  std::memmove(d, s, length);
}

}  // namespace

DpHandler DpCodecHandler(uint16_t function) {
  switch (function) {
    case kDpDecodeIntra:
      return DecodeIntra;
    case kDpDecodePredicted:
    case kDpDecodeKind5:
      return DecodePredicted;
    case kDpEncode0:
      return Encode0;
    case kDpEncode1:
      return Encode1;
    case kDpCopyPlanes:
      return CopyPlanes;
    default:
      return nullptr;
  }
}
