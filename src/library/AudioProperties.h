// AudioProperties: what a track record takes from the audio of a file, read through a
// MultiFormatSource (the decoder the file's extension picks).
//
// Threads: any; each call uses its own source.
#pragma once

#include <cstdint>
#include <string>

namespace tavu::library {

struct AudioProperties {
    std::int32_t sampleRate = 0;
    std::int64_t length = 0;  // frames; for MPEG files an estimate until the file is scanned
    std::int32_t channels = 0;
    std::int32_t bitRate = 0;  // bits per second; MPEG only
    bool isMp3Pro = false;
    std::string kindText;    // the decoder's kind and format texts ("" when it has none)
    std::string formatText;
};

// Opens path with a MultiFormatSource configured for 2048 frames, 2 channels, 44100 Hz, with the
// given open flag, reads the properties and closes it. False when the file does not open.
bool ReadAudioProperties(const std::string& path, int openFlag, AudioProperties& out);

// The SourceKind number of the path's extension: 1 PCM file, 2 MPEG, 3 CD audio, 4 WMA, 5 FLAC,
// 0 none.
int SourceKindOfPath(const std::string& path);

}  // namespace tavu::library
