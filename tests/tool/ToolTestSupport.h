// What the tool tests share: tavu-tool run as a program, and the audio files they hand it.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "library/ToolRun.h"

namespace tavu::tool::test {

using library::test::Tool;
using library::test::ToolRun;

// A 16-bit stereo WAV of `seconds` of a quiet sine at 44.1 kHz; false when it cannot be written.
inline bool WriteToneWav(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<std::size_t>(seconds * info.samplerate);
    std::vector<short> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = static_cast<short>(3000 * std::sin(0.06 * i));
    const bool written = sf_writef_short(file, samples.data(), static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
    return sf_close(file) == 0 && written;
}

// The output's lines, without their newlines.
inline std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of the first "key: value" line, or "<missing>".
inline std::string Value(const std::string& out, const std::string& key) {
    for (const std::string& line : Lines(out))
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return "<missing>";
}

}  // namespace tavu::tool::test
