// runkel: the QVF copy and convert program (RUNKEL.EXE on a machine).
//   RUNKEL [-cdfz] srcfile dstfile
#include "platform/hosted/hosted.h"
#include "qvftools/runkel/runkel.h"

int main(int argc, char** argv) { return HostedMain(argc, argv, "RUNKEL", RunkelMain); }
