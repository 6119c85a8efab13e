// A fresh machine for one test: created in a temporary directory from the
// default configuration (virtual clock, no resident board drivers), booted, and attached to this
// process; detached and removed at the end (kept when NK_KEEP_TEST_MACHINE
// is set, for looking at its state/ traces).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class TestMachine {
 public:
  // `ini_text` replaces the default machine.ini when not empty; build it
  // with DefaultIniText() and IniTextSet().
  explicit TestMachine(const std::string& ini_text = "", bool attach = true);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  // Contents of a file of the machine ("" when missing).
  std::string Read(const std::string& rel) const;
  // Runs a host program of the build (build/bin) attached to this machine
  // and returns its exit code; its stdout and stderr are kept in `out`.
  int Run(const std::string& program, const std::string& args, std::string* out = nullptr) const;

  static std::string DefaultIniText();

 private:
  std::string dir_;
  bool attached_ = false;
};

// Writes `size` bytes as DOS file `path` of the attached machine (created or
// truncated); aborts when the file cannot be created (fuzz targets use it).
void TestDosPut(const char* path, const uint8_t* data, size_t size);

// The machine of a fuzz target: on the first call created from the default
// configuration in a temporary directory and attached as program `name`;
// detached and removed when the process ends. Its directory.
const std::string& FuzzMachineAttach(const char* name);
