// Tressil, the QVF file examiner: reads one QVF file from end to end, prints
// what it holds and checks that its parts agree; the verdict is the exit
// code (0 no error, 1 a header could not be freed or a fatal failure, 2 the
// file is inconsistent, 3 its VSH block is unsupported; 3 also for the help).
#pragma once
#include <cstdint>

// The program: arguments as DOS gives them; returns the exit code.
int TressilMain(int argc, char** argv);

// "From <name> DCF system: ID = <id>" for a DCF system id (no line end).
void ChkDcfName(int32_t id);

// The OR of the words at offset 10 of the data of every entry of row 0 of
// a VSH block of `size` bytes (rows from offset 12 when bit 0 of the flag
// word at 8 is set, else from 10); -1 when the block's counts, offsets or
// lengths do not fit its size (nothing outside it is read).
int32_t ChkStrmFlags(const void* vsh, int32_t size);

// The type and subtype names of the stream lines ("InValid" outside the
// tables).
const char* TressilTypeName(int type);
const char* TressilSubTypeName(int type, int sub_type);
