// The job batch commands of a real installation, stood in for here: the
// template tables a new job starts with ("REELMAST.DBF", "SCENES.DBF" with
// its "LOGKEY.NDX", "LABELS.DBF", authored under data/job/), the batch files
// NKDONEW (run in a new job directory on any drive: copies the templates into
// the current directory of the current drive and makes its UNDO directory)
// and NKDODEL (empties a job's directory on one drive), and a default job
// "DEMO" on drive C: of every new machine.
#pragma once
#include <string>

constexpr const char* kJobTemplateDir = "C:\\NK\\JOBTMPL";
constexpr const char* kDefaultJob = "C:\\DEMO";

void StandinJobsRegister();
// Writes the template tables into the current DOS directory (the generator
// of data/job/ uses it). 0 or the dBASE kit's error code.
int JobTemplatesWrite();
