// audres: the resident audio driver of the board.
#include "drivers/drivers.h"
#include "platform/board/board.h"
#include "platform/hosted/hosted.h"

int main(int argc, char** argv) {
  BoardRegister();
  DriversRegister();
  return HostedMain(argc, argv, "AUDRES", AudresMain);
}
