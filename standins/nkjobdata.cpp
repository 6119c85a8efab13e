// nkjobdata OUTDIR: writes the job template tables (data/job/) with the
// dBASE kit, on a scratch machine, and copies them out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"
#include "standins/jobs.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: nkjobdata OUTDIR\n");
    return 2;
  }
  HostedRegisterAll();
  char tmpl[] = "/tmp/nkjobdata-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  // The scratch machine must not need the templates it is making.
  setenv("NK_DATA", NK_SOURCE_DIR "/data", 1);
  if (MachineCreate(dir, "") != 0 || MachineAttach(dir, "NKJOBDAT") != 0) return 1;
  DosMkdir("C:\\GEN");
  DosChdir("C:\\GEN");
  int rc = JobTemplatesWrite();
  MachineDetach();
  if (rc) {
    fprintf(stderr, "nkjobdata: the dBASE kit failed with %d\n", rc);
    return 1;
  }
  fs::create_directories(argv[1]);
  for (const char* f : {"REELMAST.DBF", "SCENES.DBF", "LOGKEY.NDX", "LABELS.DBF"})
    fs::copy_file(dir + "/c/GEN/" + f, std::string(argv[1]) + "/" + f, fs::copy_options::overwrite_existing);
  fs::remove_all(dir);
  printf("nkjobdata: templates written to %s\n", argv[1]);
  return 0;
}
