// NKSET2: sets up the system ("/1": from the shell's System menu), then
// hands control back to the shell's Utilities menu.
#include <cstring>
#include <string>

#include "platform/dos/dos_process.h"
#include "platform/hosted/hosted.h"
#include "standins/standin_screen.h"

namespace {

int Main(int argc, char** argv) {
  const char* request = argc > 1 ? argv[1] : "";
  const char* system = DosGetEnv("METAPATH");
  StandinSay("Norrik System Setup");
  if (std::strcmp(request, "/1") == 0)
    StandinSay(std::string("Setting up the system in ") + (system ? system : "the current directory") + " for job " +
               StandinCurrentDir());
  else
    StandinSay(std::string("NKSET2: unknown request \"") + request + "\" (/1 from the shell)");
  StandinReturnAfterKey("2");
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKSET2", Main); }
