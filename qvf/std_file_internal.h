// Shared between the buffered files and the directory search.
#pragma once
#include <cstdint>

// Opens `path` in DOS as `flags` ask (creating, truncating): 0 or the DOS error.
int StdDosOpen(const char* path, int flags, int perm, uint16_t* dos_handle);
// Sets up the buffered-file record of an open DOS handle: the handle + 100,
// or -1 (the DOS handle closed, 8101h logged).
int StdFileSetup(uint16_t dos_handle, int flags);
