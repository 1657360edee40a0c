// Windows Media files for the WMA tests, made by ffmpeg from the MPEG tests' tones, and ffmpeg's
// own decode of them as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tavu::test {

// Encodes `seconds` of the test tones with the ffmpeg audio codec `codec` (wmav1, wmav2) into
// `out`. `extra` goes before the output name (to add a video stream, say).
bool MakeWma(const TempDir& dir, const std::string& out, const std::string& codec, int channels, int rate,
             double seconds, const std::string& extra = "");

// ffmpeg's decode of the file's first audio stream as interleaved doubles; empty when it fails.
std::vector<double> FfmpegDecode(const TempDir& dir, const std::string& path);

// The reference frames [from, from + frames) with the sources' silence (1e-200) outside the file.
std::vector<double> Expected(const std::vector<double>& reference, int channels, std::int64_t from,
                             std::int64_t frames);

}  // namespace tavu::test
