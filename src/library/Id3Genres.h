// The ID3v1 genre list with the common extensions: 148 names, "Blues" (0) to "Synthpop" (147).
#pragma once

#include <string_view>

namespace tavu::library {

inline constexpr int kId3GenreCount = 148;

// The name of genre number; empty outside 0 to 147.
std::string_view Id3GenreName(int number);

}  // namespace tavu::library
