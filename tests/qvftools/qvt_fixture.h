// Shared by the QVF utility tests: a fresh machine (the audio driver
// installed unless a test says otherwise), fixtures made by qvfmake from its
// text form, the utilities run as programs of the machine with their
// standard output and error kept, and the machine's C: files as bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace qvttest {

struct RunResult {
  int rc = -1;
  std::string out, err;
};

struct MachineOptions {
  bool audres = true;
  bool board = true;
};

class QvtTest : public ::testing::Test {
 protected:
  explicit QvtTest(MachineOptions options = {});
  ~QvtTest() override;

  // Runs `program` as a child of the test, standard output and error in
  // files of the machine.
  RunResult Program(const std::string& program, std::vector<std::string> args);
  // COMMAND /C `line` (so a line may redirect with `>`).
  RunResult Command(const std::string& line);
  // The program with the console as its standard output (a terminal) and
  // `keys` as the input script; what it printed is caught on the host.
  RunResult Console(const std::string& program, std::vector<std::string> args, const std::string& keys);

  // qvfmake's text form (one option a line) made into the DOS file `path`.
  void Make(const std::string& path, const std::string& text);
  // Bytes of C:\<name> as the host keeps it (upper case).
  std::vector<uint8_t> Bytes(const std::string& name) const;
  void PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool Exists(const std::string& name) const;

  std::unique_ptr<TestMachine> machine_;
};

// The data of every frame of every stream of a QVF file, read through the
// library (empty when it cannot be opened).
std::vector<std::vector<uint8_t>> FrameData(const char* path);

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v);
uint32_t Peek32(const std::vector<uint8_t>& b, size_t at);

}  // namespace qvttest
