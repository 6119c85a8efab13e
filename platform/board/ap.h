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
// A block's audio is its first L bytes, signed 16-bit samples, where L is
// the system's audio block length: the word at A0h of the system header in
// the shared state "NkFiles!" (its handle's logical page 11), read at every
// slot, at most the 888-byte entry; without the shared state, or 0 there,
// the whole entry. The processor thus plays L / 2 samples a frame period:
// its rate is L / 2 x the frames a second (888 bytes at 30: 13,320 Hz).
// Test material carries a tag at the start of each block: the bytes "NKAU",
// then the file id and the frame (16 bits each).
//
// Traces: every slot with a channel that is not silent gives a line in
// state/audio.log:
//   "slot S ch1 L/R TAG ... ch6 L/R TAG mix XXXXXXXX"
// where TAG is "F:FR" for a tagged block, the CRC-32 of its L bytes as 8 hex
// digits otherwise, and "-" for a silent channel; mix is the CRC-32 of the
// mixed stereo samples (as the WAV file has them). Every word or byte the
// audio driver hands the processor gives a line in state/audio-fifo.log.
//
// Replies (each also logged): the command word 13h asks for the state,
// answered DEADh while no boot program is loaded (the boot ROM) and 0 once
// one is (a boot control byte 1, the count byte c, then 3 x 8 x (c + 1)
// program bytes); 14h the boot ROM's revision, 0100h; 1Ah the booted
// program's revision, 0220h (0 before a boot). Other words get no reply.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kApIndexAt = 8, kApLevelsAt = 20, kApRingAt = 116, kApEntryBytes = 888;
constexpr int kApChannels = 6;
// Where the system keeps its audio block length: a word of the system
// header, on a logical page of the shared state's handle.
constexpr uint16_t kApSharedPage = 11, kApBlockLengthAt = 0xA0;
// Command words the processor answers, and its answers.
constexpr uint16_t kApAskState = 0x13, kApAskRom = 0x14, kApAskProgram = 0x1A;
constexpr uint16_t kApNotBooted = 0xDEAD, kApRomRevision = 0x0100, kApProgramRevision = 0x0220;

int ApSlots(int n);
// The audio block length L now (see above).
uint32_t ApBlockBytes();
// Ring entry of channel c (0-5), slot s.
inline uint32_t ApBlockAddress(int slots, int c, int s) { return kApRingAt + uint32_t(slots * c + s) * kApEntryBytes; }

void ApStampTag(uint8_t* block, uint16_t file, uint16_t frame);
bool ApReadTag(const uint8_t* block, uint16_t* file, uint16_t* frame);

// Writes the mix of every slot played from now on as a WAV file (16-bit
// stereo, L / 2 samples a frame period, at the rate that gives: L as it is
// at the start) until ApWavStop.
bool ApWavStart(int n, const std::string& path);
void ApWavStop(int n);

// Model hooks (sim_module.cpp).
void ApAttach(int n);
void ApDetach(int n);
void ApTake(int n, int kind, uint16_t value);
