// pelmor: the QVF file editor (PELMOR.EXE on a machine).
//   PELMOR [-bBufSize]
#include "platform/hosted/hosted.h"
#include "qvftools/pelmor/pelmor.h"

int main(int argc, char** argv) { return HostedMain(argc, argv, "PELMOR", PelmorMain); }
