// Starting and stopping the playback engine, and the media-only start of
// the programs that use the shared state without the board (the preparer,
// the tools).
//
// PlayEngineInit: PlayOpenSharedEms; the header copied from record 0 of the
// record area; PlaySetupBufferPages; the transfer ports derived; the board
// attached; the display start (a step the presentation code installs); the
// audio staging buffers when stream buffers are not in EMS or the play
// interface did not start the engine; the audio start (a step). It returns
// -1 when "NkFiles!" does not exist, without touching the board; every
// other failure is fatal (after attaching the board when the shared state
// failed).
//
// PlayEngineShutdown: closes the disk access method, resets the display (a
// step) and detaches the board, shuts the audio down (a step) and frees
// the engine's event handle.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/sys_header.h"

constexpr uint32_t kHostBufferSize = 32768 + 2048;  // the engine's host transfer buffer
constexpr uint16_t kStagingSmall = 6144;  // audio staging buffer when the play interface started the engine
constexpr uint16_t kStagingLarge = 12288;
constexpr int kStagingSets = 2, kStagingBuffers = 3;
constexpr uint32_t kVideoStagingBytes = 32768;  // each of the two video staging halves
constexpr uint32_t kStillStagingBytes = 30720;  // a piece of a still

// The steps other parts of the engine add (each may be null).
struct PlayEngineSteps {
  void (*display_start)() = nullptr;
  void (*display_reset)() = nullptr;  // detaches the board itself when it has one
  void (*audio_start)() = nullptr;
  void (*audio_shutdown)() = nullptr;
};
void PlaySetEngineSteps(const PlayEngineSteps& steps);

// Set by the play interface before it starts the engine.
void PlaySetStartedByInterface(bool yes);

int PlayEngineInit();
void PlayEngineShutdown();
bool PlayEngineRunning();

// The media-only start: the shared state opened (no event handle), the
// header copied, the buffer pages set up and the host transfer buffer
// allocated; no board. With `streams` also the event handle, the staging
// buffers and the transfer ports, for the stream pipelines of a tool that
// plays without the display. 0, -1 without "NkFiles!", or a fatal stop.
int PlayMediaStart(bool streams = false);
void PlayMediaStop();

// The engine's header copy and buffers (valid after a start).
SysHeader& PlaySysHeader();
FarPtr PlayHostBuffer();
// Audio staging buffer b (0-2) of set s (0-1); null when in EMS.
FarPtr PlayStagingBuffer(int set, int buffer);
uint16_t PlayStagingSize();
// The two 32 KB video staging halves (conventional stream buffers) and the
// still reader's piece buffer; null before they are taken.
FarPtr PlayVideoStaging(int half);
FarPtr PlayStillStaging();
