#pragma once
// PNG files of RGBA pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace Frontend {

// Rows top first, 4 bytes a pixel. Empty when written; else why not.
std::string WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace Frontend
