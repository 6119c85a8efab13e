/*
 * Decodes a PNG file through libpng's simplified API into packed 8-bit RGB rows, the layout that
 * Png::At indexes.
 */
#include "tests/support/png_read.h"

#include <png.h>

bool ReadPng(const std::string& path, Png* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  out->width = int(img.width);
  out->height = int(img.height);
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}
