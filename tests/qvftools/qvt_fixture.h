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

// A VSH block as the merge reads and writes it: `rows` of entries, each
// entry its data bytes (mark 0, fourth word 0), the row records from 12
// (flag bit 0 set) or from 10.
using VshEntries = std::vector<std::vector<uint8_t>>;
std::vector<uint8_t> VshBlock(const std::vector<VshEntries>& rows, uint16_t version = 1, bool flag_bit = true);
// The data of a row-0 entry: the decode algorithm at 2, the largest block
// size at 6, the largest rows plus entries at 8, flags 0 at 10; then `more`.
std::vector<uint8_t> VshRow0(uint16_t alg = 200, uint16_t max_size = 16384, uint16_t max_count = 100,
                             std::vector<uint8_t> more = {});
// qvfmake's "vsh B,B,..." line for a block.
std::string VshLine(const std::vector<uint8_t>& block);
// Where entry `e` of a block stands (its record), for reading or damaging.
size_t VshEntryAt(const std::vector<uint8_t>& block, int e);
uint16_t Get16At(const std::vector<uint8_t>& b, size_t at);
void Put16At(std::vector<uint8_t>& b, size_t at, uint16_t v);

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v);
uint32_t Peek32(const std::vector<uint8_t>& b, size_t at);

}  // namespace qvttest
