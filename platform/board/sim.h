// The board's simulated devices beside its memory and registers: the
// display processor (dp.h) with our microcode and video codec (codec.h),
// and the board assets a play needs in board memory (board_assets.h).
#pragma once

// Registers the display processor's parameter hook and its device model
// (hosted table; after BoardRegister).
void BoardSimRegister();
