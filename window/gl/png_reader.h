#pragma once
// For tests: PNG files read back as RGBA rows, top first.

#include <cstdint>
#include <string>
#include <vector>

namespace Frontend::Testing {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool ok() const { return width > 0 && height > 0; }
  // x from the left, y from the top.
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// An empty picture when the file is missing or not a PNG.
Picture ReadPng(const std::string& path);

}  // namespace Frontend::Testing
