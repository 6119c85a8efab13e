// Runkel, the QVF copy and convert program: copies a QVF file header by
// header and frame by frame into a new file, or converts a file of the older
// layout (header version 2, and 1 read as 2) into the current one.
//
//   RUNKEL [-cdfz] srcfile dstfile
//
// Exit codes: 0 the new file is complete; 1 a usage error or a failure
// before anything was written; 2 the copy failed and the new file was
// deleted.
#pragma once

int RunkelMain(int argc, char** argv);
