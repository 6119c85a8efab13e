// Test material for playable media: pictures a viewer and a test can both
// read, and tones whose blocks carry their file and frame.
//
// A picture is our codec's test picture of (tag, frame) (a flat colour of
// the tag, a moving bar, the frame's low bits as blocks and the tag row
// that CodecReadTag reads back), with a label (for a reel "REEL 001") and
// the frame's time code counted from the file's start burnt in large, on
// dark boxes, in the built-in font.
//
// An audio block is kMediaAudioBlock bytes of signed 16-bit samples of a
// sine tone whose phase runs on across frames, with the audio processor's
// tag ("NKAU", file id, frame) over its first 8 bytes.
#pragma once
#include <cstdint>
#include <string>

// The time code of frame `frame` as the monitor caption shows it: minutes,
// seconds and frames ("00:12:15"), with the hours in front once there are
// any ("1:00:00:00").
std::string MediaTimecode(int32_t frame, int fps);

// Fills the packed picture `pic` (kCodecRawBytes).
void MediaTestPicture(uint8_t* pic, uint16_t tag, int32_t frame, int fps, const std::string& label);

// Fills `block` for frame `frame` of file `file_id`: a tone of `hz` at the
// audio processor's rate for `fps` (kMediaAudioBlock / 2 samples a frame).
void MediaToneBlock(uint8_t* block, uint16_t file_id, int32_t frame, int fps, double hz);
