// A PNG the programs wrote, read back as RGB for pixel checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

bool ReadPng(const std::string& path, Png* out);
