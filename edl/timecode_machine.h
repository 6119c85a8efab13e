// The frame rate a program's time code runs at. There is one rate for the
// whole program (TcFrameRate, timecode.h): time code, the trim's pre-roll
// and every printed list use it. Each program sets it at its start: from
// the system header's frame-rate word when the shared state holds one (its
// client calls TcSetFrameRate with it), else from the machine's board
// setting (`[board0] fps`), with this call.
#pragma once

// The rate of board 0 (30 on a machine without a board). Needs an attached
// machine.
void TcSetFrameRateFromMachine();
