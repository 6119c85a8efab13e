// Jobs: a job is a directory in the root of the current (system) drive
// that holds "scenes.dbf", with a directory of the same name on the other
// drives for its media. The Jobs box's three commands (change, new,
// remove), the scan that finds the jobs, and the optical drives of the
// main menu's Change Optical entry.
//
// Drive numbers here are the DOS ones of the current drive and of the
// drive-type bytes: 0 = A:. The system drive is the current drive.
//
// Invariants:
//   1. A typed job name reaches no directory or command until it is a
//      valid name: 1-8 characters, letters (made upper case), digits and
//      _ - # @ ! ~. The batch commands run through the command interpreter
//      of COMSPEC with names of that form only (NKDONEW the typed one,
//      NKDODEL those of the scan, which DOS gives as 8.3 names).
//   2. A removal runs only with the shared state attached (the drive-type
//      bytes known), never on the default job (holding "nk.exe"), and
//      always on the system drive, whatever its drive-type byte.
#pragma once
#include <cstdint>

#include "ui/tk_item.h"

constexpr int kJobMax = 40;
constexpr int kJobNameSize = 13;  // an 8.3 name and its end

// The jobs of the root of the current drive, in directory order, at most
// 40: their count.
int JobScanJobs(char (*list)[kJobNameSize]);
// True when `name` is a job name this shell makes (invariant 1); letters
// are made upper case in place.
bool JobNameValid(char* name);

// The Jobs box's item callbacks; each inverts its button while it runs and
// sets the job-changed flag when the current job changed (ShSetJobChanged).
int16_t JobChangeCmd(TkItem* item);
int16_t JobNewCmd(TkItem* item);
int16_t JobRemoveCmd(TkItem* item);
// 1 with the mask of the optical drives to change (bit n: drive 'A' + n),
// 0 when there are none or nothing was chosen. One drive is taken without
// asking; several offer "All" and their letters.
int ShChooseOpticalDrives(uint32_t* mask);
