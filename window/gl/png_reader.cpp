/*
 * Decodes a PNG file through libpng's simplified API into 8-bit RGBA rows, leaving the picture
 * empty on failure.
 */
#include "window/gl/png_reader.h"

#include <png.h>

#include <cstring>

namespace Frontend::Testing {

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  // Set before PNG_IMAGE_SIZE, which derives the buffer from the format: 2 by 3 pixels need 24
  // bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba = std::move(pixels);
  return picture;
}

}  // namespace Frontend::Testing
