// Helpers shared by the fuzz targets: the input as a file (the sources open paths) and a source
// driven through everything a deck does with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sources/AudioSource.h"

namespace tavu::fuzz {

// Writes the input to this process's scratch file (made once with mkstemp, named with the given
// extension) and returns its path.
const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension);

// Opens the path with `source` and exercises it: background work (bounded), forward and
// backward reads of both sample types and channel counts, and seeks to positions taken from
// the input. Aborts when a read writes outside its block.
void Exercise(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace tavu::fuzz
