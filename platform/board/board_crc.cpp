// CRC-32 by zlib: the common reflected polynomial EDB88320h, continued from
// the value given.
#include "platform/board/board_crc.h"

#include <zlib.h>

uint32_t BoardCrc32(const uint8_t* p, size_t len, uint32_t crc) { return uint32_t(crc32(crc, p, uInt(len))); }
