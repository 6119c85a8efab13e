/*
 * Sets the program's frame rate from the header's word when it is 25 or 30, else from board 0.
 */
#include "edl/timecode_machine.h"

#include "edl/timecode.h"
#include "platform/board/board.h"
#include "play/sys_header.h"

void TcSetFrameRateFromSystem(const SysHeader* header) {
  if (header) {
    uint16_t fps = header->Word(kShFps);
    if (fps == 25 || fps == 30) {
      TcSetFrameRate(fps);
      return;
    }
  }
  BoardConfig board = BoardGetConfig(0);
  TcSetFrameRate(board.present ? board.fps : 30);
}
