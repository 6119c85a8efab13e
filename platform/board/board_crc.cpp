// CRC-32 by a byte table built on first use.
#include "platform/board/board_crc.h"

namespace {

struct Table {
  uint32_t t[256];
  Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[i] = c;
    }
  }
};

}  // namespace

uint32_t BoardCrc32(const uint8_t* p, size_t len, uint32_t crc) {
  static const Table table;
  uint32_t c = ~crc;
  for (size_t i = 0; i < len; ++i) c = table.t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}
