// Helpers of the shell's tests: a fresh machine with the menu system
// started in this process (the 640 x 480 screen, the main view, input on),
// keys fed as the kit delivers them, and what the text trace drew.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gfx/gfx.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"
#include "shell/sh_shared.h"
#include "tests/support/test_machine.h"
#include "tests/ui3/ui3_fixture.h"

class ShellMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(TestMachine::DefaultIniText()); }
  void TearDown() override { Stop(); }
  // A new machine from `ini`; the menu system started on it unless `start`
  // is false (StartMenuSystem later attaches and starts it).
  void Restart(const std::string& ini, bool start = true) {
    Stop();
    m_ = std::make_unique<TestMachine>(ini, false);
    if (start) StartMenuSystem();
  }
  void StartMenuSystem() {
    ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    attached_ = true;
    ShSharedResetForTest();
    ASSERT_TRUE(StartTestScreen());
    ASSERT_EQ(MnOpenMainView("Norrik", nullptr), 1);
    MnInputOn(0);
  }
  void Stop() {
    if (!attached_) return;
    MnInputOff();
    MnFreeAllAreas();
    MnDestroyAllViews();
    ShSharedResetForTest();
    MachineDetach();
    attached_ = false;
  }
  std::unique_ptr<TestMachine> m_;
  bool attached_ = false;
};

// Input for the boxes of code that runs in the test: the script's lines are
// taken as the menu system asks for input.
inline void UseScript(const TestMachine& m, const std::string& text) {
  std::string path = m.Path("test-script.txt");
  FILE* f = fopen(path.c_str(), "w");
  fputs(text.c_str(), f);
  fclose(f);
  setenv("NK_SCRIPT", path.c_str(), 1);
  ScriptAttach();
  unsetenv("NK_SCRIPT");
}

inline bool TextDrawn(const TestMachine& m, const std::string& text) {
  return m.Read("state/text.log").find("\"" + text + "\"") != std::string::npos;
}
