// nk1 and the programs it chains to, run on a fresh machine with an input
// script: what the chain drew (state/text.log), started (state/exec.log)
// and printed, and its exit code.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/machine/machine.h"
#include "play/shared_writer.h"
#include "tests/machine/program_runs.h"
#include "tests/play/play_test_util.h"
#include "tests/support/test_machine.h"

struct Chain {
  int rc = -1;
  std::string out, text, exec;
  // True when `a` was drawn, and `b` after it when given.
  bool Drew(const std::string& a, const std::string& b = "") const {
    size_t at = text.find("\"" + a + "\"");
    if (at == std::string::npos) return false;
    return b.empty() || text.find("\"" + b + "\"", at) != std::string::npos;
  }
  // Where `a` was drawn last: the pen position of its text line.
  bool Where(const std::string& a, int* x, int* y) const {
    size_t at = text.rfind("\"" + a + "\"");
    if (at == std::string::npos) return false;
    size_t line = text.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    size_t p = text.find(" x=", line);
    return p < at && std::sscanf(text.c_str() + p, " x=%d y=%d", x, y) == 2;
  }
  // A script line that clicks on the text `a` drawn in this run.
  std::string ClickOn(const std::string& a) const {
    int x = 0, y = 0;
    EXPECT_TRUE(Where(a, &x, &y)) << a;
    std::string at = std::to_string(x + 8) + " " + std::to_string(y - 4);
    return "move " + at + "\nwait 1\nclick left " + at + "\n";
  }
  int Count(const std::string& a) const {
    int n = 0;
    for (size_t at = text.find("\"" + a + "\""); at != std::string::npos; at = text.find("\"" + a + "\"", at + 1)) ++n;
    return n;
  }
};

class ShellChain : public ::testing::Test {
 protected:
  // A fresh machine whose current directory is the default job, with the
  // shared state a preparer would leave (board 0, `fps`) unless `shared`
  // is false. `setup` runs attached before the state is written.
  template <class Setup>
  void Make(const std::string& ini, bool shared, uint16_t fps, Setup setup) {
    m_ = std::make_unique<TestMachine>(ini, false);
    fps_ = fps;
    ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
    setup();
    MachineDetach();
    if (shared) Share();
  }
  // The shared state again (the exit to DOS frees it).
  void Share() {
    ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    SysHeader h = TestHeader();
    h.SetWord(kShFps, fps_);
    ASSERT_GE(PlayWriteEmptySharedState(h), 0);
    MachineDetach();
  }
  void Make(const std::string& ini = TestMachine::DefaultIniText(), bool shared = true, uint16_t fps = 30) {
    Make(ini, shared, fps, [] {});
  }
  // `nkmachine run NK1 args...` (or another program) with the script.
  Chain Run(const std::string& script, const std::vector<std::string>& args = {},
            const std::vector<std::string>& env = {}, const char* program = "NK1") {
    std::string path = m_->Path("script.txt");
    std::ofstream(path) << script;
    std::vector<std::string> argv{"run", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> e{"NK_SCRIPT=" + path};
    e.insert(e.end(), env.begin(), env.end());
    ProgramRun p(m_->dir(), "nkmachine", argv, e);
    Chain c;
    c.rc = p.Wait();
    c.out = p.out();
    c.text = m_->Read("state/text.log");
    c.exec = m_->Read("state/exec.log");
    return c;
  }
  std::unique_ptr<TestMachine> m_;
  uint16_t fps_ = 30;
};

// The exit to DOS from the main menu.
inline constexpr char kExit[] = "key Esc\nkey Enter\n";

