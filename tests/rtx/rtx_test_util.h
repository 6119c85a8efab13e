// Shared helpers of the executive's tests: a fresh machine with a board,
// the executive started on it, and the log of statuses it wrote.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/rtx/rtx.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/ini.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "tests/support/std_logged.h"
#include "tests/support/test_machine.h"

// The statuses logged since the test began.
inline std::vector<int16_t> Logged() { return StdLogged(); }

// DOS handle `handle` (1 standard output, 2 standard error) into the file
// C:\NAME while it lives.
struct Capture {
  Capture(uint16_t h, const char* dos_name) : handle(h) {
    uint16_t f = 0;
    DosCreate(dos_name, 0, &f);
    DosDup(handle, &saved);
    DosForceDup(f, handle);
    DosClose(f);
  }
  ~Capture() {
    DosForceDup(saved, handle);
    DosClose(saved);
  }
  uint16_t handle;
  uint16_t saved = 0;
};


class RtxTest : public testing::Test {
 protected:
  // `ini` replaces the default test machine's machine.ini when not empty;
  // either way the machine gets the resident video driver, which the
  // executive's start-up needs (it starts the video library).
  void Boot(const std::string& ini = "") {
    machine_.reset();
    std::string text = ini.empty() ? TestMachine::DefaultIniText() : ini;
    machine_ = std::make_unique<TestMachine>(IniTextSet(text, "drivers", "vidres", "-N"));
    StdErrResetForTest();
    StdErrSet(2, 0);
  }
  void SetUp() override { Boot(); }
  void TearDown() override {
    if (RtxRunning) RtxExit();
    StdEnvClearForTest();
  }
  // Sleeps the current task until `done` holds (at most `ticks` ticks).
  template <class Done>
  bool SleepUntil(Done done, int ticks = 300) {
    for (int i = 0; i < ticks && !done(); ++i) RtxYield(1, kRtxEventTimeout, 1, 0);
    return done();
  }
  std::unique_ptr<TestMachine> machine_;
};
