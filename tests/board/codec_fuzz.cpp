// Fuzz target over our video codec. The input is read twice:
//   - as the rows of a frame (behind a valid header of its length, intra
//     and predicted), which the decoder must refuse or decode without
//     reading or writing outside the frame and the picture;
//   - as a picture (the bytes repeated over all 69,120 samples; predicted
//     for an odd length), which must encode within the bound and decode
//     back within half the frame's step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/board/codec.h"
#include "platform/machine/le.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> ref(kCodecRawBytes, 0x80), pic(kCodecRawBytes);
  // As a frame.
  uint32_t body = uint32_t(size < kCodecMaxFrame - kCodecHeaderBytes ? size : kCodecMaxFrame - kCodecHeaderBytes);
  uint32_t bytes = kCodecHeaderBytes + body;
  if (bytes < kCodecHeaderBytes + kCodecRows) bytes = kCodecHeaderBytes + kCodecRows;
  std::vector<uint8_t> frame(bytes, 0);
  std::memcpy(frame.data() + 8, "NKVC", 4);
  Put16(frame.data() + 12, kCodecHeight);
  Put16(frame.data() + 14, kCodecWidth);
  Put32(frame.data() + 4, bytes * 8);
  if (body) std::memcpy(frame.data() + kCodecHeaderBytes, data, body);
  for (uint8_t flags : {uint8_t(kCodecFlagReference), uint8_t(0)}) {
    frame[2] = flags;
    CodecDecode(frame.data(), bytes, ref.data(), pic.data());
    CodecDecode(frame.data(), bytes, pic.data(), pic.data());  // in place
  }
  // As a picture.
  if (size == 0) return 0;
  for (uint32_t i = 0; i < kCodecRawBytes; ++i) pic[i] = data[i % size];
  std::vector<uint8_t> out(kCodecMaxFrame), back(kCodecRawBytes);
  const uint8_t* r = size % 2 ? ref.data() : nullptr;  // odd lengths: a predicted frame
  int step = 0;
  uint32_t n = CodecEncode(pic.data(), r, out.data(), &step);
  if (n > kCodecMaxFrame || CodecDecode(out.data(), n, r, back.data()) != kCodecOk) std::abort();
  for (uint32_t i = 0; i < kCodecRawBytes; ++i)
    if (std::abs(int(back[i]) - int(pic[i])) > step / 2) std::abort();
  return 0;
}
