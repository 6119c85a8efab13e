// ARSHELL: backs up ("1") or restores ("0") the current job on diskettes,
// then hands control back to the shell's Utilities menu.
#include <cstring>
#include <string>

#include "platform/hosted/hosted.h"
#include "standins/standin_screen.h"

namespace {

int Main(int argc, char** argv) {
  const char* request = argc > 1 ? argv[1] : "";
  std::string job = StandinJobName() + " (" + StandinCurrentDir() + ")";
  StandinSay("Norrik Archive Shell");
  if (std::strcmp(request, "1") == 0)
    StandinSay("Backing up job " + job + " to diskettes in drive A:");
  else if (std::strcmp(request, "0") == 0)
    StandinSay("Restoring job " + job + " from diskettes in drive A:");
  else
    StandinSay(std::string("ARSHELL: unknown request \"") + request + "\" (1 backs up, 0 restores)");
  StandinReturnAfterKey("2");
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "ARSHELL", Main); }
