// Our video codec: frames of one picture, intra or predicted, at most
// 32 KB each whatever the picture.
//
// A picture is 256 x 240 luma and two 64 x 60 chroma planes (V, then U).
// The packed form used by the encoder and decoder puts the planes one after
// the other without gaps (69,120 bytes): luma rows of 256, then V rows of 64,
// then U rows of 64.
//
// Frame layout (little-endian):
//   offset size  field
//   0      2     type: 0 (8-bit pixels)
//   2      1     flags: bit 2 set = reference (intra) frame
//   3      1     0
//   4      4     size of the whole frame in bits (a multiple of 8)
//   8      4     the bytes "NKVC"
//   12     2     height 240
//   14     2     width 256
//   16     ...   360 rows (240 luma, 60 V, 60 U); each row a mode byte then
//                its coding:
//                mode 0  the values as they are
//                mode 1  the values in runs (a count byte c < 128: c + 1
//                        values follow; c >= 128: the next value stands for
//                        c - 125 values)
//                mode 2  a step s (1-255), a width k (0-7) and the row's
//                        first pixel, then one k-bit index for each other
//                        pixel (two's complement, highest bit first, the
//                        row padded to a whole byte): pixel = clamp(P +
//                        index x s, 0, 255), where P is the prediction from
//                        the pixel on the left as decoded (in a predicted
//                        frame the reference pixel plus the left
//                        neighbour's difference from its reference)
// In modes 0 and 1 the values of a row are the pixels (intra) or the pixels
// minus the same pixels of the reference picture, modulo 256 (predicted).
//
// Bound and loss: the encoder codes every row losslessly (modes 0 and 1,
// the shorter) when the frame then fits kCodecMaxFrame; test material and
// other simple pictures are therefore exact. Otherwise it takes the
// smallest step of kCodecSteps at which the frame fits, each row in the
// shorter of its lossless coding and mode 2 at that step; a sample of a
// mode-2 row is off by at most s / 2 (rounded down), and step 1 is exact.
// The largest step (86) codes every row of any picture in 3-bit indices,
// so no frame is larger than 16 + 240 x 100 + 120 x 28 = 27,376 bytes there.
// Test material: the first luma row of a tagged picture carries (reel, frame)
// as a pattern of pixels that any frame dump can be read back from:
// pixels 0-7 the sync 235 235 16 16 235 235 16 16, then 40 cells of 4
// pixels (235 for a one bit, 16 for a zero): 16 bits of reel, 16 bits of
// frame, 8 bits of check (reel ^ frame ^ 5A5Ah, low byte), highest bit first.
#pragma once
#include <cstdint>

constexpr int kCodecWidth = 256, kCodecHeight = 240;
constexpr int kCodecChromaWidth = 64, kCodecChromaHeight = 60;
constexpr uint32_t kCodecLumaBytes = kCodecWidth * kCodecHeight;                // 61440
constexpr uint32_t kCodecChromaBytes = kCodecChromaWidth * kCodecChromaHeight;  // 3840
constexpr uint32_t kCodecRawBytes = kCodecLumaBytes + 2 * kCodecChromaBytes;    // 69120
constexpr uint32_t kCodecHeaderBytes = 16;
constexpr int kCodecRows = kCodecHeight + 2 * kCodecChromaHeight;                     // 360
constexpr uint32_t kCodecMaxFrame = 32768;  // the bound of every frame
// The steps of mode 2, finest first.
constexpr uint8_t kCodecSteps[] = {1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 86};
constexpr uint8_t kCodecFlagReference = 0x04;

// Decoder results.
constexpr int kCodecOk = 0;
constexpr int kCodecBadHeader = -1;  // not one of our frames
constexpr int kCodecTruncated = -2;  // the rows run past the frame's size
constexpr int kCodecNeedsReference = -3;

// Encodes the packed picture `pic` into `out` (room for kCodecMaxFrame);
// with `ref` (a packed picture) a predicted frame, else an intra frame.
// Returns the frame's size in bytes; `step` (optional) gets the step of
// the frame's mode-2 rows, 0 when every row is lossless.
uint32_t CodecEncode(const uint8_t* pic, const uint8_t* ref, uint8_t* out, int* step = nullptr);
// Decodes a frame of which `avail` bytes are readable into the packed
// picture `pic`; `ref` may be null for intra frames (and may equal `pic`).
int CodecDecode(const uint8_t* data, uint32_t avail, const uint8_t* ref, uint8_t* pic);
// Header fields (the caller has at least kCodecHeaderBytes).
bool CodecIsFrame(const uint8_t* data);
bool CodecIsReference(const uint8_t* data);
uint32_t CodecFrameBytes(const uint8_t* data);

// The tag of test material in a luma row of at least 168 pixels.
void CodecStampTag(uint8_t* row, uint16_t reel, uint16_t frame);
bool CodecReadTag(const uint8_t* row, uint16_t* reel, uint16_t* frame);
// A packed test picture of (reel, frame): a flat colour of the reel, a bar
// that moves with the frame, the frame number's low bits as blocks, and the
// tag in its first row.
void CodecTestPicture(uint8_t* pic, uint16_t reel, uint16_t frame);
