// Program look-up, stubs, exec and spawn (see dos_exec.h).
//
// Design notes:
//   The caller builds the child's PSP and environment in the arena before it
//   hands over (DosNewPsp, state pending) and names the PSP in the host
//   environment (kDosPspEnvVar); the child adopts it when it attaches. The
//   child's JFT is a copy of the caller's, so open files are inherited; the
//   host descriptors behind them survive fork and execve. Standard handles
//   0-2 that name files or NUL are also put on host descriptors 0-2, so that
//   what a host program prints goes where DOS would send it.
//   Overlay: the new PSP records the caller's PSP as replaced; the new program
//   ends it (frees its memory) when it starts. If the exec fails the caller
//   keeps everything and the new PSP is discarded.
#include "platform/dos/dos_exec.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_int21.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_gate.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdout.h"
#include "platform/machine/machine.h"

namespace {

bool g_exec_in_progress = false;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

bool IsFile(const std::string& path) {
  uint16_t attr;
  return DosGetAttr(path.c_str(), &attr) == 0 && !(attr & 0x10) && !(attr & 0x08);
}

// Tries `base` as given (with an extension) or with the program extensions.
bool TryProgram(const std::string& base, bool has_ext, std::string* full) {
  if (has_ext) {
    if (!IsFile(base)) return false;
    return DosFullPath(base.c_str(), full) == 0;
  }
  for (const char* ext : {".EXE", ".BAT", ".COM"}) {
    std::string p = base + ext;
    if (IsFile(p)) return DosFullPath(p.c_str(), full) == 0;
  }
  return false;
}

int ErrnoToDos(int e) {
  switch (e) {
    case ENOENT: return 2;
    case EACCES: case EPERM: return 5;
    case ENOMEM: return 8;
    default: return 0x0B;
  }
}

bool PlainHostName(const std::string& s) {
  if (s.empty() || s[0] == '.' || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(uint8_t(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

std::string Quoted(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) out += ' ';
    out += '"' + argv[i] + '"';
  }
  return out;
}

// NK_STOP_AT=NAME[,NAME...] (tests): the DOS program names (no directory,
// no extension, any case) whose start ends the chain instead. The name of
// `program` when it is one of them, else "".
std::string StopName(const std::string& program) {
  const char* list = getenv("NK_STOP_AT");
  if (!list || !*list) return "";
  std::string name = Upper(program.substr(program.find_last_of("\\:/") + 1));
  name = name.substr(0, name.find('.'));
  std::string all = Upper(list);
  for (size_t at = 0; at <= all.size();) {
    size_t comma = all.find(',', at);
    if (comma == std::string::npos) comma = all.size();
    if (!name.empty() && all.substr(at, comma - at) == name) return name;
    at = comma + 1;
  }
  return "";
}

std::string CurrentDir() {
  char cwd[64];
  DosGetCwd(0, cwd);
  return std::string(1, char('A' + DosGetDrive())) + ":\\" + cwd;
}

// Host descriptors 0-2 set to the files of DOS handles 0-2; undone by Restore.
struct StdRedirect {
  int saved[3] = {-1, -1, -1};

  void Apply() {
    for (int h = 0; h < 3; ++h) {
      int fd = DosHandleHostFd(uint16_t(h));
      int sft = DosHandleSft(uint16_t(h));
      bool nul = sft >= 0 && DosSft(sft)->kind == kDosKindDevice && DosSft(sft)->device == kDosDevNul;
      if (nul) fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (fd < 0 || fd == h) continue;
      saved[h] = dup(h);
      dup2(fd, h);
      if (nul) close(fd);
    }
  }
  void Restore() {
    for (int h = 0; h < 3; ++h) {
      if (saved[h] < 0) continue;
      dup2(saved[h], h);
      close(saved[h]);
      saved[h] = -1;
    }
  }
};

}  // namespace

bool DosExecInProgress() { return g_exec_in_progress; }

int DosFindProgram(const std::string& name, std::string* full) {
  if (name.empty()) return 2;
  std::string leaf = name.substr(name.find_last_of("\\/:") == std::string::npos
                                     ? 0
                                     : name.find_last_of("\\/:") + 1);
  bool has_ext = leaf.find('.') != std::string::npos;
  bool has_dir = leaf.size() != name.size();
  if (has_dir) return TryProgram(name, has_ext, full) ? 0 : 2;
  if (TryProgram(name, has_ext, full)) return 0;
  const char* path = DosGetEnv("PATH");
  std::string list = path ? path : "";
  size_t i = 0;
  while (i < list.size()) {
    size_t j = list.find(';', i);
    if (j == std::string::npos) j = list.size();
    std::string dir = list.substr(i, j - i);
    i = j + 1;
    if (dir.empty()) continue;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    if (TryProgram(dir + name, has_ext, full)) return 0;
  }
  return 2;
}

int DosProgramHost(const std::string& dos_path, std::string* host) {
  uint16_t h;
  int rc = DosOpen(dos_path.c_str(), 0, &h);
  if (rc != 0) return rc;
  char buf[81] = {};
  uint16_t done = 0;
  DosRead(h, buf, 80, &done);
  DosClose(h);
  std::string line(buf, done);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.rfind("NKSTUB ", 0) != 0) return 0x0B;
  std::string name = line.substr(7);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!PlainHostName(name)) return 0x0B;
  *host = MachineHostBinDir() + "/" + name;
  return 0;
}

