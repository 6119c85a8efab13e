// The optical-disk programs the shell starts, dskmount (the disks of the
// drives in the mask were changed: mount them) and dskprep (files were
// deleted from them: prepare the deleted files' area again). Both are
// started as "PROGRAM MASK TARGET [2]" (the shell's launcher fills in the
// fixed columns): the mask is eight hexadecimal digits, bit n drive
// 'A' + n; the target the program to start afterwards, blank-padded.
//
// Each says on the text screen what the real program would do for each
// drive of the mask and whether that drive answers, then starts the
// target with its trailing blanks dropped (dskprep with "2"). A bad mask is
// named and the target still started. dskmount also frees "NkFiles!": the
// disks changed, so the shared file table must be built again (the target,
// nk5sv, hands over through qvfprep, which builds it).
#pragma once

enum class StandinOptical { kMount, kPrepare };

[[noreturn]] void StandinOpticalMain(StandinOptical what, int argc, char** argv);
