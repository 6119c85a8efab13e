// The menu font: chosen by the screen height and colour count, found in the
// current directory or along PATH, loaded whole and checked before the kit
// gets it.
#include <cstdio>
#include <new>

#include "platform/gfx/gfx_font.h"
#include "ui/mn_startup.h"
#include "ui/sys_services.h"

namespace {

const char* ChooseFont(const MnScreen& s) {
  bool deep = s.colours == 256;
  if (s.height < 300) return deep ? "S8_FONT.ISS" : "SM_FONT.ISS";
  if (s.height < 400) return deep ? "M8_FONT.ISS" : "MD_FONT.ISS";
  if (s.height < 500) return deep ? "L8_FONT.ISS" : "LG_FONT.ISS";
  return deep ? "V8_FONT.ISS" : "VX_FONT.ISS";
}

}  // namespace

const char* MnSetFontFile(const char* name) {
  MnScreenState().font_file = name;
  return name;
}

const char* MnFontFileBySize(int n) {
  if (n < 0) return "SM_FONT.ISS";
  return n == 0 ? "MD_FONT.ISS" : "LG_FONT.ISS";
}

int16_t MnSetFont(const uint8_t* font) {
  MnScreen& s = MnScreenState();
  GfxSetFont(font);
  s.cw = int16_t(font[86] | font[87] << 8);
  s.ch = int16_t(font[88] | font[89] << 8);
  return s.ch;
}

void MnUseDefaultFont() {
  if (MnScreenState().default_font) MnSetFont(MnScreenState().default_font);
}

void MnLoadFont() {
  MnScreen& s = MnScreenState();
  if (!s.font_file) s.font_file = ChooseFont(s);
  char path[kSysPathBufferSize];
  snprintf(path, sizeof path, "%s", s.font_file);
  if (SysFileSize(path) <= 0) {
    const char* found = SysSearchPath(s.font_file);
    if (!found) MnFatalExit(1, kMnFatalStartupCode, "Mn FATAL err - no font file");
    snprintf(path, sizeof path, "%s", found);
  }
  int32_t size = SysFileSize(path);
  if (size <= 0) MnFatalExit(1, kMnFatalStartupCode, "Mn FATAL err - no font file");
  uint8_t* buffer = new (std::nothrow) uint8_t[size_t(size) + 8]();
  if (!buffer) MnFatalExit(1, kMnFatalStartupCode, "Mn FATAL Err - no font buffer");
  // The kit gets only a font that passes its check: a damaged file is a
  // loading failure, never read past its end.
  if (SysLoadFile(path, buffer) != 0 || GfxFontCheck(buffer, uint32_t(size)) != kGfxFontOk) {
    delete[] buffer;
    MnFatalExit(1, kMnFatalStartupCode, "Mn FATAL Err - loading font");
  }
  delete[] s.font_buffer;
  s.font_buffer = buffer;
  MnSetFont(buffer);
  s.default_font = GfxGetFont();
  GfxSetTextAlign(0, 1);
}
