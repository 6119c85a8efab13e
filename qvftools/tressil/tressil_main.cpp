// tressil: the QVF file examiner (TRESSIL.EXE on a machine).
//   TRESSIL [-? | ? | -v | -i ] filename      (and -d, -bN: a full dump)
#include "platform/hosted/hosted.h"
#include "qvftools/tressil/tressil.h"

int main(int argc, char** argv) { return HostedMain(argc, argv, "TRESSIL", TressilMain); }
