/*
 * Writes text files whole through a temporary name and reads lines of bounded length.
 */
#include "editor/ed_files.h"

#include <vector>

#include "edl/edl_files.h"
#include "platform/dos/dos_stdio.h"

std::string EdTempName(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory: "A.B\NKC" becomes "A.B\NKC.$$$".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".$$$";
  return name.substr(0, dot) + ".$$$";
}

bool EdWriteTextFile(const std::string& name, const std::string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(uint8_t(c));
  }
  return EdlWriteWhole(name.c_str(), EdTempName(name).c_str(), bytes, 16384);
}

EdLine EdReadLine(DosFile* f, char* buf, int bound) {
  int kept = 0;
  bool any = false, longer = false;
  for (;;) {
    int c = DosFgetc(f);
    if (c < 0) break;
    any = true;
    if (c == '\n') break;
    if (kept < bound)
      buf[kept++] = char(c);
    else
      longer = true;
  }
  buf[kept] = 0;
  // An empty line has still read its line end, so it gives kLine with an empty buffer; kEnd means
  // the first read gave nothing.
  if (!any) return EdLine::kEnd;
  return longer ? EdLine::kLong : EdLine::kLine;
}
