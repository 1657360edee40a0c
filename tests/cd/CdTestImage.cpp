/*
 * Builds the disc contents the CD tests compare against. MakeDiscAudio turns a seed into
 * interleaved 16-bit stereo sample bytes. MakeTestImage joins one such block per track into the
 * image's data, seeding each block with its track number and overwriting data tracks with a byte
 * pattern. It then writes the data as the .bin file next to a matching cue sheet.
 * TestImage::Samples reads a span of sectors back out of the data it kept.
 */
#include "CdTestImage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tavu::cd::test {

namespace {

constexpr int kSector = 2352;

std::string Msf(int sector) {
    char text[16];
    // Minutes, seconds and frames at 75 sectors a second and 4500 a minute: sector 280 gives
    // 00:03:55.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sector / 4500, sector / 75 % 60, sector % 75);
    return text;
}

}  // namespace

std::vector<std::uint8_t> MakeDiscAudio(int sectors, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * kSector);
    std::uint32_t state = seed * 2654435761u + 1;
    const std::size_t frames = bytes.size() / 4;
    for (std::size_t i = 0; i < frames; ++i) {
        // A linear congruential step. The left channel adds its top 8 bits, re-centred to
        // -128..127, as noise on a tone of amplitude 12000. The right channel takes its top 16
        // bits, shifted to the full int16 range.
        state = state * 1664525u + 1013904223u;
        const double tone = std::sin(2.0 * M_PI * (220.0 + 110.0 * (seed % 7)) * static_cast<double>(i) / 44100.0);
        const auto left = static_cast<std::int16_t>(tone * 12000.0 + static_cast<int>(state >> 24) - 128);
        const auto right = static_cast<std::int16_t>(static_cast<int>(state >> 16) - 32768);
        std::memcpy(&bytes[i * 4], &left, 2);
        std::memcpy(&bytes[i * 4 + 2], &right, 2);
    }
    return bytes;
}

std::vector<std::int16_t> TestImage::Samples(int firstSector, int sectors) const {
    // The 2352 bytes of a sector hold 1176 int16 samples. The span must lie inside data.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sectors) * 1176);
    std::memcpy(samples.data(), data.data() + static_cast<std::size_t>(firstSector) * kSector, samples.size() * 2);
    return samples;
}

TestImage MakeTestImage(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks) {
    TestImage image;
    image.bin = folder + "/" + name + ".bin";
    image.cue = folder + "/" + name + ".cue";
    std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
    int at = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Starts add up track lengths, so tracks of 160, 120 and 90 sectors start at 0, 160 and
        // 280.
        image.trackStarts.push_back(at);
        std::vector<std::uint8_t> bytes = MakeDiscAudio(tracks[i].sectors, static_cast<std::uint32_t>(i + 1));
        if (!tracks[i].audio)
            for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 7 + 3);
        image.data.insert(image.data.end(), bytes.begin(), bytes.end());
        char header[64];
        std::snprintf(header, sizeof header, "  TRACK %02zu %s\n", i + 1, tracks[i].audio ? "AUDIO" : "MODE1/2352");
        cue += header;
        cue += "    INDEX 01 " + Msf(at) + "\n";
        at += tracks[i].sectors;
    }
    // Each temporary stream is flushed and closed at the end of its statement, so both files are
    // complete when the image is returned.
    std::ofstream(image.bin, std::ios::binary).write(reinterpret_cast<const char*>(image.data.data()),
                                                     static_cast<std::streamsize>(image.data.size()));
    std::ofstream(image.cue) << cue;
    return image;
}

}  // namespace tavu::cd::test
