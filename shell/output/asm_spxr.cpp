// "spxr.cfg" (asm_spxr.h).
#include "shell/output/asm_spxr.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "edl/edl_files.h"
#include "platform/dos/dos_stdio.h"

namespace {

// Keeps an SpxrSettings in step with a six-line text file. Loading takes lines one by one through
// ReadLine, lets each line's position pick the field, and converts it with Number or Letter.
// Saving formats the six lines in memory and passes them to EdlWriteWhole. AsmSpxr holds the
// shared instance both use by default.
constexpr int kLineKeep = 80;

// The next line of f without its line end, the first kLineKeep characters
// kept; false at the end of the file.
bool ReadLine(DosFile* f, std::string* line) {
  line->clear();
  int c = DosFgetc(f);
  // Only an end of file before the first character counts as the end, so a last line without a
  // line end is still returned.
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = DosFgetc(f))
    if (c != '\r' && line->size() < size_t(kLineKeep)) line->push_back(char(c));
  return true;
}

int16_t Number(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool minus = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  int32_t v = 0;
  // Capping at 40000 keeps v from overflowing on long digit strings yet stays outside 16 bits, so
  // "-99999" still clamps to -32768.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int32_t>(v * 10 + (s[i] - '0'), 40000);
  return int16_t(std::clamp<int32_t>(minus ? -v : v, -32768, 32767));
}

void Letter(const std::string& s, char* out) {
  if (!s.empty()) *out = s[0];
}

}  // namespace

SpxrSettings& AsmSpxr() {
  static SpxrSettings s;
  return s;
}

bool AsmSpxrLoad(SpxrSettings* s, const char* path) {
  DosFile* f = DosFopen(path, "r");
  if (!f) return false;
  std::string line;
  bool fifth = false, sixth = false;
  for (int n = 1; n <= 6 && ReadLine(f, &line); ++n) {
    switch (n) {
      case 1: s->first = Number(line); break;
      case 2: Letter(line, &s->drive); break;
      case 3: s->third = Number(line); break;
      case 4: s->automatic = Number(line); break;
      case 5: s->fifth = Number(line), fifth = true; break;
      case 6: Letter(line, &s->drive2), sixth = true; break;
    }
  }
  DosFclose(f);
  // A short file leaves fields 1 to 4 as the caller had them; only these two are reset.
  if (!fifth) s->fifth = 0;
  if (!sixth) s->drive2 = 'D';
  return true;
}

bool AsmSpxrSave(const SpxrSettings* s, const char* path) {
  char text[96];
  int n = snprintf(text, sizeof text, "%d\r\n%c\r\n%d\r\n%d\r\n%d\r\n%c\r\n", s->first, s->drive, 0, s->automatic,
                   s->fifth, s->drive2);
  std::vector<uint8_t> bytes(text, text + n);
  std::string temp = path;
  size_t slash = temp.find_last_of("\\:");
  // The temporary file goes in the target's own directory: "C:\JOB\spxr.cfg" gives
  // "C:\JOB\SPXRCFG.$$$", a bare name the current one.
  temp = temp.substr(0, slash == std::string::npos ? 0 : slash + 1) + "SPXRCFG.$$$";
  return EdlWriteWhole(path, temp.c_str(), bytes, bytes.size());
}
