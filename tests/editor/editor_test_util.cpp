/*
 * Support for the editor tests: DOS file helpers, substitutes for the message box and the file
 * records, and two job fixtures. EditorJob works inside the machine: its SetUp makes C:\JOB,
 * resets the editor's state and installs the hooks, after which boxes collect in g_boxes until
 * TakeBoxes empties it, and FakeRecord answers from the records a test has set. OutsideJob
 * prepares the job's folder from the host and runs the edjob program on it.
 */
#include "tests/editor/editor_test_util.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "edl/edl_editor.h"
#include "editor/ed_cache.h"
#include "editor/ed_engine_hooks.h"
#include "editor/ed_labels.h"
#include "editor/ed_mix.h"
#include "editor/ed_overlay.h"
#include "editor/ed_play_store.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stdio.h"
#include "ui/ems_services.h"

namespace {

std::vector<std::string> g_boxes;
// FakeRecord hands out pointers into this map; adding further records leaves them valid, but
// ClearFileRecords ends them.
std::map<int, FileRec> g_records;

void RecordBox(EdlBoxPlace, const char* title, const char* text) {
  g_boxes.push_back(std::string(title) + " / " + text);
}

const FileRec* FakeRecord(int id) {
  auto it = g_records.find(id);
  return it == g_records.end() ? nullptr : &it->second;
}

}  // namespace

// A file that cannot be opened gives the same empty string as an empty one; use DosExists to tell
// them apart.
std::string DosText(const std::string& name) {
  DosFile* f = DosFopen(name.c_str(), "rb");
  if (!f) return "";
  std::string s;
  for (int c; (c = DosFgetc(f)) >= 0;) s += char(c);
  DosFclose(f);
  return s;
}

bool DosExists(const std::string& name) {
  uint16_t attr;
  return DosGetAttr(name.c_str(), &attr) == 0;
}

void DosPut(const std::string& name, const std::string& bytes) {
  DosFile* f = DosFopen(name.c_str(), "wb");
  // A failed ASSERT leaves only this helper, and the calling test carries on.
  ASSERT_NE(f, nullptr) << name;
  if (!bytes.empty()) DosFwrite(bytes.data(), 1, bytes.size(), f);
  DosFclose(f);
}

// Every line feed gets a carriage return, even one that already has it, so pass text with plain
// \n.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Setting an id again replaces its record. The first call also puts the hook in place.
void SetFileRecord(int id, char status, char letter, char drive) {
  FileRec r;
  std::memset(&r, 0, sizeof r);
  r.frames = 100;
  r.status = uint8_t(status);
  r.audio_letter = uint8_t(letter);
  r.drive_letter = uint8_t(drive);
  g_records[id] = r;
  EdSetFileRecordHook(FakeRecord);
}

void ClearFileRecords() {
  g_records.clear();
  EdSetFileRecordHook(nullptr);
}

void EditorJob::SetUp() {
  uint8_t drives = 0;
  // DOS counts drives from 0, so 2 is C:. Tests use bare file names and rely on the job being the
  // current directory.
  ASSERT_EQ(DosSetDrive(2, &drives), 0);
  ASSERT_EQ(DosMkdir("C:\\JOB"), 0);
  ASSERT_EQ(DosChdir("C:\\JOB"), 0);
  ASSERT_EQ(DosMkdir("UNDO"), 0);
  EmsInitEditor();
  ASSERT_GE(EmsBanks().mix, 0);
  EdResetState();
  EdlEditor e{};
  e.EdMessageBox = RecordBox;
  EdFillEngineHooks(&e);
  EdlSetEditor(&e);
  EdMixResetAll();
  EdOverlayClear();
  gEdOverlay.recordOpen = 0;
  EdSourceCacheReset();
  gEdLabelCount = 0;
  g_boxes.clear();
  ClearFileRecords();
}

void EditorJob::TearDown() {
  DosFaultClear();
  ClearFileRecords();
  EdlSetEditor(nullptr);
  EdFreeOwnEventStore();
  EmsFreeEditor();
}

std::vector<std::string> EditorJob::TakeBoxes() {
  // The swap leaves g_boxes empty, so each call returns only the boxes shown since the last one.
  std::vector<std::string> out;
  out.swap(g_boxes);
  return out;
}

void OutsideJob::SetUp() {
  std::filesystem::create_directories(machine_.Path("c/JOB/UNDO"));
}

void OutsideJob::Put(const std::string& name, const std::string& bytes) {
  std::ofstream(machine_.Path("c/JOB/" + name), std::ios::binary) << bytes;
}

std::string OutsideJob::Edjob(const std::string& args, int* code) {
  std::string out;
  // The job directory always comes first on the command line; code may be null when the exit code
  // is of no interest.
  int rc = machine_.Run("edjob", "C:\\JOB " + args, &out);
  if (code) *code = rc;
  return out;
}
