// dosprobe: a DOS program of the test machine that does what its arguments
// say, in order, so that tests can build exec chains:
//   cd:PATH          change directory (and drive, "cd:A:\")
//   note:TEXT        append "TEXT cwd=<drive:\dir> meta=<METAPATH> argv0=<argv[0]>"
//                    to C:\NOTES.TXT
//   open:FILE        create FILE and keep its handle (printed to C:\HANDLE.TXT)
//   hwrite:H:TEXT    write TEXT through DOS handle H
//   print:TEXT       write TEXT and a newline to standard output (host printf)
//   exec:PROG        overlay: PROG runs with the remaining arguments
//   spawn:PROG:ARG   run PROG with one argument and wait; note its exit code
//   exit:N           end with code N through INT 21h 4Ch
//   tsr:N            stay resident through INT 21h 31h with code N
//   indos            note the InDOS flag
//   crash            end without any DOS clean-up
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"

namespace {

void Note(const std::string& text, const char* argv0) {
  char cwd[64];
  DosGetCwd(0, cwd);
  const char* meta = DosGetEnv("METAPATH");
  DosFile* f = DosFopen("C:\\NOTES.TXT", "a");
  if (!f) return;
  DosFprintf(f, "%s cwd=%c:\\%s meta=%s argv0=%s\n", text.c_str(), 'A' + DosGetDrive(), cwd,
             meta ? meta : "-", argv0);
  DosFclose(f);
}

int ProbeMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string verb = a.substr(0, a.find(':'));
    std::string rest = a.find(':') == std::string::npos ? "" : a.substr(a.find(':') + 1);
    if (verb == "cd") {
      if (rest.size() >= 2 && rest[1] == ':') {
        uint8_t n;
        DosSetDrive(uint8_t(std::toupper(rest[0]) - 'A'), &n);
      }
      DosChdir(rest.c_str());
    } else if (verb == "note") {
      Note(rest, argv[0]);
    } else if (verb == "open") {
      uint16_t h;
      if (DosCreate(rest.c_str(), 0, &h) == 0) {
        DosFile* f = DosFopen("C:\\HANDLE.TXT", "w");
        DosFprintf(f, "%u\n", h);
        DosFclose(f);
      }
    } else if (verb == "hwrite") {
      uint16_t h = uint16_t(std::atoi(rest.c_str()));
      std::string text = rest.substr(rest.find(':') + 1);
      uint16_t done;
      int rc = DosWrite(h, text.data(), uint16_t(text.size()), &done);
      if (rc != 0) Note("hwrite-error-" + std::to_string(rc), argv[0]);
    } else if (verb == "print") {
      std::printf("%s\n", rest.c_str());
    } else if (verb == "exec") {
      std::vector<std::string> args{rest};
      for (int k = i + 1; k < argc; ++k) args.push_back(argv[k]);
      int rc = DosSpawn(kDosExecOverlay, rest, args);
      std::printf("spawn error %d %s\n", -rc, rest.c_str());
      return 99;
    } else if (verb == "spawn") {
      std::string prog = rest.substr(0, rest.find(':'));
      std::string arg = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
      std::vector<std::string> args{prog};
      if (!arg.empty()) args.push_back(arg);
      int rc = DosSpawn(kDosExecWait, prog, args);
      Regs r;
      r.ax = 0x4D00;
      Int86(0x21, r);
      Note("spawned=" + std::to_string(rc) + " ax=" + std::to_string(r.ax), argv[0]);
    } else if (verb == "exit" || verb == "tsr") {
      Regs r;
      r.ax = uint16_t((verb == "exit" ? 0x4C00 : 0x3100) | (std::atoi(rest.c_str()) & 0xFF));
      r.dx = 0x20;
      Int86(0x21, r);
    } else if (verb == "indos") {
      Regs r;
      r.ax = 0x3400;
      Int86(0x21, r);
      Note("indos=" + std::to_string(Peek8(uint32_t(r.es) * 16 + r.bx)), argv[0]);
    } else if (verb == "crash") {
      std::fflush(stdout);
      _exit(9);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "DOSPROBE", ProbeMain); }
