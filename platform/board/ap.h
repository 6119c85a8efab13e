// The audio processor of the simulated board. It plays the shared audio
// block at board address 0 and drains the audio driver's command FIFO.
//
// Shared audio block (board address 0):
//   +8    processor index: the ring slot being played (written here)
//   +20   level words: slot s, channel c (0-5) at 20 + 24 s + 4 c, left
//         then right (16 bits each; 256 = unity; both 0 = silence)
//   +116  ring: channel c, slot s at 116 + (slots x c + s) x 888
// Slots: 3 at 30 frames a second, 4 at 25 (the board's fps). One slot is
// played every frame period (two display fields): the index moves on to
// the next slot, then that slot's blocks are mixed.
//
// A block's audio is its first kApBlockBytes bytes: signed 16-bit samples.
// Test material carries a tag at the start of each block: the bytes "NKAU",
// then the file id and the frame (16 bits each).
//
// Traces: every slot with a channel that is not silent gives a line in
// state/audio.log:
//   "slot S ch1 L/R TAG ... ch6 L/R TAG mix XXXXXXXX"
// where TAG is "F:FR" for a tagged block, the CRC-32 of its audio bytes as
// 8 hex digits otherwise, and "-" for a silent channel; mix is the CRC-32
// of the mixed stereo samples. Every word or byte the audio driver hands
// the processor gives a line in state/audio-fifo.log.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kApIndexAt = 8, kApLevelsAt = 20, kApRingAt = 116, kApEntryBytes = 888;
constexpr uint32_t kApBlockBytes = 0xA0;
constexpr int kApChannels = 6;

int ApSlots(int n);
// Ring entry of channel c (0-5), slot s.
inline uint32_t ApBlockAddress(int slots, int c, int s) { return kApRingAt + uint32_t(slots * c + s) * kApEntryBytes; }

void ApStampTag(uint8_t* block, uint16_t file, uint16_t frame);
bool ApReadTag(const uint8_t* block, uint16_t* file, uint16_t* frame);

// Writes the mix of every slot played from now on as a WAV file (16-bit
// stereo, kApBlockBytes / 2 samples a frame period) until ApWavStop.
bool ApWavStart(int n, const std::string& path);
void ApWavStop(int n);

// Model hooks (sim_module.cpp).
void ApAttach(int n);
void ApDetach(int n);
void ApTake(int n, int kind, uint16_t value);
