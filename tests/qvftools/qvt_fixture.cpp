/*
 * Gives each test a machine of its own, runs the utilities on it and carries bytes between the
 * test and the machine's C: drive. A test can have Make write a fixture, damage it through Bytes,
 * the word helpers and PutBytes, then call Program, Command or Console and check the exit code and
 * the caught text. Program redirects the machine's DOS handles, Console the host's descriptor 1,
 * and both put them back before reading what was caught. The VSH helpers work on plain byte
 * vectors and need no machine.
 */
#include "tests/qvftools/qvt_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// Handles 1 and 2 are saved, pointed at two files for the child to inherit, and restored
// afterwards. Restoring them also releases the files before they are read and deleted. A test must
// not use OUT.TXT or ERR.TXT on C: for files of its own.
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

// DOS handle 1 is left alone here, so the program still sees a console; only the host side of it
// goes to a file. Standard error is not caught, and `err` stays empty.
RunResult QvtTest::Console(const std::string& program, std::vector<std::string> args, const std::string& keys) {
  std::string script = machine_->Path("keys.txt"), out = machine_->Path("console.txt");
  std::ofstream(script) << keys;
  setenv("NK_SCRIPT", script.c_str(), 1);
  // Text already buffered must go out before the switch, or it would turn up in the capture. The
  // flush after the run does the same for the program's text before the old output returns.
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
  // A failed ASSERT leaves only Make; the calling test goes on without its fixture.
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

// Frames come in file order with their streams side by side, so stream s of frame n is element n *
// streams + s. A read that returns zero or less still adds an empty element, which keeps that
// index true.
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

uint16_t Get16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void Put16At(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> VshBlock(const std::vector<VshEntries>& rows, uint16_t version, bool flag_bit) {
  size_t rows_at = flag_bit ? 12 : 10, entries = 0, data = 0;
  for (const VshEntries& r : rows) {
    entries += r.size();
    for (const auto& e : r) data += (e.size() + 1) & ~size_t(1);
  }
  // One row of two 12-byte entries with the flag bit gives entry_at 12 + 4 = 16, data_at 16 + 16 =
  // 32 and a block of 56 bytes.
  size_t entry_at = rows_at + 4 * rows.size(), data_at = entry_at + 8 * entries;
  std::vector<uint8_t> b(data_at + data, 0);
  Put16At(b, 0, version);
  Put16At(b, 2, uint16_t(rows.size()));
  Put16At(b, 4, uint16_t(entries));
  Put16At(b, 6, uint16_t(b.size()));
  Put16At(b, 8, flag_bit ? 1 : 0);
  size_t e = entry_at;
  for (size_t r = 0; r < rows.size(); ++r) {
    Put16At(b, rows_at + 4 * r, uint16_t(rows[r].size()));
    for (const auto& d : rows[r]) {
      Put16At(b, e, uint16_t(d.size()));
      Put16At(b, e + 2, uint16_t(data_at));
      std::copy(d.begin(), d.end(), b.begin() + long(data_at));
      // The record keeps the true size while the data is padded to an even length: a 5-byte entry
      // says 5 and takes 6.
      data_at += (d.size() + 1) & ~size_t(1);
      e += 8;
    }
  }
  return b;
}

std::vector<uint8_t> VshRow0(uint16_t alg, uint16_t max_size, uint16_t max_count, std::vector<uint8_t> more) {
  std::vector<uint8_t> d(12, 0);
  Put16At(d, 2, alg);
  Put16At(d, 6, max_size);
  Put16At(d, 8, max_count);
  d.insert(d.end(), more.begin(), more.end());
  return d;
}

std::string VshLine(const std::vector<uint8_t>& block) {
  std::string line = "vsh ";
  for (size_t i = 0; i < block.size(); ++i) line += (i ? "," : "") + std::to_string(block[i]);
  return line + "\n";
}

// `e` counts through the entries of all rows. The header must still be intact, since its flag and
// row count place the records: entry 1 of a flagged one-row block is at 12 + 4 + 8 = 24.
size_t VshEntryAt(const std::vector<uint8_t>& block, int e) {
  size_t rows_at = (Get16At(block, 8) & 1) ? 12 : 10;
  return rows_at + 4 * size_t(Get16At(block, 2)) + 8 * size_t(e);
}

void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t Peek32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more cannot overflow an int.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace qvttest
