// BeatFile: the beat grid as the library stores it. Little-endian signed 64-bit entries (half-beat
// positions in the track's own frames; an entry that starts a bar is stored negated), followed by
// a 256-byte NUL-padded text header:
//     "audiostart:%d synclength:%d smplrate:%d bpm:%3.4f listsize:%d numtrig:%d "
// The header is always written with '.' as the decimal point, whatever the user's locale: readers
// search it for "bpm:" and parse it as C text.
//
// Threads: any; pure functions. Ownership: none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu {

struct BeatGridHeader {
    std::int64_t audioStart = 0;  // written as its low 32 bits
    int sampleRate = 0;
    float bpm = 0.0f;
    int listSize = 0;
    int triggered = 0;
};

// The 256 header bytes.
std::string FormatBeatHeader(const BeatGridHeader& header);
// The whole file: entries then header.
std::string BeatFileBytes(const std::vector<std::int64_t>& entries, const BeatGridHeader& header);
// Writes the bytes to path (created or truncated); false on any failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tavu
