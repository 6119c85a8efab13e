#include "edl/timecode_machine.h"

#include "edl/timecode.h"
#include "platform/board/board.h"

void TcSetFrameRateFromMachine() {
  BoardConfig board = BoardGetConfig(0);
  TcSetFrameRate(board.present ? board.fps : 30);
}
