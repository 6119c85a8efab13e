// Shared by the library tests: a fresh machine per test, the error log reset,
// and host-side access to the machine's C: files as bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvf/qfl.h"
#include "qvf/tools/qvf_make.h"
#include "tests/qvf/qvf_decoder.h"
#include "tests/support/test_machine.h"

namespace qvftest {

class QvfTest : public ::testing::Test {
 protected:
  QvfTest();
  ~QvfTest() override;

  // Bytes of C:\<name> (name as the host stores it, upper case).
  std::vector<uint8_t> Bytes(const std::string& name) const;
  void PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  int16_t ErrCount() const;
  // Writes `spec` to C:\<name>.QVF and returns the file's bytes.
  std::vector<uint8_t> Make(const std::string& name, const QvfMakeSpec& spec);

  TestMachine machine_;
};

// A video file: a compressed-image stream and an audio stream.
QvfMakeSpec VideoSpec(int32_t frames, std::vector<int32_t> video_sizes = {1000},
                      std::vector<int32_t> audio_sizes = {200});

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Poke16(std::vector<uint8_t>& b, size_t at, uint16_t v);
uint32_t Peek32(const std::vector<uint8_t>& b, size_t at);

}  // namespace qvftest
