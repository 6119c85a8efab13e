// dskmount and dskprep (standin_optical.h).
#include "standins/standin_optical.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/ems/ems.h"
#include "platform/machine/cpu.h"
#include "play/shared_layout.h"
#include "standins/standin_screen.h"

namespace {

// The mask of eight hexadecimal digits; false for anything else.
bool ParseMask(const char* text, uint32_t* mask) {
  // The length and digit tests come before strtoul, which alone would take signs, leading blanks
  // and 0x. Eight digits fit 32 bits, and *mask is left untouched on false.
  if (std::strlen(text) != 8) return false;
  for (const char* p = text; *p; ++p)
    if (!std::isxdigit(uint8_t(*p))) return false;
  *mask = uint32_t(std::strtoul(text, nullptr, 16));
  return true;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// DOS numbers drives from 1 in this call, 0 being the current drive, hence the + 1 on a number
// that starts at A: = 0.
bool DriveAnswers(int drive) {
  uint16_t spc, free_clusters, bps, total;
  return DosFreeSpace(uint8_t(drive + 1), &spc, &free_clusters, &bps, &total) == 0;
}

void TextScreen() {
  Regs r;
  // BIOS video function 0 with mode 3, the 80 x 25 colour text screen; setting it also clears the
  // screen.
  r.ax = 0x0003;
  Int86(0x10, r);
}

void FreeSharedState() {
  uint16_t handle;
  // EMS must be present before the name is looked up; when the name is not found, nothing is freed
  // or said.
  if (EmsPresent() && EmsSearchName(kNkFilesName, &handle) == 0) {
    EmsFree(handle);
    StandinSay("The disks changed: \"NkFiles!\" freed, the file table is built again");
  }
}

}  // namespace

void StandinOpticalMain(StandinOptical what, int argc, char** argv) {
  const bool mount = what == StandinOptical::kMount;
  const char* name = mount ? "dskmount" : "dskprep";
  TextScreen();
  StandinSay(mount ? "Norrik Optical Disk Mount" : "Norrik Optical Disk Preparation");
  const char* mask_text = argc > 1 ? argv[1] : "";
  uint32_t mask = 0;
  if (!ParseMask(mask_text, &mask)) {
    StandinSay(std::string(name) + ": bad drive mask \"" + mask_text + "\" (eight hexadecimal digits)");
    mask = 0;
  }
  for (int d = 0; d < 26; ++d) {
    // A mask of 0000000C picks C: and D:; bits 26-31 stand for no letter and are ignored.
    if (!(mask & (1u << d))) continue;
    std::string drive = std::string(1, char('A' + d)) + ":";
    StandinSay((mount ? "Mounting the changed optical disk in drive " :
                        "Preparing the area of the deleted files again on the optical disk in drive ") + drive);
    StandinSay("Drive " + drive + (DriveAnswers(d) ? " answers" : " does not answer"));
  }
  // Must come before StandinExec, which does not return.
  if (mount) FreeSharedState();
  std::string target = TrimRight(argc > 2 ? argv[2] : "");
  if (target.empty()) {
    StandinSay(std::string(name) + ": no program to start");
    std::exit(2);
  }
  // The program's own name goes first as argv[0], so the "2" becomes its first argument.
  std::vector<std::string> args{target};
  if (!mount) args.push_back("2");
  StandinExec(target, args);
}
