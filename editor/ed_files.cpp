#include "editor/ed_files.h"

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"

std::string EdTempName(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".$$$";
  return name.substr(0, dot) + ".$$$";
}

bool EdReplaceFile(const std::string& temp, const std::string& name) {
  int rc = DosDelete(name.c_str());
  if ((rc != 0 && rc != 2) || DosRename(temp.c_str(), name.c_str()) != 0) {
    DosDelete(temp.c_str());
    return false;
  }
  return true;
}

bool EdWriteTextFile(const std::string& name, const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  std::string temp = EdTempName(name);
  uint16_t h = 0;
  if (DosCreate(temp.c_str(), 0, &h) != 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += 16384) {
    uint16_t n = uint16_t(bytes.size() - at < 16384 ? bytes.size() - at : 16384), done = 0;
    ok = DosWrite(h, bytes.data() + at, n, &done) == 0 && done == n;
  }
  ok = DosClose(h) == 0 && ok;
  if (!ok) {
    DosDelete(temp.c_str());
    return false;
  }
  return EdReplaceFile(temp, name);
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
  if (!any) return EdLine::kEnd;
  return longer ? EdLine::kLong : EdLine::kLine;
}
