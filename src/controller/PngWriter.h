// PngWriter: a black-and-white picture as a PNG file (one bit per pixel, grey, no interlace).
//
// Pixels are one byte each, nonzero meaning lit; a lit pixel is drawn dark on a light ground, as
// the unit's display shows it. Compression is zlib's; nothing else is needed to write the format.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu::controller {

std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* pixels);
// False with a reason when the file cannot be written whole.
bool WritePngFile(const std::string& path, int width, int height, const std::uint8_t* pixels, std::string* error);

}  // namespace tavu::controller
