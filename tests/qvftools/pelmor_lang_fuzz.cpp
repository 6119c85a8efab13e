// Fuzz target over the file editor's command language: the scanner and the
// parser read arbitrary bytes as standard input, with the commands stubbed
// (a file name beginning with 'x' makes its command fail). Every line must
// end with a result, and the input must end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#include "qvf/std_err.h"
#include "qvftools/pelmor/fed_lang.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;

int Read() { return g_at < g_size ? g_data[g_at++] : -1; }

int Result(const FedSpec* s) { return s->name[0] == 'x' ? -1 : 0; }

const FedActions kStubs = {
    [](FedSpec* s) { return Result(s); },
    [](FedSpec* s) { return Result(s); },
    [](FedSpec*) {},
    [](FedSpec* s, FedSpec* d) { return Result(s) | Result(d); },
    [](FedSpec* d) { return Result(d); },
    [](const char* name, bool, int32_t, int32_t) { return name[0] == 'x' ? -1 : 0; },
    [](FedSpec* s, bool, bool, const char*, const FedValue*) { return Result(s); },
    [](const char*) { return 0; },
    [] { return g_at % 2 == 0; },
    [] {},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  static int err = dup(2);
  if (size > 0x10000) return 0;
  g_data = data;
  g_size = size;
  g_at = 0;
  StdErrResetForTest();
  FedScanSetInput(Read);
  FedScanReset();
  FedSetActions(&kStubs);
  std::fflush(stderr);
  dup2(null, 2);
  // Each line reads at least one byte, or ends the run.
  for (size_t lines = 0;; ++lines) {
    if (lines > size + 1) std::abort();
    int r = FedParse();
    if (r < FedLineOk || r > FedLineFatal) std::abort();
    if (r == FedLineEnd || r == FedLineFatal || r == FedLineQuit) break;
  }
  std::fflush(stderr);
  dup2(err, 2);
  return 0;
}
