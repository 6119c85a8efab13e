// Test material for playable media (see media_material.h).
#include "qvf/media_material.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/board/ap.h"
#include "platform/board/codec.h"
#include "platform/gfx/gfx_font.h"
#include "platform/machine/le.h"
#include "qvf/media_write.h"

namespace {

// Light text on a dark box keeps the burnt-in characters readable over any tag colour of the test
// picture.
constexpr uint8_t kInk = 235, kBox = 16;
constexpr int kMargin = 4;
constexpr int16_t kAmplitude = 8000;

// Draws `text` into the luma plane with its top-left at (x, y), every font
// pixel `scale` x `scale`, on a dark box; clipped to the picture.
void Burn(uint8_t* luma, int x, int y, int scale, const std::string& text) {
  const uint8_t* font = kGfxBuiltinFont;
  int cw = GfxFontCellWidth(font), ch = GfxFontCellHeight(font);
  int w = int(text.size()) * cw * scale, h = ch * scale;
  auto put = [&](int px, int py, uint8_t value) {
    // Clips each pixel on its own, so text may start off the picture. Row 0 is excluded because
    // CodecReadTag finds the tag there, and a box drawn over it would lose the frame's identity.
    if (px >= 0 && px < kCodecWidth && py >= 1 && py < kCodecHeight) luma[py * kCodecWidth + px] = value;
  };
  for (int py = y - kMargin; py < y + h + kMargin; ++py)
    for (int px = x - kMargin; px < x + w + kMargin; ++px) put(px, py, kBox);
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < ch; ++row) {
      const uint8_t* bits = GfxFontGlyphRow(font, uint8_t(text[i]), row);
      for (int col = 0; col < cw; ++col) {
        // Glyph rows are packed with the leftmost pixel in the top bit: column 10 tests 0x20 of
        // byte 1.
        if (!(bits[col / 8] & (0x80 >> (col % 8)))) continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx)
            put(x + (int(i) * cw + col) * scale + sx, y + row * scale + sy, kInk);
      }
    }
  }
}

}  // namespace

std::string MediaTimecode(int32_t frame, int fps) {
  if (fps <= 0) fps = 30;
  if (frame < 0) frame = 0;
  // At 30 frames a second, frame 109835 is 3661 seconds and 5 frames, shown as "1:01:01:05"; frame
  // 375 is "00:12:15".
  int32_t ff = frame % fps, s = frame / fps;
  int32_t hh = s / 3600, mm = s / 60 % 60, ss = s % 60;
  char text[32];
  if (hh)
    std::snprintf(text, sizeof text, "%d:%02d:%02d:%02d", int(hh), int(mm), int(ss), int(ff));
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(mm), int(ss), int(ff));
  return text;
}

void MediaTestPicture(uint8_t* pic, uint16_t tag, int32_t frame, int fps, const std::string& label) {
  // The test picture goes in first, since the label and time code are drawn over it.
  CodecTestPicture(pic, tag, uint16_t(frame));
  int cw = GfxFontCellWidth(kGfxBuiltinFont);
  if (!label.empty()) {
    int scale = 2;
    Burn(pic, (kCodecWidth - int(label.size()) * cw * scale) / 2, 32, scale, label);
  }
  std::string tc = MediaTimecode(frame, fps);
  // Eight characters fit "MM:SS:FF"; with hours the text is longer and drops to the smaller scale.
  int scale = tc.size() > 8 ? 2 : 3;
  Burn(pic, (kCodecWidth - int(tc.size()) * cw * scale) / 2, 100, scale, tc);
}

void MediaToneBlock(uint8_t* block, uint16_t file_id, int32_t frame, int fps, double hz) {
  constexpr uint32_t kSamples = kMediaAudioBlock / 2;
  double rate = double(kSamples) * (fps > 0 ? fps : 30);
  for (uint32_t i = 0; i < kSamples; ++i) {
    // Time counts from the file's start, not the block's. At 30 frames a second the rate is 444 *
    // 30 = 13320, so frame 1 starts at 444 / 13320 s, one sample after frame 0 ends, and the tone
    // has no jump.
    double t = (double(frame) * kSamples + i) / rate;
    Put16(block + 2 * i, uint16_t(int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * hz * t)))));
  }
  // Stamped last, because the tag replaces the first four samples.
  ApStampTag(block, file_id, uint16_t(frame));
}
