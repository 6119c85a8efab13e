// CRC-32 (the common reflected polynomial EDB88320h) of the board's traces.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over len bytes.
uint32_t BoardCrc32(const uint8_t* p, size_t len, uint32_t crc = 0);
