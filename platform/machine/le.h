// Little-endian fields for records that are stored in files or shared in the
// arena. A Le16/Le32 member has alignment 1, so a record made of them has
// exactly the byte layout its table gives, on any host; sizes and offsets of
// such records are checked with static_assert where they are declared.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t Get16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t Get32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline void Put16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
inline void Put32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

struct Le16 {
  uint8_t b[2];
  Le16() = default;
  Le16(uint16_t v) { Put16(b, v); }
  operator uint16_t() const { return Get16(b); }
  Le16& operator=(uint16_t v) { Put16(b, v); return *this; }
};
struct Le16s {
  uint8_t b[2];
  Le16s() = default;
  Le16s(int16_t v) { Put16(b, uint16_t(v)); }
  operator int16_t() const { return int16_t(Get16(b)); }
  Le16s& operator=(int16_t v) { Put16(b, uint16_t(v)); return *this; }
};
struct Le32 {
  uint8_t b[4];
  Le32() = default;
  Le32(uint32_t v) { Put32(b, v); }
  operator uint32_t() const { return Get32(b); }
  Le32& operator=(uint32_t v) { Put32(b, v); return *this; }
};
struct Le32s {
  uint8_t b[4];
  Le32s() = default;
  Le32s(int32_t v) { Put32(b, uint32_t(v)); }
  operator int32_t() const { return int32_t(Get32(b)); }
  Le32s& operator=(int32_t v) { Put32(b, uint32_t(v)); return *this; }
};
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);
