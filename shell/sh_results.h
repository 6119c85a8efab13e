// The results the assembly programs leave in the job directory,
// "audio.out" and "video.out": shown, then deleted, when the Complete a
// Project menu opens.
#pragma once
#include <cstdint>

constexpr int kShResultLineChars = 79;   // of the first line
constexpr int kShStatisticsLineChars = 119;  // of every further line of video.out

struct ShAssemblyResult {
  bool opened = false;
  char first[kShResultLineChars + 1] = {};
  bool no_error = false;      // the first line begins with "No Error"
  uint32_t statistics = 0;    // bytes collected into the buffer (with their line ends)
};

// Reads `path`: its first line, and when that begins with "No Error" and a
// buffer is given, every further line (its first 119 characters and a line
// end) while the buffer has room for a whole one. Lines are read whole; a
// longer one keeps its start. The buffer is always terminated.
ShAssemblyResult ShReadAssemblyResult(const char* path, char* buffer, uint32_t size);

// The boxes of both files ("Audio PXR Assembly Returned Error:", "Video PXR
// Assembly Returned Error:" or "Video PXR Assembly Statistics:"), each
// file deleted once read; the pointer hidden while they are read.
void ShShowAssemblyResults();
