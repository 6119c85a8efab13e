// nkmachine: creates, resets and describes machines, and starts programs on
// them.
//   nkmachine create [DIR] [--ini FILE] [--force]
//   nkmachine reset [DIR]
//   nkmachine info [DIR] [--json]
//   nkmachine [--machine DIR] [--wait[=S]] run PROGRAM [ARGS...]
//   nkmachine [--machine DIR] [--wait[=S]] import HOSTFILE DOSPATH
//   nkmachine [--machine DIR] [--wait[=S]] export DOSPATH HOSTFILE
// DIR defaults to $NK_MACHINE, then ./machine. One program chain runs on a
// machine at a time: while one runs, the others are refused with exit code
// 126, or wait for it with --wait (at most S seconds, default 3600).
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "standins/install.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: nkmachine create [DIR] [--ini FILE] [--force]\n"
          "       nkmachine reset [DIR]\n"
          "       nkmachine info [DIR] [--json]\n"
          "       nkmachine [--machine DIR] [--wait[=S]] run PROGRAM [ARGS...]\n"
          "       nkmachine [--machine DIR] [--wait[=S]] import HOSTFILE DOSPATH\n"
          "       nkmachine [--machine DIR] [--wait[=S]] export DOSPATH HOSTFILE\n");
  return 2;
}

std::string DefaultDir() {
  const char* env = getenv("NK_MACHINE");
  return env && *env ? env : "machine";
}

struct Partition {
  int index;
  uint8_t type;
  uint32_t lba, count;
};

// The partitions of a disk image's MBR, numbered as nkdisk and the image
// drives number them: 1-4 the primary slots, 5 on the logical drives of an
// extended partition's EBR chain.
std::vector<Partition> ImagePartitions(const std::string& path) {
  std::vector<Partition> parts;
  std::ifstream f(path, std::ios::binary);
  if (!f) return parts;
  auto sector = [&](uint64_t lba, uint8_t* buf) {
    f.clear();
    f.seekg(std::streamoff(lba * 512));
    f.read(reinterpret_cast<char*>(buf), 512);
    return f.gcount() == 512 && buf[510] == 0x55 && buf[511] == 0xAA;
  };
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); };
  uint8_t mbr[512];
  if (!sector(0, mbr)) return parts;
  int index = 5;
  uint32_t ext = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = mbr + 446 + 16 * i;
    if (e[4] == 0) continue;
    parts.push_back({i + 1, e[4], u32(e + 8), u32(e + 12)});
    if ((e[4] == 0x05 || e[4] == 0x0F) && !ext) ext = u32(e + 8);
  }
  uint32_t ebr = ext;
  for (int guard = 0; ebr && guard < 64; ++guard) {
    uint8_t b[512];
    if (!sector(ebr, b)) break;
    const uint8_t* e = b + 446;
    if (e[4]) parts.push_back({index++, e[4], ebr + u32(e + 8), u32(e + 12)});
    uint32_t next = u32(e + 16 + 8);
    ebr = e[16 + 4] ? ext + next : 0;
  }
  return parts;
}

std::string JsonString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char b[8];
      snprintf(b, sizeof b, "\\u%04x", c);
      r += b;
      continue;
    }
    r += c;
  }
  return r + "\"";
}

