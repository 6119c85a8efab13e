// Source tapes: whether a tape is drop-frame, a reel's capture EDL read
// into a window of the caller's, and the search of a tape time code in the
// capture EDLs of every reel with media.
//
// EDL n ("REEL%03d.DBF") is the capture log of reel n: its events map tape
// time codes (source in and out) to positions in reel n's file (record in
// and out).
#pragma once
#include <cstdint>
#include <vector>

#include "edl/edl_event.h"

// True when the "DESTTAPE.NOS" line of EDL n itself carries 'D' or 'd' (a
// line without a letter, no line and no file are not drop-frame).
bool EdIsDropFrameTape(int16_t n);
// Reads at most `max` events of EDL n into slots 1.. of `window`, whose
// pages the caller has mapped. The number read, or -1 when the table does
// not exist (with the box "Request Denied" / "No EDL for QVF file" unless
// quiet) or cannot be read. The engine's next event number is not touched;
// returns with the event bank mapped.
int32_t EdReadReelEdl(int16_t n, EdlEvent* window, int32_t max, bool quiet);

struct EdTcCandidate {
  int16_t tape;      // the reel field of the capture event
  int16_t edl;       // the capture EDL (the reel whose file it maps)
  int32_t position;  // the frame of that reel's file
};
constexpr int kEdTcCandidates = 100;
constexpr int32_t kEdSearchEvents = 315;  // one EMS page of events
// The candidates for tape time code `tc` (a label) from reels 1-998 with
// media, at most 100, read through the image bank; returns with the event
// bank mapped.
std::vector<EdTcCandidate> EdSearchOriginalTc(int32_t tc);
// A drop-frame label as a frame count: v - 2 x (v / 1800 - v / 18000).
int32_t EdDropLabelFrames(int32_t v);
