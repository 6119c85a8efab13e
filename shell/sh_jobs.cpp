// Jobs and the optical drives (sh_jobs.h).
#include "shell/sh_jobs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "shell/sh_critical.h"
#include "shell/sh_entry.h"
#include "shell/sh_main.h"
#include "shell/sh_pickers.h"
#include "shell/sh_shared.h"
#include "ui/mn_message.h"
#include "ui/sys_services.h"
#include "ui/tk_draw.h"

namespace {

constexpr uint16_t kFindDirectories = 0x10;
constexpr uint32_t kDriveLetters = (1u << 26) - 1;  // bits 0-25: A: to Z:

bool Exists(const std::string& path) {
  uint16_t attr;
  return DosGetAttr(path.c_str(), &attr) == 0;
}

void Invert(const TkItem* item) {
  if (item) TkInvertRectSafe(item->rect, 1);
}

// The last drive of the machine: the current drive after selecting C: to
// Z: in turn (a drive that does not exist leaves the current one).
uint8_t LastDrive() {
  uint8_t keep = DosGetDrive(), logical;
  for (uint8_t d = 2; d < 26; ++d) DosSetDrive(d, &logical);
  uint8_t last = DosGetDrive();
  DosSetDrive(keep, &logical);
  return last;
}

// The current drive and directory, at most 64 characters.
std::string CurrentDir() { return std::string(SysCurrentDir()).substr(0, 64); }

std::string OnDrive(uint8_t drive, const char* name) { return std::string(1, char('A' + drive)) + ":\\" + name; }

// The job list box: the row chosen, or -1.
int ChooseJob(const char* title, char (*list)[kJobNameSize], int n) {
  const char* names[kJobMax];
  for (int i = 0; i < n; ++i) names[i] = list[i];
  return ShRunListBox(title, names, n, kJobNameSize - 1, nullptr);
}

void NoJobs() { MnNoticeBox(-1, -1, "Error: No Valid Jobs", "Try Different Drive"); }

void InvalidName() { MnNoticeBox(-1, -1, "Error: Invalid name", "New job was not created"); }

// Makes job `name` (valid): its directory in the root of the current
// drive, its tables by NKDONEW, the scene log's index, and its directory
// on every other drive.
void MakeJob(const char* name) {
  uint8_t last = LastDrive();
  std::string keep = CurrentDir();
  DosChdir("\\");
  if (DosMkdir(name) != 0) {
    // Nothing happened: the shell stays in its job.
    DosChdir(keep.c_str());
    InvalidName();
    return;
  }
  DosChdir(name);
  DosSystem(std::string("NKDONEW \\") + name);
  int t = DbfOpen("SCENES");
  if (t > 0) {
    NdxCreate(t, "LOGKEY", "LOGKEY");
    DbfPack(t);
  }
  DbfCloseAll();
  ShSetJobChanged();
  for (uint8_t d = 2; d <= last; ++d) DosMkdir(OnDrive(d, name).c_str());
}

// Empties and removes job `name` on the system drive and on every other
// drive of the system (drive-type byte not 'x'), showing the DOS errors of
// each drive after its batch command.
void RemoveJob(const char* name) {
  uint8_t last = LastDrive(), system = DosGetDrive();
  ShTkCritErrInstall();
  std::string keep = CurrentDir();
  DosChdir("\\");
  ShSetJobChanged();
  const SysHeader& h = ShSysHeader();
  for (uint8_t d = 2; d <= last; ++d) {
    if (d != system && h.DriveMethod(d) == 'x') continue;
    std::string dir = OnDrive(d, name);
    DosSystem("NKDODEL " + dir);
    ShTkDosErrorBox();
    DosRmdir(dir.c_str());
  }
  // Fails when the job removed was the current one: the shell stays in
  // the root.
  DosChdir(keep.c_str());
  ShTkCritErrRemove();
}

}  // namespace

int JobScanJobs(char (*list)[kJobNameSize]) {
  int n = 0;
  DosDta dta;
  for (int rc = DosFindFirst("\\*.*", kFindDirectories, &dta); rc == 0 && n < kJobMax; rc = DosFindNext(&dta)) {
    const char* name = reinterpret_cast<const char*>(dta.bytes + 30);
    if (name[0] == '.' || !Exists(std::string("\\") + name + "\\scenes.dbf")) continue;
    std::snprintf(list[n++], kJobNameSize, "%s", name);
  }
  return n;
}

bool JobNameValid(char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > 8) return false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = uint8_t(name[i]);
    if (!std::isalnum(c) && !std::strchr("_-#@!~", c)) return false;
  }
  for (size_t i = 0; i < n; ++i) name[i] = char(std::toupper(uint8_t(name[i])));
  return true;
}

int16_t JobChangeCmd(TkItem* item) {
  Invert(item);
  char list[kJobMax][kJobNameSize];
  int n = JobScanJobs(list);
  if (n == 0) {
    NoJobs();
  } else {
    int row = ChooseJob("Select a Job", list, n);
    if (row >= 0 && DosChdir((std::string("\\") + list[row]).c_str()) == 0) ShSetJobChanged();
  }
  Invert(item);
  return 0;
}

int16_t JobNewCmd(TkItem* item) {
  Invert(item);
  if (ShRunFieldBox(ShJobNameBox())) {
    char name[kShJobNameChars + 1] = {};
    std::strncpy(name, ShJobNameBuffer(), kShJobNameChars);
    if (JobNameValid(name)) MakeJob(name);
    else InvalidName();
  }
  Invert(item);
  return 0;
}

int16_t JobRemoveCmd(TkItem* item) {
  Invert(item);
  char list[kJobMax][kJobNameSize];
  int n = 0, row = -1;
  if (!ShSharedStateAttached()) {
    // Without the drive-type bytes the drives of the system are unknown.
    MnNoticeBox(-1, -1, "Pxrss Error: No QvfPrep Handle", "Check qvfprep.log file");
  } else if ((n = JobScanJobs(list)) == 0) {
    NoJobs();
  } else if ((row = ChooseJob("Job to Remove", list, n)) >= 0) {
    const char* name = list[row];
    char title[24];
    std::snprintf(title, sizeof title, "Remove %s", name);
    if (Exists(std::string("\\") + name + "\\nk.exe"))
      MnNoticeBox(-1, -1, "Request denied", "Cannot remove default job");
    else if (MnConfirmBox(-1, -1, title, "Are You Sure?") == 0 && MnConfirmBox(-1, -1, title, "Sure You're Sure?") == 0)
      RemoveJob(name);
  }
  Invert(item);
  return 0;
}

int ShChooseOpticalDrives(uint32_t* mask) {
  uint32_t all = ShSysHeader().Dword(kShOpticalMask) & kDriveLetters;
  if (all == 0) {
    MnNoticeBox(-1, -1, "Error: No Optical Drives Present", "Specify drives in nksys.ini file");
    return 0;
  }
  char letters[26][2] = {};
  uint32_t bits[26] = {};
  const char* entries[27] = {"All"};
  int n = 0;
  for (int d = 0; d < 26; ++d)
    if (all & (1u << d)) {
      letters[n][0] = char('A' + d);
      bits[n] = 1u << d;
      entries[n + 1] = letters[n];
      ++n;
    }
  if (n == 1) {
    *mask = bits[0];
    return 1;
  }
  static const ShButton kOkay = {"Okay", 'O', 28};
  int row = ShRunListBox("Optical Drive to Change", entries, n + 1, 8, nullptr, &kOkay);
  if (row < 0) return 0;
  *mask = row == 0 ? all : bits[row - 1];
  return 1;
}
