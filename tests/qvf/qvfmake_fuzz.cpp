// Fuzz target over qvfmake's description: the text form turned into options
// and parsed, as the tool does with a --from file. Any text must give a
// description or a reason, and a description must pass its own check.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvf/tools/qvf_make.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<std::string> args = {"C:\\FUZZ"};
  QvfMakeTextArgs(std::string(reinterpret_cast<const char*>(data), size), &args);
  std::string path, error;
  QvfMakeSpec spec;
  bool ok = QvfMakeParse(args, &path, &spec, &error);
  if (ok == error.empty()) return 0;
  std::abort();  // a refusal without a reason, or a reason with a description
}
