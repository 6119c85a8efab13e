/*
 * Spawns python3 directly, gathers its standard output through a pipe and turns its wait status
 * into the result. HaveModule is the same run with a one-line import as the script.
 */
#include "tests/support/python_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace {

// Debian's interpreter, where the packages of scripts/packages.txt install
// their modules; another python3 on the path may not have them.
std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

}  // namespace

int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {Python(), "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> v;
  for (std::string& s : argv) v.push_back(s.data());
  v.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end first, or the read loop below would never see end of
  // file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  out->clear();
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out->append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A python3 killed by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveModule(const char* module) {
  std::string out;
  return RunPython(std::string("import ") + module, {}, &out) == 0;
}
