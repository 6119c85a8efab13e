// dosprobe: a DOS program of the test machine that does what its arguments
// say, in order, so that tests can build exec chains:
//   cd:PATH          change directory (and drive, "cd:A:\")
//   note:TEXT        append "TEXT cwd=<drive:\dir> meta=<METAPATH> argv0=<argv[0]>"
//                    to C:\NOTES.TXT
//   open:FILE        create FILE and keep its handle (printed to C:\HANDLE.TXT)
//   hwrite:H:TEXT    write TEXT through DOS handle H
//   ren:FROM=TO      rename a file
//   del:FILE         delete a file
//   print:TEXT       write TEXT and a newline to standard output (host printf)
//   exec:PROG        overlay: PROG runs with the remaining arguments
//   spawn:PROG:ARG   run PROG with one argument and wait; note its exit code
//   exit:N           end with code N through INT 21h 4Ch
//   tsr:N            stay resident through INT 21h 31h with code N
//   indos            note the InDOS flag
//   crash            end without any DOS clean-up
//   hold:PATH        make the host file PATH and wait (wall time, at most a
//                    minute, yielding) until it is removed
//   spin             poll memory for ever without calling the machine
//   tickspin         read the BIOS ticks (INT 1Ah) for ever
//   files:N          create, write and close C:\FILE1.TXT .. FILEN.TXT;
//                    note "files failed=K"
//   alloc            INT 21h 48h for one paragraph; note "alloc=ok|error-E"
//   keys             read keys with INT 21h 01h until none is left; note them
//   keys1            read one key with INT 21h 01h
//   peek             look for a key with INT 16h 01h (the script may type)
//   yield:N          N yield points (HostYield), no DOS call
//   break:on|off     Ctrl-Break checking (3301h)
//   calls:N          N DOS calls that are no console calls (19h), a yield
//                    point after each
//   hook23           hook INT 23h: the handler notes "int23" and lets the call go on
//   hook0            hook INT 0: the handler notes "int0" and ends with code 7
//   div0             divide by zero
//   atexit           register a program-exit hook that notes "exit hook ran"
//   hookvec          hook INT 1Ch (with its chain) and set INT 65h to a callback
//   timer30          timer channel 0 at about 30 Hz
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "platform/hosted/hosted.h"
#include "platform/dos/dos_int21.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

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

const char* g_argv0 = "";

// The processor's divide error, not the sanitizer's report of it.
__attribute__((no_sanitize("undefined"))) int Divide(int a, int b) {
  volatile int x = a, y = b;
  return x / y;
}

void NoteInt23(Regs& r, void*) {
  Note("int23", g_argv0);
  r.set_carry(false);
}

void NoteInt0(Regs&, void*) {
  Note("int0", g_argv0);
  DosTerminate(7, false, 0);
}

void ExitHook() { Note("exit hook ran", g_argv0); }

bool HostExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

int ProbeMain(int argc, char** argv) {
  g_argv0 = argv[0];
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
    } else if (verb == "ren") {
      std::string from = rest.substr(0, rest.find('='));
      std::string to = rest.find('=') == std::string::npos ? "" : rest.substr(rest.find('=') + 1);
      if (int rc = DosRename(from.c_str(), to.c_str()); rc != 0) Note("ren-error-" + std::to_string(rc), argv[0]);
    } else if (verb == "del") {
      if (int rc = DosDelete(rest.c_str()); rc != 0) Note("del-error-" + std::to_string(rc), argv[0]);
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
    } else if (verb == "hold") {
      FILE* f = std::fopen(rest.c_str(), "w");
      if (f) std::fclose(f);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (HostExists(rest) && std::chrono::steady_clock::now() < until) {
        usleep(2000);
        MachineNoteProgress();
        HostYield();
      }
    } else if (verb == "spin") {
      volatile uint8_t* p = ArenaPtr(0x20000, 1);
      *p = 0;
      while (*p == 0) {
      }
    } else if (verb == "tickspin") {
      for (;;) {
        Regs r;
        Int86(0x1A, r);
      }
    } else if (verb == "files") {
      int n = std::atoi(rest.c_str()), failed = 0;
      for (int k = 1; k <= n; ++k) {
        uint16_t h, done = 0;
        std::string name = "C:\\FILE" + std::to_string(k) + ".TXT";
        if (DosCreate(name.c_str(), 0, &h) != 0) {
          ++failed;
          continue;
        }
        if (DosWrite(h, "data", 4, &done) != 0 || done != 4) ++failed;
        DosClose(h);
      }
      Note("files failed=" + std::to_string(failed), argv[0]);
    } else if (verb == "alloc") {
      Regs r;
      r.ax = 0x4800;
      r.bx = 1;
      Int86(0x21, r);
      Note(r.carry() ? "alloc=error-" + std::to_string(r.ax) : "alloc=ok", argv[0]);
    } else if (verb == "keys") {
      std::string keys;
      for (;;) {
        Regs r;
        r.ax = 0x0100;
        Int86(0x21, r);
        if (r.carry()) break;
        keys += char(r.al());
      }
      Note("keys=" + keys, argv[0]);
    } else if (verb == "keys1") {
      Regs r;
      r.ax = 0x0100;
      Int86(0x21, r);
    } else if (verb == "yield") {
      for (int k = std::atoi(rest.c_str()); k > 0; --k) HostYield();
    } else if (verb == "peek") {
      Regs r;
      r.ax = 0x0100;
      Int86(0x16, r);
    } else if (verb == "break") {
      Regs r;
      r.ax = 0x3301;
      r.dx = rest == "on" ? 1 : 0;
      Int86(0x21, r);
    } else if (verb == "calls") {
      for (int k = std::atoi(rest.c_str()); k > 0; --k) {
        Regs r;
        r.ax = 0x1900;
        Int86(0x21, r);
        HostYield();
      }
      Note("calls done", argv[0]);
    } else if (verb == "hook23") {
      ThunkLocalHook(0x23, NoteInt23, nullptr, nullptr);
    } else if (verb == "hook0") {
      ThunkLocalHook(0x00, NoteInt0, nullptr, nullptr);
    } else if (verb == "div0") {
      Note("quotient " + std::to_string(Divide(1, 0)), argv[0]);
    } else if (verb == "atexit") {
      HostedAtExit(ExitHook);
    } else if (verb == "hookvec") {
      ThunkLocalHook(0x1C, [](Regs&, void*) {}, nullptr, nullptr);
      SetVector(0x65, ThunkLocal([](Regs&, void*) {}, nullptr));
    } else if (verb == "timer30") {
      Out8(0x43, 0x36);
      Out8(0x40, 0x5C);
      Out8(0x40, 0x9B);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "DOSPROBE", ProbeMain); }
