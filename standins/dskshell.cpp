// DSKSHELL: formats the diskette in drive A: or B: for DOS (0), or for the
// CMX (1) or Grass Valley (2) edit controllers, then hands control back to
// the shell's Utilities menu.
#include <cstring>
#include <string>

#include "platform/hosted/hosted.h"
#include "standins/standin_screen.h"

namespace {

int Main(int argc, char** argv) {
  static const char* const kFormats[] = {"DOS", "CMX edit lists", "Grass Valley edit lists"};
  const char* format = argc > 1 ? argv[1] : "";
  const char* drive = argc > 2 ? argv[2] : "";
  StandinSay("Norrik Disk Shell");
  bool format_ok = std::strlen(format) == 1 && format[0] >= '0' && format[0] <= '2';
  bool drive_ok = std::strlen(drive) == 1 && (drive[0] == 'A' || drive[0] == 'B' || drive[0] == 'a' || drive[0] == 'b');
  if (!format_ok) StandinSay(std::string("DSKSHELL: unknown format \"") + format + "\" (0 DOS, 1 CMX, 2 Grass Valley)");
  if (!drive_ok) StandinSay(std::string("DSKSHELL: unknown drive \"") + drive + "\" (A or B)");
  if (format_ok && drive_ok)
    StandinSay(std::string("Formatting the diskette in drive ") + char(drive[0] & ~0x20) + ": for " +
               kFormats[format[0] - '0']);
  StandinReturnAfterKey("2");
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "DSKSHELL", Main); }
