// Disc images for the CD tests: a BIN/CUE pair written into a test folder, with audio tracks of
// distinct, non-repeating stereo samples (a tone per track with a noise floor, so no two sectors
// are alike) and data tracks of raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu::cd::test {

struct ImageTrack {
    bool audio;
    int sectors;
};

struct TestImage {
    std::string cue;                 // the path to open
    std::string bin;
    std::vector<std::uint8_t> data;  // the whole .bin, 2352 bytes a sector
    std::vector<int> trackStarts;    // in sectors
    // The 16-bit samples of a span of sectors, interleaved stereo.
    std::vector<std::int16_t> Samples(int firstSector, int sectors) const;
};

// Writes <folder>/<name>.bin and <name>.cue.
TestImage MakeTestImage(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks);

// Audio bytes with no repeated sector, for the in-memory test drives.
std::vector<std::uint8_t> MakeDiscAudio(int sectors, std::uint32_t seed);

}  // namespace tavu::cd::test
