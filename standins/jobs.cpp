#include "standins/jobs.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/machine.h"
#include "standins/install.h"

namespace {

// Field widths hold every value the programs write: signed frame positions
// of more than 24 hours, reels up to 2999, 16-bit lengths and codes.
const DbfFieldDesc kReelMast[] = {
    {"EVENT", 'N', 5, 0},     {"ROLL", 'N', 6, 0},      {"MODE", 'C', 1, 0},      {"FXFILE", 'N', 6, 0},
    {"TRANSITION", 'C', 1, 0}, {"WIPE", 'N', 4, 0},     {"LENGTH", 'N', 6, 0},    {"PLAYIN", 'N', 11, 0},
    {"PLAYOUT", 'N', 11, 0},  {"RECORDIN", 'N', 11, 0}, {"RECORDOUT", 'N', 11, 0}, {"RECORDED", 'C', 1, 0},
};
const DbfFieldDesc kScenes[] = {
    {"ROLL", 'N', 6, 0},     {"SP", 'C', 2, 0},       {"SCENE", 'C', 6, 0},    {"TAKE", 'C', 4, 0},
    {"LINE", 'C', 4, 0},     {"SHOTDESC", 'C', 30, 0}, {"CAMANGLE", 'C', 2, 0}, {"PLAYIN", 'N', 11, 0},
    {"PLAYOUT", 'N', 11, 0}, {"LOGKEY", 'N', 17, 0},  {"PRIORITY", 'C', 1, 0},
};
const DbfFieldDesc kLabels[] = {
    {"NUMBER", 'N', 6, 0},
    {"KIND", 'C', 4, 0},
    {"LABEL", 'C', 30, 0},
};

// NKDONEW fills the current directory of the current drive (the shell
// changes into the new job's directory first), whichever drive that is.
const std::string kNkdonew = std::string("@ECHO OFF\r\n") +
                             "REM Makes the tables of a new job in the current directory: NKDONEW \\NAME.\r\n"
                             "COPY " + kJobTemplateDir + "\\*.* > NUL\r\n"
                             "MD UNDO\r\n";
const char kNkdodel[] =
    "@ECHO OFF\r\n"
    "REM Empties a job's directory on one drive: NKDODEL D:\\NAME.\r\n"
    "DEL %1\\UNDO\\*.* > NUL\r\n"
    "RD %1\\UNDO\r\n"
    "DEL %1\\*.* > NUL\r\n";

int WriteText(const std::string& dos_path, const char* text) {
  uint16_t h, done;
  int rc = DosCreate(dos_path.c_str(), 0, &h);
  if (rc) return rc;
  rc = DosWrite(h, text, uint16_t(strlen(text)), &done);
  DosClose(h);
  return rc;
}

// EDL 7 of the default job: two reels cut together, picture and sound, so
// that a new machine has an EDL to look at (edlcat C:\DEMO 7).
void DemoEdl() {
  struct Row {
    int event, roll;
    const char* mode;
    int32_t play_in, play_out, record_in, record_out;
  } rows[] = {
      {1, 1, "V", 0, 300, 0, 300},
      {2, 1, "A", 0, 300, 0, 300},
      {3, 2, "V", 1000, 1450, 300, 750},
      {4, 2, "A", 1000, 1450, 300, 750},
  };
  DbfInit(4, 2, 2, 512);
  int t = DbfCreate("C:\\DEMO\\REEL007", kReelMast, int(std::size(kReelMast)));
  if (t < 0) return;
  for (const Row& r : rows) {
    DbfAppendBlank(t);
    DbfPutInt(t, DbfFieldByName(t, "EVENT"), int16_t(r.event));
    DbfPutInt(t, DbfFieldByName(t, "ROLL"), int16_t(r.roll));
    DbfPutText(t, DbfFieldByName(t, "MODE"), r.mode);
    DbfPutText(t, DbfFieldByName(t, "TRANSITION"), "C");
    DbfPutInt(t, DbfFieldByName(t, "LENGTH"), 0);
    DbfPutLong(t, DbfFieldByName(t, "PLAYIN"), r.play_in);
    DbfPutLong(t, DbfFieldByName(t, "PLAYOUT"), r.play_out);
    DbfPutLong(t, DbfFieldByName(t, "RECORDIN"), r.record_in);
    DbfPutLong(t, DbfFieldByName(t, "RECORDOUT"), r.record_out);
    DbfPutText(t, DbfFieldByName(t, "RECORDED"), " ");
  }
  DbfClose(t);
  DbfEnd();
}

void JobsBoot() {
  InstallBegin();
  InstallDir(kJobTemplateDir);
  InstallDir(std::string(kDefaultJob) + "\\UNDO");
  std::string data = MachineDataDir() + "/job/";
  for (const char* f : {"REELMAST.DBF", "SCENES.DBF", "LOGKEY.NDX", "LABELS.DBF"}) {
    if (InstallHostFile(data + f, std::string(kJobTemplateDir) + "\\" + f) != 0)
      fprintf(stderr, "nk: job template %s%s is missing\n", data.c_str(), f);
    InstallHostFile(data + f, std::string(kDefaultJob) + "\\" + f);
  }
  // The default job holds a program file of the shell, which marks it as
  // the installation's own job (it cannot be removed).
  DosWriteStub(std::string(kDefaultJob) + "\\NK.EXE", "nk1");
  WriteText("C:\\NK\\NKDONEW.BAT", kNkdonew.c_str());
  WriteText("C:\\NK\\NKDODEL.BAT", kNkdodel);
  DemoEdl();
  InstallEnd();
}

int Table(const char* name, const DbfFieldDesc* fields, int count) {
  int t = DbfCreate(name, fields, count);
  if (t < 0) return -t;
  return DbfClose(t) < 0 ? 160 : 0;
}

}  // namespace

int JobTemplatesWrite() {
  DbfInit(4, 2, 2, 512);
  int rc = Table("REELMAST", kReelMast, int(std::size(kReelMast)));
  if (!rc) rc = Table("LABELS", kLabels, int(std::size(kLabels)));
  if (rc) return rc;
  int t = DbfCreate("SCENES", kScenes, int(std::size(kScenes)));
  if (t < 0) return -t;
  int ix = NdxCreate(t, "LOGKEY", "LOGKEY");
  if (ix < 0) rc = -ix;
  if (DbfClose(t) < 0 && !rc) rc = 160;
  return rc;
}

void StandinJobsRegister() { RegisterBootStep(400, "standin.jobs", JobsBoot); }