int DosSpawn(int mode, const std::string& program, const std::vector<std::string>& argv_in,
             const std::vector<std::string>* env) {
  DOS_GATE(DosSpawn(mode, program, argv_in, env));
  std::string stop = StopName(program);
  if (!stop.empty()) {
    MachineTrace("exec.log", "stop " + stop + " " + Quoted(argv_in.empty() ? std::vector<std::string>{program} : argv_in));
    if (mode != kDosExecOverlay) return kExitChainStop;
    std::fflush(stdout);
    DosTerminate(kExitChainStop, false, 0);
  }
  std::string full;
  int rc = DosFindProgram(program, &full);
  if (rc != 0) return -rc;
  std::vector<std::string> argv = argv_in;
  if (argv.empty()) argv.push_back(program);
  std::string host;
  std::string ext = Upper(full.substr(full.rfind('.') == std::string::npos ? full.size()
                                                                           : full.rfind('.')));
  std::vector<std::string> host_argv = argv;
  std::string tail;
  for (size_t i = 1; i < argv.size(); ++i) tail += " " + argv[i];
  if (ext == ".BAT") {
    const char* comspec = DosGetEnv("COMSPEC");
    std::string shell;
    if (!comspec || DosFindProgram(comspec, &shell) != 0) return -2;
    if ((rc = DosProgramHost(shell, &host)) != 0) return -rc;
    host_argv = {"COMMAND", "/C", full};
    for (size_t i = 1; i < argv.size(); ++i) host_argv.push_back(argv[i]);
    tail = " /C " + full + tail;
  } else if ((rc = DosProgramHost(full, &host)) != 0) {
    return -rc;
  }
  uint16_t me = DosCurrentPsp();
  DosPsp* mine = DosPspAt(me);
  uint16_t parent = me;
  if (mode == kDosExecOverlay) parent = mine->parent == me ? 0 : uint16_t(mine->parent);
  uint16_t child;
  rc = DosNewPsp(full, env ? *env : DosEnvStrings(mine->env), tail, parent, mine->jft, &child);
  if (rc != 0) return -rc;
  if (parent == 0) DosPspAt(child)->parent = child;
  if (mode == kDosExecOverlay) DosPspAt(child)->replaced = me;
  MachineTrace("exec.log", std::string(mode == kDosExecOverlay ? "overlay " : "spawn ") + full +
                               " dir=" + CurrentDir() + " args=" + Quoted(argv));
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", child);
  // What this program printed so far goes where its own output goes.
  std::fflush(stdout);
  std::fflush(stderr);
  DosStdoutSuspend();
  StdRedirect redirect;
  redirect.Apply();
  setenv(kDosPspEnvVar, hex, 1);
  g_exec_in_progress = true;
  DosK().end_type = 0;
  if (mode == kDosExecOverlay) {
    rc = MachineExec(host, host_argv);
    g_exec_in_progress = false;
    unsetenv(kDosPspEnvVar);
    redirect.Restore();
    DosStdoutResume();
    DosK().cur_psp = me;
    DosDiscardPsp(child);
    return -ErrnoToDos(-rc);
  }
  rc = MachineSpawn(host, host_argv);
  g_exec_in_progress = false;
  unsetenv(kDosPspEnvVar);
  redirect.Restore();
  DosStdoutResume();
  DosKernel& k = DosK();
  k.cur_psp = me;
  DosReplayCriticalError();
  bool resident = DosPspAt(child)->state == kDosPspResident;
  DosReapChildren(me);
  if (rc < 0) return -ErrnoToDos(-rc);
  k.exit_code = uint16_t(rc & 0xFF);
  k.exit_type = resident ? 3 : k.end_type == 1 ? 1 : 0;
  // The child took the host terminal's Ctrl-C: it is not this program's.
  if (k.exit_type == 1) MachineClearBreak();
  return rc;
}

int DosSystem(const std::string& line) {
  const char* comspec = DosGetEnv("COMSPEC");
  if (!comspec || !*comspec) return -2;
  std::string shell = comspec;
  return DosSpawn(kDosExecWait, shell, {shell, "/C", line});
}

int DosWriteStub(const std::string& dos_path, const std::string& host_binary) {
  uint16_t h;
  int rc = DosCreate(dos_path.c_str(), 0, &h);
  if (rc != 0) return rc;
  std::string text = "NKSTUB " + host_binary + "\r\n";
  uint16_t done;
  rc = DosWrite(h, text.data(), uint16_t(text.size()), &done);
  DosClose(h);
  return rc;
}

void DosInstallStubs(const DosConfig& c) {
  std::string bin = MachineHostBinDir();
  DIR* d = opendir(bin.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name.find('.') != std::string::npos || name.size() > 8) continue;
    char n11[11];
    if (!DosHostNameTo11(name, n11)) continue;
    struct stat st;
    std::string p = bin + "/" + name;
    if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) continue;
    names.push_back(name);
  }
  closedir(d);
  // Boot runs without a program: give the stub writes a handle table.
  DosKernel& k = DosK();
  uint16_t seg;
  if (DosNewPsp("C:\\BOOT", {}, "", 0, nullptr, &seg) != 0) return;
  uint16_t saved = k.cur_psp;
  k.cur_psp = seg;
  for (const std::string& name : names) {
    std::string dos = Upper(name) == "COMMAND" ? "COMMAND.COM" : Upper(name) + ".EXE";
    DosWriteStub(c.system_dir + "\\" + dos, name);
  }
  // "stub.FILE.EXT = binary" in [dos]: a program file for a host binary
  // whose name does not fit a DOS name.
  for (const IniEntry* e : IniSection(MachineIni(), "dos")) {
    if (e->key.rfind("stub.", 0) != 0 || !PlainHostName(e->value)) continue;
    DosWriteStub(c.system_dir + "\\" + Upper(e->key.substr(5)), e->value);
  }
  DosCloseAll();
  k.cur_psp = saved;
  DosDiscardPsp(seg);
}