int NkmInfo(const std::string& dir, bool json) {
  int rc = MachineAttach(dir, "NKMACHINE");
  if (rc) return rc;
  const IniFile& ini = MachineIni();
  uint64_t now = ClockNow();
  std::string mode = ClockGetMode() == ClockMode::kVirtual ? "virtual" : "realtime";
  // Images: every file named in a [disks] or [drives] value that exists in the
  // machine directory and ends in .img.
  std::vector<std::string> images;
  for (const IniEntry& e : ini.entries) {
    std::string v = e.value;
    size_t p = v.find(".img");
    if (p == std::string::npos) continue;
    size_t a = v.find_last_of(":= ,", p);
    std::string name = v.substr(a == std::string::npos ? 0 : a + 1, p + 4 - (a == std::string::npos ? 0 : a + 1));
    bool seen = false;
    for (auto& i : images) seen |= i == name;
    if (!seen) images.push_back(name);
  }
  if (json) {
    std::ostringstream o;
    o << "{\n  \"directory\": " << JsonString(MachineDir()) << ",\n";
    o << "  \"clock\": {\"mode\": " << JsonString(mode) << ", \"now_us\": " << now << "},\n";
    o << "  \"sections\": {";
    bool first_s = true;
    for (const std::string& s : ini.sections) {
      o << (first_s ? "\n" : ",\n") << "    " << JsonString(s) << ": {";
      first_s = false;
      bool first = true;
      for (const IniEntry* e : IniSection(ini, s)) {
        o << (first ? "" : ", ") << JsonString(e->key) << ": " << JsonString(e->value);
        first = false;
      }
      o << "}";
    }
    o << "\n  },\n  \"images\": [";
    bool first_i = true;
    for (const std::string& img : images) {
      o << (first_i ? "\n" : ",\n") << "    {\"file\": " << JsonString(img) << ", \"partitions\": [";
      first_i = false;
      bool first = true;
      for (const Partition& p : ImagePartitions(MachinePath(img))) {
        o << (first ? "" : ", ") << "{\"index\": " << p.index << ", \"type\": " << int(p.type)
          << ", \"lba\": " << p.lba << ", \"sectors\": " << p.count << ", \"offset\": " << uint64_t(p.lba) * 512 << "}";
        first = false;
      }
      o << "]}";
    }
    o << "\n  ]\n}\n";
    fputs(o.str().c_str(), stdout);
  } else {
    printf("Machine %s\n", MachineDir().c_str());
    printf("  clock: %s, %llu.%06llu s of machine time\n", mode.c_str(), (unsigned long long)(now / 1000000),
           (unsigned long long)(now % 1000000));
    for (const std::string& s : ini.sections) {
      if (s == "host") continue;
      printf("  [%s]\n", s.c_str());
      for (const IniEntry* e : IniSection(ini, s)) printf("    %-12s %s\n", e->key.c_str(), e->value.c_str());
    }
    for (const std::string& img : images) {
      printf("  image %s\n", img.c_str());
      for (const Partition& p : ImagePartitions(MachinePath(img)))
        printf("    partition %d: type %02Xh, sectors %u-%u, byte offset %llu\n", p.index, p.type, p.lba,
               p.lba + p.count - 1, (unsigned long long)(uint64_t(p.lba) * 512));
    }
  }
  MachineDetach();
  return 0;
}

// The program `run` starts ends with this tool, however the tool ends (a
// SIGKILL too): each child asks the kernel for SIGKILL when its parent
// goes, and ends at once if the parent went before it could ask.
pid_t g_run_parent = 0;
void EndWithParent() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_run_parent) _exit(127);
}

// Starts a DOS program of the machine in its DOS environment: the program
// is found by the DOS look-up (current directory, then PATH; .EXE, .BAT,
// .COM), runs as a child of this tool and may hand control along a chain of
// overlay execs; the exit code is that of the last program of the chain.
int NkmRun(const std::string& dir, const std::vector<std::string>& args) {
  // The host terminal (or whatever feeds standard input) is the console of
  // a chain started here, unless a script or a window types.
  setenv(kDosConsoleVar, "host", 1);
  int rc = MachineAttach(dir, "NKMACHINE");
  if (rc) return rc;
  g_run_parent = getpid();
  pthread_atfork(nullptr, nullptr, EndWithParent);
  // Ctrl-C at the terminal is for the chain this tool runs (each of its
  // programs takes it), not for the tool, which waits for the chain's end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  sigaction(SIGINT, &ignore, &old);
  rc = DosSpawn(kDosExecWait, args[0], args);
  sigaction(SIGINT, &old, nullptr);
  if (rc < 0) {
    fprintf(stderr, "nkmachine run: cannot start %s: DOS error %d\n", args[0].c_str(), -rc);
    rc = 1;
  }
  MachineDetach();
  return rc;
}

