// The statuses the support layer's error log holds, in order (for tests of
// the board libraries; header only, the test links the support layer).
#pragma once
#include <cstdint>
#include <vector>

#include "qvf/std_err.h"

inline std::vector<int16_t> StdLogged() {
  int16_t count = 0;
  StdErrGet(1, 0, &count);
  std::vector<int16_t> v;
  for (int i = 0; i < count; ++i) {
    int16_t s = 0;
    StdErrGet(2, i, &s);
    v.push_back(s);
  }
  return v;
}
