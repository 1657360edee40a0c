// Helpers shared by the fuzz targets: the input as a file (the sources open paths) and a source
// driven through everything a deck does with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sources/AudioSource.h"

namespace tavu::fuzz {

// Writes the input to this process's scratch file for the extension (made once with mkstemps)
// and returns its path.
const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension);

// Opens the path with `source` and exercises it: background work (bounded), the first block, then
// short forward and backward reads of both sample types and channel counts at up to four
// positions taken from the input. Aborts when a read writes outside its block.
void Exercise(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size);

// Opens the path with an unconfigured `source`, which parses the headers, tags and (for MPEG) the
// frame index without preparing any decoding, and asks what a library probe asks.
void Probe(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace tavu::fuzz
