/*
 * Gives each library test a clean start and end, and host-side access to the test machine's C:
 * files. The constructor resets the error log and the environment, and the destructor looks for
 * leaked files before it resets them again. Make runs the fixture tool and reads the result back
 * through Bytes, so a test can change it with the little-endian Poke helpers and store it again
 * with PutBytes.
 */
#include "tests/qvf/qvf_fixture.h"

#include <filesystem>
#include <fstream>

#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "qvf/std_file.h"

namespace qvftest {

QvfTest::QvfTest() {
  StdErrResetForTest();
  StdEnvClearForTest();
  // The tests name every variable they depend on.
  for (const char* v : {"VERR", "VMSG", "VQF", "VROOT", "VETC", "VDCFID"}) StdEnvSetForTest(v, nullptr);
}

QvfTest::~QvfTest() {
  // A non-fatal check, so the resets below still run after a leak.
  EXPECT_EQ(StdOpenCount(), 0) << "a buffered file was left open";
  StdEnvClearForTest();
  StdErrResetForTest();
}

std::vector<uint8_t> QvfTest::Bytes(const std::string& name) const {
  std::string s = machine_.Read("c/" + name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void QvfTest::PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path p = machine_.Path("c/" + name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int16_t QvfTest::ErrCount() const {
  // Starts at -1 so that a call which leaves n untouched can't pass for an empty log.
  int16_t n = -1;
  StdErrGet(1, 0, &n);
  return n;
}

std::vector<uint8_t> QvfTest::Make(const std::string& name, const QvfMakeSpec& spec) {
  std::string path = "C:\\" + name;
  EXPECT_EQ(QvfMake(path.c_str(), spec), 0) << name;
  return Bytes(name + ".QVF");
}

QvfMakeSpec VideoSpec(int32_t frames, std::vector<int32_t> video_sizes, std::vector<int32_t> audio_sizes) {
  QvfMakeSpec spec;
  QvfMakeStream v;
  v.type = 3;
  v.name = "Video";
  v.sizes = video_sizes;
  v.still_period = 3;
  QvfMakeStream a;
  a.type = 2;
  a.name = "Audio";
  a.sizes = audio_sizes;
  spec.streams = {v, a};
  spec.frames = frames;
  return spec;
}

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Poke16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
uint32_t Peek32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace qvftest
