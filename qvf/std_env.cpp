/*
 * Each lookup tries the test replacements before any real environment, so a replacement hides
 * both.
 */
#include "qvf/std_env.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#if NK_QVF_DOS_ENV
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"
#endif

namespace {
std::map<std::string, std::optional<std::string>>& Overrides() {
  static std::map<std::string, std::optional<std::string>> m;
  return m;
}
}  // namespace

const char* StdGetEnv(const char* name) {
  auto it = Overrides().find(name);
  // An entry without a value reads as not set and ends the search; a returned pointer lasts only
  // until that entry is replaced or cleared.
  if (it != Overrides().end()) return it->second ? it->second->c_str() : nullptr;
#if NK_QVF_DOS_ENV
  if (MachineAttached()) return DosGetEnv(name);
#endif
  return std::getenv(name);
}

void StdEnvSetForTest(const char* name, const char* value) {
  Overrides()[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void StdEnvClearForTest() { Overrides().clear(); }
