#include "tests/qvftools/qvt_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/ini.h"
#include "qvf/qfl.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"
#include "qvf/tools/qvf_make.h"

namespace qvttest {
namespace {

std::string HostText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

QvtTest::QvtTest(MachineOptions options) {
  std::string ini = TestMachine::DefaultIniText();
  ini = IniTextSet(ini, "drivers", "audres", options.audres ? "yes" : "no");
  ini = IniTextSet(ini, "board0", "enabled", options.board ? "yes" : "no");
  machine_ = std::make_unique<TestMachine>(ini);
  StdErrResetForTest();
  StdEnvClearForTest();
  for (const char* v : {"VERR", "VMSG", "VQF", "VROOT", "VETC", "VDCFID"}) StdEnvSetForTest(v, nullptr);
}

QvtTest::~QvtTest() {
  StdEnvClearForTest();
  StdErrResetForTest();
}

RunResult QvtTest::Program(const std::string& program, std::vector<std::string> args) {
  uint16_t out = 0, err = 0, saved1 = 0, saved2 = 0;
  DosCreate("C:\\OUT.TXT", 0, &out);
  DosCreate("C:\\ERR.TXT", 0, &err);
  DosDup(1, &saved1);
  DosDup(2, &saved2);
  DosForceDup(out, 1);
  DosForceDup(err, 2);
  DosClose(out);
  DosClose(err);
  args.insert(args.begin(), program);
  RunResult r;
  r.rc = DosSpawn(kDosExecWait, program, args);
  DosForceDup(saved1, 1);
  DosForceDup(saved2, 2);
  DosClose(saved1);
  DosClose(saved2);
  r.out = machine_->Read("c/OUT.TXT");
  r.err = machine_->Read("c/ERR.TXT");
  DosDelete("C:\\OUT.TXT");
  DosDelete("C:\\ERR.TXT");
  return r;
}

RunResult QvtTest::Command(const std::string& line) { return Program("COMMAND", {"/C", line}); }

RunResult QvtTest::Console(const std::string& program, std::vector<std::string> args, const std::string& keys) {
  std::string script = machine_->Path("keys.txt"), out = machine_->Path("console.txt");
  std::ofstream(script) << keys;
  setenv("NK_SCRIPT", script.c_str(), 1);
  std::fflush(stdout);
  int saved = dup(1);
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  args.insert(args.begin(), program);
  RunResult r;
  r.rc = DosSpawn(kDosExecWait, program, args);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  unsetenv("NK_SCRIPT");
  r.out = HostText(out);
  return r;
}

void QvtTest::Make(const std::string& path, const std::string& text) {
  std::vector<std::string> args = {path};
  QvfMakeTextArgs(text, &args);
  std::string file, error;
  QvfMakeSpec spec;
  ASSERT_TRUE(QvfMakeParse(args, &file, &spec, &error)) << error;
  ASSERT_EQ(QvfMake(file.c_str(), spec), 0) << path;
  StdErrSet(3, 0);
}

std::vector<uint8_t> QvtTest::Bytes(const std::string& name) const {
  std::string s = machine_->Read("c/" + name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void QvtTest::PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream f(machine_->Path("c/" + name), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool QvtTest::Exists(const std::string& name) const {
  return std::filesystem::exists(machine_->Path("c/" + name));
}

std::vector<std::vector<uint8_t>> FrameData(const char* path) {
  std::vector<std::vector<uint8_t>> frames;
  QflOpenFile* f = nullptr;
  if (QflOpen(path, QflModeRead, &f) != 0) return frames;
  int streams = f->file->StrmCnt;
  for (int32_t n = 0; n < f->file->FrmCnt; ++n) {
    for (int s = 0; s < streams; ++s) {
      std::vector<uint8_t> data(70000);
      int32_t got = QflReadData(f, s, n, int32_t(data.size()), data.data());
      data.resize(got > 0 ? size_t(got) : 0);
      frames.push_back(data);
    }
  }
  QflClose(f);
  return frames;
}

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t Peek32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace qvttest
