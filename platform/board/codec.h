// Our video codec: lossless frames of one picture, intra or predicted.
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
//                its values: mode 0 the values as they are, mode 1 runs
//                (a count byte c < 128: c + 1 values follow; c >= 128: the
//                next value stands for c - 125 values)
// The values of a row are the pixels (intra) or the pixels minus the same
// pixels of the reference picture, modulo 256 (predicted). The encoder takes
// the shorter of the two modes, so a frame is never larger than
// kCodecMaxFrame = 16 + 360 + 69,120 bytes.
//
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
constexpr uint32_t kCodecMaxFrame = kCodecHeaderBytes + kCodecRows + kCodecRawBytes;  // 69496
constexpr uint8_t kCodecFlagReference = 0x04;

// Decoder results.
constexpr int kCodecOk = 0;
constexpr int kCodecBadHeader = -1;  // not one of our frames
constexpr int kCodecTruncated = -2;  // the rows run past the frame's size
constexpr int kCodecNeedsReference = -3;

// Encodes the packed picture `pic` into `out` (room for kCodecMaxFrame);
// with `ref` (a packed picture) a predicted frame, else an intra frame.
// Returns the frame's size in bytes.
uint32_t CodecEncode(const uint8_t* pic, const uint8_t* ref, uint8_t* out);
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
