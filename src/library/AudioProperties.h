// AudioProperties: what a track record takes from the audio of a file, read by the decoder the
// file's extension picks (the one a MultiFormatSource would use).
//
// Threads: any; each call uses its own source.
#pragma once

#include <cstdint>
#include <string>

namespace tavu::library {

struct AudioProperties {
    std::int32_t sampleRate = 0;
    std::int64_t length = 0;  // frames
    std::int32_t channels = 0;
    std::int32_t bitRate = 0;  // bits per second; MPEG only
    bool isMp3Pro = false;
    std::string kindText;    // the decoder's kind and format texts ("" when it has none)
    std::string formatText;
};

// Opens path with the decoder its extension selects (unconfigured: no audio is read), with the
// given open flag, reads the properties and closes it. False when the file does not open; then
// *reason (when given) says why, as one line for a person ("" on success).
bool ReadAudioProperties(const std::string& path, int openFlag, AudioProperties& out, std::string* reason = nullptr);

// The SourceKind number of the path's extension: 1 PCM file, 2 MPEG, 3 CD audio, 4 WMA, 5 FLAC,
// 0 none.
int SourceKindOfPath(const std::string& path);

}  // namespace tavu::library
