// nk1: the system shell.
#include "platform/hosted/hosted.h"
#include "shell/sh_main.h"

int main(int argc, char** argv) { return HostedMain(argc, argv, "NK1", ShMain); }
