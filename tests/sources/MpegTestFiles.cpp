/*
 * Produces the files and reference data for the MPEG source tests. TestTones synthesizes
 * interleaved 16-bit samples, and EncodeMp3 writes them as WAV and runs an external encoder
 * through RunQuiet. DecodeWithMpg123 then decodes the encoded file with libmpg123 as float, which
 * is the exact reference the source is compared with. Correlation measures how closely two signals
 * match at a given offset.
 */
#include "MpegTestFiles.h"

#include <mpg123.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "SoundFiles.h"

namespace tavu::test {

std::vector<std::int16_t> TestTones(std::int64_t frames, int channels, int sampleRate) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames * channels));
    const double twoPi = 6.283185307179586;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Sweep whose frequency rises with time, shared by every channel; its 0.15 plus the tone's
        // 0.35 peaks at 0.5, so samples stay near ±16384 and never clip.
        const double sweep = 0.15 * std::sin(twoPi * (200.0 + 300.0 * t) * t);
        for (int ch = 0; ch < channels; ++ch) {
            // Channel 0 gets 440 Hz and every other channel gets 660 Hz.
            const double tone = 0.35 * std::sin(twoPi * (ch == 0 ? 440.0 : 660.0) * t);
            samples.push_back(static_cast<std::int16_t>(std::lround((tone + sweep) * 32767.0)));
        }
    }
    return samples;
}

// std::system returns the shell's status, so a missing encoder or a failed encode both give false;
// the redirection assumes a POSIX shell.
bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool EncodeMp3(const std::vector<std::int16_t>& samples, int channels, int sampleRate, const std::string& wavPath,
               const std::string& mp3Path, const std::string& encoderCommand) {
    if (!WriteSoundFile(wavPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, sampleRate, samples)) return false;
    std::string command = encoderCommand;
    // Only the first occurrence of each placeholder is replaced; the path is wrapped in single
    // quotes so a path with spaces stays one shell argument.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", wavPath}, {"{out}", mp3Path}}) {
        const auto at = command.find(key);
        if (at != std::string::npos) command.replace(at, key.size(), "'" + value + "'");
    }
    return RunQuiet(command);
}

ReferenceDecode DecodeWithMpg123(const std::string& path) {
    ReferenceDecode result;
    mpg123_init();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) return result;
    // FORCE_FLOAT makes mpg123_read deliver float samples, which the loop below reinterprets the
    // byte buffer as.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    int encoding = 0;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK &&
        mpg123_getformat(handle, &result.sampleRate, &result.channels, &encoding) == MPG123_OK) {
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            size_t got = 0;
            const int status = mpg123_read(handle, buffer.data(), buffer.size(), &got);
            const auto* floats = reinterpret_cast<const float*>(buffer.data());
            // Samples are kept before the status is checked, so data returned together with a
            // final non-OK status is not lost.
            result.samples.insert(result.samples.end(), floats, floats + got / sizeof(float));
            // NEW_FORMAT keeps reading; DONE or any error ends the decode.
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
        }
    }
    mpg123_delete(handle);
    return result;
}

// Single pass over the overlap, using running sums to get covariance and variances.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::int64_t lag) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(a.size()); ++i) {
        const std::int64_t j = i + lag;
        if (j < 0 || j >= static_cast<std::int64_t>(b.size())) continue;
        sa += a[i];
        sb += b[j];
        saa += a[i] * a[i];
        sbb += b[j] * b[j];
        sab += a[i] * b[j];
        ++n;
    }
    if (n == 0) return 0;
    const double cov = sab - sa * sb / n;
    const double va = saa - sa * sa / n;
    const double vb = sbb - sb * sb / n;
    // A constant signal (zero variance) yields 0 instead of dividing by zero.
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

}  // namespace tavu::test