// Copies a file between the host and any drive of the machine (host
// directory or disk image), through the machine's own DOS.
int NkmCopy(const std::string& dir, bool import, const std::string& from, const std::string& to) {
  int rc = MachineAttach(dir, "NKMACHINE");
  if (rc) return rc;
  InstallBegin();
  int err = 0;
  if (import) {
    err = InstallHostFile(from, to);
  } else {
    uint16_t h;
    err = DosOpen(from.c_str(), 0, &h);
    if (!err) {
      // Through a temporary name: the host file is whole or not there.
      std::string part = to + ".nkpart";
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      std::vector<char> buf(32768);
      uint16_t done = 0;
      while (out && (err = DosRead(h, buf.data(), uint16_t(buf.size()), &done)) == 0 && done > 0)
        out.write(buf.data(), done);
      DosClose(h);
      out.close();
      if (!out && !err) err = 0x1D;
      if (err || std::rename(part.c_str(), to.c_str()) != 0) {
        std::remove(part.c_str());
        if (!err) err = 0x1D;
      }
    }
  }
  InstallEnd();
  MachineDetach();
  if (err) {
    fprintf(stderr, "nkmachine: cannot copy %s to %s (DOS error %d)\n", from.c_str(), to.c_str(), err);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HostedRegisterAll();
  std::vector<std::string> a(argv + 1, argv + argc);
  std::string dir;
  for (bool more = true; more && !a.empty();) {
    more = false;
    if (a.size() >= 2 && a[0] == "--machine") {
      dir = a[1];
      a.erase(a.begin(), a.begin() + 2);
      more = true;
    } else if (a[0] == "--wait" || a[0].rfind("--wait=", 0) == 0) {
      int seconds = a[0] == "--wait" ? 3600 : atoi(a[0].c_str() + 7);
      if (seconds <= 0) return Usage();
      MachineSetBusyWait(seconds);
      a.erase(a.begin());
      more = true;
    }
  }
  if (a.empty()) return Usage();
  std::string cmd = a[0];
  a.erase(a.begin());
  if (cmd == "run") {
    if (a.empty()) return Usage();
    return NkmRun(dir.empty() ? DefaultDir() : dir, a);
  }
  if (cmd == "import" || cmd == "export") {
    if (a.size() != 2) return Usage();
    return NkmCopy(dir.empty() ? DefaultDir() : dir, cmd == "import", a[0], a[1]);
  }
  bool json = false, force = false;
  std::string ini_file;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--json") {
      json = true;
    } else if (a[i] == "--force") {
      force = true;
    } else if (a[i] == "--ini" && i + 1 < a.size()) {
      ini_file = a[++i];
    } else if (a[i][0] == '-') {
      return Usage();
    } else if (dir.empty()) {
      dir = a[i];
    } else {
      return Usage();
    }
  }
  if (dir.empty()) dir = DefaultDir();
  if (cmd == "create") {
    std::string text;
    if (!ini_file.empty()) {
      std::ifstream f(ini_file, std::ios::binary);
      if (!f) {
        fprintf(stderr, "nkmachine: cannot read %s\n", ini_file.c_str());
        return 1;
      }
      std::stringstream ss;
      ss << f.rdbuf();
      text = ss.str();
    }
    int rc = MachineCreate(dir, text, force);
    if (rc == 0) printf("nkmachine: created machine %s\n", dir.c_str());
    return rc;
  }
  if (cmd == "reset") {
    int rc = MachineReset(dir);
    if (rc == 0) printf("nkmachine: reset machine %s\n", dir.c_str());
    return rc;
  }
  if (cmd == "info") return NkmInfo(dir, json);
  return Usage();
}
