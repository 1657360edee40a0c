// MP3 files for the MPEG source tests: a test signal written as WAV, encoded by lame or ffmpeg,
// and the reference a bare libmpg123 decode of the same file gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu::test {

// Two tones (440 Hz left, 660 Hz right) with a slow sweep over both, at half scale.
std::vector<std::int16_t> TestTones(std::int64_t frames, int channels, int sampleRate);

// Runs a shell command with its output discarded; true when it exited with 0.
bool RunQuiet(const std::string& command);

// Writes `samples` as a 16-bit WAV and encodes it with `encoderCommand`, in which {in} and {out}
// stand for the WAV and the MP3 paths.
bool EncodeMp3(const std::vector<std::int16_t>& samples, int channels, int sampleRate, const std::string& wavPath,
               const std::string& mp3Path, const std::string& encoderCommand);

// The whole file decoded by libmpg123 reading it itself (gapless, float, full scale +-1.0).
struct ReferenceDecode {
    long sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::int64_t Frames() const { return channels == 0 ? 0 : static_cast<std::int64_t>(samples.size()) / channels; }
};
ReferenceDecode DecodeWithMpg123(const std::string& path);

// Pearson correlation of a[i] and b[i + lag] over the overlap.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::int64_t lag);

}  // namespace tavu::test
