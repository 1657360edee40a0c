/*
 * Makes the WMA test files and their ffmpeg references. MakeWma writes the tones to a 16-bit WAV
 * with libsndfile and has ffmpeg encode that WAV at 64 kbit/s. FfmpegDecode has ffmpeg write the
 * first audio stream as raw little-endian doubles. Expected cuts a window from that reference.
 */
#include "WmaTestFiles.h"

#include <sndfile.h>

#include <cstring>

#include "MpegTestFiles.h"
#include "SoundFiles.h"

namespace tavu::test {

bool MakeWma(const TempDir& dir, const std::string& out, const std::string& codec, int channels, int rate,
             double seconds, const std::string& extra) {
    // Every call overwrites the same tones.wav in the folder.
    const std::string wav = dir.File("tones.wav");
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    if (!WriteSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, TestTones(frames, channels, rate)))
        return false;
    return RunQuiet("ffmpeg -nostdin -y -i '" + wav + "' " + extra + " -c:a " + codec + " -b:a 64k '" + out + "'");
}

std::vector<double> FfmpegDecode(const TempDir& dir, const std::string& path) {
    const std::string raw = dir.File("reference.f64");
    if (!RunQuiet("ffmpeg -nostdin -y -i '" + path + "' -map 0:a:0 -f f64le '" + raw + "'")) return {};
    const std::string bytes = ReadBytes(raw);
    // A trailing fragment shorter than one double is dropped.
    std::vector<double> samples(bytes.size() / sizeof(double));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(double));
    return samples;
}

std::vector<double> Expected(const std::vector<double>& reference, int channels, std::int64_t from,
                             std::int64_t frames) {
    std::vector<double> out;
    const auto length = static_cast<std::int64_t>(reference.size()) / channels;
    for (std::int64_t f = from; f < from + frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(f >= 0 && f < length ? reference[static_cast<std::size_t>(f * channels + c)] : 1e-200);
    return out;
}

}  // namespace tavu::test
