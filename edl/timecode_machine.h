// The frame rate a program's time code runs at. There is one rate for the
// whole program (TcFrameRate, timecode.h): time code, the trim's pre-roll
// and every printed list use it. Each program sets it at its start with the
// call below: from the system header's frames-a-second word when the shared
// state "NkFiles!" holds one (the program passes the header it copied),
// else from the machine's board setting (`[board0] fps`).
#pragma once

struct SysHeader;

// The header's frames-a-second word (25 or 30); without a header, or with a
// word that is neither, the rate of board 0 (30 on a machine without a
// board). Needs an attached machine.
void TcSetFrameRateFromSystem(const SysHeader* header);
