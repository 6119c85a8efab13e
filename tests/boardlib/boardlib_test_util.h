// Shared helpers of the board library tests: a fresh machine with the
// resident drivers installed by running them, this process attached to it
// as a program that has not used the libraries yet.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "board/gr/gr.h"
#include "board/vid/obj_ref.h"
#include "board/vid/vid.h"
#include "board/znv_board.h"
#include "platform/dos/dos_faults.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/support/std_logged.h"

// Forgets what the libraries of this process set up (a new program).
inline void BoardLibFresh() {
  ZnvResetForTest();
  VidResetForTest();
  GrResetForTest();
  ObjRefResetForTest();
  StdErrResetForTest();
  StdEnvClearForTest();
}

struct BoardLibMachine {
  std::unique_ptr<TestMachine> m;
  // `keys` change [board0]; `vidres` are the video driver's options, or
  // {"no"} for a machine without it.
  explicit BoardLibMachine(std::initializer_list<std::pair<const char*, const char*>> keys = {},
                           std::vector<std::string> vidres = {"-N"}) {
    m = DriverMachine(keys);
    if (vidres != std::vector<std::string>{"no"}) {
      RunResult r = RunProgram(*m, "VIDRES", vidres);
      EXPECT_EQ(r.rc, 0) << r.out;
    }
    BoardLibFresh();
    Sti();
  }
  ~BoardLibMachine() { BoardLibFresh(); }
};
