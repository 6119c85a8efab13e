// What the editor's tests share: a job directory on a fresh machine with the
// editor's EMS banks, its state reset and this layer's hooks in the EDL
// engine (boxes recorded), and small file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

// The bytes of a file of the machine's DOS ("" and false from Exists when
// missing), and a file written with exactly these bytes.
std::string DosText(const std::string& name);
bool DosExists(const std::string& name);
void DosPut(const std::string& name, const std::string& bytes);
// Text with "\n" line ends as the editor writes it (CR LF).
std::string Crlf(const std::string& text);

// A file record for the media-code hook: id -> (status, audio letter,
// drive). Records not set are absent.
void SetFileRecord(int id, char status, char letter, char drive);
void ClearFileRecords();

class EditorJob : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The boxes shown since the last call, "title / text" each.
  std::vector<std::string> TakeBoxes();

  TestMachine machine_;
};

// A machine that this process does not attach to, with a job directory
// C:\JOB (and its UNDO) on its host drive; for running the system's
// programs on it.
class OutsideJob : public ::testing::Test {
 protected:
  OutsideJob() : machine_("", false) {}
  void SetUp() override;
  // Writes a file of the job directory from the host.
  void Put(const std::string& name, const std::string& bytes);
  // Runs edjob on the job; its output.
  std::string Edjob(const std::string& args, int* code = nullptr);

  TestMachine machine_;
};
