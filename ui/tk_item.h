// The item record of the toolkit as the drawing layer reads it: scheme,
// flags, hot key, text, side record and rectangle. (The allocation, layout
// and loop calls of the item model build on it.)
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"

struct TkItem;
using TkItemCallback = int16_t (*)(TkItem* item);

struct TkItem {
  int16_t group = 0;
  uint8_t draw_kind = 0;
  uint8_t type = 0;
  int16_t help_topic = 0;
  int16_t scheme = -1;
  uint16_t flags = 0;
  uint16_t navigation = 0;
  uint16_t hot_key = 0;
  uint16_t hot_state = 0;
  const char* text = nullptr;
  void* side = nullptr;
  GfxRect rect{};
  TkItemCallback callback = nullptr;
};

constexpr uint8_t kTkItemLevelBar = 4;

// The level bar's side record.
struct TkLevelBarData {
  int16_t orientation;  // 2 vertical, else horizontal
  int16_t divisions;    // scale divisions
  int16_t minimum, maximum, value;
  GfxRect bar;
};
static_assert(sizeof(TkLevelBarData) == 18);
