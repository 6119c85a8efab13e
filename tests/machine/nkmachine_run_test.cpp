// nkmachine run on a real machine: the program it starts ends with it, even
// when the tool itself is killed outright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_machine.h"

extern char** environ;

namespace {

// The state letter of a process from /proc (0 when it is gone).
char StateOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or a ')', so the search is
  // for the last one. In "12 (a) b) S 1" the state S is two characters past it.
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A child of `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    // A process that ended since the directory was listed gives an empty text, and is passed over.
    if (close == std::string::npos) continue;
    int ppid = 0;
    // The skipped state letter is not counted by sscanf, so 1 means that the parent's pid was
    // read.
    if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == parent) return pid_t(std::stoi(name));
  }
  return 0;
}

template <class F>
bool Within(std::chrono::milliseconds limit, F done) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the deadline, so that a condition met during the last sleep still counts.
  return done();
}

TEST(NkmachineRun, AKilledToolTakesItsProgramWithIt) {
  TestMachine m("", false);
  // COMMAND reads its lines from this pipe: held open, it waits.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  // The tool must not inherit the write end, or closing the test's own copy would not bring end of
  // input.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string tool = std::string(std::getenv("NK_BIN") ? std::getenv("NK_BIN") : NK_BINARY_DIR "/bin") + "/nkmachine";
  std::vector<std::string> args = {tool, "--machine", m.dir(), "run", "COMMAND"};
  std::vector<char*> argv;
  // These pointers go into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  pid_t child = 0;
  // The child is looked up while the tool lives: once its parent is dead it gets another parent
  // and ChildOf(pid) would miss it.
  bool started = Within(std::chrono::seconds(20), [&] { return (child = ChildOf(pid)) != 0; });
  // SIGKILL can't be caught, so the tool has no chance to stop its program itself.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(started) << "nkmachine run never started COMMAND";
  if (started) {
    char st = 0;
    // A zombie (Z) has already ended and only waits to be reaped by its new parent, so it counts
    // as gone.
    EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return (st = StateOf(child)) == 0 || st == 'Z' || st == 'X'; }))
        << "COMMAND (pid " << child << ") still runs, state " << st;
  }
  close(in[1]);  // ends a COMMAND left running
}

}  // namespace
